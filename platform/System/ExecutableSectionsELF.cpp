// platform::system::ExecutableSections: ELF section headers and their name table, 32- and 64-bit, little-endian.
#include "platform/System/ExecutableSections.h"

#include <cstring>
#include <elf.h>

namespace platform::system {

namespace {

template<typename T>
T read(std::span<const uint8_t> bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template<typename Header, typename SectionHeader>
std::optional<std::vector<uint8_t>> findSection(std::span<const uint8_t> image, std::string_view name)
{
    if (image.size() < sizeof(Header))
        return std::nullopt;
    const auto header = read<Header>(image, 0);
    if (header.e_shentsize != sizeof(SectionHeader) || header.e_shoff > image.size()
        || header.e_shnum > (image.size() - header.e_shoff) / sizeof(SectionHeader) || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    auto sectionHeader = [&](size_t index) { return read<SectionHeader>(image, header.e_shoff + index * sizeof(SectionHeader)); };
    const auto names = sectionHeader(header.e_shstrndx);
    if (names.sh_offset > image.size() || names.sh_size > image.size() - names.sh_offset)
        return std::nullopt;
    std::string_view table(reinterpret_cast<const char*>(image.data() + names.sh_offset), names.sh_size);
    for (size_t index = 0; index < header.e_shnum; ++index) {
        const auto candidate = sectionHeader(index);
        if (candidate.sh_name >= table.size())
            continue;
        std::string_view candidateName = table.substr(candidate.sh_name);
        candidateName = candidateName.substr(0, candidateName.find('\0'));
        if (candidateName != name || candidate.sh_type == SHT_NOBITS)
            continue;
        if (candidate.sh_offset > image.size() || candidate.sh_size > image.size() - candidate.sh_offset)
            return std::nullopt;
        return std::vector<uint8_t>(image.begin() + candidate.sh_offset, image.begin() + candidate.sh_offset + candidate.sh_size);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<uint8_t>> ExecutableSections::elfSectionData(std::span<const uint8_t> image, std::string_view section)
{
    if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 || image[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    if (image[EI_CLASS] == ELFCLASS64)
        return findSection<Elf64_Ehdr, Elf64_Shdr>(image, section);
    if (image[EI_CLASS] == ELFCLASS32)
        return findSection<Elf32_Ehdr, Elf32_Shdr>(image, section);
    return std::nullopt;
}

} // namespace platform::system
