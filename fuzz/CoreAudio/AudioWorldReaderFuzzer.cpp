// AudioWorldReaderFuzzer: world files of any bytes, read and, when accepted, built into a HAL.
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::coreaudio;
    auto world = AudioWorldReader::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!world)
        return 0;
    // An accepted world must also build: every value it holds was checked.
    auto hal = HAL::create(*world);
    if (hal) {
        for (AudioObjectID device : (*hal)->devices()) {
            UInt32 size = 0;
            AudioObjectPropertyAddress layout {kFourCC("slay"), kAudioObjectPropertyScopeOutput, 0};
            (void)(*hal)->getPropertyDataSize(device, layout, 0, nullptr, size);
        }
    }
    return 0;
}
