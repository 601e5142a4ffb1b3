// HDXMeterConfigFuzzer: any archive bytes give a meter configuration or an error; a configuration read keeps its signature through its archive.
#include "HDXMeterConfig.h"
#include "../Capture/RecordArchiveInput.h"

#include "platform/Foundation/Check.h"

#include <cstddef>
#include <cstdint>

// Input that cannot be read as an archive, or whose archive gives no configuration, returns early,
// so the checks only see a configuration that was read. They test its ranges first and then read
// it a second time from the archive it writes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto archive = recordArchiveInput(data, size);
    if (!archive)
        return 0;
    auto config = HDXMeterConfig::initWithArchive(&*archive);
    if (!config)
        return 0;

    platform::check(HDXMeterConfig::isChannelCountValid(config->channelCount()), "a meter read with a channel count out of range");
    platform::check(HDXMeterConfig::isFalloffValid(config->falloff()), "a meter read with a falloff out of range");
    platform::foundation::Value written(config->archive());
    auto again = HDXMeterConfig::initWithArchive(&written);
    // This comes before the signature comparison because that line dereferences `again`, which
    // holds a configuration only if the second read succeeded.
    platform::check(again.ok(), "a meter configuration that was read could not read its own archive");
    platform::check(again->signature() == config->signature(), "a meter configuration's archive changed its signature");
    (void)config->archiveWithDescriptions(true);
    return 0;
}
