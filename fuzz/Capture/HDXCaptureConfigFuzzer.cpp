// HDXCaptureConfigFuzzer: any archive bytes give a capture configuration or an error; a configuration read survives its own archive.
#include "HDXCaptureConfig.h"
#include "RecordArchiveInput.h"

#include "platform/Foundation/Check.h"

#include <cstddef>
#include <cstdint>

// Reads a configuration from the input, archives it and reads it again, aiming to catch a reader
// and writer that disagree. Input rejected at either of the first two steps ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto archive = recordArchiveInput(data, size);
    if (!archive)
        return 0;
    auto config = HDXCaptureConfig::initWithArchive(&*archive);
    if (!config)
        return 0;

    // Checked before archiving, so a bad count is reported as the reader's fault.
    platform::check(HDXCaptureConfig::isChannelCountValid(config->channelCount()), "a capture read with a channel count out of range");
    platform::foundation::Value written(config->archive());
    auto again = HDXCaptureConfig::initWithArchive(&written);
    platform::check(again.ok(), "a capture configuration that was read could not read its own archive");
    // Sources are compared by number, not content.
    platform::check(again->channelCount() == config->channelCount() && again->uid() == config->uid()
            && again->sources().size() == config->sources().size(),
        "a capture configuration's archive changed it");
    (void)config->archiveWithDescriptions(true);
    // Results are dropped: the lookups just have to complete for uids the configuration itself
    // holds.
    for (const auto& source : config->sources())
        (void)config->sourceForUID(source.uid());
    return 0;
}
