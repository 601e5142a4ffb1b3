// Vedid Uvazods: the hot key and its identity, the record with its odd key, the modified check, the default one.
#include "ModelsListTesting.h"

#include <functional>

#include "ApproximatelyEquatable.h"
#include "QXSelection.h"
#include "StorableModel.h"
#include "TNBalanceOrPanEffectModel.h"
#include "TNEffectKinds.h"
#include "TNQuickConfig.h"
#include "ModelUndoManager.h"
#include "platform/Undo/UndoManager.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Follows a config from its hot key and stored record, through the modified check, to applying it
// over the live models and undoing that. The tests work on objects that are reached through shared
// accessors, such as TNModelSource::output() and sharedModelUndoManager(). A test that changes the
// output's effects flag therefore ends with it off or as it was, and undo actions are cleared
// before a step is examined.
class QuickConfigTest : public ModelsListTest {
protected:
    void SetUp() override
    {
        ModelsListTest::SetUp();
        start();
        // A fatal assertion in SetUp keeps the test body from running, so no test works on models
        // that did not load.
        ASSERT_TRUE(models->successfullyLoaded());
    }
    // Reads the identity back out of the hot key's uid instead of its identifier field, so the
    // comparisons cover the encoded form too. A uid that does not decode shows as an empty
    // optional.
    static std::optional<TNHotkeyIdentifier> identityOf(const TNQuickConfig& config)
    {
        return TNHotkeyIdentifier::decode(config.shortcut()->uid());
    }
};

} // namespace

TEST_F(QuickConfigTest, ANewOneHasItsOwnActiveHotKeyThatFollowsItsUidAndName)
{
    auto config = TNQuickConfig::create();
    EXPECT_TRUE(config->ignoredSettings().empty());
    EXPECT_TRUE(config->exclusions().empty());
    EXPECT_EQ(identityOf(*config), TNHotkeyIdentifier::quickConfig(config->uid(), TNHotkeyType::loadQuickConfig));
    EXPECT_TRUE(config->shortcut()->active);
    // With no name set, the reason text falls back to “Untitled preset”, while defaultTitle()
    // gives “Untitled config”. The two fallbacks are separate strings.
    EXPECT_EQ(config->shortcut()->registrationPreventionReason, "for switching to the Vedid Uvazod “Untitled preset”");
    EXPECT_EQ(config->defaultTitle(), "Untitled config");

    config->setName("Work");
    EXPECT_EQ(config->shortcut()->registrationPreventionReason, "for switching to the Vedid Uvazod “Work”");

    std::shared_ptr<TNHotkey> first = config->shortcut();
    // Gives the hot key some data, so that the emptying on deregistration further down is a
    // visible change.
    first->data.set({7});
    config->setUuid(config->uid());
    EXPECT_EQ(config->shortcut(), first) << "the same uid keeps the hot key";
    // A different uid gives a different identity, so the config takes a new hot key object. The
    // old one must lose its data, go inactive and no longer be found by its identifier, or it
    // could still fire for a uid the config has left.
    config->setUuid("0A0B0C0D-0000-4000-8000-000000000001");
    EXPECT_NE(config->shortcut(), first);
    EXPECT_EQ(identityOf(*config)->target, "0A0B0C0D-0000-4000-8000-000000000001");
    EXPECT_TRUE(first->data.get().empty()) << "the old hot key is deregistered";
    EXPECT_FALSE(first->active);
    EXPECT_EQ(TNHotKeyManager::shared()->existingHotkey(first->identifier),
        nullptr);

    std::vector<std::shared_ptr<TNQuickConfig>> loaded;
    // The loader is set on the class, not on this config, and captures the local vector by
    // reference. It has to be unset before the vector goes out of scope.
    TNQuickConfig::setLoader([&](const std::shared_ptr<TNQuickConfig>& which) { loaded.push_back(which); });
    config->shortcut()->fire();
    TNQuickConfig::setLoader(nullptr);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front(), config) << "its hot key loads it";
}

TEST_F(QuickConfigTest, TheRecordCarriesIgnoredSettingsExclusionsAndTheHotKeyUnderItsOwnSpelling)
{
    auto config = TNQuickConfig::create();
    config->setName("Evening");
    config->setIgnoredSettings({IgnoredConfigSettings::volumes, IgnoredConfigSettings::expanded});
    auto player = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/Player.app"), std::string("com.example.player"),
        std::nullopt);
    config->setExclusions({player});
    // Recorded data that is not empty lets the reads below tell keys that came from the record
    // from a hot key that was merely created.
    config->shortcut()->data.set({1, 2});
    Dictionary record = config->plist({StorageContext::store()});
    ASSERT_TRUE(record.contains("shorctut"));
    EXPECT_FALSE(record.contains("shortcut"));

    // Read back into the same uid: the recorded keys come with it.
    config->shortcut()->data.set({});
    // The hot key was emptied just before, so finding {1, 2} afterwards shows that loading the
    // record wrote them and that they were not simply left over.
    auto again = StorableModel::make<TNQuickConfig>(record, {});
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ((*again)->ignoredSettings(), (IgnoredSettings{IgnoredConfigSettings::volumes, IgnoredConfigSettings::expanded}));
    ASSERT_EQ((*again)->exclusions().size(), 1u);
    EXPECT_EQ(*(*(*again)->exclusions().begin())->bundleID(), "com.example.player");
    EXPECT_EQ((*again)->shortcut()->data.get(), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ((*again)->shortcut()->registrationPreventionReason, "for switching to the Vedid Uvazod “Evening”");

    // Each row alters a copy of the good record and gives the ignored settings expected from it,
    // and whether the recorded keys reach the hot key. Unknown entries drop out singly: "volumes",
    // "loudness" and 4 leave just volumes. A plain string where the array belongs gives an empty
    // set, and the load still succeeds.
    const struct {
        const char* name;
        std::function<void(Dictionary&)> change;
        IgnoredSettings ignored;
        bool keysRead;
    } rows[] = {
        {"names no case and a number skipped",
            [](Dictionary& r) { r.set("ignoredSettings", Array{Value("volumes"), Value("loudness"), Value(int64_t{4})}); },
            {IgnoredConfigSettings::volumes}, true},
        {"only the usual spelling", [](Dictionary& r) {
             // The value is copied out before the removal, because find gives a pointer to the
             // entry inside the dictionary that is about to be removed.
             Value stored = *r.find("shorctut");
             r.remove(Value("shorctut"));
             r.set("shortcut", stored);
         }, {IgnoredConfigSettings::volumes, IgnoredConfigSettings::expanded}, false},
        {"copied under another uid", [](Dictionary& r) { r.set("uuid", "0A0B0C0D-0000-4000-8000-000000000002"); },
            {IgnoredConfigSettings::volumes, IgnoredConfigSettings::expanded}, false},
        {"no array", [](Dictionary& r) { r.set("ignoredSettings", "volumes"); }, {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary changed = record;
        row.change(changed);
        (*again)->shortcut()->data.set({});
        auto read = StorableModel::make<TNQuickConfig>(changed, {});
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ((*read)->ignoredSettings(), row.ignored);
        // Keys are expected only under the odd spelling and for the uid they were recorded with.
        // In the other cases the config still loads, with an empty hot key.
        EXPECT_EQ((*read)->shortcut()->data.get().empty(), !row.keysRead);
    }

    Dictionary damaged = record;
    // The nested record is copied, altered and set back, which leaves the good record as it was.
    // The uid is unchanged here, so the hot key's record is the config's own, and bad data in it
    // fails the whole load instead of giving an empty hot key.
    Dictionary badKey = *record.find("shorctut")->dictionary();
    badKey.set("data", "not data");
    damaged.set("shorctut", badKey);
    EXPECT_FALSE(StorableModel::make<TNQuickConfig>(damaged, {})) << "its own hot key's record, malformed";
}

TEST_F(QuickConfigTest, TheModifiedCheckIgnoresNothingAndLeavesThePrintingFlagOff)
{
    auto config = TNQuickConfig::create();
    config->setIgnoredSettings({IgnoredConfigSettings::volumes});
    config->setSettings(models->captureConfig(config, {}));
    EXPECT_FALSE(config->isModifiedWithPrintingChanges(true));
    // Read after a call that asked for printing, so a flag left on by that call would show here.
    EXPECT_FALSE(ApproximatelyEquatablePrintDifferences);

    // Flipping the flag, whatever it was, makes the live state differ from the captured one.
    // Flipping it again must clear the modified state, since the check compares values and does
    // not remember that a change took place.
    TNModelSource::output()->setDisableEffects(!TNModelSource::output()->disableEffects());
    EXPECT_TRUE(config->isModifiedWithPrintingChanges(false));
    TNModelSource::output()->setDisableEffects(!TNModelSource::output()->disableEffects());
    EXPECT_FALSE(config->isModifiedWithPrintingChanges(false));
}

TEST_F(QuickConfigTest, TheDefaultOneIsOneObjectWithAFixedUidInNoGroup)
{
    const std::shared_ptr<TNQuickConfig>& none = TNQuickConfig::none();
    // Compares the addresses of the returned references, so both calls must refer to the same
    // shared pointer object, which is stricter than two pointers to one config.
    EXPECT_EQ(&none, &TNQuickConfig::none());
    EXPECT_EQ(none->uid(), "FA16B5D3-5682-4A09-AA49-45AECD3D2048");
    EXPECT_EQ(none->name(), "Default Vedid Uvazod");
    EXPECT_TRUE(none->settings().empty());
    EXPECT_EQ(identityOf(*none)->target, none->uid());
    EXPECT_EQ(TNPresetGroupList::quickConfigs()->presetWithUUID(none->uid(), false), nullptr);
}

TEST_F(QuickConfigTest, StylesFollowTheSelection)
{
    auto group = TNPresetGroupList::quickConfigs();
    auto config = TNQuickConfig::create();
    group->addPresetAndSave(config);
    EXPECT_TRUE(config->styles().empty());
    ASSERT_NE(config->selection(), nullptr);
    // The style is worked out from the selection at the time of the call: adding the uid brings
    // "selected", and removing it takes the style away with no change to the config itself.
    config->selection()->addUID(config->uid());
    EXPECT_EQ(config->styles(), std::vector<std::string>{"selected"});
    config->selection()->removeUID(config->uid());
    EXPECT_TRUE(config->styles().empty());
}

TEST_F(QuickConfigTest, ApplyingIsOneUndoStepAndHoldsTheModifiedStateForASecond)
{
    // The flag is on while the config is made and off afterwards, so applying the config has one
    // visible effect, turning it on again.
    TNModelSource::output()->setDisableEffects(true);
    std::shared_ptr<TNQuickConfig> evening = models->makeQuickConfig("Evening", false);
    EXPECT_EQ(evening->iconName(), std::optional<std::string>("person.fill"));
    EXPECT_EQ(models->lastSelectedConfigID(), evening->uid());
    TNModelSource::output()->setDisableEffects(false);
    // Moves the clock well past the one-second hold measured below. With the undo actions cleared
    // as well, what can be undone later comes from the application alone.
    world.advance(std::chrono::seconds(3));
    sharedModelUndoManager().removeAllActions();

    ASSERT_TRUE(models->applyQuickConfig(evening, {}));
    EXPECT_TRUE(TNModelSource::output()->disableEffects());
    EXPECT_EQ(models->configLoadedFlag(), 1);
    EXPECT_FALSE(models->lastSelectedConfigIsModified());
    EXPECT_EQ(sharedModelUndoManager().undoActionName(), "Apply “Evening”");

    // The refresh after the application's own commit is skipped; a later one waits for the hold to end.
    TNModelSource::output()->commitModel();
    world.advance(std::chrono::milliseconds(100));
    // Makes the live state differ from the applied config 100 ms into the hold. The difference
    // exists from here on, but it must not be reported yet.
    TNModelSource::output()->setDisableEffects(false);
    TNModelSource::output()->commitModel();
    // 100 + 880 = 980 ms is still inside the hold. The next 40 ms make 1020 ms, just past it, and
    // the waiting refresh then reports the change.
    world.advance(std::chrono::milliseconds(880));
    EXPECT_FALSE(models->lastSelectedConfigIsModified()) << "0.98 s after the application";
    world.advance(std::chrono::milliseconds(40));
    EXPECT_TRUE(models->lastSelectedConfigIsModified()) << "once the second is over";

    // The flag is off again at this point, so the second application turns it on, one undo must
    // turn it off and one redo must turn it on again.
    sharedModelUndoManager().removeAllActions();
    ASSERT_TRUE(models->applyQuickConfig(evening, {}));
    ASSERT_TRUE(sharedModelUndoManager().canUndo());
    sharedModelUndoManager().undo();
    EXPECT_FALSE(TNModelSource::output()->disableEffects()) << "undone in one step";
    sharedModelUndoManager().redo();
    EXPECT_TRUE(TNModelSource::output()->disableEffects());
    TNModelSource::output()->setDisableEffects(false);
    sharedModelUndoManager().removeAllActions();
}

// Each row makes a config while its setting has the stored value, changes the live value, then
// applies the config twice: first with the setting ignored, then with nothing ignored. For the
// volume, 0.5 is captured and 0.25 is live; the first application leaves 0.25 and the second
// brings back 0.5.
TEST_F(QuickConfigTest, ApplyingLeavesEachSettingItIgnoresAsItIs)
{
    auto player = app("com.example.player", "Player");
    sources->renumberPositions({player});
    auto balance = std::dynamic_pointer_cast<TNBalanceOrTNPanEffectModel>(
        TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID)));
    ASSERT_NE(balance, nullptr);
    player->setEffects({balance});
    world.runUntilIdle();
    // Each row sets its setting to the stored value (true) or to another one (false) and reads which it holds.
    struct Row {
        const char* name;
        IgnoredConfigSettings ignored;
        std::function<void(bool stored)> set;
        std::function<bool()> holdsStored;
    };
    // The numbers compared with == are 0.5 and -0.5, which binary floating point holds exactly, so
    // no tolerance is needed.
    const Row rows[] = {
        {"an application's volume", IgnoredConfigSettings::volumes,
            [&](bool stored) { player->volumeController()->setVolume(stored ? 0.5 : 0.25); },
            [&] { return player->volumeController()->volume() == 0.5; }},
        {"an application's mute", IgnoredConfigSettings::volumes,
            [&](bool stored) { player->volumeController()->setMuted(stored); },
            [&] { return player->volumeController()->muted(); }},
        {"the boost", IgnoredConfigSettings::derazUzode, [&](bool stored) { player->setBoost(stored); },
            [&] { return player->boost(); }},
        {"the effect chain", IgnoredConfigSettings::effects,
            [&](bool stored) {
                TNEffectList chain{balance};
                // The other value is a chain of two effects, so the size alone tells it from the
                // stored chain of one.
                if (!stored)
                    chain.push_back(TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID)));
                player->setEffects(chain);
            },
            [&] { return player->currentEffects().size() == 1; }},
        {"an effect's settings", IgnoredConfigSettings::effectSettings,
            [&](bool stored) { balance->setValue(stored ? -0.5 : 0.75); },
            [&] {
                // Looks the effect up in the present chain instead of using the captured balance
                // object, so the check also holds if applying puts another object there.
                auto current = std::dynamic_pointer_cast<TNBalanceOrTNPanEffectModel>(player->currentEffects().front());
                return current && current->value() == -0.5;
            }},
        {"the expanded row", IgnoredConfigSettings::expanded, [&](bool stored) { player->setIsExpanded(stored); },
            [&] { return player->isExpanded(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.set(true);
        world.runUntilIdle();
        std::shared_ptr<TNQuickConfig> config = models->makeQuickConfig(row.name, false);
        row.set(false);
        world.runUntilIdle();

        // Set after the config was made, so the ignored setting is part of what was captured and
        // it is the application that has to skip it.
        config->setIgnoredSettings({row.ignored});
        ASSERT_TRUE(models->applyQuickConfig(config, {}));
        world.runUntilIdle();
        EXPECT_FALSE(row.holdsStored()) << "left as it was";

        config->setIgnoredSettings({});
        ASSERT_TRUE(models->applyQuickConfig(config, {}));
        world.runUntilIdle();
        EXPECT_TRUE(row.holdsStored()) << "applied where it is not ignored";
        // Puts the stored value back for the next row. After the effect chain row this also puts
        // the captured balance object back into the chain, and the effect settings row changes its
        // value through that object.
        row.set(true);
        world.runUntilIdle();
    }
    sharedModelUndoManager().removeAllActions();
}

TEST_F(QuickConfigTest, AFailedApplicationPutsTheArrangementBack)
{
    TNModelSource::output()->setDisableEffects(true);
    // The first entry is good and carries the flag as on; the second has a type that cannot be
    // decoded. In this order there is already a change to take back when the failure comes.
    Dictionary settings{{"models", Array{TNModelSource::output()->plist({StorageContext::store()}),
                                       Dictionary{{"type", "TNFutureSource"}, {"uuid", "F00D"}, {"version", int64_t{2}}}}}};
    TNModelSource::output()->setDisableEffects(false);
    auto broken = TNQuickConfig::create();
    broken->setName("Broken");
    broken->setSettings(settings);
    sharedModelUndoManager().removeAllActions();

    platform::Result<void> applied = models->applyQuickConfig(broken, {});
    ASSERT_FALSE(applied);
    EXPECT_NE(applied.error().message.find("TNFutureSource F00D"), std::string::npos) << applied.error().message;
    EXPECT_FALSE(TNModelSource::output()->disableEffects()) << "what the decode had changed is back";
    EXPECT_EQ(models->lastSelectedConfigID(), std::nullopt);
    // The flag reads 1 after a failed application, as it does after a successful one, while no
    // config is selected and nothing can be undone.
    EXPECT_EQ(models->configLoadedFlag(), 1);
    EXPECT_FALSE(sharedModelUndoManager().canUndo());
    // The file is looked for only after the writes are drained, so the check does not depend on
    // when a pending write happens.
    drainWrites();
    EXPECT_TRUE(fs::exists(folder / "Models.v2.plist"));
}

TEST_F(QuickConfigTest, AnAppliedConfigIsOneNamedStepAcrossTheSourcesAndTheOutputGroups)
{
    // An arrangement holds each group's volumes alone and never adds, removes or reorders groups.
    const std::shared_ptr<TNOutputGroupList>& groups = TNOutputGroupList::shared();
    const std::shared_ptr<TNOutputGroup> den = groups->createGroup("Den");
    TNModelSource::output()->setDisableEffects(true);
    std::shared_ptr<TNQuickConfig> evening = models->makeQuickConfig("Evening", false);
    const Value* captured = evening->settings().find("groups");
    ASSERT_TRUE(captured && captured->array());
    // Den is the one group at the time of capture. Kitchen is added and put first afterwards, so
    // an application that removed or reordered groups would show in the list.
    ASSERT_EQ(captured->array()->size(), 1u);
    EXPECT_EQ(captured->array()->elements()[0].dictionary()->find("name"), nullptr) << "the volumes alone";
    EXPECT_NE(captured->array()->elements()[0].dictionary()->find("volumes"), nullptr);
    const std::shared_ptr<TNOutputGroup> kitchen = groups->createGroup("Kitchen");
    groups->setGroups({kitchen, den});
    TNModelSource::output()->setDisableEffects(false);
    world.advance(std::chrono::seconds(3));
    platform::undo::UndoManager& undo = sharedModelUndoManager();
    undo.removeAllActions();
    // Holds the pointers themselves, so the comparisons require the same group objects in the same
    // order, not just groups with equal contents.
    const std::vector<std::shared_ptr<TNOutputGroup>> now{kitchen, den};

    ASSERT_TRUE(models->applyQuickConfig(evening, {}));
    EXPECT_EQ(groups->groups(), now);
    EXPECT_EQ(den->name(), "Den");
    // Gives delayed work time to run before the undo, so that a further step registered by it
    // would be caught by the canUndo check below.
    world.advance(std::chrono::seconds(1));
    EXPECT_EQ(undo.undoActionName(), "Apply \u201CEvening\u201D");
    undo.undo();
    EXPECT_FALSE(TNModelSource::output()->disableEffects());
    EXPECT_EQ(groups->groups(), now);
    EXPECT_FALSE(undo.canUndo()) << "one step";
    undo.redo();
    EXPECT_TRUE(TNModelSource::output()->disableEffects());
    EXPECT_EQ(groups->groups(), now);
    // The redo left the flag on. It is put back, and the undo actions are cleared once the clock
    // has moved on.
    TNModelSource::output()->setDisableEffects(false);
    world.advance(std::chrono::seconds(1));
    undo.removeAllActions();
}
