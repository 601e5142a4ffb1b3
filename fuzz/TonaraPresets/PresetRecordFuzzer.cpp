// PresetRecordFuzzer: property-list bytes as a preset record of each class and as a preset-group record.
#include <cstddef>
#include <cstdint>

#include "AUPresetFiles.h"
#include "MWDebugCenter.h"
#include "MWErrorWindow.h"
#include "TNPresetGroup.h"
#include "StorableClassRegistry.h"
#include "TNPresetSubclasses.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/PropertyList.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

// The same process runs this for input after input, so the shared singletons used here outlive
// each call, and the steps at the end empty what they gathered. Bytes that are no property list
// return before any preset or group is made.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made on the first input and kept for the life of the process.
    static platform::testing::World* world = new platform::testing::World();
    // Has to come before the registry is asked for presets by class name further down.
    TNPresetGroup::registerStorableClasses();
    // Every unit lookup finds nothing, so the outcome does not depend on the Audio Units installed
    // on the machine.
    setPresetUnitLookup([](const std::string&) { return std::nullopt; });
    platform::Result<Value> plist = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!plist)
        return 0;

    if (auto preset = StorableModel::make<TNPreset>(*plist, {LoadContext::load()})) {
        Dictionary record = (*preset)->plist({StorageContext::store()});
        // What a preset writes, it reads back as itself.
        auto again = StorableModel::make<TNPreset>(Value(record), {});
        // Comes before the name comparison, which dereferences the result.
        platform::check(bool(again), "a preset's own record could not be read back");
        platform::check((*again)->name() == (*preset)->name(), "a preset's name changed on its way back");
        Dictionary settings;
        (void)(*preset)->applySettings(settings);
        (void)(*preset)->isEqualToSettings(settings, false);
    }
    // Each class decodes the same record, whichever class the record was written for. A property
    // list that is no dictionary leaves the preset as it was made.
    for (const char* type : {TNPreset::kStorableClassName, TNAUPreset::kStorableClassName,
             TN10BandEQPreset::kStorableClassName, TNFactoryPreset::kStorableClassName}) {
        std::shared_ptr<TNPreset> preset = std::dynamic_pointer_cast<TNPreset>(StorableClassRegistry::shared().make(type));
        if (const Dictionary* record = plist->dictionary())
            (void)preset->decode(*record, {});
        // The result of decode is ignored above, so the curve must stay in range even after a
        // refused or skipped record.
        if (auto equaliser = std::dynamic_pointer_cast<TN10BandEQPreset>(preset)) {
            for (double point : equaliser->sparklinePoints())
                platform::check(point >= 0 && point <= 1, "a curve point left 0...1");
        }
    }

    auto group = TNPresetGroup::make();
    if (const Dictionary* record = plist->dictionary()) {
        // A missing "presets" key, or one that is no array, counts as 0, so a group decoded from
        // it may write no presets at all.
        const size_t stored = record->find("presets") && record->find("presets")->array() ? record->find("presets")->count() : 0;
        if (group->decode(*record, {})) {
            const Dictionary out = group->plist({});
            const size_t written = out.find("presets")->count();
            platform::check(written <= stored, "a group wrote more preset records than it read");
            // With 3 records stored and 1 of them kept, the group may write 1, 2 or 3 records: 4
            // fails the check above, 0 fails this one.
            platform::check(written >= group->keptPresetRecords().size(), "kept preset records were not written");
        }
    }
    MWErrorWindow::shared()->removeAllTokens();
    // Changes announced on the main queue are delivered, so nothing piles up between inputs.
    world->runUntilIdle();
    // The debug log keeps its lines for tests; they would pile up from input to input.
    if (auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"))
        debugger->clearLines();
    return 0;
}
