// HDXVirtualDeviceConfigFuzzer: any reply bytes give a configuration or an error; a configuration read survives its own archive.
#include "HDXVirtualDeviceConfig.h"
#include "NSData+HDX.h"
#include "ZLLogCapture.h"

#include "platform/Foundation/Check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ZLLogCapture capture;   // Rejections log; keep them off the trace ring.
    capture.clear();
    auto reply = hdx_unarchiveDictionary(std::span<const uint8_t>(data, size));
    if (!reply)
        return 0;
    // A daemon reply carries the configuration under "config"; a bare archive is read as it is.
    const platform::foundation::Value* nested = reply->find("config");
    platform::foundation::Value archive = nested ? *nested : platform::foundation::Value(*reply);
    if (!archive.dictionary())
        return 0;

    auto config = HDXVirtualDeviceConfig::allocFromArchive(archive.dictionary(), nullptr);
    if (!config || !config->initWithArchive(&archive).ok())
        return 0;

    // What the reader accepts, the writer writes back, and it reads again alike.
    platform::foundation::Value written(config->archive());
    auto again = HDXVirtualDeviceConfig::fromArchive(&written);
    platform::check(again.ok(), "a configuration that was read could not read its own archive");
    platform::check(again.value()->signature() == config->signature(), "a configuration's archive changed its signature");
    (void)config->description();
    for (const auto& player : config->players())
        (void)player.descriptionForArchive();
    for (const auto& source : config->sources())
        (void)source.isSystemTap();
    return 0;
}
