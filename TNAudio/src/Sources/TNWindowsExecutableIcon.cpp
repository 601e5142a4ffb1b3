// TNWindowsExecutableIcon: PE headers, the resource tree, the choice of icon group and the ICO writer.
#include "TNWindowsExecutableIcon.h"

#include <algorithm>
#include <tuple>

namespace {

// Extracts one icon from a Windows executable held in memory and writes it as an ICO file. icoData
// checks the headers, loads the section table and lets collectIcons walk the resource tree into
// two tables, icon groups and images; it then scores the groups and hands the entries of the best
// to writeICO. The tables hold spans into the input, so the input must stay mapped until icoData
// returns its own copy of the bytes.
constexpr uint32_t kSubdirectoryBit = 0x8000'0000u;
constexpr uint32_t kIconImageType = 3;
constexpr uint32_t kIconGroupType = 14;
constexpr uint16_t kPE32PlusMagic = 0x20B;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kDirectoryHeaderSize = 16;
constexpr uint64_t kDirectoryEntrySize = 8;
constexpr uint64_t kDataEntrySize = 16;
constexpr uint64_t kGroupHeaderSize = 6;
// A group entry ends in a 16-bit image identifier where an ICO entry has a 32-bit file offset,
// hence 14 bytes against 16.
constexpr uint64_t kGroupEntrySize = 14;
constexpr uint64_t kICOEntrySize = 16;

// Every offset below is 64-bit and read only through these, which answer
// nothing when the field would pass the end.
bool fits(std::span<const uint8_t> bytes, uint64_t offset, uint64_t length)
{
    // Subtracting avoids a sum that could wrap: with 100 bytes, offset 96 and length 8, the 8 is
    // compared with the 4 left and refused.
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

std::optional<uint16_t> read16(std::span<const uint8_t> bytes, uint64_t offset)
{
    if (!fits(bytes, offset, 2))
        return std::nullopt;
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::optional<uint32_t> read32(std::span<const uint8_t> bytes, uint64_t offset)
{
    if (!fits(bytes, offset, 4))
        return std::nullopt;
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8
        | static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

bool startsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

void append16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void append32(std::vector<uint8_t>& out, uint32_t value)
{
    append16(out, value & 0xFFFF);
    append16(out, value >> 16);
}

} // namespace

std::optional<uint64_t> TNWindowsExecutableIcon::fileOffset(const std::vector<Section>& sections, uint64_t address)
{
    for (const Section& section : sections) {
        // Example: address 0x3010 in a section at 0x3000 with raw pointer 0x1200 gives file offset
        // 0x1210. The result is not compared with the file's length, so callers must still check
        // it with fits.
        uint64_t extent = std::max(section.virtualSize, section.rawSize);
        if (section.virtualAddress <= address && address < section.virtualAddress + extent)
            return address - section.virtualAddress + section.rawPointer;
    }
    return std::nullopt;
}

std::optional<std::vector<TNWindowsExecutableIcon::DirectoryEntry>> TNWindowsExecutableIcon::readDirectory(Bytes pe, uint64_t offset)
{
    if (!fits(pe, offset, kDirectoryHeaderSize))
        return std::nullopt;
    // Named and numbered entries are counted apart, so 1 and 2 make 3 entries. These reads cannot
    // fail, as the 16 header bytes have just been checked.
    uint64_t count = uint64_t(*read16(pe, offset + 12)) + *read16(pe, offset + 14);
    std::vector<DirectoryEntry> entries;
    for (uint64_t index = 0; index < count; ++index) {
        uint64_t at = offset + kDirectoryHeaderSize + index * kDirectoryEntrySize;
        // One entry past the end voids the whole directory, which also bounds the loop whatever
        // count the file claims.
        if (!fits(pe, at, kDirectoryEntrySize))
            return std::nullopt;
        entries.push_back({*read32(pe, at), *read32(pe, at + 4)});
    }
    return entries;
}

void TNWindowsExecutableIcon::collectIcons(Bytes pe, const std::vector<Section>& sections, uint64_t base, Resources& groups, Resources& images)
{
    auto root = readDirectory(pe, base);
    if (!root)
        return;
    for (const DirectoryEntry& type : *root) {
        // The tree has three levels: type, name, language. A type named by a string, or one
        // without a subdirectory, cannot lead to icons by number and is skipped.
        if ((type.name & kSubdirectoryBit) || !(type.offsetToData & kSubdirectoryBit))
            continue;
        auto names = readDirectory(pe, base + (type.offsetToData & ~kSubdirectoryBit));
        if (!names)
            continue;
        for (const DirectoryEntry& name : *names) {
            if (!(name.offsetToData & kSubdirectoryBit))
                continue;
            auto languages = readDirectory(pe, base + (name.offsetToData & ~kSubdirectoryBit));
            if (!languages || languages->empty() || (languages->front().offsetToData & kSubdirectoryBit))
                continue;
            uint64_t dataEntry = base + languages->front().offsetToData;
            if (!fits(pe, dataEntry, kDataEntrySize))
                continue;
            // Directory offsets count from the base of the resources, but a data entry holds a
            // virtual address, which must go through the section table.
            auto offset = fileOffset(sections, *read32(pe, dataEntry));
            uint32_t size = *read32(pe, dataEntry + 4);
            if (!offset || size == 0 || !fits(pe, *offset, size))
                continue;
            Bytes data = pe.subspan(*offset, size);
            // The key is cut to 16 bits to match the imageID of the group entries; if an
            // identifier repeats, the later data replaces the earlier.
            auto identifier = static_cast<uint16_t>(name.name & 0xFFFF);
            if (type.name == kIconGroupType)
                groups[identifier] = data;
            else if (type.name == kIconImageType)
                images[identifier] = data;
        }
    }
}

std::vector<TNWindowsExecutableIcon::GroupEntry> TNWindowsExecutableIcon::groupEntries(Bytes group)
{
    std::vector<GroupEntry> entries;
    auto count = read16(group, 4);
    if (group.size() < kGroupHeaderSize || !count)
        return entries;
    for (uint64_t index = 0; index < *count; ++index) {
        uint64_t at = kGroupHeaderSize + index * kGroupEntrySize;
        // A cut-off group keeps the entries read so far, unlike readDirectory, which gives up.
        if (!fits(group, at, kGroupEntrySize))
            break;
        auto side = [](uint8_t stored) { return stored == 0 ? 256u : uint32_t(stored); };
        entries.push_back({side(group[at]), side(group[at + 1]), group[at + 2], *read16(group, at + 4), *read16(group, at + 6),
            *read16(group, at + 12)});
    }
    return entries;
}

std::optional<std::vector<uint8_t>> TNWindowsExecutableIcon::writeICO(const std::vector<GroupEntry>& entries, const Resources& images)
{
    std::vector<std::pair<const GroupEntry*, Bytes>> listed;
    // Entries without an image are dropped before anything is written, because the count and the
    // offsets depend on the final number.
    for (const GroupEntry& entry : entries)
        if (auto image = images.find(entry.imageID); image != images.end())
            listed.emplace_back(&entry, image->second);
    if (listed.empty())
        return std::nullopt;

    std::vector<uint8_t> out;
    append16(out, 0);
    append16(out, 1);
    append16(out, static_cast<uint32_t>(listed.size()));
    // Image data starts after the header and all entries: two images give 6 + 2 * 16 = 38, and if
    // the first has 1000 bytes, the second starts at 1038.
    uint64_t offset = kGroupHeaderSize + kICOEntrySize * listed.size();
    for (const auto& [entry, image] : listed) {
        if (offset > UINT32_MAX)
            return std::nullopt;
        // One byte cannot hold 256, so that side goes back to 0, the reverse of the mapping in
        // groupEntries.
        out.push_back(entry->width >= 256 ? 0 : static_cast<uint8_t>(entry->width));
        out.push_back(entry->height >= 256 ? 0 : static_cast<uint8_t>(entry->height));
        out.push_back(entry->colorCount);
        out.push_back(0);
        append16(out, entry->planes);
        append16(out, entry->bitCount);
        append32(out, static_cast<uint32_t>(image.size()));
        append32(out, static_cast<uint32_t>(offset));
        offset += image.size();
    }
    for (const auto& listedImage : listed)
        out.insert(out.end(), listedImage.second.begin(), listedImage.second.end());
    return out;
}

std::optional<std::vector<uint8_t>> TNWindowsExecutableIcon::icoData(Bytes pe)
{
    static constexpr uint8_t kMZ[] = {'M', 'Z'}, kPE[] = {'P', 'E'};
    static constexpr uint8_t kPNG[] = {0x89, 0x50, 0x4E, 0x47};
    // At 65 bytes or more, the four-byte read at 60 cannot fail.
    if (pe.size() < 65 || !startsWith(pe, kMZ))
        return std::nullopt;
    uint64_t header = *read32(pe, 60);
    // These 24 bytes cover the signature and the file header, so the reads at +6 and +20 cannot
    // fail.
    if (!fits(pe, header, 24) || !startsWith(pe.subspan(header), kPE))
        return std::nullopt;
    uint16_t sectionCount = *read16(pe, header + 6);
    uint16_t optionalSize = *read16(pe, header + 20);
    uint64_t optional = header + 24;
    auto magic = read16(pe, optional);
    if (!magic)
        return std::nullopt;
    // The resource directory is the third 8-byte entry: 96 + 2 * 8 = 112 in PE32. PE32+ places the
    // table 16 bytes later.
    uint64_t directories = optional + (*magic == kPE32PlusMagic ? 16 : 0);
    if (!fits(pe, directories + 112, 8))
        return std::nullopt;
    uint32_t resourceAddress = *read32(pe, directories + 112);
    uint32_t resourceSize = *read32(pe, directories + 116);
    if (resourceAddress == 0 || resourceSize == 0)
        return std::nullopt;

    std::vector<Section> sections;
    for (uint64_t index = 0; index < sectionCount; ++index) {
        // The section table starts where the optional header ends by its stated size, not after a
        // fixed length.
        uint64_t at = optional + optionalSize + index * kSectionHeaderSize;
        if (!fits(pe, at, kSectionHeaderSize))
            return std::nullopt;
        sections.push_back({*read32(pe, at + 8), *read32(pe, at + 12), *read32(pe, at + 16), *read32(pe, at + 20)});
    }
    auto base = fileOffset(sections, resourceAddress);
    if (!base)
        return std::nullopt;

    Resources groups, images;
    collectIcons(pe, sections, *base, groups, images);

    // Larger wins, part by part: an embedded PNG, the largest side, the images present, then the lower identifier.
    using Score = std::tuple<bool, uint32_t, size_t, int32_t>;
    std::optional<Score> best;
    std::vector<GroupEntry> chosen;
    for (const auto& [identifier, bytes] : groups) {
        std::vector<GroupEntry> entries = groupEntries(bytes);
        bool png = false;
        uint32_t largest = 0;
        size_t present = 0;
        for (const GroupEntry& entry : entries) {
            largest = std::max({largest, entry.width, entry.height});
            if (auto image = images.find(entry.imageID); image != images.end()) {
                ++present;
                png = png || startsWith(image->second, kPNG);
            }
        }
        // Tuples compare from left to right, and the identifier is negated so that the smaller one
        // wins: with all else equal, group 1 (-1) beats group 32 (-32). The choice therefore does
        // not depend on the order in which the groups are visited.
        Score score {png, largest, present, -int32_t(identifier)};
        if (!best || score > *best) {
            best = score;
            chosen = std::move(entries);
        }
    }
    if (!best)
        return std::nullopt;
    return writeICO(chosen, images);
}
