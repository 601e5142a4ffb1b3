// The effect over its node: name and enabled flag, bypass and processing with their styles, shared node errors,
// the kind's validity, keep-alive, presets, favourites and the parameters Shortcuts sees.
#include "EffectsTesting.h"
#include "TNPreferences.h"

#include "TNEqualizerEffectModel.h"
#include "TNHeadphoneEQModel.h"
#include "TNQXPresetManagerModel.h"

#include "ApproximatelyEquatable.h"
#include "PXAUNodeDescriptor.h"
#include "QXModelObserver.h"
#include "TNAudioUnitPolicy.h"
#include "platform/Concurrency/Task.h"

using namespace effectstesting;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Counts each change notice, so a test can tell no notice from one or several. Tests set the count
// back to 0 to start a new measurement.
class Changes : public QXModelObserver {
public:
    void modelDidChange(QXModelBase&) override { ++count; }
    int count = 0;
};

// Counts the dismissals it hears.
class DismissalCounting : public TNEffectModel {
public:
    // Replaces the base class's handling with the count and does not call it.
    void nodeErrorDismissed() override { ++dismissals; }
    int dismissals = 0;
};

// Changes the graph node directly and then reports the node's current archive to the model, since
// this call is what makes the model look at its processing state again.
void setRunning(TNEffectModel& model, bool running)
{
    if (running)
        model.node()->graphNode()->prepare(48000);
    else
        model.node()->graphNode()->stop();
    model.settingsDidChange(model.node()->archive());
}

// A flat equaliser leaves the sound as it is, so it never counts as processing.
void shapeTheSound(TNEffectModel& equalizer)
{
    // An ASSERT in a void helper leaves only the helper: if the gain cannot be set, the calling
    // test continues with a flat equaliser.
    ASSERT_TRUE(equalizer.node()->setValueAtKeyPath(platform::foundation::Value(3.0), "band2Gain"));
}

// Looks for the whole style name, so "error" does not match a longer name that contains it.
bool holds(const std::vector<std::string>& styles, const char* style)
{
    return std::find(styles.begin(), styles.end(), style) != styles.end();
}

// The tests after the closing of this unnamed namespace use the fixture too. That works because
// its names stay visible in the rest of the file.
class EffectModel : public EffectTest { };

// The unit kind of an Audio Unit effect, whose validity a test switches.
std::shared_ptr<PXAUNodeDescriptor> unitKind(const std::shared_ptr<TNEffectModel>& unit)
{
    // Answers null for a missing effect as well as for one whose kind is not an Audio Unit, so
    // callers need a single assertion.
    return unit ? std::dynamic_pointer_cast<PXAUNodeDescriptor>(unit->descriptor()) : nullptr;
}

// A model constructed directly stands on placeholders, while one made from a kind takes its class,
// name and preset group from that kind. The table ties each uid to the class that must be chosen
// for it.
TEST_F(EffectModel, AFreshEffectTakesItsKindsNameNodeAndPresetGroup)
{
    auto plain = std::make_shared<TNEffectModel>();
    EXPECT_EQ(plain->name(), "None");
    EXPECT_EQ(plain->descriptor()->uid(), kVolumeNodeUID) << "the placeholder node";
    EXPECT_EQ(plain->presetGroup(), TNPresetGroupList::noPresetGroup());

    struct Row {
        const char* uid;
        const char* name;
        std::string className;
        int64_t allowance;
        bool editor;
    };
    // A null name means that the effect must show its descriptor's own name, which the test then
    // asks for instead of spelling it out.
    const Row rows[] = {
        {kEqualizer10NodeUID, "10-Band EQ", TNEqualizerEffectModel::kStorableClassName, 1, true},
        {kVolumeNodeUID, "Volume Overdrive", TNVolumeOverdriveEffectModel::kStorableClassName, 1, false},
        {kBalanceNodeUID, "Balance", TNBalanceOrTNPanEffectModel::kStorableClassName, 1, false},
        {kHeadphoneEQNodeUID, "Headphone EQ", TNHeadphoneEQModel::kStorableClassName, 1, false},
        {"aufx.TnTs.gain", nullptr, TNAudioUnitEffectModel::kStorableClassName, -1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        auto made = effect(row.uid);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->className(), row.className);
        EXPECT_EQ(made->name(), row.name ? std::string(row.name) : made->descriptor()->name());
        EXPECT_EQ(made->maxAllowance(), row.allowance);
        EXPECT_EQ(made->hasPopover(), row.editor);
        EXPECT_EQ(made->presetGroupUID(), row.uid);
        EXPECT_EQ(made->presetGroup(), TNPresetGroupList::group(row.uid));
        EXPECT_EQ(made->presetGroup()->presetType(), made->presetType());
        EXPECT_EQ(made->nodeDefaults(), made->nodeArchiveDictionary()) << "the defaults are the fresh node's archive";
        // Mind the sense of this answer: it is false for the effect's own kind and true for the
        // descriptor of a different one.
        EXPECT_FALSE(made->matchesDescriptor(*made->descriptor()));
        EXPECT_TRUE(made->matchesDescriptor(*TNEffectDescriptor(kDehumNodeUID)));
    }
    // No kind gives no effect, not one on the placeholder node.
    EXPECT_EQ(TNEffectModel::makeEffect(nullptr), nullptr);
}

TEST_F(EffectModel, NameAndEnabledChangeOnlyWhenTheyDiffer)
{
    auto eq = effect(kEqualizer10NodeUID);
    Changes changes;
    eq->addChangeObserver(changes);
    eq->setName("Mine");
    EXPECT_EQ(changes.count, 1);
    eq->setName("Mine");
    EXPECT_EQ(changes.count, 1) << "the same name again changes nothing";
    eq->setName("");
    EXPECT_EQ(eq->name(), "10-Band EQ") << "an empty name becomes the display name";

    changes.count = 0;
    eq->setEnabled(true);
    // A fresh effect is already enabled, so setting the same value posts nothing.
    EXPECT_EQ(changes.count, 0);
    EXPECT_TRUE(eq->node()->isEnabled());
    eq->setEnabled(false);
    // Asks for at least one notice, which leaves room for the switch to post several.
    EXPECT_GE(changes.count, 1);
    EXPECT_FALSE(eq->node()->isEnabled()) << "the node follows";
    // Puts the node out of step with the effect on purpose. The effect is already off, so the
    // repeated call must return without touching the node; had it written the flag through, the
    // node would be off again.
    eq->node()->setIsEnabled(true);
    eq->setEnabled(false);
    EXPECT_TRUE(eq->node()->isEnabled()) << "an unchanged flag leaves the node alone";
}

// Separates three things that are easily confused: the user's switch, whether the effect counts as
// enabled once the source's bypass is applied, and whether it is processing. Name and card styles
// are checked against the same inputs.
TEST_F(EffectModel, BypassErrorsAndRunningDecideProcessingAndStyles)
{
    struct Row {
        const char* label;
        bool enabled, bypass, running, error, selected;
        bool effectivelyEnabled, processing;
    };
    // A bypassing source turns off both derived values and leaves the user's switch on. An error
    // stops processing, yet the effect still counts as enabled. A node that is not running counts
    // as processing all the same.
    const Row rows[] = {
        {"all well", true, false, true, false, false, true, true},
        {"switched off", false, false, true, false, false, false, false},
        {"source bypasses effects", true, true, true, false, true, false, false},
        {"node no graph here runs", true, false, false, false, false, true, true},
        {"node error", true, false, true, true, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The error window is shared across the process, so a token left from the previous row
        // must not reach this one.
        MWErrorWindow::shared()->removeAllTokens();
        auto eq = effect(kEqualizer10NodeUID);
        shapeTheSound(*eq);
        // The effect takes its bypass and selection from this host. The effect without one, at the
        // end of the test, answers that it is not bypassed.
        auto host = hostWith({eq});
        host->bypass = row.bypass;
        host->selected = row.selected;
        eq->setEnabled(row.enabled);
        setRunning(*eq, row.running);
        if (row.error)
            eq->nodeErroredWithError(platform::Error{"test", 1, "failed"});
        EXPECT_EQ(eq->enabled(), row.enabled) << "the user's switch keeps its value";
        EXPECT_EQ(eq->effectivelyEnabled(), row.effectivelyEnabled);
        EXPECT_EQ(eq->effectsBypassed(), row.bypass);
        EXPECT_EQ(eq->processing(), row.processing);
        // The bypassed look has two causes and either is enough: a switched-off effect gives true
        // || false, a bypassing source gives false || true.
        const bool bypassed = !row.enabled || row.bypass;
        EXPECT_EQ(holds(eq->nameStyles(), "effectBypassed"), bypassed);
        EXPECT_EQ(holds(eq->styles(), "effectBypassed"), bypassed);
        EXPECT_EQ(holds(eq->nameStyles(), "error"), row.error);
        EXPECT_EQ(holds(eq->styles(), "parentSelected"), row.selected);
        EXPECT_TRUE(holds(eq->styles(), "effectCard"));
    }
    auto loose = effect(kEqualizer10NodeUID);
    EXPECT_FALSE(loose->effectsBypassed()) << "without a source";
    EXPECT_FALSE(loose->focusVisible());
}

TEST_F(EffectModel, ProcessingChangesReachTheSourcesBadgeOnce)
{
    auto eq = effect(kEqualizer10NodeUID);
    auto host = hostWith({eq});
    // Adding the effect to its host may already have refreshed the badge, so counting starts from
    // here.
    host->badgeRefreshes = 0;
    shapeTheSound(*eq);
    // The gain was set on the node, and this call takes the effect from not processing to
    // processing, which refreshes the badge once. The same call below finds the state unchanged
    // and refreshes nothing.
    eq->settingsDidChange(eq->node()->archive());
    EXPECT_TRUE(eq->wasProcessing());
    EXPECT_EQ(host->badgeRefreshes, 1);
    eq->settingsDidChange(eq->node()->archive());
    EXPECT_EQ(host->badgeRefreshes, 1) << "no change, no refresh";
}

// Two effects that report the same failure hold one token in the shared error window, so one
// dismissal has to reach both of them.
TEST_F(EffectModel, EqualMessagesShareOneTokenAndItsDismissalClearsBoth)
{
    auto first = std::make_shared<DismissalCounting>();
    auto second = std::make_shared<DismissalCounting>();
    auto host = hostWith({first, second});
    const platform::Error failure{"graph", 7, "The unit stopped"};
    first->nodeErroredWithError(failure);
    second->nodeErroredWithError(failure);
    ASSERT_TRUE(first->nodeError());
    EXPECT_EQ(first->nodeError(), second->nodeError());
    EXPECT_EQ(MWErrorWindow::shared()->tokens().size(), 1u);
    EXPECT_EQ(first->nodeErrorMessage(), "The unit stopped");
    // Keeps the token in a variable of its own, because the dismissal makes the effects let go of
    // theirs.
    auto token = first->nodeError();
    first->nodeErroredWithError(failure);
    EXPECT_EQ(first->nodeError(), token) << "the same token again changes nothing";

    Changes changes;
    first->addChangeObserver(changes);
    token->dismissError();
    // Effects hear of the dismissal through queued work, so the checks below are valid only after
    // the queue has run dry.
    world.runUntilIdle();
    EXPECT_FALSE(first->nodeErrorVisible());
    EXPECT_FALSE(second->nodeErrorVisible());
    EXPECT_EQ(first->dismissals, 1);
    EXPECT_EQ(second->dismissals, 1);
    EXPECT_GE(changes.count, 1) << "the change is posted on a later turn";
}

TEST_F(EffectModel, AKindGoingInvalidShowsNotFoundUntilItIsValidAgain)
{
    auto unit = effect("aufx.TnTs.1to2");
    auto kind = unitKind(unit);
    ASSERT_TRUE(kind);
    // Lets any notice queued while the effect was made arrive first. Otherwise the next check
    // could pass merely because nothing had been delivered yet.
    world.runUntilIdle();
    EXPECT_FALSE(unit->nodeErrorVisible()) << "valid from the start";

    kind->auDescriptor()->setIsValidOnDisk(false);
    EXPECT_FALSE(unit->nodeErrorVisible()) << "delivered on the main queue";
    world.runUntilIdle();
    ASSERT_TRUE(unit->nodeErrorVisible());
    // The escapes are curly quotation marks around the effect's name, so one named Gain would
    // read: Audio Component “Gain” not found.
    EXPECT_EQ(unit->nodeErrorMessage(), "Audio Component \u201C" + unit->name() + "\u201D not found");
    EXPECT_FALSE(unit->processing());

    kind->auDescriptor()->setIsValidOnDisk(true);
    world.runUntilIdle();
    EXPECT_FALSE(unit->nodeErrorVisible());
    // Checks the shared window and not just the effect: an error that ends by itself must take its
    // token along, or the window would keep showing it.
    EXPECT_TRUE(MWErrorWindow::shared()->tokens().empty()) << "the token is dismissed";
}

// Queues a validity notice and a dismissal, destroys the effects they are meant for, and only then
// runs the queue. The test passes by getting to its end.
TEST_F(EffectModel, EffectsGoneWhileTheirNoticesAreInFlightAreNotReached)
{
    auto unit = effect("aufx.TnTs.1to2");
    auto kind = unitKind(unit);
    ASSERT_TRUE(kind);
    world.runUntilIdle();
    auto other = effect(kEqualizer10NodeUID);
    other->nodeErroredWithError(platform::Error{"graph", 1, "Overloaded"});
    auto token = other->nodeError();
    kind->auDescriptor()->setIsValidOnDisk(false);  // A validity notice is queued.
    token->dismissError();                          // So is a dismissal, and the error's deferred change.
    // These references go while the notices are still waiting. A handler that kept a plain pointer
    // to its effect would then use a destroyed object when the queue runs.
    unit.reset();
    other.reset();
    world.runUntilIdle();
    // The kind is still held here and outlives its effect, so a change made now also shows that
    // the effect's subscription went with it.
    kind->auDescriptor()->setIsValidOnDisk(true);
    world.runUntilIdle();
    SUCCEED() << "nothing reached a gone effect";
}

TEST_F(EffectModel, KeptAliveAreGeneratorsInstrumentsListedUnitsAndOpenEditors)
{
    // The list is set through a static call and applies beyond this test, which is why the test
    // empties it at the end.
    TNAudioUnitPolicy::setKeepAlive({"aufx.TnTs.gain"});
    struct Row {
        const char* uid;
        bool editorOpen;
        bool keepAlive;
    };
    // The pairs isolate one reason each. The two equaliser rows differ only in the open editor,
    // and the gain and mono units only in being listed. augn and aumu are the Audio Unit types for
    // generators and instruments, kept without being listed.
    const Row rows[] = {
        {kEqualizer10NodeUID, false, false},
        {kEqualizer10NodeUID, true, true},
        {"augn.TnTs.tone", false, true},
        {"aumu.TnTs.inst", false, true},
        {"aufx.TnTs.gain", false, true},
        {"aufx.TnTs.mono", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        auto made = effect(row.uid);
        ASSERT_TRUE(made);
        made->rowFace().setPopoverPresented(row.editorOpen);
        EXPECT_EQ(made->keepAlive(), row.keepAlive);
    }
    TNAudioUnitPolicy::setKeepAlive({});
}

TEST_F(EffectModel, TheCurrentPresetIsAStoredOneElseTheOneManualPreset)
{
    auto eq = effect(kEqualizer10NodeUID);
    auto group = eq->presetGroup();
    // Made from the effect's present settings, so the stored preset is recognised as the current
    // one because its settings match, without having been chosen.
    auto flat = TNPreset::make("Flat", eq->presetSettings());
    group->addPresetAndSave(flat);
    EXPECT_EQ(eq->currentPreset(), flat);
    EXPECT_EQ(eq->presetSummary(), "Flat");

    ASSERT_TRUE(eq->node()->setValueAtKeyPath(Value(6.0), "band3Gain"));
    // No stored preset has band 3 at 6, so the answer is a preset made for the unsaved settings.
    auto manual = eq->currentPreset();
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->name(), "Manual");
    EXPECT_TRUE(approximatelyEqual(manual->settings(), eq->presetSettings()));
    ASSERT_TRUE(eq->node()->setValueAtKeyPath(Value(-3.0), "band3Gain"));
    // Compares pointers: after the change from 6 to -3 the same Manual object is answered with new
    // settings, so anyone holding it sees the change.
    EXPECT_EQ(eq->currentPreset(), manual) << "one Manual preset, its settings following";
    EXPECT_TRUE(approximatelyEqual(manual->settings(), eq->presetSettings()));

    const Value before = eq->node()->archive();
    // An empty dictionary means that there is nothing to apply. It is not a request to go back to
    // the defaults.
    eq->setPresetSettings({});
    EXPECT_EQ(eq->node()->archive(), before) << "empty settings change nothing";
    eq->setPresetSettings(flat->settings());
    // With its settings applied again the stored preset matches once more, and it takes precedence
    // over Manual.
    EXPECT_EQ(eq->currentPreset(), flat);
}

TEST_F(EffectModel, TheFavouriteFollowsTheEffectsMenu)
{
    auto first = effect(kEqualizer10NodeUID);
    auto second = effect(kEqualizer10NodeUID);
    // Reads the preference afresh on each call, so the checks see the stored list and not an
    // earlier copy.
    const auto stored = [] { return TNPreferences::shared()->favedFX.get(); };
    first->setFavorite(true);
    EXPECT_TRUE(EffectMenu::isFavorite(kEqualizer10NodeUID));
    EXPECT_EQ(stored(), std::vector<std::string> {kEqualizer10NodeUID});
    // A favourite belongs to the kind and not to the single effect, so setting it through a second
    // equaliser finds the uid already listed.
    second->setFavorite(true);
    first->setFavorite(true);
    EXPECT_EQ(stored(), std::vector<std::string> {kEqualizer10NodeUID}) << "already a favourite: not toggled away again";
    // Turning it off through one effect clears it for the whole kind, although the other one had
    // set it as well.
    first->setFavorite(false);
    EXPECT_FALSE(EffectMenu::isFavorite(kEqualizer10NodeUID));
    EXPECT_TRUE(stored().empty());
}

// Takes its arguments by value because a coroutine can outlive the statement that started it, and
// references could dangle across a suspension. The parameters are awaited first, so the value is
// set only once they are there.
platform::concurrency::Async<void> setAndWait(std::shared_ptr<TNEffectModel> model, EffectParameterEntity entity, double value)
{
    co_await model->waitForParameters();
    co_await model->setParameter(entity, value);
}

TEST_F(EffectModel, ShortcutsReadAndSetTheNodesParametersOnTheMainActor)
{
    auto volume = effect(kEqualizer10NodeUID);
    std::vector<EffectParameterEntity> entities = volume->parameterEntities();
    auto gain = std::find_if(entities.begin(), entities.end(), [](const auto& entity) { return entity.name == "Preamp"; });
    // The search answers the end iterator when there is no such parameter, and that must not be
    // dereferenced below.
    ASSERT_NE(gain, entities.end());
    EXPECT_EQ(gain->id.effectUUID, volume->uid());
    EXPECT_EQ(gain->id.version, 1);
    EXPECT_EQ(gain->unit, "dB");
    EXPECT_EQ(volume->parameter(gain->id.parameter), *gain);
    EXPECT_FALSE(volume->parameter("no such parameter"));

    // The target follows the parameter's own range: a maximum of 24 would give 12. It is read back
    // with a small tolerance because the value may pass through a narrower number type.
    auto task = platform::concurrency::runTask(setAndWait, volume, *gain, gain->maximum / 2);
    world.runUntil([&] { return task.isFinished(); });
    EXPECT_NEAR(volume->parameter(gain->id.parameter)->value, gain->maximum / 2, 1e-6);

    bool called = false;
    volume->waitForParameters([&] { called = true; });
    EXPECT_FALSE(called) << "the handler runs in a task of its own";
    world.runUntilIdle();
    EXPECT_TRUE(called);
}

// The presentations go through the one group that both effects share. That group decides who owns
// the manager, closes it for the previous owner and makes the next one wait.
TEST_F(EffectModel, ThePresetManagerMovesFromOneEffectToTheNextAfterItsDelay)
{
    using namespace std::chrono_literals;
    auto first = effect(kEqualizer10NodeUID);
    auto second = effect(kEqualizer10NodeUID);
    auto group = first->presetGroup();
    ASSERT_EQ(group, second->presetGroup()) << "one group per kind";
    auto show = [&](const std::shared_ptr<TNEffectModel>& shown) {
        // Held weakly, as the shell's completion does: the group keeps it while a presentation waits.
        std::weak_ptr<TNEffectModel> weak = shown;
        std::weak_ptr<TNPresetGroup> weakGroup = group;
        // The completion does its work only if effect and group both still exist. The group calls
        // it at once when idle and after the delay when it takes the manager from another effect.
        group->presentPresetManager(shown, [weak, weakGroup] {
            auto presented = weak.lock();
            if (auto shownGroup = weakGroup.lock(); presented && shownGroup) {
                presented->setPresetManagerModel(TNQXPresetManagerModel::make(shownGroup, "Presets", true, true, [] { return platform::Result<void>(); }));
                presented->rowFace().setPresetManagerPresented(true);
            }
        });
    };
    show(first);
    EXPECT_TRUE(first->rowFace().presetManagerPresented()) << "at once while idle";
    ASSERT_TRUE(first->presetManagerModel());

    show(second);
    EXPECT_FALSE(first->rowFace().presetManagerPresented()) << "taken over: the first one's closes at once";
    EXPECT_FALSE(first->presetManagerModel());
    EXPECT_EQ(group->presetManagerOwner(), second);
    // Checks the delay to the millisecond: still closed at 99, open at 99 + 1 = 100. The test
    // moves the clock itself, so no real time passes.
    world.advance(99ms);
    EXPECT_FALSE(second->rowFace().presetManagerPresented());
    world.advance(1ms);
    EXPECT_TRUE(second->rowFace().presetManagerPresented());

    // Closing the editor closes the manager shown inside it, and the group lets go.
    second->rowFace().setPresetManagerInPopover(true);
    second->rowFace().setPopoverPresented(true);
    second->rowFace().setPopoverPresented(false);
    EXPECT_FALSE(second->rowFace().presetManagerPresented());
    EXPECT_FALSE(second->presetManagerModel());
    EXPECT_FALSE(group->presetManagerOwner());
    EXPECT_FALSE(group->sheetPresented());

    // An effect released during the wait is never presented. (One whose editor was built lives on until its
    // controller is invalidated, as leaving its source does: the editor's views hold it as their model.)
    auto third = effect(kEqualizer10NodeUID);
    show(first);
    show(third);
    // Drops the test's only reference while the presentation is waiting. The 200 ms below go well
    // past the delay of 100 ms, so a presentation still to come would have happened by then.
    third.reset();
    world.advance(200ms);
    EXPECT_FALSE(group->sheetPresented());
}

// A reset must bring the values back without turning the node into a different one, so both the
// uid and the archive are checked afterwards.
TEST_F(EffectModel, ResetToDefaultsKeepsTheGraphNodesIdentity)
{
    auto eq = effect(kEqualizer10NodeUID);
    eq->adoptNodeIdentity();
    // A copy of the text, so the comparison holds even if the reset puts another graph node in
    // place.
    const std::string identity = eq->node()->graphNode()->uid();
    // Moves one band away from its default, so the reset has something to undo.
    ASSERT_TRUE(eq->node()->setValueAtKeyPath(Value(8.0), "band5Gain"));
    eq->resetNodeToDefaultsKeepingGraphNodeUID();
    EXPECT_EQ(eq->node()->valueAtKeyPath("band5Gain")->doubleValue(), 0.0);
    EXPECT_EQ(eq->node()->graphNode()->uid(), identity);
    EXPECT_TRUE(approximatelyEqual(eq->nodeArchiveDictionary(), eq->nodeDefaults()));
}

} // namespace

namespace {

// An effect class with a context menu of its own.
class MenuEffect : public TNEffectModel {
public:
    // The first item's action captures this object, so it may be run only while the effect exists.
    // The test keeps the effect in a variable until its end.
    std::vector<TNContextMenuItem> makeContextMenuItems() const override
    {
        return {{"Reset", [this] { ++resets; }}, {"Rename", nullptr}};
    }
    // Mutable because the action is made in a const method and so reaches the effect through a
    // const pointer.
    mutable int resets = 0;
};

} // namespace

TEST_F(EffectModel, TheRowTakesItsClassesMarkupAndContextMenu)
{
    // Each kind's maker answers a node naming it, so the row a class answers shows whose maker it asked.
    auto tagged = [](const char* kind) {
        // Captures the pointer and not the text. That holds because the callers pass string
        // literals, which live as long as the program.
        return [kind] { return std::vector {QXMarkupNode::drawView().attribute("qxViewName", Value(kind))}; };
    };
    // This is the shared registry itself, not a copy, so the assignments below affect each effect
    // made from now on. The saved copy is written back later to keep the tagged makers out of
    // other tests.
    TNEffectRowMarkupMakers& makers = TNEffectRowMarkupMakers::shared();
    const TNEffectRowMarkupMakers saved = makers;
    makers.preset = tagged("preset");
    makers.headphoneEQ = tagged("headphoneEQ");
    makers.balance = tagged("balance");
    makers.volumeOverdrive = tagged("volumeOverdrive");
    // Turns an effect's markup into one word: "basic" when the class sets no markup function, the
    // maker's tag when there is exactly one tagged node, and "?" for anything else. A mismatch
    // then reads plainly in the failure message.
    auto rowOf = [](const TNEffectModel& effect) -> std::string {
        if (!effect.qxEffectRowMarkup)
            return "basic";
        const std::vector<QXMarkupNode> nodes = effect.qxEffectRowMarkup();
        const Value* name = nodes.size() == 1 ? nodes[0].attributes.find("qxViewName") : nullptr;
        return name && name->string() ? *name->string() : "?";
    };
    const struct {
        const char* uid;
        const char* className;
        const char* markup;
        size_t items;  // the base has none; a unit effect has its editor choice
    } rows[] = {
        {kDehumNodeUID, "TNEffectModel", "basic", 0},
        {"aufx.TnTs.gain", "TNAudioUnitEffectModel", "preset", 1},
        {kEqualizer10NodeUID, "TNEqualizerEffectModel", "preset", 0},
        {kHeadphoneEQNodeUID, "TNHeadphoneEQModel", "headphoneEQ", 0},
        {kBalanceNodeUID, "TNBalanceOrTNPanEffectModel", "balance", 0},
        {kPanNodeUID, "TNBalanceOrTNPanEffectModel", "balance", 0},
        {kVolumeNodeUID, "TNVolumeOverdriveEffectModel", "volumeOverdrive", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.uid);
        auto made = effect(row.uid);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->className(), row.className);
        EXPECT_EQ(rowOf(*made), row.markup);
        EXPECT_EQ(made->contextMenuItems().size(), row.items);
        auto copy = made->effectCopyForDrop();
        ASSERT_TRUE(copy);
        EXPECT_EQ(rowOf(*copy), row.markup) << "a read record's effect has its class's row too";
    }
    EXPECT_EQ(rowOf(*std::make_shared<TNEffectModel>()), "basic");
    // A missing maker differs from a missing markup function: the balance class still has its
    // function, which now answers an empty list, while the plain effect above has no function to
    // call.
    makers.balance = nullptr;
    EXPECT_TRUE(effect(kBalanceNodeUID)->qxEffectRowMarkup().empty()) << "no maker yet, no markup";
    makers = saved;

    auto own = std::make_shared<MenuEffect>();
    std::vector<TNContextMenuItem> items = own->contextMenuItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "Reset");
    EXPECT_EQ(items[1].title, "Rename");
    // Runs the action through the returned item, which shows that the menu passes on the class's
    // own action along with its title.
    items[0].action();
    EXPECT_EQ(own->resets, 1) << "the class's own items, with their actions";
}

TEST_F(EffectModel, TheRowShowsWhileItsNodesEditorIsLoading)
{
    auto made = effect(kEqualizer10NodeUID);
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->nodeLoadingView()) << "no editor asked for yet";
    // The editor is asked for before its view model is read and checked, since the loading flag
    // belongs to that view model.
    ASSERT_TRUE(made->node()->view());
    auto viewModel = made->node()->viewModel();
    ASSERT_TRUE(viewModel);
    // The effect's answer follows the view model's flag at once in both directions, with no turn
    // of the queue in between.
    viewModel->setIsLoadingView(true);
    EXPECT_TRUE(made->nodeLoadingView());
    viewModel->setIsLoadingView(false);
    EXPECT_FALSE(made->nodeLoadingView());
}
