// PayloadArchiveWriter: builds payload archives for tests, record by record, the way the packer lays them out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Records are appended in order; archive() compresses the stream (XZ) and
// puts the 8-byte header in front. raw() appends bytes as they are, for
// malformed records.
class PayloadArchiveWriter {
public:
    PayloadArchiveWriter& enter(std::string_view name, uint16_t mode = 0755, uint32_t seconds = 1'600'000'000, uint32_t nanoseconds = 0);
    PayloadArchiveWriter& leave();
    PayloadArchiveWriter& file(std::string_view name, std::string_view contents, uint16_t mode = 0644, uint32_t seconds = 1'600'000'000,
        uint32_t nanoseconds = 0);
    // The target field holds the target and its terminating zero.
    PayloadArchiveWriter& link(std::string_view name, std::string_view target, uint16_t mode = 0755);
    PayloadArchiveWriter& raw(std::vector<uint8_t> bytes);

    const std::vector<uint8_t>& stream() const { return m_stream; }
    // `expandedLength` replaces the header's T (the stream's length + 8) when given.
    std::vector<uint8_t> archive(std::optional<uint32_t> expandedLength = std::nullopt) const;

    static std::vector<uint8_t> compress(const std::vector<uint8_t>& stream);

private:
    void put16(uint16_t value);
    void put32(uint32_t value);
    void putText(std::string_view text);
    void pad();

    std::vector<uint8_t> m_stream;
};
