// FactoryPresetListFuzzer: property-list bytes as a unit's list of factory presets (what a plug-in or its preset
// cache answers), made into presets. Entries of the wrong shape are skipped, and the list and its names stay bounded.
#include <cstddef>
#include <cstdint>

#include "TNAudioUnitEffectModel.h"
#include "WLAudioUnitNode.h"
#include "WLAudioUnitNodeKeys.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/PropertyList.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

// Each input is parsed, converted once and then checked preset by preset. A broken rule is
// reported through the checks, since both the early exits and the full run return 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Presets are models of the main thread.
    static platform::testing::World* world = new platform::testing::World();
    platform::Result<Value> plist = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!plist)
        return 0;
    const std::string uid = "aufx.TnTs.gain";
    std::optional<TNPresetList> presets = TNAudioUnitEffectModel::makeFactoryPresetsFrom(*plist, uid);
    // The equality binds both ways: a dictionary or string at the root must give no list, while an
    // empty array must still give a list, with nothing in it.
    platform::check(presets.has_value() == plist->isArray(), "a list is made exactly from an array");
    if (!presets)
        return 0;
    platform::check(presets->size() <= TNAudioUnitEffectModel::kMaxFactoryPresets, "the list grew past its bound");
    // Skipping may shorten the list but nothing may add to it: five entries give five presets at
    // most.
    platform::check(presets->size() <= plist->array()->size(), "more presets than entries");
    for (const auto& preset : *presets) {
        platform::check(preset->name().size() <= TNAudioUnitEffectModel::kMaxFactoryPresetNameBytes, "a name past its bound");
        const Dictionary& settings = preset->settings();
        // Together with the two lookups below, the count of two rules out any further key.
        platform::check(settings.size() == 2, "a factory preset holds the unit and its settings alone");
        const Value* unit = settings.find(WLAudioUnitNodeDescriptorUIDKey);
        platform::check(unit && unit->isString() && *unit->string() == uid, "a factory preset lost its unit");
        const Value* unitSettings = settings.find(WLAudioUnitNodeSettingsKey);
        // A missing key and a value that is no dictionary both end as null here, so the next check
        // catches either.
        const Dictionary* fields = unitSettings ? unitSettings->dictionary() : nullptr;
        platform::check(fields && fields->size() == 2, "a factory preset's unit settings are its name and number");
        const Value* name = fields->find("name");
        platform::check(name && name->isString() && *name->string() == preset->name(), "the unit settings name another preset");
        const Value* number = fields->find("presetNumber");
        // The key must be there even when the preset has no number: a stored null passes, an
        // absent entry fails.
        platform::check(number && (number->isNull() || number->isNumber()), "a preset number of another kind");
    }
    // The world outlives this input, so work queued on it is run now, while the presets still
    // exist, and not during a later input.
    world->runUntilIdle();
    return 0;
}
