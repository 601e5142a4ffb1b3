// PresetsFileFuzzer: bytes as the presets file, every group looked up and the file's new content built.
#include <cstddef>
#include <cstdint>

#include "AUPresetFiles.h"
#include "MWDebugCenter.h"
#include "MWErrorWindow.h"
#include "TNPresetGroupList.h"
#include "platform/Dispatch/testing/World.h"

using platform::foundation::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::testing::World* world = new platform::testing::World();
    TNPresetGroup::registerStorableClasses();
    TNPresetGroupList::reset();
    // No group here names an Audio Unit, so nothing reaches the file system.
    setPresetUnitLookup([](const std::string&) { return std::nullopt; });
    const bool taken = TNPresetGroupList::takeStoredRecords(std::span<const uint8_t>(data, size), "Presets.v2.plist");
    TNPresetGroupList::group("com.velmora.Equalizer10");
    size_t withPresets = 0;
    for (const std::string& uid : TNPresetGroupList::registeredUIDs()) {
        auto group = TNPresetGroupList::group(uid);
        if (uid != kNoPresetGroupUID && !group->presets().empty())
            ++withPresets;
        for (const auto& preset : group->presets())
            platform::check(preset->groupUUID() == group->uid(), "a preset of a group carries another group's uid");
    }
    platform::foundation::Array written = TNPresetGroupList::presetsFileRecords();
    platform::check(taken || written.size() == withPresets, "a refused file left records behind");
    platform::check(written.size() >= withPresets, "a group with presets was not written");
    MWErrorWindow::shared()->removeAllTokens();
    // Changes announced on the main queue are delivered, so nothing piles up between inputs.
    world->runUntilIdle();
    // The debug log keeps its lines for tests; they would pile up from input to input.
    if (auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"))
        debugger->clearLines();
    return 0;
}
