// SourceStorageTests: a source's record per context, its reading per load context, the device-selection task on the
// virtual clock, undo names, the defaults check and reset, and record matching.
#include <gtest/gtest.h>

#include "HDXDevice.h"
#include "SourceOptionsRegistry.h"
#include "SourceTesting.h"
#include "StorableModelError.h"
#include "TNAudioVolumeSmoothing.h"
#include "platform/Foundation/Array.h"

using namespace sourcetesting;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace std::chrono_literals;

namespace {

// A source that stands for a system device: its stored volume waits for the device selection.
class TestDeviceSource : public TestSource {
public:
    // Gives the subclass a record type name of its own.
    std::string className() const override { return "TestDeviceSource"; }
    // This answer decides how decode treats a stored volume: true holds it as pending until the
    // selection has settled, false sets it at once.
    bool isDeviceSource() const override { return true; }
};

// Fixture for the record tests. Its source helper keeps device selections apart per source, and
// its readers turn a missing key or a wrong type into an empty optional, so one comparison checks
// presence, type and value.
class StorageTest : public SourceTest {
protected:
    // Smooth volume is a static setting, so a change of volume fades here, and tests that look at
    // a settled volume must first advance the virtual clock. The destructor turns it off again.
    StorageTest() { TNAudioVolumeSmoothing::setSmoothVolume(true); }
    ~StorageTest() override
    {
        // The device lookup is static as well and may refer to variables of a test's body, so it
        // must not stay set for the next test.
        DeviceSelectionController::setDeviceLookup(nullptr);
        TNAudioVolumeSmoothing::setSmoothVolume(false);
    }

    // A source with a device selection of its own, so that no test changes the system one.
    template<typename T = TestSource>
    std::shared_ptr<T> make()
    {
        // The source gets its selection before any test decodes into it, because a record may
        // carry a selection that is applied to this object.
        auto source = std::make_shared<T>();
        source->setDeviceSelection(DeviceSelectionController::create(std::make_shared<DeviceList>(false), false, nullptr));
        return source;
    }

    static const Value* key(const Dictionary& record, const char* name) { return record.find(name); }
    // Empty for a missing key and for a value that is no Boolean, so comparing with nullopt covers
    // a key that a context leaves out.
    static std::optional<bool> flag(const Dictionary& record, const char* name)
    {
        const Value* value = record.find(name);
        return value && value->isBoolean() ? value->boolean() : std::nullopt;
    }
    // Booleans are turned away explicitly, so a stored true can never pass as the number 1.
    static std::optional<double> real(const Dictionary& record, const char* name)
    {
        const Value* value = record.find(name);
        return value && value->isNumber() && !value->isBoolean() ? value->doubleValue() : std::nullopt;
    }
    // Lists the effect ids in chain order. A record without an effects array gives an empty list;
    // each entry that is there must hold a string under its uuid key.
    static std::vector<std::string> effectUUIDs(const Dictionary& record)
    {
        std::vector<std::string> uuids;
        if (const Value* effects = record.find("effects"); effects && effects->array()) {
            for (const Value& effect : *effects->array())
                uuids.push_back(*effect.find("uuid")->string());
        }
        return uuids;
    }
};


// Gives a source settings that differ from what a defaults record holds. The default chain has one
// equalizer and the current chain has two effects with Balance first, so both the count and the
// first entry tell which chain a record was written from.
void customise(TNModelSource& source)
{
    source.setName("Player");
    source.setPosition(3);
    source.setBoost(true);
    source.setDisableEffects(true);
    source.setMenuBar(true);
    source.setIsExpanded(true);
    source.setMeterActivationStrategy(TNMeterActivationStrategy::disabled);
    source.volumeController()->setVolume(0.4);
    source.volumeController()->setMuted(true);
    source.defaultEffects = {TNEffectDescriptor(kEqualizer10NodeUID)};
    source.setEffects({effect(kBalanceNodeUID), effect(kHeadphoneEQNodeUID)});
}

TEST_F(StorageTest, RecordsKeepTheirKeysPerContext)
{
    struct Row {
        const char* label;
        StorageContexts contexts;
        double volume;
        bool mute, boost, menuBar, disableEffects;
        // Empty means that the record must not have the key, which is different from a stored
        // false.
        std::optional<bool> expanded;
        const char* meter;
        size_t effects;
    };
    // The defaults row gets neutral values from a customised source, for example volume 1.0
    // instead of 0.4. Expansion is written for store and for drag and drop; as soon as undo is
    // among the contexts it is left out, even together with store.
    const Row rows[] = {
        {"defaults", {StorageContext::defaults()}, 1.0, false, false, false, false, std::nullopt, "alwaysActive", 1},
        {"store", {StorageContext::store()}, 0.4, true, true, true, true, true, "disabled", 2},
        {"undo", {StorageContext::undo()}, 0.4, true, true, true, true, std::nullopt, "disabled", 2},
        {"store and undo", {StorageContext::store(), StorageContext::undo()}, 0.4, true, true, true, true, std::nullopt,
            "disabled", 2},
        {"drag and drop", {StorageContext::dragndrop()}, 0.4, true, true, true, true, true, "disabled", 2},
    };
    // One source serves all the rows, so writing a record in one context must not change what the
    // next context writes.
    auto source = make();
    customise(*source);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Dictionary record = source->plist(row.contexts);
        EXPECT_EQ(*key(record, "type")->string(), "TNModelSource");
        EXPECT_EQ(key(record, "version")->integerValue(), 2);
        EXPECT_EQ(*key(record, "name")->string(), "Player") << "the name is always the current one";
        // Position and name are the same in each row, the defaults row included: they do not fall
        // back to a neutral value.
        EXPECT_EQ(real(record, "position"), 3.0);
        ASSERT_NE(key(record, "deviceSelection"), nullptr);
        EXPECT_EQ(*key(record, "deviceSelection")->find("type")->string(), "DeviceSelectionController");
        EXPECT_EQ(real(record, "volume"), row.volume);
        EXPECT_EQ(flag(record, "mute"), row.mute);
        EXPECT_EQ(flag(record, "boost"), row.boost);
        EXPECT_EQ(flag(record, "menuBar"), row.menuBar);
        EXPECT_EQ(flag(record, "disableEffects"), row.disableEffects);
        EXPECT_EQ(flag(record, "expanded"), row.expanded);
        EXPECT_EQ(*key(record, "meterActivationStrategy")->string(), row.meter);
        ASSERT_EQ(effectUUIDs(record).size(), row.effects);
        const Value& first = (*key(record, "effects")->array())[0];
        // One effect means the chain came from the default descriptors, so the equalizer is first;
        // two mean the current chain, which starts with Balance.
        EXPECT_EQ(*first.find("nodeArchive")->find("descriptorUID")->string(), row.effects == 1 ? kEqualizer10NodeUID : kBalanceNodeUID);
    }
}

TEST_F(StorageTest, ATimedMuteIsStoredUnmutedAndAPendingLoadIsWhatAnUndoSnapshotHolds)
{
    auto source = make();
    source->volumeController()->setMuted(true);
    // The running timer alone makes the difference: the source is muted, yet its store record says
    // false, so a reload would not leave it silent for good.
    source->volumeController()->muteTimer()->start(10);
    EXPECT_EQ(flag(source->plist({StorageContext::store()}), "mute"), false) << "a timed mute ends by itself";
    // Cancelling the timer does not unmute. The source stays muted, and this is why the last store
    // record of the test holds true.
    source->volumeController()->muteTimer()->cancel();

    // Sets the pending values by hand, against a controller that stands at volume 1.0 and muted.
    // Undo must write 0.25 and false, store must write 1.0 and true, so neither record can be
    // mistaken for the other.
    source->loadingVolume = 0.25;
    source->loadingMute = false;
    Dictionary undo = source->plist({StorageContext::undo()});
    EXPECT_EQ(real(undo, "volume"), 0.25);
    EXPECT_EQ(flag(undo, "mute"), false);
    Dictionary stored = source->plist({StorageContext::store()});
    EXPECT_EQ(real(stored, "volume"), 1.0) << "only an undo snapshot takes the pending values";
    EXPECT_EQ(flag(stored, "mute"), true);
}

TEST_F(StorageTest, DeferredEffectsAreWrittenUnchangedForStoreAndUndoAndBuiltForACopy)
{
    auto original = make();
    original->setEffects({effect(kBalanceNodeUID), effect(kEqualizer10NodeUID)});
    Dictionary record = original->plist({StorageContext::store()});
    // Copies the stored effect records out as plain values, which is the form that deferred
    // effects are held in until something needs them built.
    std::vector<Value> plists(key(record, "effects")->array()->begin(), key(record, "effects")->array()->end());

    struct Row {
        const char* label;
        StorageContexts contexts;
        // True when the written ids equal those of the original record; a copy gets new ones, so
        // that two effects never share an id.
        bool sameUUIDs;
        bool staysDeferred;
    };
    const Row rows[] = {
        {"store", {StorageContext::store()}, true, true},
        {"undo", {StorageContext::undo()}, true, true},
        {"no context", {}, true, true},
        {"drag and drop", {StorageContext::dragndrop()}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Each row needs a new source, because drag and drop builds the effects and leaves nothing
        // deferred for a row after it.
        auto source = make();
        source->setDeferredEffects(TNModelSource::DeferredEffects{plists, {LoadContext::load()}});
        Dictionary written = source->plist(row.contexts);
        std::vector<std::string> uuids = effectUUIDs(written);
        ASSERT_EQ(uuids.size(), 2u);
        EXPECT_EQ(uuids == effectUUIDs(record), row.sameUUIDs);
        // Writing for store, undo or no context passes the records through without building the
        // chain; a drag needs real effects to give them new ids.
        EXPECT_EQ(source->hasDeferredEffects(), row.staysDeferred);
    }
}

TEST_F(StorageTest, IgnoredSettingsOfALoadLeaveTheirValuesAlone)
{
    struct Row {
        const char* label;
        IgnoredSettings ignored;
        // Each flag says whether the source's own value survives the load. At most one is true per
        // row, so ignoring one group must not protect another.
        bool volumeKept, effectsKept, boostKept;
    };
    const Row rows[] = {
        {"nothing ignored", {}, false, false, false},
        {"volumes", {IgnoredConfigSettings::volumes}, true, false, false},
        {"effects", {IgnoredConfigSettings::effects}, false, true, false},
        {"boost", {IgnoredConfigSettings::derazUzode}, false, false, true},
    };
    auto model = make();
    customise(*model);
    // The target source has boost on, so the record must have it off; otherwise a kept value and a
    // loaded one would look alike.
    model->setBoost(false);
    Dictionary record = model->plist({StorageContext::store()});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = make();
        // Each target value differs from the record's: volume 0.9 against 0.4, and one volume
        // effect against the pair of Balance and headphone EQ.
        source->volumeController()->setVolume(0.9);
        source->setBoost(true);
        source->setEffects({effect(kVolumeNodeUID)});
        std::vector<std::string> chain = uids(source->currentEffects());
        ASSERT_TRUE(source->decode(record, {LoadContext::load(row.ignored)}));
        EXPECT_EQ(source->volumeController()->volume() == 0.9, row.volumeKept);
        // Mute belongs to the ignored volumes. The record is muted and the source is not, so being
        // muted here means the group was loaded.
        EXPECT_EQ(source->volumeController()->muted(), !row.volumeKept);
        EXPECT_EQ(uids(source->currentEffects()) == chain, row.effectsKept);
        EXPECT_EQ(source->boost(), row.boostKept);
        EXPECT_EQ(source->name(), "Player");
        // The decode starts work that runs later, so it is let out before the next row replaces
        // the source.
        world.runUntilIdle();
    }
}

TEST_F(StorageTest, MeterStrategyTextsAreReadOnlyWhenTheyNameAStrategy)
{
    struct Row {
        const char* text;
        TNMeterActivationStrategy expected;
    };
    const Row rows[] = {
        {"disabled", TNMeterActivationStrategy::disabled},
        {"passive", TNMeterActivationStrategy::passive},
        {"alwaysActive", TNMeterActivationStrategy::alwaysActive},
        {"enforcedActive", TNMeterActivationStrategy::enforcedActive},
        {"Passive", TNMeterActivationStrategy::passive},
        {"always", TNMeterActivationStrategy::passive},
        {"", TNMeterActivationStrategy::passive},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto source = make();
        // Starting at passive makes an unread text visible as no change at all: the strategy stays
        // and no observers are set up again.
        source->setMeterActivationStrategy(TNMeterActivationStrategy::passive);
        // Counted after the setter, which may arm the observers itself, so that the comparison
        // sees just what the decode did.
        int setups = source->volumeObserverSetups;
        Dictionary record{{"meterActivationStrategy", Value(std::string(row.text))}};
        // An unknown or empty text does not fail the decode; the key is passed over and the rest
        // of the record would still load.
        ASSERT_TRUE(source->decode(record, {LoadContext::load()}));
        EXPECT_EQ(source->meterActivationStrategy(), row.expected);
        EXPECT_EQ(source->volumeObserverSetups > setups, row.expected != TNMeterActivationStrategy::passive)
            << "a new strategy re-arms the observers";
        world.runUntilIdle();
    }
}

TEST_F(StorageTest, ValuesOfTheWrongTypeAreIgnoredKeyByKey)
{
    auto source = make();
    customise(*source);
    // Near misses must not be converted: a position of true would become 1 instead of 3, and a
    // mute of 0 would unmute the source. The single Boolean at the end shows that a bad key does
    // not stop the good ones.
    Dictionary record{{"name", Value(5)}, {"boost", Value(1)}, {"menuBar", Value("yes")}, {"position", Value(true)},
        {"volume", Value("0.1")}, {"mute", Value(0)}, {"expanded", Value(false)}};
    ASSERT_TRUE(source->decode(record, {LoadContext::load()}));
    EXPECT_EQ(source->name(), "Player");
    EXPECT_TRUE(source->boost());
    EXPECT_TRUE(source->menuBar());
    EXPECT_EQ(source->position(), 3);
    EXPECT_EQ(source->volumeController()->volume(), 0.4);
    EXPECT_TRUE(source->volumeController()->muted());
    EXPECT_FALSE(source->isExpanded()) << "the one value of the right type is applied";
    world.runUntilIdle();
}

TEST_F(StorageTest, AnOlderRecordsStereoMixdownFlagBecomesTheSourceOptionOnlyWhenItHasNone)
{
    auto source = make();
    // The older key is written to the options registry under the source's uid, and only if there
    // is no value yet. The second decode brings false and finds true already stored, so the option
    // keeps what it has.
    ASSERT_TRUE(source->decode({{"forceStereoMixdownMode", Value(true)}}, {LoadContext::load()}));
    // The default passed is false, so an answer of true has to come from the stored option.
    EXPECT_TRUE(SourceOptionsRegistry::fallbackCaptureMode(source->uid(), false));
    ASSERT_TRUE(source->decode({{"forceStereoMixdownMode", Value(false)}}, {LoadContext::load()}));
    EXPECT_TRUE(SourceOptionsRegistry::fallbackCaptureMode(source->uid(), false)) << "the stored option stays";
    world.runUntilIdle();
}

TEST_F(StorageTest, AnApplicationLikeSourceTakesItsStoredVolumeAtOnceAndAgainAfterTheSelectionSettled)
{
    auto source = make();
    ASSERT_TRUE(source->decode({{"volume", Value(0.5)}, {"mute", Value(true)}}, {LoadContext::load()}));
    EXPECT_EQ(source->volumeController()->volume(), 0.5) << "set at once";
    EXPECT_TRUE(source->volumeController()->muted());
    EXPECT_FALSE(source->loadingVolume) << "only device sources hold a pending volume";
    ASSERT_TRUE(source->deviceSelectionTask());
    // A change made while the selection is still settling is overwritten: the volume goes 0.5,
    // then 0.7, and is back at 0.5 once the task applies the stored value again.
    source->volumeController()->setVolume(0.7);
    world.advance(2s);
    EXPECT_EQ(source->volumeController()->volume(), 0.5) << "applied again once settled";
    // The task outlives the second setting of the volume, so its end is checked after further time
    // and not together with the volume.
    world.advance(2s);
    EXPECT_FALSE(source->deviceSelectionTask()) << "the task ends after the fade and half a second";
}

TEST_F(StorageTest, TheDeviceSelectionTaskCarriesAStoredVolumeOverToADeviceSource)
{
    struct Row {
        const char* label;
        LoadContexts contexts;
        // Runs between the decode and the first advance of the clock, which is where a user's
        // change or a cancellation would fall while the load is pending.
        std::function<void(TestDeviceSource&)> meanwhile;
        double finalVolume;
    };
    // The stored volume is 0.3 and the source stands at 0.9. It ends at 0.3 only if the pending
    // update is still wanted and the task still runs; a new profile never makes the volume
    // pending.
    const Row rows[] = {
        {"settled", {LoadContext::load()}, nullptr, 0.3},
        {"user set a volume", {LoadContext::load()}, [](TestDeviceSource& source) { source.volumeUpdatePending = false; }, 0.9},
        {"task cancelled", {LoadContext::load()}, [](TestDeviceSource& source) { source.cancelDeviceSelectionTask(); }, 0.9},
        {"new profile", {LoadContext::load(), LoadContext::newProfile()}, nullptr, 0.9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = make<TestDeviceSource>();
        // The baseline is taken before the volume becomes 0.9, so it can match at the end only if
        // the task brings it up to date.
        source->sourceUndoBridge()->resetBaseline();
        source->volumeController()->setVolume(0.9);
        ASSERT_TRUE(source->decode({{"volume", Value(0.3)}}, row.contexts));
        EXPECT_EQ(source->volumeController()->volume(), 0.9) << "a device source waits for its selection";
        bool newProfile = row.contexts.contains(LoadContext::Kind::newProfile);
        EXPECT_EQ(source->loadingVolume, newProfile ? std::nullopt : std::optional<double>(0.3));
        // The record has no mute key, so the pending mute is filled from the controller, which is
        // unmuted, and not left empty beside a pending volume.
        EXPECT_EQ(source->loadingMute, newProfile ? std::nullopt : std::optional<bool>(false)) << "the controller's mute";
        // While the load is pending, an undo snapshot already holds 0.3 although the controller
        // still says 0.9; a new profile has nothing pending, so it shows 0.9.
        EXPECT_EQ(source->plist({StorageContext::undo()}).find("volume")->doubleValue(), newProfile ? 0.9 : 0.3);
        if (row.meanwhile)
            row.meanwhile(*source);
        world.advance(1s);
        EXPECT_EQ(source->volumeController()->volume(), row.finalVolume);
        world.advance(3s);
        // A cancelled task does not get to its clean-up, so the checks of the cleared state and of
        // the baseline are for the other rows. The std::string makes this a comparison of text
        // rather than of pointers.
        if (row.label != std::string("task cancelled")) {
            EXPECT_FALSE(source->deviceSelectionTask());
            EXPECT_FALSE(source->loadingVolume);
            EXPECT_FALSE(source->loadingMute);
            // Had the baseline kept the volume from before the load, the next undo step would
            // include a change that the user never made.
            const Value* baseline = source->sourceUndoBridge()->lastUndoState().find("volume");
            ASSERT_TRUE(baseline);
            EXPECT_EQ(*baseline, *source->plist({StorageContext::undo()}).find("volume")) << "the loaded volume is no step";
        }
    }
}

TEST_F(StorageTest, TwoDecodesInARowLeaveTheSecondOnesLoadingState)
{
    auto source = make<TestDeviceSource>();
    ASSERT_TRUE(source->decode({{"volume", Value(0.3)}}, {LoadContext::load()}));
    // The id tells one run of the task from the next. A replaced task must be able to see that it
    // is no longer the current one before it clears the loading state.
    std::string firstID = source->deviceSelectionTaskID();
    // Half a second is too early for the first volume to be settled, so the second decode arrives
    // while the first is pending.
    world.advance(500ms);
    ASSERT_TRUE(source->decode({{"volume", Value(0.6)}, {"mute", Value(true)}}, {LoadContext::load()}));
    EXPECT_NE(source->deviceSelectionTaskID(), firstID);
    // Lets the replaced task run out. The pending 0.6 and mute belong to the second decode and
    // must still be there, or its volume would never be applied.
    world.runUntilIdle();
    EXPECT_EQ(source->loadingVolume, 0.6) << "the first task's clean-up leaves the newer state alone";
    EXPECT_EQ(source->loadingMute, true);
    world.advance(1s);
    EXPECT_EQ(source->volumeController()->volume(), 0.6);
    EXPECT_TRUE(source->volumeController()->muted());
    world.advance(3s);
    EXPECT_FALSE(source->loadingVolume);
}

TEST_F(StorageTest, ADeviceSourceKeepsItsVolumeWhenTheRecordNamesAnotherDevice)
{
    auto speakers = std::make_shared<FakeDevice>();
    auto headphones = std::make_shared<FakeDevice>();
    // Resolves the two test names to fixed objects and any other to null, so a stored device name
    // leads to the same object each time and the selection can be compared by pointer.
    DeviceSelectionController::setDeviceLookup([&](const std::string& uid, bool) -> std::shared_ptr<HDXDevice> {
        return uid == "Speakers" ? speakers : uid == "Headphones" ? std::shared_ptr<HDXDevice>(headphones) : nullptr;
    });
    auto source = make<TestDeviceSource>();
    // The source starts on the speakers while the record names the headphones. That difference,
    // seen at the decode, is what drops the stored 0.2 and leaves the volume at 1.0.
    source->deviceSelection()->setSelectedDevices({speakers});
    Dictionary selection{{"type", Value("DeviceSelectionController")}, {"selectedDevice", Value("Headphones")}};
    ASSERT_TRUE(source->decode({{"deviceSelection", Value(selection)}, {"volume", Value(0.2)}}, {LoadContext::load()}));
    EXPECT_EQ(source->deviceSelection()->selectedDevice(), headphones) << "the stored device is chosen";
    EXPECT_FALSE(source->loadingVolume) << "but its volume was set on another device";
    world.advance(3s);
    EXPECT_EQ(source->volumeController()->volume(), 1.0);

    selection.set("selectedDevice", Value("Headphones"));
    // The headphones are selected by now, so the same record meets the device it names, and this
    // time 0.2 is applied after the wait.
    ASSERT_TRUE(source->decode({{"deviceSelection", Value(selection)}, {"volume", Value(0.2)}}, {LoadContext::load()}));
    world.advance(3s);
    EXPECT_EQ(source->volumeController()->volume(), 0.2) << "same device: the volume is carried over";
}

TEST_F(StorageTest, UndoStepsAreNamedByTheFirstChangeThatApplies)
{
    auto source = make();
    source->setName("Music");
    auto eq = effect(kEqualizer10NodeUID);
    auto balance = effect(kBalanceNodeUID);
    auto volume = effect(kVolumeNodeUID);
    source->setEffects({eq, balance});
    Dictionary base = source->plist({StorageContext::undo()});
    // Applies one change, takes the undo record, then decodes the base record again so that the
    // next row starts from the same state. The record returned is the one from before that
    // restoring.
    auto changed = [&](const std::function<void()>& change) {
        change();
        Dictionary record = source->plist({StorageContext::undo()});
        (void)source->decode(base, {LoadContext::undoRedo()});
        world.runUntilIdle();
        return record;
    };
    struct Row {
        const char* label;
        std::function<void()> change;
        std::optional<std::string> name;
    };
    // A single added or removed effect is named by its title, several by their count. A volume
    // that differs by 0.00005 is no step and gives no name, and neither do two equal records.
    const Row rows[] = {
        {"moved effect", [&] { source->setEffects({balance, eq}); }, "Move Effect"},
        {"one added", [&] { source->setEffects({eq, balance, effect(kEqualizer10NodeUID)}); }, "Add 10-Band EQ"},
        {"two added", [&] { source->setEffects({eq, balance, volume, effect(kPanNodeUID)}); }, "Add 2 effects"},
        {"one removed", [&] { source->setEffects({eq}); }, "Remove Balance"},
        {"effect bypassed", [&] { eq->setEnabled(false); }, "Turn Off 10-Band EQ"},
        {"volume below the threshold", [&] { source->volumeController()->setVolume(1.0 - 0.00005); }, std::nullopt},
        {"volume", [&] { source->volumeController()->setVolume(0.5); }, "Change Volume of \u201CMusic\u201D"},
        {"mute", [&] { source->volumeController()->setMuted(true); }, "Mute \u201CMusic\u201D"},
        {"boost on", [&] { source->setBoost(true); }, "Turn On Deraz Uzode for \u201CMusic\u201D"},
        {"bypass", [&] { source->setDisableEffects(true); }, "Bypass Effects for \u201CMusic\u201D"},
        {"menu bar", [&] { source->setMenuBar(true); }, "Show \u201CMusic\u201D in Menu Bar"},
        {"position", [&] { source->setPosition(7); }, "Move \u201CMusic\u201D"},
        {"nothing", [] { }, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Dictionary record = changed(row.change);
        EXPECT_EQ(source->undoActionName(base, record), row.name);
        // The test holds on to this equalizer and puts it into the chain in several rows, so a
        // bypass from one row must not show up in the name of another.
        eq->setEnabled(true);
    }
    // Favourite and unmute are tested on edited records alone: the name depends on the two records
    // compared, not on the state the source is in.
    Dictionary faved = base;
    faved.set("faved", Value(true));
    EXPECT_EQ(source->undoActionName(base, faved), "Favorite \u201CMusic\u201D");
    Dictionary unmute = base;
    unmute.set("mute", Value(true));
    // The base is unmuted, so with the muted record as the earlier one the same key reads as an
    // unmute; the order of the arguments gives the direction.
    EXPECT_EQ(source->undoActionName(unmute, base), "Unmute \u201CMusic\u201D");
}

TEST_F(StorageTest, SettingsUnchangedAndTheResetToDefaults)
{
    Recorder recorder;
    auto source = make();
    source->defaultEffects = {TNEffectDescriptor(kEqualizer10NodeUID)};
    // Built separately from the default descriptor, so its uuid is its own; it still counts as the
    // default chain because the kind of effect is what is compared.
    source->setEffects({effect(kEqualizer10NodeUID)});
    source->setIsExpanded(true);
    EXPECT_TRUE(source->settingsUnchanged()) << "expansion and effect uuids do not count";

    source->setRegisteredHotkeysMap({{TNHotkeyType::volumeUp, std::make_shared<TNHotkey>(std::vector<uint8_t>{1}, true)}});
    EXPECT_FALSE(source->settingsUnchanged()) << "a registered hot key is a setting";
    // Taken back before the option is set, so that the next check can fail for one reason only. A
    // hot key and a source option are both held outside the plain record values, and each must
    // count by itself.
    source->setRegisteredHotkeysMap({});
    SourceOptionsRegistry::setFallbackCaptureMode(true, source->uid());
    EXPECT_FALSE(source->settingsUnchanged());
    SourceOptionsRegistry::setFallbackCaptureMode(false, source->uid());

    customise(*source);
    auto hotkey = std::make_shared<TNHotkey>(std::vector<uint8_t>{1}, true);
    source->setRegisteredHotkeysMap({{TNHotkeyType::toggleMute, hotkey}});
    SourceOptionsRegistry::setFallbackCaptureMode(true, source->uid());
    // A running timer is state that a reset of the boost value alone would leave behind, to act
    // later on a source already at its defaults.
    source->boostTimer()->start(60);
    source->addCommitObserver(recorder);
    EXPECT_FALSE(source->settingsUnchanged());
    // The reset has to reach the controller, the options registry, the hot keys, the timer and the
    // effect chain; the checks below look at each of these.
    source->resetToDefaults({});
    world.runUntilIdle();
    // The test still holds the hot key object, so this shows that its data was emptied and not
    // just that the source let go of it.
    EXPECT_TRUE(hotkey->data.get().empty()) << "the shortcut is removed";
    EXPECT_FALSE(SourceOptionsRegistry::fallbackCaptureMode(source->uid(), false));
    EXPECT_FALSE(source->boostTimer()->active.get());
    EXPECT_EQ(source->volumeController()->volume(), 1.0);
    EXPECT_FALSE(source->volumeController()->muted());
    EXPECT_FALSE(source->menuBar());
    EXPECT_EQ(source->meterActivationStrategy(), source->defaultMeterActivationStrategy);
    // The two customised effects are replaced by a chain built from the default descriptors, hence
    // one equalizer.
    ASSERT_EQ(source->currentEffects().size(), 1u);
    EXPECT_EQ(source->currentEffects()[0]->descriptor()->uid(), kEqualizer10NodeUID);
    EXPECT_EQ(source->name(), "Player") << "the name is kept";
    // A lower bound, since the number of commits may grow; what matters is that observers hear of
    // both the option and the other settings.
    EXPECT_GE(recorder.commitsOf(source.get()), 2) << "the option and the reset commit";
}

TEST_F(StorageTest, RecordsMatchASourceOnlyByItsUUID)
{
    // The match needs a string equal to the source's uid. A record with no id, with a number, or
    // with another id is no match and raises no error.
    auto source = make();
    EXPECT_TRUE(source->isMatchFor({{"uuid", Value(source->uid())}}));
    EXPECT_FALSE(source->isMatchFor({}));
    EXPECT_FALSE(source->isMatchFor({{"uuid", Value(5)}}));
    EXPECT_FALSE(source->isMatchFor({{"uuid", Value("elsewhere")}}));
}

TEST_F(StorageTest, RecordsThatWouldNotLoadAreWrittenBackButNeverCopied)
{
    auto source = make();
    Dictionary broken{{"type", Value("TNEffectModel")}, {"uuid", Value("B")}, {"version", Value(99)}};
    Dictionary good = effect(kBalanceNodeUID)->plist({StorageContext::store()});
    // One good record and one that will not load still make a successful decode. The chain gets 1
    // effect, while the other record is kept aside for writing.
    ASSERT_TRUE(source->decode({{"effects", Value(Array{Value(good), Value(broken)})}}, {LoadContext::load()}));
    EXPECT_EQ(source->currentEffects().size(), 1u);
    // Storing writes both records, so saving again does not lose an effect that could not be
    // loaded here. A copy gets 1, because it is made from built effects.
    EXPECT_EQ(effectUUIDs(source->plist({StorageContext::store()})).size(), 2u);
    EXPECT_EQ(effectUUIDs(source->plist({StorageContext::dragndrop()})).size(), 1u);
    world.runUntilIdle();
}

TEST_F(StorageTest, AbstractAndFixedSourceClassesAreNeverMadeFromARecord)
{
    for (const char* type : {"TNModelSource", "TNDeviceModelSource", "TNOutputDeviceModelSource"}) {
        SCOPED_TRACE(type);
        // The version is 2, the one that source records are written with, so the refusal comes
        // from the type name and not from an unsuitable version.
        auto made = StorableModel::make<TNModelSource>(Value(Dictionary{{"type", Value(type)}, {"version", Value(2)}}),
            {LoadContext::load()});
        ASSERT_FALSE(made);
        // The error kind is checked too, since a failure for some other reason would also give no
        // source.
        EXPECT_TRUE(isStorableModelError(made.error(), StorableModelError::invalidType));
    }
}

} // namespace
