// platform::appkit window-server connection: one connection per process, its properties in memory.
#include "platform/AppKit/WindowServerConnection.h"

#include "platform/Foundation/Dictionary.h"

#include <mutex>

#include <unistd.h>

namespace platform::appkit {

namespace {

constexpr int32_t kIllegalArgument = 1000;

std::mutex s_lock;
foundation::Dictionary s_properties;   // Guarded by s_lock.

} // namespace

ConnectionID mainConnectionID()
{
    // Any stable number other than 0 (no connection) will do; the process's id keeps two processes apart in logs.
    return ConnectionID(::getpid());
}

int32_t setConnectionProperty(ConnectionID target, ConnectionID owner, const std::string& key, foundation::Value value)
{
    if (target != mainConnectionID() || owner != mainConnectionID())
        return kIllegalArgument;
    std::lock_guard lock(s_lock);
    s_properties.set(key, std::move(value));
    return 0;
}

std::optional<foundation::Value> connectionProperty(ConnectionID target, const std::string& key)
{
    if (target != mainConnectionID())
        return std::nullopt;
    std::lock_guard lock(s_lock);
    if (const auto* value = s_properties.find(std::string_view(key)))
        return *value;
    return std::nullopt;
}

void resetConnectionPropertiesForTesting()
{
    std::lock_guard lock(s_lock);
    s_properties.clear();
}

} // namespace platform::appkit
