// PresetAppEntity: a stored preset or Vedid Uvazod as Shortcuts sees it, and how a saved one is found again.
#pragma once

// Built on the main thread from a live preset; afterwards a value. A saved
// identifier finds its preset by group and UUID, then by name within the
// group; without the group, by UUID in any group. model() never fails: where
// nothing matches it makes a stand-alone preset with the identifier's name
// and empty settings (an old-file preset for a saved name), which belongs to
// no group. The icon is drawn anew each time the display is asked for.
//
//     PresetAppEntity entity(*preset);
//     std::shared_ptr<TNPreset> live = entity.model();

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EntityIdentifiers.h"
#include "platform/AppIntents/AppEntity.h"

class TNPreset;

struct PresetAppEntity {
    using ID = PresetAppEntityID;
    using ModelType = TNPreset;
    static constexpr int kIconSide = 128;

    // Main thread.
    explicit PresetAppEntity(const TNPreset& preset);

    static const platform::appintents::TypeDisplayRepresentation& typeDisplayRepresentation();
    // Main queue (the icon is drawn there).
    platform::appintents::DisplayRepresentation displayRepresentation() const;
    // "Name".
    std::vector<platform::appintents::EntityProperty> properties() const;
    // Any thread; runs on the main queue.
    std::shared_ptr<TNPreset> model() const;
    // Main thread.
    static std::shared_ptr<TNPreset> preset(const PresetAppEntityID& id);
    // The preset's template icon in grey, kIconSide pixels square, as PNG; none without an icon. Any thread; draws on the main queue.
    std::optional<std::vector<uint8_t>> iconPNGData() const;

    ID id;
    std::string name;
};
