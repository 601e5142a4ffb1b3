// The models list's care of its sources: pruning, duplicates, lookups, the sources' hot keys and their sound.
#include "ModelsListTesting.h"

#include "MWDebugCenter.h"
#include "QXModelBatch.h"
#include "TNAudioStandardDefaults.h"
#include "platform/AppKit/Sound.h"
#include "platform/Observation/NotificationCenter.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// SetUp leaves `models` loaded over `sources`, so a test can edit the sources at once and then
// call the list. The helpers read shared state (the debug center, the hot key manager) or
// `sources`, and so show what the list did to the world outside it.
class ModelsListSourcesTest : public ModelsListTest {
protected:
    // The base class comes first: it makes `sources`, which start() hands to the list, and points
    // the settings at the scratch folder before anything is loaded from there.
    void SetUp() override
    {
        ModelsListTest::SetUp();
        MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
        // The debug center is shared by the whole process, so lines of an earlier test could
        // satisfy logged(). They are cleared before start(), which keeps what the load itself
        // logs.
        if (auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"))
            debugger->clearLines();
        start();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests need not
        // check for themselves that the list is loaded.
        ASSERT_TRUE(models->successfullyLoaded());
    }
    std::vector<std::string> debugLines() const
    {
        auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
        return debugger ? debugger->lines() : std::vector<std::string>{};
    }
    // Finds a piece of text anywhere in the lines gathered since the last clearLines(). A test
    // that asks once per table row has to clear the lines between rows if an earlier row could
    // have logged the same text.
    bool logged(const std::string& part) const
    {
        // debugLines() returns a new vector at each call; the local copy makes begin() and end()
        // belong to the same one.
        std::vector<std::string> lines = debugLines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    std::string appNames() const
    {
        std::string text;
        for (const auto& source : sources->applicationSources()) {
            if (!isSpecialSource(*source->appRef()))
                text += (text.empty() ? "" : " ") + source->name();
        }
        return text;
    }
    // Goes by the source's uid and the type, not by its name, so the key is still found after a
    // rename. A null result means that no such key is registered, which the tests use to tell
    // whether a refresh has run.
    std::shared_ptr<TNHotkey> hotkeyOf(const TNModelSource& source, TNHotkeyType type) const
    {
        return TNHotKeyManager::shared()->existingHotkey(TNHotkeyIdentifier::model(source.uid(), type));
    }
};

} // namespace

// Starts with two listed applications and one excluded application that has no source yet. Pruning
// takes the daemon out and makes a source for the excluded one, so two ordinary sources remain, in
// the order player, hidden.
TEST_F(ModelsListSourcesTest, PruningDropsNeverCapturedApplicationsAndTakesInExcludedOnes)
{
    auto daemon = app("com.velmora.orbaudiod", "Daemon");
    // Marked as a favourite to show that the mark does not save a never-captured application from
    // pruning.
    daemon->setFaved(true);
    auto player = app("com.example.player", "Player");
    sources->renumberPositions({daemon, player});
    // Just a reference, with no source made for it: the source found at the end of the list must
    // come from pruneSources().
    auto hiddenApp = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/Hidden.app"),
        "com.example.hidden", std::nullopt);
    TNAudioExclusions::shared().setExclusions({hiddenApp});

    models->pruneSources();
    // A copy of the list, so that filtering out the special sources below does not take them from
    // `sources`. With them gone, the indexes count ordinary applications alone.
    std::vector<std::shared_ptr<TNAppModelSource>> listed = sources->applicationSources();
    std::erase_if(listed, [](const auto& source) { return isSpecialSource(*source->appRef()); });
    ASSERT_EQ(listed.size(), 2u) << "the favourite never-captured one goes; the excluded one is appended";
    EXPECT_EQ(listed[0], player);
    // Refers into the local copy, which is not changed again. The shared pointer there keeps the
    // source alive through the second pruning, whatever that does to the list.
    const std::shared_ptr<TNAppModelSource>& hidden = listed[1];
    EXPECT_EQ(*hidden->appRef()->bundleID(), "com.example.hidden");
    EXPECT_TRUE(hidden->isExcluded());
    EXPECT_FALSE(hidden->isExpanded());
    EXPECT_FALSE(player->isExcluded());

    // The flag on the source is brought up to date by the pruning, so the test prunes again after
    // emptying the exclusions and before it looks.
    TNAudioExclusions::shared().setExclusions({});
    models->pruneSources();
    EXPECT_FALSE(hidden->isExcluded()) << "taken off the list, it is no longer excluded";
}

// A favourite scores higher than a plain source, a tie goes to the one that comes first, and two
// sources of one application with different names do not count as duplicates. Row one, for
// example, has plain and favourite twins, and the source at index 1 stays.
TEST_F(ModelsListSourcesTest, OfDuplicatesTheOneWithTheHighestScoreStays)
{
    const struct {
        const char* name;
        bool firstFaved;
        bool secondFaved;
        const char* secondName;
        size_t kept;  // Index of the source that stays, or 2 for both.
    } rows[] = {
        {"the favourite wins", false, true, "Twin", 1},
        {"equal scores: the earlier one", false, false, "Twin", 0},
        {"a renamed source is no duplicate", false, false, "Renamed", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Two sources of one application, as two records of it would make.
        auto first = TNAppModelSource::create();
        auto second = TNAppModelSource::create();
        auto reference = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/Twin.app"), "com.example.twin",
            std::nullopt);
        // Both share one reference, so the name and the favourite mark are what sets them apart.
        first->setAppRef(reference);
        second->setAppRef(reference);
        first->setName("Twin");
        second->setName(row.secondName);
        first->setFaved(row.firstFaved);
        second->setFaved(row.secondFaved);
        int calls = 0;
        // Starts as the full pair: when nothing is removed the closure is not called, and the size
        // check for that case reads this initial value.
        ModelsList::AppSourceList result{first, second};
        // The closure runs before removeDuplicates() returns, as `calls` and `result` are read
        // straight afterwards without running any queue.
        models->removeDuplicates({first, second}, [&](ModelsList::AppSourceList list) {
            ++calls;
            result = std::move(list);
        });
        if (row.kept == 2) {
            EXPECT_EQ(calls, 0) << "the closure hears only of a change";
            EXPECT_EQ(result.size(), 2u);
        } else {
            EXPECT_EQ(calls, 1);
            ASSERT_EQ(result.size(), 1u);
            // Compares the pointers, since the two sources may have equal names and references and
            // the question is which object was kept.
            EXPECT_EQ(result[0], row.kept == 0 ? first : second);
            EXPECT_TRUE(logged("Removing duplicate models: "));
        }
    }
    auto special = TNAppModelSource::specialApps().front();
    // A lower bound and not an exact score, so other marks may add to a special source's score
    // without breaking this.
    EXPECT_GE(ModelsList::duplicateScore(*special), 10);
}

// Covers the lookup by text, which is a uid or a name, and the lookup by a stored identifier,
// which may match by bundle identifier, uid or name. The table in the middle is about identifiers
// without a usable bundle identifier.
TEST_F(ModelsListSourcesTest, LookupsByUUIDNameAndStoredIdentifier)
{
    const std::string uuidText = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    // This source's name is itself a well-formed UUID while its uid is another one, so a lookup by
    // that text could succeed through the name alone.
    auto named = app("com.example.named", uuidText);
    auto player = app("com.example.player", "Player");
    auto twin = app("com.example.twin", "Twin");
    sources->renumberPositions({named, player, twin});

    EXPECT_EQ(models->source(uuidText), nullptr) << "a valid UUID never matches by name";
    EXPECT_EQ(models->source(std::string("Player")), player);
    EXPECT_EQ(models->source(player->uid()), player);
    EXPECT_EQ(models->source(std::string("Nobody")), nullptr);

    // The identifier fits two sources: twin by uid and player by bundle identifier. The list runs
    // named, player, twin, so the search meets player first and stops there.
    EXPECT_EQ(models->source(SourceAppEntityID{1, twin->uid(), "", false, std::string("com.example.player")}), player)
        << "an earlier match by bundle identifier wins over a later one by uid";
    // Neither the uid nor the bundle identifier belongs to a listed source, which leaves the name
    // to decide.
    EXPECT_EQ(models->source(SourceAppEntityID{1, "none", "Twin", false, std::string("com.example.other")}), twin) << "by name at last";
    EXPECT_EQ(models->source(std::optional<SourceAppEntityID>()), nullptr);

    // An application without a bundle identifier, listed first: identifiers that carry none never fall on it.
    auto bundleless = TNAppModelSource::findOrMake(
        MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/Tool"), std::nullopt, std::nullopt), std::nullopt,
        std::nullopt, false);
    bundleless->setName("Tool");
    // Placed first so that a careless comparison of two absent bundle identifiers would return
    // this source before it reached the right one.
    sources->renumberPositions({bundleless, named, player, twin});
    // A null `found` stands for a lookup that must come back empty. Both a missing bundle
    // identifier and an empty one occur in the rows, as stored identifiers can carry either.
    struct Lookup {
        const char* what;
        SourceAppEntityID identifier;
        std::shared_ptr<TNModelSource> found;
    };
    const Lookup lookups[] = {
        {"no bundle, and a uid and name that match nothing", {1, "gone", "Gone", false, std::nullopt}, nullptr},
        {"an older plain identifier, an empty bundle", {1, "none", "", true, std::string()}, nullptr},
        {"no bundle, but the uid", {1, player->uid(), "", false, std::nullopt}, player},
        {"no bundle, but the name", {1, "none", "Twin", false, std::nullopt}, twin},
        {"the bundle-less application by its own uid", {1, bundleless->uid(), "", false, std::nullopt}, bundleless},
    };
    for (const Lookup& lookup : lookups)
        EXPECT_EQ(models->source(lookup.identifier), lookup.found) << lookup.what;
    // The row for the system output is not among the applications listed above, yet the same call
    // has to find it by its fixed uid.
    const auto output = models->source(SourceAppEntityID{1, "SystemOutputUUID", "Output", false, std::nullopt});
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->uid(), "SystemOutputUUID") << "a system row's identifier finds the system row";
    // With its name emptied, the source would equal the identifier's empty name in a plain
    // comparison. The uid below is well formed but belongs to no source, so a match could come
    // from the empty fields alone.
    bundleless->setName("");
    EXPECT_EQ(models->source(SourceAppEntityID{1, "3F2504E0-4F89-11D3-9A0C-0305E82C3302", "", true, std::string()}), nullptr)
        << "an older identifier, without a name, never falls on a nameless source";
    sources->renumberPositions({named, player, twin});

    models->removeAllSubModels();
    auto unloaded = ModelsList::create(SourceList::create());
    EXPECT_EQ(unloaded->source(std::string("Player")), nullptr) << "only a loaded list answers";
    // TearDown takes down `models` and knows nothing of this local list, so it is emptied here.
    unloaded->removeAllSubModels();
    // Puts a list over the test's own sources back in the member, in place of the one emptied
    // above, for TearDown to take down.
    models = ModelsList::create(sources);
}

// Checks the keys made by a refresh, then the new purpose text after a rename, and last what
// firing each key does to the volume controller.
TEST_F(ModelsListSourcesTest, EverySourceHasItsHotKeysWithTheirPurposesAndActions)
{
    auto music = app("com.example.music", "Music");
    sources->renumberPositions({music});
    // Refreshes directly, so the keys exist on the next line without a wait on the virtual clock.
    models->refreshSources();

    const struct {
        TNHotkeyType type;
        const char* purpose;
    } rows[] = {
        {TNHotkeyType::volumeUp, "by “Music” for volume up."},
        {TNHotkeyType::volumeDown, "by “Music” for volume down."},
        {TNHotkeyType::toggleMute, "by “Music” to toggle mute."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.purpose);
        std::shared_ptr<TNHotkey> hotkey = hotkeyOf(*music, row.type);
        ASSERT_NE(hotkey, nullptr);
        EXPECT_EQ(hotkey->registrationPreventionReason, row.purpose);
        EXPECT_TRUE(hotkey->active);
        // The source's own map and the shared manager must hold the same object; with two, a
        // recorded shortcut could be set on one and looked for on the other.
        EXPECT_EQ(music->registeredHotkeysMap()[row.type], hotkey);
        // The key's uid is text that decodes back to the identifier it was made from, which is
        // what lets stored keys find their source again.
        EXPECT_EQ(TNHotkeyIdentifier::decode(hotkey->uid()), TNHotkeyIdentifier::model(music->uid(), row.type));
    }
    EXPECT_EQ(hotkeyOf(*music, TNHotkeyType::toggleFX), nullptr) << "no source class offers it";

    music->setName("Radio");
    // The purpose holds the name as text, so it has to be written anew after a rename. The key
    // itself is found as before, because its identifier rests on the uid.
    models->updateSourceShortcuts();
    EXPECT_EQ(hotkeyOf(*music, TNHotkeyType::volumeUp)->registrationPreventionReason, "by “Radio” for volume up.");

    auto controller = music->volumeController();
    // A known start for the sums below: volume up adds 0.0625, a sixteenth, giving 0.5625, and
    // volume down takes it off again, giving 0.5. These values are exact in binary.
    controller->setUserSetVolume(0.5);
    hotkeyOf(*music, TNHotkeyType::toggleMute)->fire();
    EXPECT_TRUE(controller->muted());
    // The earliest time point stands for a source not yet marked by a hot key. Toggling mute
    // leaves it so, and volume up then changes it.
    EXPECT_EQ(music->lastHotkeyTrigger, TNModelSource::Clock::time_point::min()) << "only the first type's hot key marks the source";
    hotkeyOf(*music, TNHotkeyType::volumeUp)->fire();
    EXPECT_DOUBLE_EQ(controller->userSetVolume(), 0.5625);
    EXPECT_NE(music->lastHotkeyTrigger, TNModelSource::Clock::time_point::min());
    hotkeyOf(*music, TNHotkeyType::volumeDown)->fire();
    EXPECT_DOUBLE_EQ(controller->userSetVolume(), 0.5);
}

// The first row asks for a missing sound with the preference off and expects no message, which
// shows that the preference is tested before the file is looked for.
TEST_F(ModelsListSourcesTest, TheHotKeySoundFollowsThePreference)
{
    const fs::path sounds = home / "sounds";
    // The bytes are no sound; what counts here is that a file of that name is in the folder. It
    // lies under the scratch home and is removed with it.
    writeBytes(sounds / "mute.mp3", "ID3 not really a sound");
    setHotkeySoundFolder(sounds);
    platform::appkit::Sound::resetPlayed();
    const struct {
        const char* name;
        bool preference;
        const char* sound;
        size_t played;
        bool missingSaid;
    } rows[] = {
        {"off: not even looked up", false, "gone", 0, false},
        {"on, no such sound", true, "gone", 0, true},
        {"on", true, "mute", 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TNAudioDefaultsSet(kHotkeySoundEffectsKey, Value(row.preference));
        // Without this, the message of the second row would still be there when the third row
        // expects none.
        MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->clearLines();
        playHotkeySound(row.sound);
        // Runs the work that is still queued, so that a sound played from a queue is counted
        // below.
        world.runUntilIdle();
        EXPECT_EQ(platform::appkit::Sound::played().size(), row.played);
        EXPECT_EQ(logged("Couldn't find sound resource named: gone"), row.missingSaid);
        // The record of played sounds is shared and adds up, whereas each row expects its own
        // count.
        platform::appkit::Sound::resetPlayed();
    }
    // The folder is a global setting that the fixture's TearDown does not reset, and the scratch
    // folder it names is about to go.
    setHotkeySoundFolder({});
}

// A reader picks the new key when it has a value and the older one otherwise. One store() of the
// list moves both the hot keys and the device groups to their new keys.
TEST_F(ModelsListSourcesTest, DefaultsKeysFallBackToTheOlderOnesUntilTheNewOnesAreWritten)
{
    // Both new keys are removed first, so it does not matter whether the load in SetUp has already
    // written them.
    TNAudioDefaultsSet(kHotkeysDefaultsKey, std::nullopt);
    TNAudioDefaultsSet(kDeviceGroupsDefaultsKey, std::nullopt);
    EXPECT_EQ(hotkeysDefaultsKey(), "hotkeys");
    EXPECT_EQ(TNOutputGroupList::loadDefaultsKey(), "deviceGroups");
    ASSERT_TRUE(models->store(false));
    EXPECT_EQ(hotkeysDefaultsKey(), "hotkeys.v1");
    EXPECT_EQ(TNOutputGroupList::loadDefaultsKey(), "deviceGroups.v1");
}

// The first half sends a shortcut through the defaults and back. The second half fixes which texts
// decode to an identifier, since stored keys are found by that text.
TEST_F(ModelsListSourcesTest, RecordedHotKeysAreStoredAndReadBack)
{
    auto music = app("com.example.music", "Music");
    sources->renumberPositions({music});
    models->refreshSources();
    hotkeyOf(*music, TNHotkeyType::volumeUp)->data.set({1, 2, 3});
    TNHotKeyManager::shared()->save();
    // Taken as text before the reset, so the lookup later rests on decode() and on what load()
    // read, not on an object from before.
    const std::string uid = hotkeyOf(*music, TNHotkeyType::volumeUp)->uid();

    // Empties the manager, so that a key found afterwards can come from nowhere but the stored
    // data.
    TNHotKeyManager::shared()->reset();
    TNHotKeyManager::shared()->load();
    auto identifier = TNHotkeyIdentifier::decode(uid);
    ASSERT_TRUE(identifier);
    auto read = TNHotKeyManager::shared()->existingHotkey(*identifier);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->data.get(), (std::vector<uint8_t>{1, 2, 3}));

    // The refused texts are one with an unknown type, one without the model's uuid and one that is
    // not JSON at all.
    const struct {
        const char* text;
        bool valid;
    } identifiers[] = {
        {"{\"model\":{\"modelUUID\":\"A\",\"type\":\"volumeUp\"}}", true},
        {"{\"quickConfig\":{\"type\":\"loadQuickConfig\",\"uuid\":\"Q\"}}", true},
        {"{\"model\":{\"modelUUID\":\"A\",\"type\":\"louder\"}}", false},
        {"{\"model\":{\"type\":\"volumeUp\"}}", false},
        {"not json", false},
    };
    for (const auto& row : identifiers) {
        SCOPED_TRACE(row.text);
        std::optional<TNHotkeyIdentifier> parsed = TNHotkeyIdentifier::decode(row.text);
        EXPECT_EQ(parsed.has_value(), row.valid);
        if (parsed) {
            // Comparing text with text works because the valid rows are already written in sorted
            // order: modelUUID before type, and type before uuid.
            EXPECT_EQ(parsed->uid(), row.text) << "the text is the identifier's JSON with sorted keys";
        }
    }
}

// The commit inside the batch asks for a refresh, which the batch holds back until it ends. The
// virtual clock stands still until the second half, so the key found right after the batch cannot
// come from a timer.
TEST_F(ModelsListSourcesTest, ARefreshHeldByABatchOfEditsRunsWhenTheBatchEnds)
{
    auto music = app("com.example.music", "Music");
    QXModelBatch::perform([&] {
        sources->renumberPositions({music});  // Commits the list.
        EXPECT_EQ(hotkeyOf(*music, TNHotkeyType::volumeUp), nullptr) << "not before the batch ends";
    });
    EXPECT_NE(hotkeyOf(*music, TNHotkeyType::volumeUp), nullptr) << "refreshed at the batch's end, before 16 ms passed";
    // Goes past the 16 ms delay, so a refresh still waiting on the clock would run now; the key
    // must survive that as well.
    world.advance(std::chrono::milliseconds(20));
    EXPECT_NE(hotkeyOf(*music, TNHotkeyType::volumeUp), nullptr);
}
