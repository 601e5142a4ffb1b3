// LegacySettingsFuzzer: bytes as one of the oldest settings files, refused or converted as both kinds, then written.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "MWErrorWindow.h"
#include "ModelsListMigration.h"
#include "TNAudioExclusions.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/SystemLog.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

void setUp()
{
    static const bool done = [] {
        (void)new platform::testing::World();  // Kept for the process's life.
        // Suites without a folder refuse every write: the exclusion list a VoiceOver record changes stays in memory.
        platform::defaults::UserDefaults::setDirectory(std::filesystem::path());
        platform::foundation::setSystemLogCapture([](const std::string&) { });
        return true;
    }();
    (void)done;
}

std::vector<Dictionary> records(const Dictionary& root)
{
    std::vector<Dictionary> list;
    const Value* items = root.find("modelItems");
    if (items && items->array()) {
        for (const Value& item : *items->array()) {
            if (const Dictionary* record = item.dictionary())
                list.push_back(*record);
        }
    }
    return list;
}

void checkWritable(const Array& converted)
{
    auto written = platform::foundation::PropertyList::write(Value(converted), platform::foundation::PropertyListFormat::XML);
    platform::check(bool(written), "a converted list has no property-list form");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    platform::Result<Dictionary> root = decodeLegacySettingsFile(std::span<const uint8_t>(data, size));
    if (!root)
        return 0;
    const std::vector<Dictionary> old = records(*root);
    platform::check(old.size() <= kMaxLegacyRecords, "more records than the bound let through");

    Array groups;
    for (Dictionary group : old) {
        const bool grouped = group.contains("presetsGroupKey");
        const bool hadItems = group.contains("modelItems");
        migrateLegacyPresetGroup(group);
        platform::check(!group.contains("modelItems"), "a converted group kept its old presets");
        if (hadItems)
            platform::check(group.contains("presets"), "a group's presets went");
        if (grouped)
            platform::check(group.find("version")->isIdenticalTo(Value(int64_t(2))), "a group record without its version");
        groups.append(Value(group));
    }
    checkWritable(groups);

    Array sources;
    for (Dictionary source : old) {
        const Value* oldEffects = source.find("effects");
        const size_t effectsBefore = oldEffects && oldEffects->array() ? oldEffects->count() : 0;
        LegacyLeftOut leftOut;
        migrateLegacySource(source, {"output", "input", "applications"}, &leftOut);
        platform::check(source.find("version")->isIdenticalTo(Value(int64_t(2))), "a source record without its version");
        if (const Value* effects = source.find("effects")) {
            platform::check(bool(effects->array()), "a source's effects are no list");
            const auto counted = leftOut.counts.find("the effects of a source");
            const size_t leftOutEffects = counted == leftOut.counts.end() ? 0 : counted->second;
            platform::check(effectsBefore == 0 || effects->count() + leftOutEffects == effectsBefore,
                "an old effect was neither converted nor counted as left out");
        }
        sources.append(Value(source));
    }
    checkWritable(sources);

    TNAudioExclusions::shared().setExclusions({});
    MWErrorWindow::shared()->removeAllTokens();
    platform::testing::World::current()->runUntilIdle();
    return 0;
}
