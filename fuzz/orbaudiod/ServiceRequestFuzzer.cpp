// ServiceRequestFuzzer: any bytes as the body of a service request (4880) and the configuration it carries.
#include "Archive.h"
#include "Services.h"

#include "platform/Foundation/Array.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto body = orbaudiod::readBody(std::span<const uint8_t>(data, size));
    if (!body)
        return 0;
    const platform::foundation::Value* config = body->find("config");
    if (!orbaudiod::isServiceConfigUsable(config))
        return 0;
    // What passes must be what launching reads without further checks.
    const auto& settings = *config->dictionary();
    if (!settings.find("label")->string() || !settings.find("program")->string())
        std::abort();
    if (const auto* arguments = settings.find("program-arguments"))
        for (const auto& argument : *arguments->array())
            if (!argument.string())
                std::abort();
    return 0;
}
