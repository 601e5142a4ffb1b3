// KSAudiodServiceConfigFuzzer: the helper-service configurations the daemon's replies carry back to the application.
#include "KSAudiodServiceConfig.h"
#include "ZLLogCapture.h"

#include "platform/Foundation/JSON.h"
#include "platform/Foundation/PropertyList.h"

#include <cstdint>
#include <span>

using platform::foundation::Value;

// The first byte picks the outer form: 'J' for JSON text, anything else a property list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ZLLogCapture capture; // Refused settings log; keep them off the trace ring.
    if (size == 0)
        return 0;
    std::span<const uint8_t> body(data + 1, size - 1);
    platform::Result<Value> archive = data[0] == 'J'
        ? platform::foundation::JSON::read(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()))
        : platform::foundation::PropertyList::read(body);
    capture.clear();
    if (!archive)
        return 0;
    auto config = KSAudiodServiceConfig::initWithArchive(&*archive);
    capture.clear();
    if (!config)
        return 0;
    // What was accepted keeps only valid settings: its archive reads back to the same signature.
    Value written(config->archive());
    auto again = KSAudiodServiceConfig::initWithArchive(&written);
    if (!again || again->signature() != config->signature())
        __builtin_trap();
    (void)config->environmentVariables();
    (void)config->programArguments();
    (void)config->startInterval();
    capture.clear();
    return 0;
}
