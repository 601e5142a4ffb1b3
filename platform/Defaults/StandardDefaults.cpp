// platform::defaults standard defaults through a replaceable member, and the registration domain in memory.
#include "platform/Defaults/StandardDefaults.h"

#include <cerrno>
#include <mutex>
#include <string>

namespace platform::defaults {

namespace {

std::mutex s_registeredLock;
foundation::Dictionary s_registered;   // Guarded by s_registeredLock.

std::string processSuiteName()
{
    std::string name = program_invocation_short_name ? program_invocation_short_name : "";
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return "process";
    return name;
}

} // namespace

std::shared_ptr<UserDefaults> standardUserDefaults()
{
    return standardUserDefaultsHook()();
}

runtime::HookSlot<std::shared_ptr<UserDefaults>()>& standardUserDefaultsHook()
{
    static auto* slot = new runtime::HookSlot<std::shared_ptr<UserDefaults>()>("standardUserDefaults", [] {
        return UserDefaults::suite(processSuiteName());
    });
    return *slot;
}

void registerDefaults(const foundation::Dictionary& defaults)
{
    std::lock_guard lock(s_registeredLock);
    for (const auto& [key, value] : defaults)
        s_registered.set(key, value);
}

std::optional<foundation::Value> registeredDefault(std::string_view key)
{
    std::lock_guard lock(s_registeredLock);
    if (const auto* value = s_registered.find(key))
        return *value;
    return std::nullopt;
}

void resetRegisteredDefaults()
{
    std::lock_guard lock(s_registeredLock);
    s_registered = foundation::Dictionary();
}

} // namespace platform::defaults
