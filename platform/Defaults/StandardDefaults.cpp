// platform::defaults standard defaults through a replaceable member, and the registration domain in memory.
#include "platform/Defaults/StandardDefaults.h"

#include <cerrno>
#include <mutex>
#include <string>

namespace platform::defaults {

namespace {

// The registration domain is read by every suite's change handler, on queue threads
// that may still run while the process exits: it is never destroyed.
struct RegistrationDomain {
    std::mutex lock;
    foundation::Dictionary values;   // Guarded by lock.
};

RegistrationDomain& registrationDomain()
{
    static auto* domain = new RegistrationDomain;
    return *domain;
}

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
    auto& domain = registrationDomain();
    std::lock_guard lock(domain.lock);
    for (const auto& [key, value] : defaults)
        domain.values.set(key, value);
}

std::optional<foundation::Value> registeredDefault(std::string_view key)
{
    auto& domain = registrationDomain();
    std::lock_guard lock(domain.lock);
    if (const auto* value = domain.values.find(key))
        return *value;
    return std::nullopt;
}

void resetRegisteredDefaults()
{
    auto& domain = registrationDomain();
    std::lock_guard lock(domain.lock);
    domain.values = foundation::Dictionary();
}

} // namespace platform::defaults
