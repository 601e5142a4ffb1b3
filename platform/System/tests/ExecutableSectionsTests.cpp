// ExecutableSectionsTests: sections found in universal and thin Mach-O images and in ELF images, and forged images refused.
#include "platform/System/ExecutableSections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <string>

using platform::system::ExecutableSections;

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& bytes, uint32_t value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}

void put64(Bytes& bytes, uint64_t value)
{
    put32(bytes, uint32_t(value));
    put32(bytes, uint32_t(value >> 32));
}

void putBig32(Bytes& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

void putName(Bytes& bytes, std::string_view name)
{
    char field[16] = {};
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), 16));
    bytes.insert(bytes.end(), field, field + 16);
}

// A thin image with one segment and its sections, each section's contents
// after the load commands; offsets count from the image's start.
Bytes thinImage(bool wide, std::string_view segment, const std::vector<std::pair<std::string, std::string>>& sections)
{
    const size_t headerSize = wide ? 32 : 28;
    const size_t segmentSize = wide ? 72 : 56;
    const size_t sectionSize = wide ? 80 : 68;
    const size_t commandSize = segmentSize + sections.size() * sectionSize;
    Bytes image;
    put32(image, wide ? 0xFEEDFACF : 0xFEEDFACE);
    put32(image, wide ? 0x0100000C : 7);   // cpu type
    put32(image, 0);
    put32(image, 2);   // executable
    put32(image, 1);   // one command
    put32(image, uint32_t(commandSize));
    put32(image, 0);
    if (wide)
        put32(image, 0);
    put32(image, wide ? 0x19 : 0x1);
    put32(image, uint32_t(commandSize));
    putName(image, segment);
    if (wide) {
        put64(image, 0);
        put64(image, 0);
        put64(image, 0);
        put64(image, 0);
    } else {
        for (int i = 0; i < 4; ++i)
            put32(image, 0);
    }
    put32(image, 5);
    put32(image, 5);
    put32(image, uint32_t(sections.size()));
    put32(image, 0);
    size_t dataOffset = headerSize + commandSize;
    for (const auto& [name, contents] : sections) {
        putName(image, name);
        putName(image, segment);
        if (wide) {
            put64(image, 0);
            put64(image, contents.size());
        } else {
            put32(image, 0);
            put32(image, uint32_t(contents.size()));
        }
        put32(image, uint32_t(dataOffset));
        for (int i = 0; i < (wide ? 7 : 6); ++i)
            put32(image, 0);
        dataOffset += contents.size();
    }
    for (const auto& section : sections)
        image.insert(image.end(), section.second.begin(), section.second.end());
    return image;
}

Bytes universalImage(const std::vector<Bytes>& slices)
{
    Bytes image;
    putBig32(image, 0xCAFEBABE);
    putBig32(image, uint32_t(slices.size()));
    size_t offset = 8 + 20 * slices.size();
    for (const Bytes& slice : slices) {
        putBig32(image, 7);
        putBig32(image, 3);
        putBig32(image, uint32_t(offset));
        putBig32(image, uint32_t(slice.size()));
        putBig32(image, 0);
        offset += slice.size();
    }
    for (const Bytes& slice : slices)
        image.insert(image.end(), slice.begin(), slice.end());
    return image;
}

// An ELF64 image with a name table and the given sections.
Bytes elfImage(const std::vector<std::pair<std::string, std::string>>& sections)
{
    std::string names(1, '\0');
    std::vector<size_t> nameOffsets;
    for (const auto& section : sections) {
        nameOffsets.push_back(names.size());
        names += section.first + '\0';
    }
    const size_t namesNameOffset = names.size();
    names += std::string(".shstrtab") + '\0';

    Bytes data(sizeof(Elf64_Ehdr), 0);
    std::vector<Elf64_Shdr> headers(1);
    for (size_t index = 0; index < sections.size(); ++index) {
        Elf64_Shdr header {};
        header.sh_name = uint32_t(nameOffsets[index]);
        header.sh_type = SHT_PROGBITS;
        header.sh_offset = data.size();
        header.sh_size = sections[index].second.size();
        data.insert(data.end(), sections[index].second.begin(), sections[index].second.end());
        headers.push_back(header);
    }
    Elf64_Shdr namesHeader {};
    namesHeader.sh_name = uint32_t(namesNameOffset);
    namesHeader.sh_type = SHT_STRTAB;
    namesHeader.sh_offset = data.size();
    namesHeader.sh_size = names.size();
    data.insert(data.end(), names.begin(), names.end());
    headers.push_back(namesHeader);

    Elf64_Ehdr header {};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_shoff = data.size();
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = uint16_t(headers.size());
    header.e_shstrndx = uint16_t(headers.size() - 1);
    std::memcpy(data.data(), &header, sizeof header);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(headers.data());
    data.insert(data.end(), table, table + headers.size() * sizeof(Elf64_Shdr));
    return data;
}

std::optional<std::string> textOf(const std::optional<std::vector<uint8_t>>& bytes)
{
    return bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt;
}

} // namespace

TEST(ExecutableSections, FindsSectionsInEachImageFormat)
{
    const Bytes withoutPayload = thinImage(true, "__TEXT", {{"__text", "code"}});
    const Bytes withPayload = thinImage(true, "__TEXT", {{"__text", "code"}, {"__ksdriver", "second slice"}});
    const Bytes alsoWithPayload = thinImage(false, "__TEXT", {{"__ksdriver", "third slice"}});
    struct Row {
        const char* name;
        Bytes image;
        const char* segment;
        const char* section;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"thin 64-bit", withPayload, "__TEXT", "__ksdriver", "second slice"},
        {"thin 32-bit", thinImage(false, "__TEXT", {{"__info_plist", "<plist/>"}}), "__TEXT", "__info_plist", "<plist/>"},
        {"a 16-character name fills its field", thinImage(true, "__TEXT", {{"__sixteen_chars_", "x"}}), "__TEXT", "__sixteen_chars_", "x"},
        {"universal: the first slice that has it wins", universalImage({withoutPayload, withPayload, alsoWithPayload}), "__TEXT",
            "__ksdriver", "second slice"},
        {"universal without it anywhere", universalImage({withoutPayload}), "__TEXT", "__ksdriver", std::nullopt},
        {"another segment", withPayload, "__DATA", "__ksdriver", std::nullopt},
        {"ELF, by the section's own name", elfImage({{"__ksdriver", "elf payload"}, {"__info_plist", "<dict/>"}}), "__TEXT", "__info_plist",
            "<dict/>"},
        {"ELF without it", elfImage({{".text", "code"}}), "__TEXT", "__ksplugin", std::nullopt},
        {"neither format", Bytes {'#', '!', '/', 'b', 'i', 'n'}, "__TEXT", "__ksdriver", std::nullopt},
        {"empty", Bytes {}, "__TEXT", "__ksdriver", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(textOf(ExecutableSections::sectionData(row.image, row.segment, row.section)), row.expected);
    }
}

TEST(ExecutableSections, TruncatedOrForgedImagesGiveNothing)
{
    const Bytes good = thinImage(true, "__TEXT", {{"__ksdriver", "payload"}});
    const Bytes goodELF = elfImage({{"__ksdriver", "payload"}});
    Bytes hugeSection = good;
    // The section record's 64-bit size, just past the names and address.
    const size_t sizeField = 32 + 72 + 40;
    hugeSection[sizeField + 3] = 0x7F;
    Bytes hugeCommands = good;
    hugeCommands[20] = 0xFF;
    hugeCommands[21] = 0xFF;
    Bytes manySlices = universalImage({good});
    manySlices[4] = 0x7F;
    Bytes sliceOutside = universalImage({good});
    sliceOutside[8 + 8] = 0x7F;
    Bytes elfTableOutside = goodELF;
    reinterpret_cast<Elf64_Ehdr*>(elfTableOutside.data())->e_shoff = 1u << 30;
    Bytes elfNamesIndex = goodELF;
    reinterpret_cast<Elf64_Ehdr*>(elfNamesIndex.data())->e_shstrndx = 200;

    struct Row {
        const char* name;
        Bytes image;
    };
    const Row rows[] = {
        {"cut inside the load commands", Bytes(good.begin(), good.begin() + 60)},
        {"cut inside the section's contents", Bytes(good.begin(), good.end() - 3)},
        {"section size past the image", hugeSection},
        {"commands size past the image", hugeCommands},
        {"more slices than the image holds", manySlices},
        {"slice outside the image", sliceOutside},
        {"ELF section table outside the image", elfTableOutside},
        {"ELF name table index out of range", elfNamesIndex},
        {"ELF cut short", Bytes(goodELF.begin(), goodELF.begin() + 40)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(ExecutableSections::sectionData(row.image, "__TEXT", "__ksdriver"));
    }
}
