// HDXMeterSharedStateFuzzer: any bytes as the daemon's meter area, read for the channel count a meter expects.
#include "HDXMeterSharedState.h"
#include "HDXMeteredLevel.h"

#include "platform/Foundation/Check.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The first byte is the meter's channel count; the rest is the area. The
// count the area itself claims is tried as well, bounded as a meter bounds it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::span<const std::byte> area(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    std::vector<uint32_t> counts{data[0]};
    if (area.size() >= HDXMeterSharedState::kChannelCountOffset + 4) {
        uint32_t claimed = 0;
        std::memcpy(&claimed, area.data() + HDXMeterSharedState::kChannelCountOffset, sizeof claimed);
        if (claimed <= 1024)
            counts.push_back(claimed);
    }
    for (uint32_t count : counts) {
        for (auto field : {HDXMeterSharedState::Field::Clip, HDXMeterSharedState::Field::PeakDecibels,
                 HDXMeterSharedState::Field::RMSDecibels}) {
            std::vector<float> values(count, 0.0f);
            if (!HDXMeterSharedState::read(area, field, values))
                continue;
            platform::check(area.size() >= HDXMeterSharedState::sizeForChannelCount(count), "a meter read past its area");
            for (float value : values) {
                float level = HDXMeteredLevel(value);
                platform::check(level >= 0 && !std::isnan(level), "a metered level below 0");
            }
        }
    }
    return 0;
}
