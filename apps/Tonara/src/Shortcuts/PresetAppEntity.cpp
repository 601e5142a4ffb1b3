// PresetAppEntity: a preset's snapshot, its lookup with fallbacks, and its icon.
#include "PresetAppEntity.h"

#include "EntityIcons.h"
#include "TNAudioImmediateDispatch.h"
#include "TNPreset.h"
#include "TNPresetGroupList.h"
#include "TNPresetIcon.h"
#include "TNPresetSubclasses.h"

using platform::appintents::DisplayImage;
using platform::appintents::DisplayRepresentation;
using platform::appintents::EntityProperty;
using platform::appintents::TypeDisplayRepresentation;

// Keeps a preset's identifier and name, and goes back to the live preset when more is needed.
// model() and iconPNGData() both move to the main queue and call preset() there, which does the
// lookup and its fallbacks. displayRepresentation() goes through iconPNGData(), so asking for the
// display costs a lookup as well as a drawing.
PresetAppEntity::PresetAppEntity(const TNPreset& preset)
    : id {1, preset.uuid(), preset.groupUUID(), preset.name(), false}
    , name(preset.name())
{
}

const TypeDisplayRepresentation& PresetAppEntity::typeDisplayRepresentation()
{
    static const auto& type = *new const TypeDisplayRepresentation {"Preset"};
    return type;
}

DisplayRepresentation PresetAppEntity::displayRepresentation() const
{
    DisplayRepresentation display {name, std::nullopt, std::nullopt};
    if (std::optional<std::vector<uint8_t>> icon = iconPNGData())
        display.image = DisplayImage {std::move(*icon), false};
    return display;
}

std::vector<EntityProperty> PresetAppEntity::properties() const
{
    return {{"Name", name}};
}

std::shared_ptr<TNPreset> PresetAppEntity::model() const
{
    return syncImmed(platform::dispatch::Queue::main(), [&] { return preset(id); });
}

std::shared_ptr<TNPreset> PresetAppEntity::preset(const PresetAppEntityID& id)
{
    // A registered group confines the search: when neither the UUID nor the name matches in it,
    // other groups are not tried and the stand-alone preset at the end is returned.
    if (std::shared_ptr<TNPresetGroup> group = TNPresetGroupList::registeredGroup(id.groupUID)) {
        if (std::shared_ptr<TNPreset> found = group->presetWithUUID(id.presetUUID, false))
            return found;
        if (std::shared_ptr<TNPreset> found = group->presetNamed(id.name, nullptr))
            return found;
    } else {
        if (std::shared_ptr<TNPreset> found = TNPresetGroupList::preset(id.presetUUID))
            return found;
        // A name saved by an older release: its UUID field holds the name too.
        if (id.presetUUID == id.name)
            return TNPreset::make<TNLegacyPreset>(id.name, {});
    }
    std::shared_ptr<TNPreset> standAlone = TNPreset::make(id.name, {});
    // The saved UUID replaces the one the new preset was made with, so the preset still answers to
    // the identifier it was asked for.
    standAlone->setUuid(id.presetUUID);
    return standAlone;
}

std::optional<std::vector<uint8_t>> PresetAppEntity::iconPNGData() const
{
    return syncImmed(platform::dispatch::Queue::main(), [&]() -> std::optional<std::vector<uint8_t>> {
        // No null check is needed before the dereference, as preset() makes a preset where it
        // finds none.
        std::shared_ptr<TNPreset> found = preset(id);
        std::optional<platform::graphics::Image> icon = presetIconImage(*found, std::nullopt);
        if (!icon)
            return std::nullopt;
        icon->setTemplate(true);
        return greyPNGData(*icon, kIconSide);
    });
}
