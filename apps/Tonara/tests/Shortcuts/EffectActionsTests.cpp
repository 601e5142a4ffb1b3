// EffectActionsTests: effects read from sources, the two bypass senses, the effect and preset pickers, the parameter
// clamp, the preset chosen per target with its name-only rules, and the editors shown, hidden and toggled.
#include "EffectBypassActions.h"
#include "EffectEditingActions.h"

#include <gtest/gtest.h>

#include "ActionTestWorld.h"
#include "ModelsList.h"
#include "PXNodeDescriptor.h"
#include "QXInfo.h"
#include "QXModelObserver.h"
#include "SourceList.h"
#include "StorageContext.h"
#include "TNEffectEditorHost.h"
#include "TNEffectKinds.h"
#include "TNModelSource.h"
#include "TNPreset.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "TNPresetSubclasses.h"
#include "TNQXEffectRowFace.h"

using platform::concurrency::runTask;
using EffectPtr = std::shared_ptr<TNEffectModel>;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

class PlainSource : public TNModelSource {
public:
    explicit PlainSource(std::string name) : TNModelSource(true)
    {
        setSourceImageBuilder([] { return SourceImage::empty(32); });
        setName(std::move(name));
        finishBootstrap();
    }
    std::string className() const override { return "PlainSource"; }
    bool isAppSource() const override { return true; }
    bool shouldEnableMeter() const override { return false; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }
};

class Recorder : public QXModelObserver {
public:
    void modelDidChange(QXModelBase&) override { ++changes; }
    void modelDidCommit(QXModelBase&) override { ++commits; }
    int changes = 0;
    int commits = 0;
};

class EffectActions : public shortcuts_test::ActionTest {
protected:
    EffectActions() { world.runUntilIdle(); }
    ~EffectActions() override
    {
        TNEffectEditorHost::install(nullptr);
        SourceList::main()->removeAllSubModels();
        world.runUntilIdle();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
    }
    std::shared_ptr<PlainSource> listed(const char* name, std::vector<EffectPtr> chain)
    {
        auto source = std::make_shared<PlainSource>(name);
        SourceList::main()->addSubModel(source);
        source->setEffects(std::move(chain));
        world.runUntilIdle();
        return source;
    }
    static EffectPtr effect(const char* kind, const char* name)
    {
        EffectPtr made = TNEffectModel::makeEffect(TNEffectDescriptor(kind));
        made->setName(name);
        return made;
    }
    SourceAppEntity entityOf(std::shared_ptr<TNModelSource> source)
    {
        return settled(runTask([](std::shared_ptr<TNModelSource> asked) { return SourceAppEntity::make(std::move(asked)); }, std::move(source)));
    }
    EffectAppEntity entityOf(EffectPtr effect)
    {
        return settled(runTask([](EffectPtr asked) { return EffectAppEntity::make(std::move(asked)); }, std::move(effect)));
    }
    std::vector<EffectAppEntity> entitiesOf(std::initializer_list<EffectPtr> effects)
    {
        std::vector<EffectAppEntity> built;
        for (const EffectPtr& each : effects)
            built.push_back(entityOf(each));
        return built;
    }
    template<typename Provider>
    auto options(Provider provider)
    {
        return settled(runTask([](Provider asked) { return asked.results(); }, std::move(provider)));
    }
    static std::vector<std::string> sectionLines(const platform::appintents::IntentItemCollection<EffectAppEntity>& collection)
    {
        std::vector<std::string> lines;
        for (const auto& section : collection.sections) {
            std::string line = section.title + ":";
            for (const EffectAppEntity& item : section.items)
                line += " " + item.name;
            lines.push_back(line);
        }
        return lines;
    }
    static std::optional<double> preampOf(const TNEffectModel& effect)
    {
        // Held: the settings are made afresh for each call.
        const auto settings = effect.presetSettings();
        const Value* preamp = settings.find("preampGain");
        return preamp ? preamp->doubleValue() : std::nullopt;
    }
    // A preset of the 10-band equaliser whose preamp sits `value` × -4 dB.
    static std::shared_ptr<TNPreset> preset(const std::string& name, double value)
    {
        Dictionary settings;
        settings.set("preampGain", Value(static_cast<float>(value * -4)));
        return TNPreset::make(name, settings);
    }

    const bool settingsInScratch = (TNPresetGroupList::setSettingsFolder(devices.settings.path()), true);
    std::shared_ptr<ModelsList> models = ModelsList::create(SourceList::main());
};

TEST_F(EffectActions, SingleEffectsBypassInTheInverseSenseAndWholeChainsInTheSame)
{
    const EffectPtr eq = effect(kEqualizer10NodeUID, "EQ");
    const EffectPtr hum = effect(kDehumNodeUID, "Hum");
    const auto music = listed("Music", {eq});
    const auto other = listed("Other", {hum});

    SetEffectBypass single;
    single.effect.value = entitiesOf({eq});
    single.bypassed.value = true;
    EXPECT_FALSE(failure(single));
    EXPECT_FALSE(eq->enabled()) << "bypassed true turns the effect off";
    single.bypassed.value = false;
    EXPECT_FALSE(failure(single));
    EXPECT_TRUE(eq->enabled());

    single.operation.value = OperationAppEnum::toggle;
    single.effect.value = entitiesOf({eq, eq, hum});
    EXPECT_FALSE(failure(single));
    EXPECT_TRUE(eq->enabled()) << "listed twice, flipped twice";
    EXPECT_FALSE(hum->enabled());

    SetSourceEffectBypass scoped;
    scoped.source.value = {entityOf(music)};
    scoped.effect.value = entitiesOf({hum});
    scoped.bypassed.value = false;
    EXPECT_FALSE(failure(scoped));
    EXPECT_TRUE(hum->enabled()) << "an effect of a source outside the list is changed all the same";

    SetAllEffectsBypass all;
    all.bypassed.value = true;
    all.source.value = {entityOf(music)};
    EXPECT_FALSE(failure(all));
    EXPECT_TRUE(music->disableEffects()) << "bypassed true sets the bypass-all flag";
    EXPECT_TRUE(eq->enabled()) << "the effects' own flags stay";
    EXPECT_FALSE(other->disableEffects());
}

TEST_F(EffectActions, BypassingAllCommitsEvenWithoutAChangeAndStopsAtAGoneSource)
{
    const auto music = listed("Music", {effect(kEqualizer10NodeUID, "EQ")});
    const auto gone = listed("Gone", {});
    const auto after = listed("After", {});
    Recorder recorder;
    music->addChangeObserver(recorder);
    music->addCommitObserver(recorder);

    SetAllEffectsBypass same;
    same.bypassed.value = false;
    same.source.value = {entityOf(music)};
    EXPECT_FALSE(failure(same));
    world.runUntilIdle();
    EXPECT_EQ(recorder.changes, 0) << "the value was already so";
    EXPECT_GE(recorder.commits, 1) << "committed all the same";

    SetAllEffectsBypass toggle;
    toggle.operation.value = OperationAppEnum::toggle;
    toggle.source.value = {entityOf(music), entityOf(gone), entityOf(after)};
    SourceList::main()->removeSubModel(gone);
    world.runUntilIdle();
    const std::optional<platform::Error> error = failure(toggle);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "The source is no longer available.");
    EXPECT_TRUE(music->disableEffects()) << "the first source keeps its change";
    EXPECT_FALSE(after->disableEffects());
    music->removeObserver(recorder);
}

TEST_F(EffectActions, SourceEffectsComeChainAfterChainWithHeldBackOnesLoaded)
{
    const EffectPtr eq = effect(kEqualizer10NodeUID, "EQ");
    const auto music = listed("Music", {eq});
    const auto held = listed("Held", {});
    const EffectPtr kept = effect(kDehumNodeUID, "Kept");
    held->setDeferredEffects(TNModelSource::DeferredEffects {{Value(kept->plist({StorageContext::store()}))}, {LoadContext::load()}});

    GetSourceEffects intent;
    intent.source.value = {entityOf(held), entityOf(music), entityOf(music)};
    std::vector<std::string> names;
    for (const EffectAppEntity& each : performed(intent).value)
        names.push_back(each.name);
    EXPECT_EQ(names, (std::vector<std::string> {"Kept", "EQ", "EQ"}));
    EXPECT_FALSE(held->hasDeferredEffects());

    intent.source.value = std::vector<SourceAppEntity> {};
    EXPECT_TRUE(performed(intent).value.empty());

    GetEffect get;
    get.effect.value = entitiesOf({eq, eq});
    EXPECT_EQ(performed(get).value.size(), 2u) << "handed back as they came";
}

TEST_F(EffectActions, EffectPickersGroupBySourceAndKeepOneOfEachKind)
{
    const auto music = listed("Music", {effect(kEqualizer10NodeUID, "Music EQ"), effect(kBalanceNodeUID, "Balance")});
    const auto quiet = listed("Quiet", {});
    const auto voice = listed("Voice", {effect(kEqualizer10NodeUID, "Voice EQ"), effect(kDehumNodeUID, "Voice Hum")});
    const std::vector<SourceAppEntity> chosen {entityOf(music), entityOf(quiet), entityOf(voice)};

    EXPECT_EQ(sectionLines(options(SetSourceEffectBypass::EffectOptionsProvider {chosen})),
        (std::vector<std::string> {"Music: Music EQ Balance", "Voice: Voice EQ Voice Hum"}))
        << "no section for a source without effects";
    EXPECT_EQ(sectionLines(options(SetEffectWindowVisible::EffectOptionsProvider {chosen})),
        (std::vector<std::string> {"Music: Music EQ", "Voice: Voice EQ Voice Hum"}))
        << "only effects with an editor";
    EXPECT_EQ(sectionLines(options(SetEffectWindowVisibleDeprecated::EffectOptionsProvider {entityOf(voice)})),
        (std::vector<std::string> {"Voice: Voice EQ Voice Hum"}));

    std::vector<std::string> kinds;
    for (const EffectAppEntity& each : options(SetSourceEffectPreset::EffectOptionsProvider {chosen}))
        kinds.push_back(each.name);
    EXPECT_EQ(kinds, (std::vector<std::string> {"Music EQ", "Balance", "Voice Hum"})) << "a kind on two sources, once";
}

TEST_F(EffectActions, AParameterIsHeldToTheBoundsItCarriesLowerBoundFirst)
{
    const EffectPtr balance = effect(kBalanceNodeUID, "Balance");
    listed("Music", {balance});
    const std::vector<EffectParameterEntity> offered = options(SetEffectParameter::EffectParameterProvider {entityOf(balance)});
    ASSERT_FALSE(offered.empty());
    EXPECT_TRUE(options(SetEffectParameter::EffectParameterProvider {}).empty()) << "before an effect is chosen";
    // The balance itself, after the on state every effect offers first.
    const EffectParameterEntity real = offered.back();
    ASSERT_EQ(real.id.parameter, "balance");
    const double span = real.maximum - real.minimum;
    const double low = real.minimum + span / 4;
    const double high = real.minimum + span * 3 / 4;
    struct Row {
        const char* what;
        double minimum;
        double maximum;
        double value;
        double expected;
    };
    const Row rows[] = {
        {"below the minimum", low, high, real.minimum, low},
        {"above the maximum", low, high, real.maximum, high},
        {"within", low, high, (low + high) / 2, (low + high) / 2},
        {"a minimum above the maximum gives the maximum", high, low, (low + high) / 2, low},
    };
    for (const Row& row : rows) {
        EffectParameterEntity bounded = real;
        bounded.minimum = row.minimum;
        bounded.maximum = row.maximum;
        EXPECT_DOUBLE_EQ(SetEffectParameter::clamped(row.value, bounded), row.expected) << row.what;
        SetEffectParameter intent;
        intent.effect.value = entityOf(balance);
        intent.parameter.value = bounded;
        intent.value.value = row.value;
        EXPECT_FALSE(failure(intent)) << row.what;
        const std::optional<EffectParameterEntity> now = balance->parameter(real.id.parameter);
        ASSERT_TRUE(now);
        EXPECT_NEAR(now->value, row.expected, 1e-6) << row.what;
    }
}

TEST_F(EffectActions, ANameOnlyPresetIsFoundInEachTargetsGroupOrNothingChanges)
{
    const auto group = TNPresetGroup::make();
    const auto both = preset("Both", 0.5);
    group->replacePresets({preset("Off (Flat)", 0.0), preset("Warm", 0.25), both});
    group->setFactoryPresets({preset("Studio", 0.75), preset("Both", 1.0)});
    const EffectPtr first = effect(kEqualizer10NodeUID, "EQ 1");
    const EffectPtr second = effect(kEqualizer10NodeUID, "EQ 2");
    const EffectPtr other = effect(kEqualizer10NodeUID, "EQ 3");
    first->setPresetGroup(group);
    second->setPresetGroup(group);
    other->setPresetGroup(group);
    const auto music = listed("Music", {first, effect(kBalanceNodeUID, "Balance"), second});
    listed("Other", {other});

    struct Row {
        const char* name;
        const char* expected;
    };
    const Row rows[] = {
        {"Flat (Off)", "Off (Flat)"},  // the 10-band equaliser's flat preset was renamed
        {"Warm", "Warm"},
        {"Studio", "Studio"},          // only among the factory presets, searched last
        {"Missing", nullptr},
    };
    EXPECT_EQ(SetSourceEffectPreset::namedPreset("Both", *first), both) << "user presets before factory ones";
    for (const Row& row : rows) {
        const std::shared_ptr<TNPreset> found = SetSourceEffectPreset::namedPreset(row.name, *first);
        EXPECT_EQ(found ? std::optional(found->name()) : std::nullopt, row.expected ? std::optional<std::string>(row.expected) : std::nullopt)
            << row.name;
    }
    const std::shared_ptr<TNPreset> balancePreset = SetSourceEffectPreset::namedPreset("Flat (Off)", *effect(kBalanceNodeUID, "B"));
    EXPECT_FALSE(balancePreset) << "the rename is the equaliser's alone";

    // The second equaliser's group lacks "Warm": no target may change.
    const auto lacking = TNPresetGroup::make();
    lacking->replacePresets({preset("Off (Flat)", 0.0)});
    second->setPresetGroup(lacking);
    const Dictionary firstBefore = first->presetSettings();
    ASSERT_FALSE(preset("Warm", 0.25)->isEqualToSettings(firstBefore, false)) << "applying it would show";
    const Dictionary secondBefore = second->presetSettings();
    PresetAppEntity nameOnly(*TNPreset::make<TNLegacyPreset>("Warm", {}));
    nameOnly.id = {1, "Warm", "", "Warm", false};
    SetSourceEffectPreset intent;
    intent.source.value = {entityOf(music)};
    intent.effect.value = entityOf(first);
    intent.preset.value = nameOnly;
    const std::optional<platform::Error> error = failure(intent);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Unable to apply preset with name \u201cWarm\u201d");
    EXPECT_EQ(first->presetSettings(), firstBefore) << "the first target, which has the name, is not changed either";
    EXPECT_EQ(second->presetSettings(), secondBefore);
}

TEST_F(EffectActions, PresetChoicesAreSectionedByOrigin)
{
    const auto group = TNPresetGroup::make();
    group->replacePresets({preset("Warm", 0.25)});
    group->setFactoryPresets({preset("Studio", 0.75)});
    const EffectPtr eq = effect(kEqualizer10NodeUID, "EQ");
    eq->setPresetGroup(group);
    const EffectPtr bare = effect(kDehumNodeUID, "Hum");
    bare->setPresetGroup(TNPresetGroup::make());
    listed("Music", {eq, bare});

    auto titles = [&](const EffectPtr& chosen) {
        std::vector<std::string> lines;
        for (const auto& section : options(SetSourceEffectPreset::PresetOptionsProvider {entityOf(chosen)}).sections) {
            std::string line = section.title + ":";
            for (const PresetAppEntity& item : section.items)
                line += " " + item.name;
            lines.push_back(line);
        }
        return lines;
    };
    ASSERT_TRUE(group->builtInPresets().empty()) << "a group of the test's own has no built-in presets";
    EXPECT_EQ(titles(eq), (std::vector<std::string> {"Factory Presets: Studio", "User Presets: Warm"}));
    EXPECT_TRUE(titles(bare).empty()) << "a kind without presets offers none";
    EXPECT_TRUE(options(SetSourceEffectPreset::PresetOptionsProvider {}).sections.empty());

    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary {{"ShortcutsShelfPresets",
        Dictionary {{"qxDefaultPresets", Array {Value(Dictionary {{"presetName", "Flat"}, {"presetValues", Dictionary {{"preampGain", -2.0}}}})}}}}})));
    group->setQxBaseName("ShortcutsShelf");
    group->loadBuiltInPresets(true);
    EXPECT_EQ(titles(eq), (std::vector<std::string> {"Built-In Presets: Flat", "Factory Presets: Studio", "User Presets: Warm"}));
}

TEST_F(EffectActions, APresetReachesEveryEffectOfItsKindOnTheChosenSources)
{
    // Registered, so that the preset's entity finds it again.
    const auto group = TNPresetGroupList::group("ShortcutsTestEQ");
    const EffectPtr first = effect(kEqualizer10NodeUID, "EQ 1");
    const EffectPtr second = effect(kEqualizer10NodeUID, "EQ 2");
    const EffectPtr elsewhere = effect(kEqualizer10NodeUID, "EQ 3");
    for (const EffectPtr& each : {first, second, elsewhere})
        each->setPresetGroup(group);
    const auto music = listed("Music", {first});
    const auto voice = listed("Voice", {effect(kDehumNodeUID, "Hum"), second});
    listed("Other", {elsewhere});
    const Dictionary untouched = elsewhere->presetSettings();
    const std::shared_ptr<TNPreset> made = preset("Made", 0.5);
    group->replacePresets({made});
    ASSERT_NE(preampOf(*elsewhere), -2.0);

    SetSourceEffectPreset intent;
    intent.source.value = {entityOf(music), entityOf(voice)};
    intent.effect.value = entityOf(first);
    intent.preset.value = PresetAppEntity(*made);
    EXPECT_FALSE(failure(intent));
    EXPECT_EQ(preampOf(*first), -2.0);
    EXPECT_EQ(preampOf(*second), -2.0);
    EXPECT_EQ(elsewhere->presetSettings(), untouched) << "a source that was not chosen";
}

TEST_F(EffectActions, OnlyTheFirstEditorShownGoesThroughTheMainPopoverAndLaterOnesJoinIt)
{
    const EffectPtr eq = effect(kEqualizer10NodeUID, "EQ");
    const EffectPtr hum = effect(kDehumNodeUID, "Hum");
    const EffectPtr balance = effect(kBalanceNodeUID, "Balance");
    const auto music = listed("Music", {eq, hum, balance});
    // The main popover's opener, which closes the other unpinned editors (TNQXMainModel's in the application).
    std::vector<std::string> throughPopover;
    TNEffectEditorHost::install([&](const EffectPtr& shown) {
        throughPopover.push_back(shown->name());
        return shown->openEditor();
    });
    auto presented = [](const EffectPtr& effect) { return effect->rowFace().popoverPresented(); };
    using Type = SetEffectWindowVisible::ShowHideType;
    auto run = [&](Type action, std::initializer_list<EffectPtr> effects) {
        throughPopover.clear();
        SetEffectWindowVisible intent;
        intent.action.value = action;
        intent.effect.value = entitiesOf(effects);
        EXPECT_FALSE(failure(intent));
        return throughPopover;
    };

    EXPECT_EQ(run(Type::show, {balance, eq, hum}), (std::vector<std::string> {"EQ"})) << "an effect without an editor is passed over";
    EXPECT_TRUE(presented(eq));
    EXPECT_TRUE(presented(hum)) << "the second editor of the run opens beside the first";
    EXPECT_FALSE(presented(balance));

    EXPECT_TRUE(run(Type::hide, {hum}).empty());
    EXPECT_FALSE(presented(hum));
    EXPECT_TRUE(presented(eq));
    run(Type::hide, {hum});
    EXPECT_FALSE(presented(hum)) << "hiding a closed editor changes nothing";

    EXPECT_EQ(run(Type::toggle, {eq, hum, balance}), (std::vector<std::string> {"Hum"}));
    EXPECT_FALSE(presented(eq));
    EXPECT_TRUE(presented(hum));
    EXPECT_FALSE(presented(balance)) << "a toggle without an editor does nothing";

    SetEffectWindowVisibleDeprecated older;
    older.showing.value = false;
    older.source.value = entityOf(music);
    older.effect.value = entityOf(hum);
    EXPECT_FALSE(failure(older));
    EXPECT_FALSE(presented(hum)) << "the older form hides";
    older.showing.value = true;
    throughPopover.clear();
    EXPECT_FALSE(failure(older));
    EXPECT_TRUE(presented(hum));
    EXPECT_EQ(throughPopover, (std::vector<std::string> {"Hum"}));
    EXPECT_TRUE(SetEffectWindowVisibleDeprecated::definition().deprecated);
}

TEST_F(EffectActions, SummariesKeepTheirOwnWording)
{
    SetEffectBypass bypass;
    bypass.bypassed.value = true;
    EXPECT_EQ(bypass.summary(), "Set Effect's to Bypassed");
    bypass.operation.value = OperationAppEnum::toggle;
    EXPECT_EQ(bypass.summary(), "Toggle Effect's effects state.");
    SetSourceEffectBypass scoped;
    EXPECT_EQ(scoped.summary(), "Set Source's effect Effect to Bypassed");
    EXPECT_EQ(SetEffectWindowVisible().summary(), "Show Source's Effect window");
    EXPECT_EQ(SetSourceEffectPreset().summary(), "Set Source's Effect preset to Preset");
    EXPECT_EQ(SetAllEffectsBypass::definition().intentClassName, "SetAllEffectsBypassIntent");
    EXPECT_EQ(platform::appintents::AppEnum<SetEffectWindowVisible::ShowHideType>::fromRawValue("toggle"),
        SetEffectWindowVisible::ShowHideType::toggle);
    EXPECT_FALSE(platform::appintents::AppEnum<SetEffectWindowVisible::ShowHideType>::fromRawValue("Show"));
}

} // namespace
