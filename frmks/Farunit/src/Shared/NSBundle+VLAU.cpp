// NSBundle+VLAU: the launch bundle identifier, fixed on first read.
#include "NSBundle+VLAU.h"

#include <mutex>

namespace {

struct LaunchIdentity {
    std::mutex mutex;
    bool taken = false;                                   // Guarded by mutex.
    std::optional<std::string> identifier;                // Guarded by mutex.
    std::function<std::optional<std::string>()> lookup;   // Guarded by mutex.
};

LaunchIdentity& identity()
{
    static auto& state = *new LaunchIdentity;
    return state;
}

} // namespace

std::optional<std::string> NSBundle_launchBundleIdentifier()
{
    auto& state = identity();
    std::lock_guard lock(state.mutex);
    if (!state.taken) {
        state.taken = true;
        state.identifier = state.lookup ? state.lookup() : std::nullopt;
    }
    return state.identifier;
}

void NSBundle_setLaunchBundleIdentifier(std::optional<std::string> identifier)
{
    auto& state = identity();
    std::lock_guard lock(state.mutex);
    state.taken = true;
    state.identifier = std::move(identifier);
}

void VLAUSetMainBundleIdentifierLookup(std::function<std::optional<std::string>()> lookup)
{
    auto& state = identity();
    std::lock_guard lock(state.mutex);
    state.lookup = std::move(lookup);
}

std::optional<std::string> VLAUMainBundleIdentifier()
{
    auto& state = identity();
    std::lock_guard lock(state.mutex);
    return state.lookup ? state.lookup() : std::nullopt;
}
