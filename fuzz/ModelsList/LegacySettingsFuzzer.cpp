// LegacySettingsFuzzer: bytes as one of the oldest settings files, refused or converted as both kinds, then written.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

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
    // The initialiser of this static runs on the first call only, so the process keeps one world
    // and later inputs pass straight through.
    static const bool done = [] {
        (void)new platform::testing::World();  // Kept for the process's life.
        // Suites without a folder refuse every write: the exclusion list a VoiceOver record changes stays in memory.
        platform::defaults::UserDefaults::setDirectory(std::filesystem::path());
        platform::foundation::setSystemLogCapture([](const std::string&) { });
        return true;
    }();
    (void)done;
}

// A missing `modelItems`, or one that is no array, gives an empty list, and items that are no
// dictionaries are skipped. The result can therefore be shorter than the stored array.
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

// What the migration writes: the converted records less those it keeps out, each of them counted.
void checkWritable(std::vector<Dictionary> converted)
{
    // The count has to be taken before `keepOutUnstorable` shrinks the list. The list is this
    // function's own copy, so the caller's records stay as they were.
    const size_t before = converted.size();
    LegacyLeftOut leftOut;
    keepOutUnstorable(converted, "the records", &leftOut);
    // No entry under this label means nothing was kept out and counts as 0. With 5 converted
    // records of which 2 are kept out, 3 remain and the entry must say 2.
    const auto counted = leftOut.counts.find("the records");
    platform::check(converted.size() + (counted == leftOut.counts.end() ? 0 : counted->second) == before,
        "a record was kept out without being counted");
    Array kept;
    for (const Dictionary& record : converted)
        kept.append(Value(record));
    auto written = platform::foundation::PropertyList::write(Value(kept), platform::foundation::PropertyListFormat::XML);
    platform::check(bool(written), "a converted list has no property-list form once unstorable records are kept out");
}

} // namespace

// The input is decoded once and its records are then converted twice, first as preset groups and
// then as sources, with each result checked for being writable. State shared between inputs is
// cleared at the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    platform::Result<Dictionary> root = decodeLegacySettingsFile(std::span<const uint8_t>(data, size));
    if (!root)
        return 0;
    const std::vector<Dictionary> old = records(*root);
    platform::check(old.size() <= kMaxLegacyRecords, "more records than the bound let through");

    // The loop below takes each record by value, so the conversion changes a copy and `old` still
    // holds the unconverted records for the source pass.
    std::vector<Dictionary> groups;
    for (Dictionary group : old) {
        // Both flags are read before the migration because it changes the record in place:
        // `modelItems` must be gone afterwards, so asking later could not tell whether the group
        // had presets.
        const bool grouped = group.contains("presetsGroupKey");
        const bool hadItems = group.contains("modelItems");
        migrateLegacyPresetGroup(group);
        platform::check(!group.contains("modelItems"), "a converted group kept its old presets");
        if (hadItems)
            platform::check(group.contains("presets"), "a group's presets went");
        if (grouped)
            platform::check(group.find("version")->isIdenticalTo(Value(int64_t(2))), "a group record without its version");
        groups.push_back(group);
    }
    checkWritable(groups);

    std::vector<Dictionary> sources;
    for (Dictionary source : old) {
        const Value* oldEffects = source.find("effects");
        // Effects that are missing or no array count as 0, which switches off the comparison of
        // counts further down.
        const size_t effectsBefore = oldEffects && oldEffects->array() ? oldEffects->count() : 0;
        // A fresh tally for each source keeps the effects left out of one record from being added
        // to the next one's count.
        LegacyLeftOut leftOut;
        migrateLegacySource(source, {"output", "input", "applications"}, &leftOut);
        platform::check(source.find("version")->isIdenticalTo(Value(int64_t(2))), "a source record without its version");
        if (const Value* effects = source.find("effects")) {
            platform::check(bool(effects->array()), "a source's effects are no list");
            const auto counted = leftOut.counts.find("the effects of a source");
            const size_t leftOutEffects = counted == leftOut.counts.end() ? 0 : counted->second;
            // With 4 old effects, 3 converted ones need a tally of 1 under this label; 3 and no
            // tally would mean that one vanished silently.
            platform::check(effectsBefore == 0 || effects->count() + leftOutEffects == effectsBefore,
                "an old effect was neither converted nor counted as left out");
        }
        sources.push_back(source);
    }
    checkWritable(sources);

    // The exclusions and the error window's tokens are shared by the whole process, so they are
    // emptied before the next input. The world runs last, to let work still queued finish within
    // this input.
    TNAudioExclusions::shared().setExclusions({});
    MWErrorWindow::shared()->removeAllTokens();
    platform::testing::World::current()->runUntilIdle();
    return 0;
}
