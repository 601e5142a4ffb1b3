// PEFixture: Windows executables built in memory, with icon groups and images in their resource tree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pefixture {

struct Image {
    uint16_t id = 0;
    std::vector<uint8_t> bytes;
};

// The fields of one 14-byte entry in an icon group. The imageID has to equal the id of an Image in
// the same options for the entry to lead to data; build() does not check this.
struct GroupEntry {
    uint8_t width = 32;   // 0 stands for 256.
    uint8_t height = 32;
    uint16_t imageID = 0;
    uint8_t colorCount = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 32;
};

struct Group {
    uint16_t id = 0;
    std::vector<GroupEntry> entries;
};

struct Options {
    bool pe32Plus = false;
    std::vector<Group> groups;
    std::vector<Image> images;
    // A resource of a type named by a string at the top level, which readers skip.
    bool namedTypeEntry = false;
    // Names of icon groups given as strings (high bit set) rather than numbers.
    bool stringGroupNames = false;
};

// Only the eight signature bytes are real; the rest is filler. A size below 8 cuts the signature
// short.
inline std::vector<uint8_t> pngImage(size_t size = 64)
{
    std::vector<uint8_t> bytes {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    bytes.resize(size, 0x5A);
    return bytes;
}

// Bytes of one value, and so without the PNG signature. Different fills let a test tell two images
// apart.
inline std::vector<uint8_t> bitmapImage(size_t size = 40, uint8_t fill = 0x28)
{
    return std::vector<uint8_t>(size, fill);
}

// A byte buffer written by offset. Each write first grows the buffer and fills gaps with zeros, so
// fields can be set in any order and those never set read as zero.
class Writer {
public:
    std::vector<uint8_t> bytes;
    void put16(size_t at, uint32_t value)
    {
        grow(at + 2);
        bytes[at] = uint8_t(value);
        bytes[at + 1] = uint8_t(value >> 8);
    }
    void put32(size_t at, uint32_t value)
    {
        put16(at, value & 0xFFFF);
        put16(at + 2, value >> 16);
    }
    void grow(size_t size)
    {
        if (bytes.size() < size)
            bytes.resize(size, 0);
    }
    // Returns where the data begins, which the second walk in build() needs for the data entries.
    size_t append(const std::vector<uint8_t>& data)
    {
        size_t at = bytes.size();
        bytes.insert(bytes.end(), data.begin(), data.end());
        return at;
    }
};

// The resource section starts at file offset kSectionOffset and at the
// virtual address kSectionAddress; every field is little-endian.
inline constexpr uint32_t kSectionAddress = 0x3000;
inline constexpr uint32_t kSectionOffset = 0x400;

// Writes the headers into one buffer and the resource tree into another, so that offsets inside
// the tree count from the start of the section as the format requires, then joins them at
// kSectionOffset. Without any resources the tree is just a root directory of 16 zero bytes.
inline std::vector<uint8_t> build(const Options& options)
{
    Writer pe;
    pe.bytes = {'M', 'Z'};
    const uint32_t header = 0x80;
    pe.put32(60, header);
    // The shift binds tighter than the or, so the low byte is 'P' and the file reads "PE"; the two
    // zero bytes that complete the signature come from growing the buffer.
    pe.put16(header, 'P' | 'E' << 8);
    pe.put16(header + 6, 1);                     // One section.
    const uint32_t optionalSize = options.pe32Plus ? 240 : 224;
    pe.put16(header + 20, optionalSize);
    const uint32_t optional = header + 24;
    pe.put16(optional, options.pe32Plus ? 0x20B : 0x10B);
    // The resource directory is the third 8-byte data directory entry. The entries begin at 96 in
    // PE32 and 112 in PE32+, which gives 96 + 16 = 112 and 112 + 16 = 128.
    const uint32_t resourceEntry = optional + (options.pe32Plus ? 128 : 112);
    const uint32_t sectionHeader = optional + optionalSize;
    // The headers fit below this offset: for PE32+ the section header starts at 0x80 + 24 + 240 =
    // 0x188 and takes 40 bytes.
    pe.grow(kSectionOffset);

    // The resource tree: root, then one directory per type, per name, per language.
    Writer tree;
    struct Leaf {
        uint32_t type;
        uint32_t name;
        std::vector<uint8_t> data;
    };
    std::vector<Leaf> leaves;
    for (const Group& group : options.groups) {
        std::vector<uint8_t> data;
        Writer body;
        body.put16(0, 0);
        body.put16(2, 1);
        body.put16(4, uint32_t(group.entries.size()));
        for (size_t i = 0; i < group.entries.size(); ++i) {
            const GroupEntry& entry = group.entries[i];
            // A 6-byte group header, then 14 bytes an entry: the second entry starts at 20.
            size_t at = 6 + 14 * i;
            body.grow(at + 14);
            body.bytes[at] = entry.width;
            body.bytes[at + 1] = entry.height;
            body.bytes[at + 2] = entry.colorCount;
            body.put16(at + 4, entry.planes);
            body.put16(at + 6, entry.bitCount);
            // The image's length is left at zero here; the true length stands only in the image's
            // data entry.
            body.put32(at + 8, 0);
            body.put16(at + 12, entry.imageID);
        }
        // Type 14 is an icon group and type 3, below, a single icon. The high bit marks the name
        // as a string, so id 1 becomes 0x80000001.
        leaves.push_back({14, uint32_t(group.id) | (options.stringGroupNames ? 0x8000'0000u : 0u), body.bytes});
    }
    for (const Image& image : options.images)
        leaves.push_back({3, image.id, image.bytes});
    // The high bit makes this type differ from plain 14, so it gets a directory of its own beside
    // the real groups.
    if (options.namedTypeEntry)
        leaves.push_back({0x8000'0000u | 14, 1, {1, 2, 3, 4}});

    std::vector<uint32_t> types;
    for (const Leaf& leaf : leaves)
        if (std::find(types.begin(), types.end(), leaf.type) == types.end())
            types.push_back(leaf.type);

    auto directoryHeader = [&](size_t at, size_t count) {
        tree.grow(at + 16);
        tree.put16(at + 14, uint32_t(count));
    };
    // Offset of the next free place. With one group and one image the root takes 16 + 2 * 8 = 32
    // bytes; the group's directories follow at 32 and 56 and its data entry at 80. The image's
    // follow at 96, 120 and 144, so the tree ends at 160.
    size_t next = 16 + 8 * types.size();
    directoryHeader(0, types.size());
    for (size_t t = 0; t < types.size(); ++t) {
        std::vector<const Leaf*> ofType;
        for (const Leaf& leaf : leaves)
            if (leaf.type == types[t])
                ofType.push_back(&leaf);
        size_t typeDirectory = next;
        next += 16 + 8 * ofType.size();
        tree.put32(16 + 8 * t, types[t]);
        // The high bit says that the offset leads to another directory. The language level leaves
        // it clear, because its offset leads to a data entry.
        tree.put32(16 + 8 * t + 4, uint32_t(typeDirectory) | 0x8000'0000u);
        directoryHeader(typeDirectory, ofType.size());
        for (size_t n = 0; n < ofType.size(); ++n) {
            size_t languageDirectory = next;
            next += 16 + 8;
            size_t dataEntry = next;
            next += 16;
            tree.put32(typeDirectory + 16 + 8 * n, ofType[n]->name);
            tree.put32(typeDirectory + 16 + 8 * n + 4, uint32_t(languageDirectory) | 0x8000'0000u);
            directoryHeader(languageDirectory, 1);
            tree.put32(languageDirectory + 16, 0x409);
            tree.put32(languageDirectory + 20, uint32_t(dataEntry));
            // Reserves the still empty data entry, so that the data appended later starts behind
            // the last one.
            tree.grow(dataEntry + 16);
        }
    }
    // The data follows the tree; a second walk over the same layout fills the data entries.
    next = 16 + 8 * types.size();
    // The steps have to match those of the first walk exactly, or sizes and addresses land in the
    // wrong entries. In the example above the group's 20 bytes go to 160, so its entry at 80 gets
    // address 0x3000 + 160 = 0x30A0.
    for (size_t t = 0; t < types.size(); ++t) {
        std::vector<const Leaf*> ofType;
        for (const Leaf& leaf : leaves)
            if (leaf.type == types[t])
                ofType.push_back(&leaf);
        next += 16 + 8 * ofType.size();
        for (const Leaf* leaf : ofType) {
            size_t dataEntry = next + 16 + 8;
            next += 16 + 8 + 16;
            size_t data = tree.append(leaf->data);
            // Data entries hold a virtual address, unlike the directory offsets, which count from
            // the start of the section.
            tree.put32(dataEntry, kSectionAddress + uint32_t(data));
            tree.put32(dataEntry + 4, uint32_t(leaf->data.size()));
        }
    }

    pe.put32(resourceEntry, kSectionAddress);
    pe.put32(resourceEntry + 4, uint32_t(tree.bytes.size()));
    pe.put32(sectionHeader + 8, uint32_t(tree.bytes.size()));
    pe.put32(sectionHeader + 12, kSectionAddress);
    pe.put32(sectionHeader + 16, uint32_t(tree.bytes.size()));
    pe.put32(sectionHeader + 20, kSectionOffset);
    // The tree has to begin exactly at the offset the section header names, so the length is fixed
    // just before appending.
    pe.bytes.resize(kSectionOffset);
    pe.append(tree.bytes);
    return pe.bytes;
}

} // namespace pefixture
