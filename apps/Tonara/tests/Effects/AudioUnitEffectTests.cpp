// The Audio Unit effect: its factory presets and their load on the virtual clock, the unit's list read as outside
// input, the group's preset class, the editor choice, recovery after a failed load, older records and parameters.
#include "EffectsTesting.h"

#include <map>

#include "MWVoiceOver.h"
#include "PXAudioUnitNode.h"
#include "QXModelObserver.h"
#include "StorableModelError.h"
#include "TNPresetSubclasses.h"
#include "NSUserDefaults+VLAU.h"
#include "VLAUDescriptor+VLAUPresets.h"
#include "WLAudioUnitNode.h"
#include "WLAudioUnitNodeKeys.h"
#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/AudioToolbox/BuiltInUnits.h"
#include "platform/Concurrency/Task.h"

using namespace effectstesting;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::UUID;
using platform::foundation::Value;
using namespace std::chrono_literals;

namespace {

// Units of this process that misbehave: one whose instantiation answers late, on a global queue's thread; one that
// never loads; and one the catalogue knows has no editor of its own. Each is the stereo gain otherwise, with its
// three factory presets.
constexpr const char* kLateUnit = "aufx.TnTs.late";
constexpr const char* kFailingUnit = "aufx.TnTs.fail";
constexpr const char* kNoEditorUnit = "aufx.TnTs.noui";
// The version-3 gain, made late: the unit of its effect's own instance appears only after the delay.
constexpr const char* kLateVersion3Unit = "aufx.TnTs.lat3";
// This unit is not set up by registerHostileUnits. It delivers a list that is empty, which counts
// as an answer and is cached, unlike kFailingUnit, which delivers no list.
constexpr const char* kNoPresetsUnit = "aufx.TnTs.mono";
// Not a multiple of the parameter wait's sleep, so that the wait's checks never coincide with the unit's arrival.
constexpr auto kLateDelay = 520ms;

// The components stay registered for the rest of the process, so the work sits in a static
// initialiser: the first SetUp does it and later calls pass straight through. A test that changes
// one of these records must therefore put it back, because no later SetUp will.
void registerHostileUnits()
{
    static const bool registered = [] {
        using namespace platform::audiotoolbox;
        AudioComponentDescription search {kAudioUnitType_Effect, kFourCC("gain"), platform::audiotoolbox::kBuiltInManufacturer, 0, 0};
        // The record is copied by value. The subtypes, names and faults set on the copies below
        // leave the built-in gain untouched, and other tests load that one normally.
        const ComponentRecord gain = *testUnits()->mutableRecord(AudioComponentFindNext(nullptr, &search));
        ComponentRecord late = gain;
        late.description.componentSubType = kFourCC("late");
        late.name = "Tonara Tests: Late Presets";
        late.faults.instantiateDelay = kLateDelay;
        testUnits()->registerComponent(late);
        ComponentRecord failing = gain;
        failing.description.componentSubType = kFourCC("fail");
        failing.name = "Tonara Tests: Fails To Load";
        // Making an instance of this unit fails until the fault is cleared. The test of the
        // dismissed error sets it to 0 for a while and restores it at its end.
        failing.faults.instanceNew = kAudioUnitErr_FailedInitialization;
        testUnits()->registerComponent(failing);
        ComponentRecord plain = gain;
        plain.description.componentSubType = kFourCC("noui");
        plain.name = "Tonara Tests: No Editor";
        testUnits()->registerComponent(plain);
        // Having an editor is a flag of the descriptor and not of the component record, so it is
        // set separately, through the unit's uid.
        VLAUDescriptor::unitWithUid(kNoEditorUnit)->setHasCustomView(false);
        AudioComponentDescription v3Search {kAudioUnitType_Effect, kFourCC("v3gn"), platform::audiotoolbox::kBuiltInManufacturer, 0, 0};
        ComponentRecord lateV3 = *testUnits()->mutableRecord(AudioComponentFindNext(nullptr, &v3Search));
        lateV3.description.componentSubType = kFourCC("lat3");
        lateV3.name = "Tonara Tests: Late Gain v3";
        lateV3.faults.instantiateDelay = kLateDelay;
        testUnits()->registerComponent(lateV3);
        return true;
    }();
    (void)registered;
}

// Counts change announcements. Tests create it on the stack and call removeObserver before it goes
// out of scope, so that the model keeps no reference to a dead observer.
class Changes : public QXModelObserver {
public:
    void modelDidChange(QXModelBase&) override { ++count; }
    int count = 0;
};

// Counts commits apart from plain changes, so a test can tell that a choice was committed and not
// merely shown.
class Commits : public QXModelObserver {
public:
    void modelDidCommit(QXModelBase&) override { ++count; }
    int count = 0;
};

// The order is kept, so comparing the result checks the sequence of the presets as well as their
// names.
std::vector<std::string> names(const TNPresetList& presets)
{
    std::vector<std::string> list;
    for (const auto& preset : presets)
        list.push_back(preset->name());
    return list;
}

// Both parts are Values and not strings, so that a row can hand over the wrong type, such as the
// number 7 as a name or a text where the preset's dictionary belongs.
Value entry(Value name, Value preset)
{
    return Value(Dictionary {{"name", std::move(name)}, {"preset", std::move(preset)}});
}

// Builds the inner dictionary of a list entry. The same shape is expected again inside a finished
// preset's settings, under WLAudioUnitNodeSettingsKey.
Value unitPreset(const char* name, Value number)
{
    return Value(Dictionary {{"name", name}, {"presetNumber", std::move(number)}});
}

class AudioUnitEffect : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        registerHostileUnits();
        // VoiceOver's state is set through a free function and belongs to no object of the test,
        // so it is put to a known value before the test and again after it.
        MWSetVoiceOverActive(false);
        // The units' preset caches are the process's: each test reads its units afresh.
        for (const char* uid : {"aufx.TnTs.gain", kLateUnit, kFailingUnit, kNoPresetsUnit, "aufx.TnTs.edit"})
            forgetCachedPresets(uid);
    }
    void TearDown() override
    {
        // Runs even when an assertion ended the test early, so a row that switched VoiceOver on
        // cannot affect the next test.
        MWSetVoiceOverActive(false);
        EffectTest::TearDown();
    }

    // The next read of the unit's presets loads the unit.
    static void forgetCachedPresets(const std::string& uid)
    {
        // A list is kept in two places, on the descriptor and in the defaults under
        // kVLAUPresetsKey. Both are cleared, so that neither can answer the next read in place of
        // the unit.
        VLAUDescriptor::unitWithUid(uid)->setPresetsDict(std::nullopt);
        VLAUDescriptor::syncDefaultsForKey(kVLAUPresetsKey, [&](Dictionary& all) { all.remove(Value(uid)); });
    }
    std::shared_ptr<TNAudioUnitEffectModel> unitEffect(const char* uid)
    {
        // A cast that fails is reported with EXPECT, since a fatal assertion cannot be used in a
        // function that returns a value. The caller then receives a null pointer.
        auto made = std::dynamic_pointer_cast<TNAudioUnitEffectModel>(effect(uid));
        EXPECT_TRUE(made) << uid;
        return made;
    }
    // Runs the virtual clock until the effect's load ended, at most `limit`.
    bool loadEnds(const TNAudioUnitEffectModel& model, platform::dispatch::Duration limit = 1s)
    {
        // The answer is false when the limit passes while the load is still running. The default
        // of 1 s is longer than the 520 ms of the late units, so their loads fit into it as well.
        return world.advanceUntil([&] { return !model.factoryPresetsLoading(); }, limit);
    }
    std::shared_ptr<TNPresetGroup> otherGroup()
    {
        // The group starts with the plain preset type, so assigning it to a unit effect leaves
        // something to convert. Its own uid also gives the effect a different factory preset key.
        auto group = TNPresetGroup::make();
        group->setPresetType(TNPreset::kStorableClassName);
        return group;
    }
};

} // namespace

TEST_F(AudioUnitEffect, TheLoadStateFollowsItsTable)
{
    const UUID r = UUID::random();
    const UUID other = UUID::random();
    const TNPresetList list {TNPreset::make<TNFactoryPreset>("One", {})};
    // The fields are, in order, the cached key, the pending key and the request's identity. In
    // these three states a key is either cached or pending, never both, and an identity
    // accompanies only a pending key.
    const TNFactoryPresetLoadState idle;
    const TNFactoryPresetLoadState loadingK {std::nullopt, "k", r};
    const TNFactoryPresetLoadState cachedK {"k", std::nullopt, std::nullopt};

    enum class Event { begin, finish };
    struct Row {
        const char* name;
        TNFactoryPresetLoadState from;
        Event event;
        const char* key;
        std::optional<UUID> request;             // finish: the identity it reports
        std::optional<TNPresetList> presets;     // finish: what it delivers
        bool answers;                            // begin: a new identity; finish: true
        std::optional<TNFactoryPresetLoadState> to;  // none: a load of the key with the new identity
    };
    // A begin is refused when its key is already pending or cached, and another key replaces
    // either. A finish counts only if key and identity both match the pending load: for "loading
    // k", finishing "j" with the right identity or "k" with another one answers false and changes
    // nothing. An empty list still caches the key, while no list returns the state to idle, so
    // that a later begin can try again.
    const Row rows[] = {
        {"idle, begin k", idle, Event::begin, "k", {}, {}, true, std::nullopt},
        {"loading k, begin k", loadingK, Event::begin, "k", {}, {}, false, loadingK},
        {"loading k, begin j", loadingK, Event::begin, "j", {}, {}, true, std::nullopt},
        {"loading k, finish with a list", loadingK, Event::finish, "k", r, list, true, cachedK},
        {"loading k, finish with an empty list", loadingK, Event::finish, "k", r, TNPresetList {}, true, cachedK},
        {"loading k, finish with no list", loadingK, Event::finish, "k", r, std::nullopt, true, idle},
        {"loading k, finish with another key", loadingK, Event::finish, "j", r, list, false, loadingK},
        {"loading k, finish with another identity", loadingK, Event::finish, "k", other, list, false, loadingK},
        {"cached k, begin k", cachedK, Event::begin, "k", {}, {}, false, cachedK},
        {"cached k, begin j", cachedK, Event::begin, "j", {}, {}, true, std::nullopt},
        {"idle, finish", idle, Event::finish, "k", r, list, false, idle},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TNFactoryPresetLoadState state = row.from;
        if (row.event == Event::begin) {
            std::optional<UUID> made = state.beginLoad(row.key);
            // This must be fatal: a begin row that expects a load has no state in `to`, so going
            // on after a refusal would dereference an empty optional below.
            ASSERT_EQ(made.has_value(), row.answers);
            if (made) {
                EXPECT_NE(made, row.from.requestID) << "every load has an identity of its own";
                EXPECT_EQ(state, (TNFactoryPresetLoadState {std::nullopt, row.key, made}));
                // The new identity is made during the run and cannot stand in the table, so these
                // rows were compared with a state built from it and skip the comparison at the end
                // of the loop.
                continue;
            }
        } else {
            EXPECT_EQ(state.finishLoad(row.key, *row.request, row.presets), row.answers);
        }
        EXPECT_EQ(state, *row.to);
    }
}

TEST_F(AudioUnitEffect, FactoryPresetsLoadOnceAKeyAndAnEmptyListIsCached)
{
    struct Row {
        const char* uid;
        std::vector<std::string> presets;
        bool cached;  // false: the unit gave no list, so the next request loads again
    };
    const Row rows[] = {
        {"aufx.TnTs.gain", {"Unity", "Quieter", "Louder"}, true},
        {kNoPresetsUnit, {}, true},
        {kFailingUnit, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        auto model = unitEffect(row.uid);
        Changes changes;
        model->addChangeObserver(changes);
        const std::string key = *model->factoryPresetKey();
        // The key ends with the unit's uid and the group's uid. Moving the effect to another group
        // therefore changes the key, which is what makes a list cached for the old group count for
        // nothing in the new one.
        EXPECT_NE(key.find(std::string("|") + row.uid + "|" + model->presetGroup()->uid()), std::string::npos) << key;

        model->loadFactoryPresetsIfNeeded();
        const TNFactoryPresetLoadState first = model->factoryPresetLoadState();
        model->loadFactoryPresetsIfNeeded();
        // The whole state is compared, including the request's identity. A second load of the same
        // key would show here, because it would have drawn a new identity.
        EXPECT_EQ(model->factoryPresetLoadState(), first) << "a second request with nothing changed starts nothing";
        EXPECT_EQ(first.pendingKey, key);
        ASSERT_TRUE(loadEnds(*model));

        EXPECT_EQ(names(model->presetGroup()->factoryPresets()), row.presets);
        // The failing unit leaves no cached key although its load has ended. That is what lets the
        // request further down start over.
        EXPECT_EQ(model->factoryPresetLoadState().cachedKey, row.cached ? std::optional(key) : std::nullopt);
        EXPECT_FALSE(model->factoryPresetLoadState().pendingKey);
        // The unit without presets counts as delivered too: its empty list is announced. For the
        // failing unit neither the start nor the end of the load reaches the observer.
        EXPECT_EQ(changes.count > 0, row.cached) << "a delivered list is announced";

        model->loadFactoryPresetsIfNeeded();
        // Checked before the clock moves. A cached key starts nothing, while the failing unit is
        // loading again at once.
        EXPECT_EQ(model->factoryPresetsLoading(), !row.cached);
        // The second load of the failing unit is run to its end before the observer is removed and
        // the model released, so it does not reach into the next row.
        ASSERT_TRUE(loadEnds(*model));
        model->removeObserver(changes);
    }
}

TEST_F(AudioUnitEffect, AFactoryPresetCarriesTheUnitAndItsNumber)
{
    auto model = unitEffect("aufx.TnTs.gain");
    model->loadFactoryPresetsIfNeeded();
    ASSERT_TRUE(loadEnds(*model));
    const TNPresetList& presets = model->presetGroup()->factoryPresets();
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<TNFactoryPreset>(presets[1]));
    EXPECT_EQ(presets[1]->groupUUID(), model->presetGroup()->uid());
    // Two things are needed to apply the preset later: the uid of the unit it belongs to, and the
    // unit's own preset dictionary, stored under the node's settings key. "Quieter" is second in
    // the list and carries the unit's number 1.
    EXPECT_EQ(presets[1]->settings(), (Dictionary {{"auDescriptorUID", "aufx.TnTs.gain"},
                                          {WLAudioUnitNodeSettingsKey, unitPreset("Quieter", Value(1))}}));
}

TEST_F(AudioUnitEffect, ALateListIsDroppedWhenItsRequestGroupOrEffectIsGone)
{
    // Moved to another group while the unit answers: the old result never reaches either group.
    auto model = unitEffect(kLateUnit);
    auto own = model->presetGroup();
    model->loadFactoryPresetsIfNeeded();
    // The clock stands at 519 ms, one millisecond before the unit answers, so the move to the
    // other group happens while the request is certainly still open.
    world.advance(kLateDelay - 1ms);
    EXPECT_TRUE(model->factoryPresetsLoading());
    auto moved = otherGroup();
    model->setPresetGroup(moved);
    ASSERT_TRUE(loadEnds(*model));
    EXPECT_TRUE(own->factoryPresets().empty());
    EXPECT_TRUE(moved->factoryPresets().empty());
    // The answer came for the old group's key, so that key must not be recorded as cached. If it
    // were, moving back to the old group would find its list marked as loaded while it is empty.
    EXPECT_EQ(model->factoryPresetLoadState(), TNFactoryPresetLoadState {}) << "nothing cached, nothing pending";
    // The next request is of the new group's key, and loads.
    model->loadFactoryPresetsIfNeeded();
    ASSERT_TRUE(loadEnds(*model));
    EXPECT_EQ(names(moved->factoryPresets()), (std::vector<std::string> {"Unity", "Quieter", "Louder"}));

    // Overtaken by a newer load: the older result, arriving first, changes nothing.
    forgetCachedPresets(kLateUnit);
    auto newer = otherGroup();
    model->setPresetGroup(own);
    model->loadFactoryPresetsIfNeeded();
    EXPECT_TRUE(moved->factoryPresets().size() == 3u) << "another group's presets are not its to clear";
    // The first load starts at 0 ms and answers at 520 ms. The second starts here, at 100 ms, and
    // answers at 620 ms, so the two overlap with the older one due first.
    world.advance(100ms);
    forgetCachedPresets(kLateUnit);
    model->setPresetGroup(newer);
    model->loadFactoryPresetsIfNeeded();
    // The state is taken with the newer request's identity in it, so the comparison after the
    // older answer also shows that the newer load is still pending and was not restarted.
    const auto newest = model->factoryPresetLoadState();
    // 420 ms more bring the clock to 520 ms, when the first load answers and the second still has
    // 100 ms to go.
    world.advance(kLateDelay - 100ms);
    EXPECT_EQ(model->factoryPresetLoadState(), newest) << "the first answer was stale";
    EXPECT_TRUE(own->factoryPresets().empty());
    EXPECT_TRUE(newer->factoryPresets().empty());
    ASSERT_TRUE(loadEnds(*model));
    EXPECT_EQ(newer->factoryPresets().size(), 3u);
    EXPECT_TRUE(own->factoryPresets().empty());

    // Gone before the unit answers: the result is dropped.
    forgetCachedPresets(kLateUnit);
    auto released = unitEffect(kLateUnit);
    // The group is held on its own, so it outlives the effect and can show whether the late result
    // was written anywhere.
    auto group = released->presetGroup();
    released->loadFactoryPresetsIfNeeded();
    released.reset();
    // 1040 ms go well past the answer at 520 ms, so the result has arrived by the time the group
    // is looked at.
    world.advance(kLateDelay * 2);
    EXPECT_TRUE(group->factoryPresets().empty());
}

TEST_F(AudioUnitEffect, ANewLoadEmptiesTheGroupsFactoryPresetsFirst)
{
    auto model = unitEffect("aufx.TnTs.gain");
    auto group = otherGroup();
    group->setFactoryPresets({TNPreset::make<TNFactoryPreset>("Left over", {})});
    Changes changes;
    model->addChangeObserver(changes);
    model->setPresetGroup(group);
    forgetCachedPresets("aufx.TnTs.gain");
    // Taken after the group was assigned, so that announcements caused by the assignment are not
    // mistaken for the one made when the load begins.
    const int before = changes.count;
    model->loadFactoryPresetsIfNeeded();
    // No virtual time has passed since the request, so the old presets go as the load begins and
    // not when the new list arrives. Until then the group shows nothing instead of presets that
    // belong to something else.
    EXPECT_TRUE(group->factoryPresets().empty());
    EXPECT_GT(changes.count, before);
    ASSERT_TRUE(loadEnds(*model));
    EXPECT_EQ(group->factoryPresets().size(), 3u);
    model->removeObserver(changes);
}

TEST_F(AudioUnitEffect, TheUnitsListIsReadAsOutsideInput)
{
    const std::string uid = "aufx.TnTs.gain";
    Array many;
    // Five entries more than the limit, numbered by position, so that the check further down can
    // tell which end of the list was cut.
    for (size_t i = 0; i < TNAudioUnitEffectModel::kMaxFactoryPresets + 5; ++i)
        many.append(entry(Value("P" + std::to_string(i)), unitPreset("P", Value(int64_t(i)))));
    struct Row {
        const char* name;
        std::optional<Value> list;
        // An absent value means the input was no list at all, and an empty vector means a list
        // with nothing usable in it. The two differ for the load state: the first is not cached,
        // the second is.
        std::optional<std::vector<std::string>> presets;
    };
    // The limit is counted in bytes and is inclusive: a name of exactly that length is kept, and
    // one byte more drops the entry.
    const std::string longest(TNAudioUnitEffectModel::kMaxFactoryPresetNameBytes, 'n');
    const std::string tooLong(TNAudioUnitEffectModel::kMaxFactoryPresetNameBytes + 1, 'n');
    // An entry needs to be a dictionary with a text name within the limit and a dictionary under
    // "preset"; the preset's number is optional. Of the nine entries in the last row three pass,
    // "Good", "No number" and the longest name, and they keep their order. A bad entry is skipped
    // without spoiling the rest of the list.
    const Row rows[] = {
        {"no list", std::nullopt, std::nullopt},
        {"not an array", Value(Dictionary {{"name", "A"}}), std::nullopt},
        {"an empty array", Value(Array {}), std::vector<std::string> {}},
        {"entries of every shape",
            Value(Array {entry(Value("Good"), unitPreset("Good", Value(4))), Value("not a dictionary"),
                Value(Dictionary {{"preset", unitPreset("No name", Value(1))}}), entry(Value(7), unitPreset("N", Value(1))),
                entry(Value("No preset"), Value("text")), Value(Dictionary {{"name", "Missing preset"}}),
                entry(Value("No number"), Value(Dictionary {})), entry(Value(longest), unitPreset("L", Value(2))),
                entry(Value(tooLong), unitPreset("L", Value(3)))}),
            std::vector<std::string> {"Good", "No number", longest}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto presets = TNAudioUnitEffectModel::makeFactoryPresetsFrom(row.list, uid);
        ASSERT_EQ(presets.has_value(), row.presets.has_value());
        if (presets) {
            EXPECT_EQ(names(*presets), *row.presets);
        }
    }

    // A missing number, or one of another type, becomes a null value; the list is bounded.
    auto numbers = TNAudioUnitEffectModel::makeFactoryPresetsFrom(
        Value(Array {entry(Value("None"), Value(Dictionary {})), entry(Value("Text"), unitPreset("Text", Value("7")))}), uid);
    ASSERT_EQ(numbers->size(), 2u);
    for (const auto& preset : *numbers) {
        const Value* settings = preset->settings().find(WLAudioUnitNodeSettingsKey);
        ASSERT_TRUE(settings && settings->dictionary());
        // The key is present with a null value instead of being left out. The text "7" is not
        // turned into the number 7 either.
        EXPECT_TRUE(settings->dictionary()->find("presetNumber")->isNull()) << preset->name();
    }
    auto bounded = TNAudioUnitEffectModel::makeFactoryPresetsFrom(Value(many), uid);
    ASSERT_EQ(bounded->size(), TNAudioUnitEffectModel::kMaxFactoryPresets);
    // The first entries are kept and the surplus at the end is dropped, so the last name carries
    // the limit minus one.
    EXPECT_EQ(bounded->back()->name(), "P" + std::to_string(TNAudioUnitEffectModel::kMaxFactoryPresets - 1));

    // The unit's cache is such input too: a damaged cached list reaches the group filtered.
    auto gain = VLAUDescriptor::unitWithUid(uid);
    // Both versions match the current ones, so the cached dictionary is accepted and its damaged
    // list really is what gets read. Of its three entries, the bare number and the one with a
    // numeric name fall out.
    gain->setPresetsDict(Value(Dictionary {{"version", int64_t(gain->version())}, {"cacheVersion", kVLAUPresetsCacheVersion},
        {"presets", Value(Array {entry(Value("Kept"), unitPreset("Kept", Value(9))), Value(3), entry(Value(1), Value(2))})}}));
    auto model = unitEffect(uid.c_str());
    model->loadFactoryPresetsIfNeeded();
    ASSERT_TRUE(loadEnds(*model));
    EXPECT_EQ(names(model->presetGroup()->factoryPresets()), std::vector<std::string> {"Kept"});
    // The descriptor is shared by the whole process, so the damaged list is taken off it again.
    gain->setPresetsDict(std::nullopt);
}

TEST_F(AudioUnitEffect, AssigningAGroupConvertsItsPresetsOnce)
{
    auto model = unitEffect("aufx.TnTs.gain");
    auto group = otherGroup();
    // A preset of the plain class in a group of the plain type, as the effect would have to
    // convert it.
    auto older = TNPreset::make<TNPreset>("Older", Dictionary {{"auDescriptorUID", "aufx.TnTs.gain"}});
    group->replacePresets({older});

    model->setPresetGroup(group);
    EXPECT_EQ(model->presetGroup(), group);
    // The group's declared type changes together with the presets in it, so the two agree
    // afterwards.
    EXPECT_EQ(group->presetType(), TNAUPreset::kStorableClassName);
    ASSERT_EQ(group->presets().size(), 1u);
    auto converted = group->presets()[0];
    EXPECT_TRUE(std::dynamic_pointer_cast<TNAUPreset>(converted));
    // The preset object is replaced but its uid stays, so anything that refers to the preset by
    // uid still finds it.
    EXPECT_EQ(converted->uid(), older->uid());

    // Again, and a group of unit presets already: nothing is made anew.
    model->setPresetGroup(group);
    // The pointers are compared, not the contents: a second conversion would produce an equal
    // preset at another address and fail here.
    EXPECT_EQ(group->presets()[0], converted);
    auto unitGroup = otherGroup();
    unitGroup->setPresetType(TNAUPreset::kStorableClassName);
    auto kept = TNPreset::make<TNAUPreset>("Kept", {});
    unitGroup->replacePresets({kept});
    model->setPresetGroup(unitGroup);
    EXPECT_EQ(unitGroup->presets()[0], kept);
}

TEST_F(AudioUnitEffect, TheEditorChoiceOffersTheOtherEditorOfAUnitWithItsOwn)
{
    struct Row {
        const char* name;
        const char* uid;
        bool preferGeneric;
        bool voiceOver;
        const char* title;
        bool enabled;
    };
    // The title names the editor that choosing the item would switch to, so with the unit's own
    // editor showing it offers the generic one. VoiceOver leaves the title as the preference gives
    // it and only disables the item. A unit without an editor gets the generic title, disabled,
    // whatever the preference says.
    const Row rows[] = {
        {"own editor shown", "aufx.TnTs.edit", false, false, TNAudioUnitEffectModel::kUseGenericInterfaceTitle, true},
        {"generic editor preferred", "aufx.TnTs.edit", true, false, TNAudioUnitEffectModel::kUseCustomInterfaceTitle, true},
        {"VoiceOver running", "aufx.TnTs.edit", true, true, TNAudioUnitEffectModel::kUseCustomInterfaceTitle, false},
        {"no editor of its own", kNoEditorUnit, false, false, TNAudioUnitEffectModel::kUseGenericInterfaceTitle, false},
        {"no editor of its own, generic preferred", kNoEditorUnit, true, false,
            TNAudioUnitEffectModel::kUseGenericInterfaceTitle, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = unitEffect(row.uid);
        // The preference is set before the commit observer is added, so the count covers nothing
        // but the item's action.
        model->node()->setPreferGenericUI(row.preferGeneric);
        MWSetVoiceOverActive(row.voiceOver);
        Commits commits;
        model->addCommitObserver(commits);

        std::vector<TNMenuItem> items = model->makeContextMenuItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].title, row.title);
        EXPECT_EQ(items[0].enabled, row.enabled);
        EXPECT_FALSE(items[0].chosen);
        EXPECT_EQ(items[0].keyEquivalent, "");
        // Choosing it switches the editor only where it is enabled.
        items[0].action();
        // The action is called even where the item is disabled, so it has to refuse by itself. For
        // "generic editor preferred" the preference goes from true to false with one commit; for
        // "VoiceOver running" it stays true with none.
        EXPECT_EQ(model->node()->preferGenericUI(), row.enabled ? !row.preferGeneric : row.preferGeneric);
        EXPECT_EQ(commits.count, row.enabled ? 1 : 0);
        model->removeObserver(commits);
        MWSetVoiceOverActive(false);
    }
}

TEST_F(AudioUnitEffect, DismissingTheErrorOfAUnitThatFailedToLoadLoadsItAgain)
{
    using namespace platform::audiotoolbox;
    AudioComponentDescription search {kAudioUnitType_Effect, kFourCC("fail"), platform::audiotoolbox::kBuiltInManufacturer, 0, 0};
    // The pointer leads to the registered record itself, not to a copy, so changing its fault
    // alters how the next instantiation goes.
    ComponentRecord* record = testUnits()->mutableRecord(AudioComponentFindNext(nullptr, &search));
    ASSERT_NE(record, nullptr);
    auto unit = VLAUDescriptor::unitWithUid(kFailingUnit);

    struct Row {
        const char* name;
        bool enabled;
        int32_t lastLoadError;
        bool reloads;
    };
    // Dismissing the error loads the unit again if the descriptor holds a load error other than 0,
    // or if the unit is disabled, or both. With neither, the dismissal only hides the error.
    const Row rows[] = {
        {"a last load error", true, kAudioUnitErr_FailedInitialization, true},
        {"disabled", false, 0, true},
        {"disabled with an error", false, -1, true},
        {"neither", true, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row cleared the fault, so it is set again before the effect is made. The
        // unit then fails afresh for this row.
        record->faults.instanceNew = kAudioUnitErr_FailedInitialization;
        auto model = unitEffect(kFailingUnit);
        auto node = std::dynamic_pointer_cast<PXAudioUnitNode>(model->node());
        ASSERT_TRUE(node);
        std::shared_ptr<VLAUInstance> instance = node->auInstance();
        world.runUntilIdle();
        ASSERT_EQ(instance->audioUnit(), nullptr) << "the unit did not load";
        // These two lines come after the failed load has settled and overwrite what it left on the
        // descriptor. That way the row's own values decide about the reload, which matters most
        // for "neither", where the unit has failed but the descriptor shows no sign of it.
        unit->setEnabled(row.enabled);
        unit->setLastLoadError(row.lastLoadError);

        // The plug-in is fixed meanwhile; the user dismisses the error.
        record->faults.instanceNew = 0;
        model->nodeErroredWithError(makeTextError("The unit failed"));
        model->nodeError()->dismissError();
        world.runUntilIdle();
        EXPECT_FALSE(model->nodeErrorVisible());
        // The instance was fetched before the failure. The reload has to fill in this same object,
        // so code that already holds the instance gets the working unit too.
        EXPECT_EQ(instance->audioUnit() != nullptr, row.reloads);
        // After a reload the unit must be enabled, including in the rows that had disabled it.
        // Without a reload this line asks for nothing.
        EXPECT_TRUE(unit->enabled() || !row.reloads);
        EXPECT_EQ(unit->lastLoadError(), row.reloads ? 0 : row.lastLoadError);
        // The descriptor outlives the row, so both values go back to normal before the next effect
        // of this unit is made.
        unit->setEnabled(true);
        unit->setLastLoadError(0);
    }
    // Registration happens once in the process, so the fault must be restored here. Otherwise
    // later tests would find a kFailingUnit that loads.
    record->faults.instanceNew = kAudioUnitErr_FailedInitialization;
}

TEST_F(AudioUnitEffect, AnOlderRecordsSettingsBecomeItsNodeArchiveWithTheEffectsUUID)
{
    auto source = unitEffect("aufx.TnTs.gain");
    Dictionary archive = source->nodeArchiveDictionary();
    Dictionary graph = *archive.find("graphNode")->dictionary();
    // The value differs from both the effect's uuid and the one passed in below, so it shows
    // whether the upgrade really replaces it.
    graph.set(Value(WLAudioUnitNodeAudioUnitUUIDKey), Value("stale-instance"));
    Dictionary older = archive;
    older.set(Value("graphNode"), Value(graph));
    const std::string uuid = "5B0E5B1E-0000-4000-8000-000000000001";

    struct Row {
        const char* name;
        Dictionary record;
        std::optional<Dictionary> archive;  // none: the record passes unchanged
    };
    Dictionary bare {{"audioUnitSettings", Value(Dictionary {{"kept", 1}})}, {"other", 2}};
    Dictionary bareWithoutSettings {{WLAudioUnitNodeSettingsKey, 5}, {"other", 2}};
    // A record is upgraded only when "nodeSettings" holds a dictionary. Its contents then become
    // "nodeArchive", taking the place of an archive already there, as {"x": 1} in the third row.
    // The unit's uuid is rewritten inside a "graphNode" that is a dictionary; the number 3 in the
    // last row passes through as it is.
    const Row rows[] = {
        {"no node settings", Dictionary {{"nodeArchive", Value(archive)}}, std::nullopt},
        {"node settings of another type", Dictionary {{"nodeSettings", 4}}, std::nullopt},
        {"a graph node with the instance's uuid, over an archive",
            Dictionary {{"nodeSettings", Value(older)}, {"nodeArchive", Value(Dictionary {{"x", 1}})}},
            [&] {
                // The expected archive is the older one with a single value exchanged, so a change
                // to anything else in it makes the row fail.
                Dictionary expected = older;
                Dictionary rewritten = graph;
                rewritten.set(Value(WLAudioUnitNodeAudioUnitUUIDKey), Value(uuid));
                expected.set(Value("graphNode"), Value(rewritten));
                return expected;
            }()},
        {"a kind nobody knows: settings kept, moved",
            Dictionary {{"nodeDescriptor", "com.nobody.none"}, {"nodeSettings", Value(bare)}}, bare},
        {"a graph node without the uuid", Dictionary {{"nodeSettings", Value(Dictionary {{"graphNode", 3}})}},
            Dictionary {{"graphNode", 3}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary upgraded = TNAudioUnitEffectModel::upgradedRecord(row.record, uuid);
        if (!row.archive) {
            EXPECT_EQ(upgraded, row.record);
            continue;
        }
        EXPECT_EQ(*upgraded.find("nodeArchive"), Value(*row.archive));
    }

    // A known kind without a graph node: a node of the kind takes the settings, the older unit settings its own.
    Dictionary made = TNAudioUnitEffectModel::upgradedRecord(
        Dictionary {{"nodeDescriptor", "aufx.TnTs.gain"}, {"nodeSettings", Value(bareWithoutSettings)}}, uuid);
    const Dictionary* madeArchive = made.find("nodeArchive")->dictionary();
    ASSERT_TRUE(madeArchive);
    // The key is looked up before its dictionary is asked for, so an archive without a graph node
    // ends in the assertion below and not in a null dereference.
    const Dictionary* madeGraph = madeArchive->find("graphNode") ? madeArchive->find("graphNode")->dictionary() : nullptr;
    ASSERT_TRUE(madeGraph) << "the node's own archive";
    // The bare settings contained no uuid to rewrite, so this one was put into the new node's
    // archive by the upgrade.
    EXPECT_EQ(*madeGraph->find(WLAudioUnitNodeAudioUnitUUIDKey), Value(uuid));

    // Read into an effect: its instance's uuid is the effect's.
    auto model = unitEffect("aufx.TnTs.gain");
    // A current record is taken and then given the older form: its archive is removed and the same
    // data, with the stale uuid, goes under "nodeSettings". Everything else stays valid, so the
    // load depends on the upgrade alone.
    Dictionary record = model->plist({StorageContext::store()});
    record.remove(Value("nodeArchive"));
    record.set(Value("nodeSettings"), Value(older));
    // The record is read through the base class, as a stored chain would be, so the class name
    // recorded in it has to lead to the Audio Unit effect.
    auto read = StorableModel::make<TNEffectModel>(Value(record), {LoadContext::load()});
    ASSERT_TRUE(read);
    auto graphNode = std::dynamic_pointer_cast<WLAudioUnitNode>((*read)->node()->graphNode());
    ASSERT_TRUE(graphNode);
    EXPECT_EQ(graphNode->audioUnitUUID(), (*read)->uuid());
    EXPECT_EQ((*read)->className(), TNAudioUnitEffectModel::kStorableClassName);
}

TEST_F(AudioUnitEffect, BareParameterNumbersReachTheUnitsParameters)
{
    struct Row {
        const char* identifier;
        bool bare;
        const char* nodeKey;
    };
    const std::string twenty = "12345678901234567890";
    // Bare means one optional sign followed by digits, with a value that fits a signed 64-bit
    // integer. So 9223372036854775807 is bare and 9223372036854775808 is not, while
    // -9223372036854775808 still is. The prefix goes before the text exactly as written: "+7"
    // becomes "__paramID__+7" and keeps its sign. Text that is not bare passes unchanged, which
    // also keeps an identifier that has the prefix from getting it twice.
    const Row rows[] = {
        {"12", true, "__paramID__12"},
        {"+7", true, "__paramID__+7"},
        {"-1", true, "__paramID__-1"},
        {"9223372036854775807", true, "__paramID__9223372036854775807"},
        {"-9223372036854775808", true, "__paramID__-9223372036854775808"},
        {"9223372036854775808", false, "9223372036854775808"},
        {"12345678901234567890", false, "12345678901234567890"},
        {"__paramID__12", false, "__paramID__12"},
        {"abc", false, "abc"},
        {"12a", false, "12a"},
        {"+-3", false, "+-3"},
        {" 3", false, " 3"},
        {"+", false, "+"},
        {"", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.identifier);
        EXPECT_EQ(TNAudioUnitEffectModel::isBareParameterIdentifier(row.identifier), row.bare);
        EXPECT_EQ(TNAudioUnitEffectModel::nodeParameterIdentifier(row.identifier), row.nodeKey);
    }

    // The hostile unit has parameters 0 to 7 and the last identifier, whose key is "__paramID__-1".
    auto model = unitEffect("aufx.TnTs.host");
    auto node = std::dynamic_pointer_cast<PXAudioUnitNode>(model->node());
    ASSERT_TRUE(node);
    (void)node->auInstance();
    // The unit arrives through queued work, so the queue is run dry before the instance is asked
    // for it.
    world.runUntilIdle();
    ASSERT_NE(node->auInstance()->audioUnit(), nullptr);
    struct Lookup {
        const char* identifier;
        std::optional<std::string> parameter;  // the answer's parameter text; none: no answer
        const char* name;
    };
    // The answer repeats the identifier as the caller spelled it, so "3" and "__paramID__3" find
    // the same parameter under two texts. "12" is a well-formed number beyond the unit's range.
    // "+3" is bare as well, but its key "__paramID__+3" keeps the sign and matches no parameter.
    const Lookup lookups[] = {
        {"3", "3", "Integer maximum"},
        {"__paramID__3", "__paramID__3", "Integer maximum"},
        {"-1", "-1", "Last identifier"},
        {"12", std::nullopt, ""},
        {"+3", std::nullopt, ""},
        {"abc", std::nullopt, ""},
        {"+", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Lookup& lookup : lookups) {
        SCOPED_TRACE(lookup.identifier);
        auto found = model->parameter(lookup.identifier);
        ASSERT_EQ(found.has_value(), lookup.parameter.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->id.parameter, *lookup.parameter);
        EXPECT_EQ(found->name, lookup.name);
        EXPECT_EQ(found->id.effectUUID, model->uuid());
    }

    // Setting by a bare number reaches the unit's parameter; twenty digits name none.
    auto set = [&](std::string parameter, double value) {
        EffectParameterEntity entity;
        entity.id = {1, model->uuid(), std::move(parameter)};
        // The parameter is set in a task, so the clock is run until that task has finished. The
        // value can then be read from the unit on the line after each call.
        auto task = platform::concurrency::runTask([](std::shared_ptr<TNEffectModel> m, EffectParameterEntity e, double v) {
            return m->setParameter(std::move(e), v);
        }, std::static_pointer_cast<TNEffectModel>(model), entity, value);
        world.runUntil([&] { return task.isFinished(); });
    };
    set("7", 25);
    // Read from the unit's instance by its numeric identifier, past the effect and its keys, so
    // the value is known to have arrived in the unit.
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(7), 25);
    set("__paramID__7", 30);
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(7), 30);
    set(twenty, 40);
    // Twenty digits do not fit 64 bits, so the text gets no prefix and matches no key. The 30 set
    // before must survive, which also shows that the number was not cut down to some valid
    // identifier.
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(7), 30);
}

TEST_F(AudioUnitEffect, WaitingForParametersEndsWhenTheUnitIsThereOrAfterItsLastSleep)
{
    struct Row {
        const char* name;
        const char* uid;
        bool loadFirst;
        platform::dispatch::Duration ends;
    };
    // The longest possible wait: the pause between two checks times the number of pauses.
    const auto limit = TNAudioUnitEffectModel::kParameterWaitInterval * TNAudioUnitEffectModel::kParameterWaitSleeps;
    // The late unit comes at 520 ms, but the wait looks only between its sleeps and so ends at 550
    // ms, at the next check. The loaded unit ends the wait without any time passing, and the
    // failing one uses up the whole limit.
    const Row rows[] = {
        {"a loaded unit", "aufx.TnTs.gain", true, 0ms},
        {"a unit that appears late: the first check after it", kLateVersion3Unit, false, 550ms},
        {"a unit that never loads", kFailingUnit, false, limit},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = unitEffect(row.uid);
        auto node = std::dynamic_pointer_cast<PXAudioUnitNode>(model->node());
        ASSERT_TRUE(node);
        if (row.loadFirst) {
            (void)node->auInstance();
            world.runUntilIdle();
        }
        auto done = std::make_shared<bool>(false);
        // Taken after the optional load above, so the time measured is that of the wait alone.
        const auto start = world.now();
        model->waitForParameters([done] { *done = true; });
        if (row.ends > 0ms) {
            // Stopping 1 ms short and then allowing 1 ms more pins the end from both sides:
            // finishing early fails the first check and finishing late the second.
            world.advance(row.ends - 1ms);
            EXPECT_FALSE(*done) << "still waiting 1 ms before";
        }
        EXPECT_TRUE(world.advanceUntil([&] { return *done; }, 1ms));
        EXPECT_EQ(world.now() - start, row.ends);
        // Lets anything still scheduled for this effect run out before the next row measures its
        // own time.
        world.advance(limit);
    }

    // An effect without a unit node does not wait.
    auto placeholder = std::make_shared<TNAudioUnitEffectModel>();
    bool done = false;
    placeholder->waitForParameters([&] { done = true; });
    world.runUntilIdle();
    EXPECT_TRUE(done);
}

TEST_F(AudioUnitEffect, TheUnitEffectsOwnValues)
{
    auto model = unitEffect("aufx.TnTs.gain");
    EXPECT_EQ(model->maxAllowance(), -1);
    EXPECT_EQ(model->presetType(), TNAUPreset::kStorableClassName);
    EXPECT_EQ(model->presetGroup()->presetType(), TNAUPreset::kStorableClassName);
    EXPECT_EQ(model->axValueDescription(), "Audio Unit Effect");
    EXPECT_TRUE(model->favoriteVisible());
    EXPECT_EQ(model->factoryPresetLoadState(), TNFactoryPresetLoadState {});
    EXPECT_FALSE(model->factoryPresetsLoading());
    // A copy starts idle too.
    model->loadFactoryPresetsIfNeeded();
    // The copy is made while the original is still loading. Had it taken over the pending key, it
    // would wait for an answer that belongs to another effect and never load its own presets.
    auto copy = std::dynamic_pointer_cast<TNAudioUnitEffectModel>(model->effectCopyForDrop());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->factoryPresetLoadState(), TNFactoryPresetLoadState {});
    // Ends the original's load, so that no work is left behind when the test finishes.
    ASSERT_TRUE(loadEnds(*model));
    // Nothing to load for an effect without a unit node.
    auto placeholder = std::make_shared<TNAudioUnitEffectModel>();
    // Without a key there is nothing to begin a load for, so the request below has to return
    // without touching the state.
    EXPECT_FALSE(placeholder->factoryPresetKey());
    placeholder->loadFactoryPresetsIfNeeded();
    EXPECT_FALSE(placeholder->factoryPresetsLoading());
}

TEST_F(AudioUnitEffect, TheEffectsMenuOffersAUnitAgainButABuiltInKindOnce)
{
    auto balance = effect(kBalanceNodeUID);
    auto first = unitEffect("aufx.TnTs.gain");
    auto second = unitEffect("aufx.TnTs.gain");
    second->setFavorite(true);
    auto host = hostWith({balance, first, second});
    ASSERT_EQ(host->currentEffects().size(), 3u) << "any number of one unit in a chain";

    // The menu gets the chain through a callback and not as a copy, so what it marks as selectable
    // follows the host's current effects.
    const EffectMenu picker({TNEffectDescriptor(kBalanceNodeUID), TNEffectDescriptor(kPanNodeUID), TNEffectDescriptor(kVolumeNodeUID)},
        [&] { return host->currentEffects(); }, nullptr, nullptr);
    std::map<std::string, EffectListNode> rows;
    // The nodes and their direct children go into one map by id, so the table can name a row
    // without knowing under which heading it is listed.
    for (const EffectListNode& node : picker.listNodes()) {
        rows[node.id] = node;
        for (const EffectListNode& child : node.children)
            rows[child.id] = child;
    }
    struct Row {
        std::string id;
        bool selectable;
    };
    // With a balance in the chain, neither balance nor pan can be chosen, though pan is not in the
    // chain itself; volume still can. The gain is there twice and stays selectable, in the row its
    // favourite mark adds, whose id ends in "faved", as well as in its plain one.
    const Row expected[] = {
        {std::string(kBalanceNodeUID) + "built-in", false},
        {std::string(kPanNodeUID) + "built-in", false},
        {std::string(kVolumeNodeUID) + "built-in", true},
        {"aufx.TnTs.gainfaved", true},
        {"aufx.TnTs.gain", true},
        {"aufx.TnTs.edit", true},
    };
    for (const Row& row : expected) {
        SCOPED_TRACE(row.id);
        // This has to be fatal: indexing the map with a missing id would insert an empty node, and
        // its descriptor is dereferenced on the next line.
        ASSERT_TRUE(rows.contains(row.id));
        EXPECT_EQ(rows[row.id].title, TNEffectDisplayName(*rows[row.id].descriptor));
        EXPECT_EQ(rows[row.id].isSelectable, row.selectable);
    }
}
