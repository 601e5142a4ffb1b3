// FlattenedEventFuzzer: an event another process flattened (a scroll the guest hands back), as the window server's
// event is made from it again.
//
// An event that decodes must flatten to bytes that decode to the same fields.
#include "platform/System/EventTap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::system::Event;
    auto event = Event::fromData(std::span<const uint8_t>(data, size));
    if (!event)
        return 0;
    auto again = Event::fromData(event->createData());
    if (!again)
        std::abort();
    const auto& a = event->fields();
    const auto& b = again->fields();
    if (a.type != b.type || a.flags != b.flags || a.keyCode != b.keyCode || a.subtype != b.subtype
        || a.data1 != b.data1 || a.data2 != b.data2 || a.integerFields != b.integerFields)
        std::abort();
    return 0;
}
