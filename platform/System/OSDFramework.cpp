// platform::system::OSDFramework: the presence switch, the loads and the recorded images behind one lock.
#include "platform/System/OSDFramework.h"

#include <mutex>

namespace platform::system {
namespace {

struct State {
    std::mutex mutex;
    OSDFramework::Presence presence = OSDFramework::Presence::Absent;   // Guarded by mutex.
    bool loaded = false;                                                 // Guarded by mutex.
    int loads = 0;                                                       // Guarded by mutex.
    std::vector<OSDImageRequest> requests;                               // Guarded by mutex.
};

State& state()
{
    static State* instance = new State;   // Never destroyed: a display may be asked to show while the process exits.
    return *instance;
}

} // namespace

void OSDManager::showImage(int64_t image, uint32_t onDisplayID, int64_t priority, int64_t msecUntilFade,
    int64_t filledChiclets, int64_t totalChiclets, bool locked)
{
    std::lock_guard lock(state().mutex);
    state().requests.push_back({image, onDisplayID, priority, msecUntilFade, filledChiclets, totalChiclets, locked});
}

void OSDFramework::setPresence(Presence presence)
{
    std::lock_guard lock(state().mutex);
    state().presence = presence;
}

bool OSDFramework::loadBundle(std::string_view path)
{
    std::lock_guard lock(state().mutex);
    ++state().loads;
    state().loaded = state().presence != Presence::Absent && path == kBundlePath;
    return state().loaded;
}

bool OSDFramework::hasClass(std::string_view name)
{
    std::lock_guard lock(state().mutex);
    return state().loaded && state().presence == Presence::Installed && name == kManagerClassName;
}

std::shared_ptr<OSDManager> OSDFramework::makeManager()
{
    if (!hasClass(kManagerClassName))
        return nullptr;
    return std::make_shared<OSDManager>();
}

std::vector<OSDImageRequest> OSDFramework::requests()
{
    std::lock_guard lock(state().mutex);
    return state().requests;
}

int OSDFramework::bundleLoads()
{
    std::lock_guard lock(state().mutex);
    return state().loads;
}

void OSDFramework::reset()
{
    std::lock_guard lock(state().mutex);
    state().presence = Presence::Absent;
    state().loaded = false;
    state().loads = 0;
    state().requests.clear();
}

} // namespace platform::system
