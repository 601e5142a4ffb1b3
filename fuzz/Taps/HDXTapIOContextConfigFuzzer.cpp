// HDXTapIOContextConfigFuzzer: any bytes as the out-of-line data of the daemon's 5000; a configuration that reads
// must make a context format a converter either serves or refuses, and one daemon cycle through it stays in bounds.
// The cycle runs on the configuration's channels and rates, over at most kCycleSamples samples (see fuzz/README.md).
#include "HDXBuffer.h"
#include "HDXTapIOContextConfig.h"
#include "HDXTapIOConverter.h"
#include "NSData+HDX.h"

#include "platform/Foundation/Check.h"

#include <algorithm>
#include <cstdint>

namespace {

// A cycle's work grows with the samples its queues hold, up to 1,024 channels of 16,384 frames resampled from
// 1 kHz to 44.1 kHz, while its code paths are the same at any size: past this many samples, the cycle takes fewer
// of the configuration's frames, so every input costs about the same and runs by the thousand a second.
constexpr double kCycleSamples = 1 << 13;
constexpr double kTapSampleRate = 44100;

uint32_t cycleFrameCount(const HDXTapIOContextConfig& config)
{
    const double queuedPerFrame = config.channelCount() * std::max(1.0, kTapSampleRate / config.sampleRate());
    return uint32_t(std::clamp(kCycleSamples / queuedPerFrame, 1.0, double(config.frameCount())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto request = hdx_unarchiveDictionaryMIG(data, uint32_t(size));
    if (!request)
        return 0;
    auto config = HDXTapIOContextConfig::initWithArchive(request.value().find("config"));
    if (!config)
        return 0;
    const HDXTapIOContextConfig& read = config.value();
    platform::check(HDXTapIOContextConfig::isChannelCountValid(read.channelCount())
            && HDXTapIOContextConfig::isFrameCountValid(read.frameCount())
            && HDXTapIOContextConfig::isSampleRateValid(read.sampleRate()),
        "a configuration that reads is within its bounds");
    // The tap's own format: a 256-frame block at 44.1 kHz, as an application may ask.
    const uint32_t frames = cycleFrameCount(read);
    auto converter = HDXTapIOConverter::create(read.channelCount(), read.channelMap(), frames, 256,
        read.sampleRate(), kTapSampleRate);
    if (!converter)
        return 0;
    auto cycle = HDXBuffer::create(read.channelCount(), frames, read.sampleRate(), true);
    auto block = HDXBuffer::create(read.channelCount(), 256, kTapSampleRate, true);
    HDXTapIOCallback input {[](void* buffer, int64_t, const HDXIOVec* runs) { static_cast<HDXBuffer*>(buffer)->copyFromSamples(runs); },
        block.get()};
    HDXTapIOCallback output {[](void* buffer, int64_t, const HDXIOVec* runs) { static_cast<HDXBuffer*>(buffer)->copyToSamples(runs); },
        block.get()};
    int64_t sampleTime = 0;
    converter->performIO(&sampleTime, *cycle, input, output);
    return 0;
}
