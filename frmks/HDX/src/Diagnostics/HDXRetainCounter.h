// HDXRetainCounter: log lines about tracked objects, each with the object's current reference count.
#pragma once

#include "platform/Foundation/Format.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// For chasing an object's owners: track it under a name, then log through
// logf() with that name wherever references come and go. The tables hold the
// objects weakly; a name whose object is gone logs nothing. Any thread.
class HDXRetainCounter {
public:
    // Records the object with its log level under `name` (replacing what
    // the name stood for), then logs "Tracking enabled". Null is ignored.
    template<typename T>
    static void track(const std::shared_ptr<T>& object, int32_t level, const std::string& name)
    {
        trackObject(std::shared_ptr<const void>(object, object.get()), level, name);
    }

    // Formats the message and, when the object tracked under `name` is
    // alive, logs "### (<references>) <address> <name>: <message>" at its
    // level. The count leaves out the reference this call holds while it logs.
    template<typename... Args>
    static void logf(const std::string& name, std::string_view format, const Args&... arguments)
    {
        const platform::foundation::FormatArgument converted[] = {
            platform::foundation::FormatArgument(arguments)..., platform::foundation::FormatArgument(0)};
        vlogf(name, format, std::span<const platform::foundation::FormatArgument>(converted, sizeof...(Args)));
    }
    static void vlogf(
        const std::string& name, std::string_view format, std::span<const platform::foundation::FormatArgument> arguments);

private:
    static void trackObject(std::shared_ptr<const void> object, int32_t level, const std::string& name);
};
