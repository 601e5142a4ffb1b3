// OutputGroupListFuzzer: bytes as the output groups stored in the defaults, refused with the list left empty, or
// loaded, written back and read again to the same groups in the same order.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "HDXDeviceManager.h"
#include "MWErrorWindow.h"
#include "TNAudioStandardDefaults.h"
#include "TNOutputGroupList.h"
#include "ZLDebug.h"
#include "fuzz/ScratchSettings.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/PropertyList.h"

using platform::foundation::Value;

namespace {

platform::testing::World& setUp()
{
    static platform::testing::World* world = [] {
        useScratchSettings();
        auto* made = new platform::testing::World();  // Kept for the process's life.
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create());
        TNOutputGroupList::installGroupLink();
        return made;
    }();
    return *world;
}

std::vector<std::string> names(const TNOutputGroupList& list)
{
    std::vector<std::string> names;
    for (const std::shared_ptr<TNOutputGroup>& group : list.groups())
        names.push_back(group->name());
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::testing::World& world = setUp();
    platform::Result<Value> stored = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!stored)
        return 0;
    const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
    TNAudioDefaultsSet(kDeviceGroupsDefaultsKey, *stored);
    if (platform::Result<void> loaded = list->loadFromDefaults(); !loaded) {
        platform::check(list->groups().empty(), "a refused load left groups in the list");
    } else {
        const std::vector<std::string> read = names(*list);
        list->saveToDefaults();
        list->reset();
        platform::check(bool(list->loadFromDefaults()), "the list refused the record it wrote itself");
        platform::check(names(*list) == read, "the groups written back read again as other groups");
    }
    list->reset();
    TNAudioDefaultsSet(kDeviceGroupsDefaultsKey, std::nullopt);
    MWErrorWindow::shared()->removeAllTokens();
    world.runUntilIdle();
    // The clock never moves here: what an input left waiting on it would stay for good and count as a leak.
    platform::dispatch::Scheduler::shared().clearDeadlines();
    // Archives resolved to devices stay with a manager for its life: every input meets one that holds none.
    HDXDeviceManager::resetSharedDeviceManager();
    world.runUntilIdle();
    ZLLogFlush();
    return 0;
}
