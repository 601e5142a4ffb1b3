// AUPresetFileFuzzer: bytes as one ".aupreset" file, imported as an Audio Unit preset and written out again.
#include <cstddef>
#include <cstdint>

#include "AUPresetFiles.h"
#include "MWDebugCenter.h"
#include "TNPresetSubclasses.h"
#include "WLAudioUnitNodeKeys.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/PropertyList.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::testing::World* world = new platform::testing::World();
    (void)world;
    platform::Result<Dictionary> preset = readAUPresetData(std::span<const uint8_t>(data, size));
    if (!preset)
        return 0;
    platform::check(!preset->empty(), "an empty preset file was taken");
    auto imported = TNPreset::make<TNAUPreset>("Imported", Dictionary{{WLAudioUnitNodeSettingsKey, Value(*preset)}});
    Dictionary settings;
    (void)imported->applySettings(settings);
    platform::check(imported->isEqualToSettings(settings, false), "an applied preset does not match itself");
    Dictionary content = *preset;
    content.set("name", Value(imported->name()));
    // A date libplist cannot keep is the only thing the writer may refuse.
    (void)platform::foundation::PropertyList::write(Value(content), platform::foundation::PropertyListFormat::XML);
    // The debug log keeps its lines for tests; they would pile up from input to input.
    if (auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"))
        debugger->clearLines();
    return 0;
}
