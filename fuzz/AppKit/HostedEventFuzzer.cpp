// HostedEventFuzzer: a datagram another process sends the window server, and the event it carries, as the receiving
// process decodes it.
//
// The bytes are read twice: as a whole datagram (fixed part, then event
// bytes) and as event bytes alone. An event that decodes must encode back to
// exactly the bytes it came from.
#include "platform/AppKit/HostedInput.h"
#include "platform/QuartzCore/WindowServer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void decodeEvent(std::span<const uint8_t> bytes)
{
    auto event = platform::appkit::HostedInput::decodeEvent(bytes);
    if (!event)
        return;
    const auto again = platform::appkit::HostedInput::encodeEvent(*event);
    if (again.size() != bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    if (auto message = platform::quartz::decodeWindowServerMessage(bytes))
        decodeEvent(message->second);
    decodeEvent(bytes);
    return 0;
}
