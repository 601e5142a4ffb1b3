// HDXMeterSharedState: the layout of a meter's levels in the memory the audio daemon shares, and its checked reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Written by the daemon, mapped read-only here, host byte order:
//   offset 4:        channel count N (unsigned 32-bit)
//   offset 48 + 16i: channel i's clip value, peak and RMS levels in decibels
//                    (three float32), then 4 bytes the library does not read.
// Bytes 0-3 and 8-47 belong to the daemon. The memory is another process's
// and changes while it is read: every count and offset is checked against the
// mapping's size before anything is read, the count is read once, and values
// are read as they stand (no other consistency check is possible). Any
// thread; no allocation, no lock.
struct HDXMeterSharedState {
    static constexpr size_t kChannelCountOffset = 4;
    static constexpr size_t kRecordsOffset = 48;
    static constexpr size_t kRecordSize = 16;

    enum class Field : uint8_t { Clip = 0, PeakDecibels = 4, RMSDecibels = 8 };

    // The bytes an area for `channelCount` records needs.
    static constexpr uint64_t sizeForChannelCount(uint32_t channelCount)
    {
        return kRecordsOffset + uint64_t(kRecordSize) * channelCount;
    }

    // Fills `values` (one per channel) with `field` of records 0 … values.size()-1
    // when `area` is large enough for that many records and its count says
    // exactly that many; otherwise leaves `values` as it was and answers false.
    static bool read(std::span<const std::byte> area, Field field, std::span<float> values) noexcept;
};
