// TapFeedConfigFuzzer: any bytes as the body of a tap's registration (4841, 4842), read as the daemon reads a tap it
// feeds; a configuration that reads gives a capture that mutes every source it captures and plays each source it
// processes in place back to numbered channels of that source's own device.
#include "Archive.h"
#include "Links/TapFeeds.h"

#include "HDXTapConfig.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto body = orbaudiod::readBody(std::span<const uint8_t>(data, size));
    if (!body)
        return 0;
    auto config = HDXTapConfig::initWithArchive(body->find("config"));
    if (!config)
        return 0;
    const orbaudiod::TapFeeds::Capture capture = orbaudiod::TapFeeds::captureOf(config.value());
    if (capture.sources.size() != config.value().sources().size())
        std::abort();
    size_t inPlace = 0;
    for (size_t index = 0; index < capture.sources.size(); ++index) {
        const HDXSource& sent = config.value().sources()[index];
        if (capture.sources[index].mutingMode() == HDXMutingModeNever)
            std::abort();
        if (sent.mutingMode() != HDXMutingModeNever)
            continue;
        const HDXPlayer& back = capture.players[config.value().players().size() + inPlace++];
        if (!back.deviceReference().isEqual(sent.deviceReference()) || back.channelMappings().size() != sent.channelMappings().size())
            std::abort();
        for (const auto& mapping : back.channelMappings()) {
            if (!mapping->destination().isNumber())
                std::abort();
        }
    }
    if (capture.players.size() != config.value().players().size() + inPlace)
        std::abort();
    return 0;
}
