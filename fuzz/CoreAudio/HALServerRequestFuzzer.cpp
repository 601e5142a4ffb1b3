// HALServerRequestFuzzer: messages of any bytes as the audio-system server and its clients receive them, and the
// payloads a client decodes from its replies (recorded cycles, a render of what processes play).
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALServer.h"
#include "platform/CoreAudio/HALWire.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#ifndef TONARA_DEFAULT_AUDIO_WORLD
#define TONARA_DEFAULT_AUDIO_WORLD ""
#endif

namespace {

using namespace platform::coreaudio;

// One server for the run, on the shipped world: a request changes it as a client's would.
HALServer& server()
{
    static auto& server = *[] {
        auto hal = HAL::createFromFile(TONARA_DEFAULT_AUDIO_WORLD);
        auto started = HALServer::start(hal ? *hal : HAL::create(), {});
        return started ? started->release() : nullptr;
    }();
    return server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> message(data, size);
    // A decoded request is answered: what it names, sizes and carries are the sender's claims.
    if (auto request = halwire::decodeRequest(message))
        (void)halwire::encode(server().answer(*request, 0));
    if (auto reply = halwire::decodeReply(message))
        (void)halwire::encode(*reply);
    if (auto notification = halwire::decodeNotification(message))
        (void)halwire::encode(*notification);
    // A payload that decodes covers its bytes exactly, so encoding what was read gives those bytes back.
    if (auto cycles = halwire::decodeCycles(message)) {
        std::vector<uint8_t> again;
        for (const RecordedCycle& cycle : *cycles)
            halwire::appendCycle(again, cycle);
        if (!std::equal(again.begin(), again.end(), message.begin(), message.end()))
            __builtin_trap();
    }
    if (auto render = halwire::decodePlaybackRender(message)) {
        const std::vector<uint8_t> again = halwire::encode(*render);
        if (!std::equal(again.begin(), again.end(), message.begin(), message.end()))
            __builtin_trap();
    }
    return 0;
}
