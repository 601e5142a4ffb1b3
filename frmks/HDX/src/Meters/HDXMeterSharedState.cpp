// HDXMeterSharedState: the layout of a meter's levels in the memory the audio daemon shares, and its checked reading.
#include "HDXMeterSharedState.h"

#include <cstring>

namespace {

// One 4-byte word as it stands. The daemon writes aligned words, which an
// aligned load sees whole; anything else is copied byte by byte.
template<typename T>
T load(const std::byte* address) noexcept
{
    static_assert(sizeof(T) == 4);
    T value;
    if (reinterpret_cast<uintptr_t>(address) % alignof(uint32_t) == 0) {
        uint32_t word = __atomic_load_n(reinterpret_cast<const uint32_t*>(address), __ATOMIC_RELAXED);
        std::memcpy(&value, &word, sizeof value);
    } else {
        std::memcpy(&value, address, sizeof value);
    }
    return value;
}

} // namespace

bool HDXMeterSharedState::read(std::span<const std::byte> area, Field field, std::span<float> values) noexcept
{
    if (values.size() > UINT32_MAX)
        return false;
    const uint32_t channelCount = uint32_t(values.size());
    if (area.data() == nullptr || area.size() < sizeForChannelCount(channelCount))
        return false;
    if (load<uint32_t>(area.data() + kChannelCountOffset) != channelCount)
        return false;
    for (uint32_t channel = 0; channel < channelCount; ++channel)
        values[channel] = load<float>(area.data() + kRecordsOffset + size_t(kRecordSize) * channel + size_t(field));
    return true;
}
