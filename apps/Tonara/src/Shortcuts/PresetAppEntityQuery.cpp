// PresetAppEntityQuery: preset lookups on the main actor.
#include "PresetAppEntityQuery.h"

#include "TNPreset.h"
#include "TNPresetGroupList.h"
#include "platform/Concurrency/Actor.h"

using platform::concurrency::Async;

// Resolves saved identifiers on the main actor in two passes: first to presets, found or newly
// made, then to entities built from those presets. A registered group decides alone whether its
// identifier is dropped.
Async<std::vector<PresetAppEntity>> PresetAppEntityQuery::entities(std::vector<PresetAppEntityID> identifiers)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    // Shared pointers keep the presets alive between the passes; one made below has no other owner
    // here.
    std::vector<std::shared_ptr<TNPreset>> presets;
    for (const PresetAppEntityID& id : identifiers) {
        if (std::shared_ptr<TNPresetGroup> group = TNPresetGroupList::registeredGroup(id.groupUID)) {
            std::shared_ptr<TNPreset> found = group->presetWithUUID(id.presetUUID, false);
            if (!found)
                found = group->presetNamed(id.name, nullptr);
            if (found)
                presets.push_back(found);
        } else if (std::shared_ptr<TNPreset> found = TNPresetGroupList::preset(id.presetUUID)) {
            presets.push_back(found);
        } else {
            // The new preset keeps the UUID it was made with, so the entity's identifier need not
            // equal the saved one.
            presets.push_back(TNPreset::make(id.name, {}));
        }
    }
    std::vector<PresetAppEntity> entities;
    for (const std::shared_ptr<TNPreset>& preset : presets)
        entities.emplace_back(*preset);
    co_return entities;
}
