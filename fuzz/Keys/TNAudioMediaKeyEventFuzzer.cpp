// TNAudioMediaKeyEventFuzzer: any bytes as a flattened event, read as the key taps read it.
#include "TNAudioMediaKeyEvent.h"
#include "TNAudioMediaKeyListener.h"

#include "platform/Foundation/SystemLog.h"
#include "platform/System/OperatingSystemVersion.h"

#include "platform/Foundation/Check.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The first byte picks the event's type, the tap and its modifiers; the rest
// is the event's flattened form. The listener has no delegate and runs on a
// release before the lock and sleep requests, so nothing is queued.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto listener = [] {
        platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion{14, 0, 0});
        platform::foundation::setSystemLogCapture([](const std::string&) { });
        return TNAudioMediaKeyListener::create();
    }();
    if (size == 0)
        return 0;
    const uint8_t control = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);

    if (const auto words = TNAudioReadFlattenedEvent(bytes)) {
        const TNAudioAuxiliaryKey key = TNAudioDecodeAuxiliaryKey(words->data1);
        platform::check(key.keyCode >= 0 && key.keyCode <= 0xFFFF, "a key code fits 16 bits");
    }
    static const uint32_t types[] = {platform::system::kEventKeyDown, platform::system::kEventKeyUp,
        platform::system::kEventSystemDefined, platform::system::kEventTapDisabledByTimeout};
    platform::system::Event::Fields fields{.type = types[control & 3], .flags = uint64_t{control & 0xF0u} << 13};
    auto event = platform::system::Event::withData(fields, std::move(bytes));
    const auto source = (control & 4) ? TNAudioMediaKeyEventSourceLoginWindow : TNAudioMediaKeyEventSourceHID;
    auto passed = listener->tapEventCallback(nullptr, fields.type, event, source);
    platform::check(!passed || passed == event, "the taps pass an event on unchanged or swallow it");
    return 0;
}
