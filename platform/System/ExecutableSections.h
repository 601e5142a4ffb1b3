// platform::system::ExecutableSections: the bytes of a named section of an executable, Mach-O (universal or thin) or ELF.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::system {

// Readers of executable images held in memory. Every offset, size and count
// in the image is checked against the image before it is used: a truncated
// or forged image gives nothing, never a read outside it. Any thread.
class ExecutableSections {
public:
    // The section `section` of the segment `segment`: a Mach-O image
    // (universal, magic 0xCAFEBABE, searched slice by slice in the order of
    // its slice table, the first slice that has it winning; or thin, 64-bit
    // for 0xFEEDFACF and 32-bit for 0xFEEDFACE) or an ELF image, where the
    // section is found by its own name (ELF has no named segments, so the
    // segment is not asked). Nothing when the image is neither or lacks it.
    static std::optional<std::vector<uint8_t>> sectionData(std::span<const uint8_t> image, std::string_view segment, std::string_view section);
    // The same of the file at `path`, mapped read-only.
    static std::optional<std::vector<uint8_t>> sectionDataFromFile(const std::string& path, std::string_view segment, std::string_view section);

    static std::optional<std::vector<uint8_t>> machOSectionData(std::span<const uint8_t> image, std::string_view segment,
        std::string_view section);
    static std::optional<std::vector<uint8_t>> elfSectionData(std::span<const uint8_t> image, std::string_view section);
};

} // namespace platform::system
