// HDXTapIOContextConfigFuzzer: any bytes as the out-of-line data of the daemon's 5000; a configuration that reads
// must make a context format a converter either serves or refuses, and one daemon cycle through it stays in bounds.
#include "HDXBuffer.h"
#include "HDXTapIOContextConfig.h"
#include "HDXTapIOConverter.h"
#include "NSData+HDX.h"

#include "platform/Foundation/Check.h"

#include <cstdint>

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
    auto converter = HDXTapIOConverter::create(read.channelCount(), read.channelMap(), read.frameCount(), 256,
        read.sampleRate(), 44100);
    if (!converter)
        return 0;
    auto cycle = HDXBuffer::create(read.channelCount(), read.frameCount(), read.sampleRate(), true);
    auto block = HDXBuffer::create(read.channelCount(), 256, 44100, true);
    HDXTapIOCallback input {[](void* buffer, int64_t, const HDXIOVec* runs) { static_cast<HDXBuffer*>(buffer)->copyFromSamples(runs); },
        block.get()};
    HDXTapIOCallback output {[](void* buffer, int64_t, const HDXIOVec* runs) { static_cast<HDXBuffer*>(buffer)->copyToSamples(runs); },
        block.get()};
    int64_t sampleTime = 0;
    converter->performIO(&sampleTime, *cycle, input, output);
    return 0;
}
