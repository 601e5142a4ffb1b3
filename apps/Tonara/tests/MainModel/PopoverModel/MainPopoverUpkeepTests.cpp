// The main popover model's upkeep: the selection kept on the rows as they vanish, the hidden rows and their tabs,
// one unpinned editor at a time, the section handles, the Vedid Uvazod spin and the VoiceOver expansion.
#include "MainPopoverModelTesting.h"

#include "AppActivity.h"
#include "MWUpdaterStatus.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "MWVoiceOver.h"
#include "QXSelection.h"
#include "TNEffectKinds.h"
#include "TNEffectModel+PopoverCommands.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXVoiceOverSourceExpansion.h"
#include "QXDrawView.h"
#include "QXElement.h"
#include "QXPopover.h"
#include "TNQXMainPopoverWindow.h"

using namespace mainmodeltesting;
using namespace std::chrono_literals;

namespace {

// Each case starts with a running model and four favourite applications, so rows[0] to rows[3] are
// A to D and the cases name rows by index. The model, its lists and the test world come from the
// base class.
class MainPopoverUpkeep : public MainPopoverModelTest {
protected:
    MainPopoverUpkeep()
    {
        start();
        for (const char* name : {"A", "B", "C", "D"})
            rows.push_back(favourite(name));
    }

    // Gives the UIDs in the selection's own order, so comparing the result with a list checks the
    // order as well as the members.
    std::vector<std::string> selected() const { return model->selection()->selectedUIDs(); }
    std::vector<std::shared_ptr<TNAppModelSource>> rows;
};

} // namespace

// Runs upkeep before and after rows lose their favourite mark and compares the selection. A lone
// vanished row hands over to the next one, or to the previous one when it was the last; a vanished
// run hands over to the row after it.
TEST_F(MainPopoverUpkeep, ASelectionWhoseRowsVanishMovesToTheRowThatTookTheirPlace)
{
    // The three lists hold indexes into rows, not UIDs: {1, 2} stands for B and C.
    struct Case {
        const char* what;
        std::vector<size_t> selected;
        std::vector<size_t> vanishing;
        std::vector<size_t> selectedAfter;
    };
    // In the fourth case B's UID stays in the selection although its row is gone, because C still
    // has its row. The selection moves once all the selected rows have vanished, as in the third
    // case, where B and C give way to D.
    const Case cases[] = {
        {"B goes: the next row", {1}, {1}, {2}},
        {"D goes: the previous, at the end", {3}, {3}, {2}},
        {"B and C go: the row after the run", {1, 2}, {1, 2}, {3}},
        {"B goes while C stays selected: nothing moves", {1, 2}, {1}, {1, 2}},
        {"an unselected row goes: nothing moves", {0}, {2}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the rows, so those that an earlier case took away have to come back
        // before the next selection is made.
        for (const auto& row : rows)
            row->setFaved(true);
        std::vector<std::string> uids;
        for (size_t index : c.selected)
            uids.push_back(rows[index]->uid());
        model->selection()->setSelectedUIDs(uids);
        // Upkeep runs while all four rows are still listed, so that the second call, after the
        // rows vanish, has an earlier list to tell their place from.
        model->keepSelectionOnRows();
        for (size_t index : c.vanishing)
            rows[index]->setFaved(false);
        model->keepSelectionOnRows();
        std::vector<std::string> expected;
        for (size_t index : c.selectedAfter)
            expected.push_back(rows[index]->uid());
        EXPECT_EQ(selected(), expected);
    }
}

// Upkeep hangs on the row list and not on the notification: the same notification does nothing
// while the rows are unchanged and moves the selection once B is gone.
TEST_F(MainPopoverUpkeep, TheModelsChangesKeepTheSelectionOnlyWhenTheRowsChanged)
{
    // Lets the model take in the starting rows, so that their first appearance is not counted as a
    // change later.
    model->modelDidChange(*models);
    model->selection()->selectOnlyUID(rows[1]->uid());
    model->modelDidChange(*models);
    int changes = 0;
    struct Counter : QXModelObserver {
        // Points at the test's local count, so it has to be set before the observer is added.
        int* count;
        void modelDidChange(QXModelBase&) override { ++*count; }
    } counter;
    counter.count = &changes;
    model->addChangeObserver(counter);
    model->modelDidChange(*models);
    // Changes may be delivered through the event loop, so the loop is drained before the count is
    // read.
    system.world.runUntilIdle();
    EXPECT_EQ(changes, 0) << "the same rows: no upkeep, no change";
    rows[1]->setFaved(false);
    model->modelDidChange(*models);
    system.world.runUntilIdle();
    // At least one change is asked for, not an exact number, since one upkeep may touch several
    // things.
    EXPECT_GE(changes, 1);
    // B at index 1 vanished, so C at index 2 takes over the selection.
    EXPECT_EQ(selected(), std::vector<std::string>{rows[2]->uid()});
    EXPECT_EQ(model->selection()->revealUID(), rows[2]->uid()) << "revealed too";
    model->modelDidChange(*sources);  // another model's change counts for nothing
    // The counter lives on this function's stack, so the model must let go of it before the
    // function returns.
    model->removeObserver(counter);
}

// In these calls the first flag picks the excluded list and the second picks the rows above (true)
// or below (false) the visible part.
TEST_F(MainPopoverUpkeep, HiddenRowsShowTheirTabsAndTheNearestOneIsRevealed)
{
    model->revealNearestHiddenSource(false, true);
    EXPECT_TRUE(presenter->calls.empty()) << "no hidden row: nothing";

    // A and B are hidden above and D below, which leaves C as the visible row.
    const std::vector<std::shared_ptr<TNModelSource>> above{rows[0], rows[1]};
    const std::vector<std::shared_ptr<TNModelSource>> below{rows[3]};
    model->setHiddenSources(above, below, false);
    EXPECT_TRUE(model->hiddenSourcesVisible(false, true));
    EXPECT_TRUE(model->hiddenSourcesVisible(false, false));
    EXPECT_FALSE(model->hiddenSourcesVisible(true, true)) << "the excluded list's are its own";

    // The report without rows below turns that tab off, yet D stays stored, so the reveal below
    // can still find it.
    model->setHiddenSources(above, {}, false);
    EXPECT_FALSE(model->hiddenSourcesVisible(false, false));
    EXPECT_EQ(model->hiddenSources(false, false), below) << "an empty report keeps the rows known";

    // The rows above are kept in list order, so the nearest to the visible part is the last one:
    // of A and B, it is B.
    model->revealNearestHiddenSource(false, true);
    EXPECT_EQ(selected(), std::vector<std::string>{rows[1]->uid()}) << "the last above, next to the visible part";
    EXPECT_EQ(model->selection()->revealUID(), rows[1]->uid());
    // Works from the remembered D even though the tab below no longer shows.
    model->revealNearestHiddenSource(false, false);
    EXPECT_EQ(selected(), std::vector<std::string>{rows[3]->uid()}) << "the first below";
    // One placing for each successful reveal; reporting hidden rows and the reveal without any add
    // none.
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"place rows", "place rows"}));
}

// The editors belong to effects in three different rows, so closing the others has to reach beyond
// the row of the effect being opened.
TEST_F(MainPopoverUpkeep, OpeningAnEditorClosesTheOtherUnpinnedOnesOfEverySection)
{
    auto first = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    auto pinned = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    auto second = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    auto volume = TNEffectModel::makeEffect(TNEffectDescriptor(kVolumeNodeUID));
    rows[0]->setEffects({first});
    rows[1]->setEffects({pinned});
    rows[2]->setEffects({second, volume});
    // Without an anchor an editor shows pinned in the middle of the screen; anchored it would not be.
    ASSERT_TRUE(model->openEffectEditorFor(first));
    // Without this the first editor would still count as pinned and would survive the next
    // opening.
    first->rowFace().setPopoverPinned(false);
    ASSERT_TRUE(model->openEffectEditorFor(pinned));
    EXPECT_FALSE(model->isEffectEditorOpenFor(first)) << "the other unpinned editor closed";
    // Sets the pin outright, so the next request meets an editor that must stay.
    pinned->rowFace().setPopoverPinned(true);

    // Through the effects' own request, which the model installed below them.
    second->showPopover();
    EXPECT_TRUE(model->isEffectEditorOpenFor(second));
    EXPECT_TRUE(model->isEffectEditorOpenFor(pinned)) << "pinned editors stay";
    // The refusal has to come before any other editor is closed; the check after it shows that the
    // second editor is still open.
    EXPECT_FALSE(model->openEffectEditorFor(volume)) << "a kind without an editor";
    EXPECT_TRUE(model->isEffectEditorOpenFor(second)) << "and closes nothing";
    // A pin protects against other editors opening, not against a direct request to close.
    model->closeEffectEditorFor(pinned);
    EXPECT_FALSE(model->isEffectEditorOpenFor(pinned));
}

// Across these cases the handle below the system section needs an active application and an open
// system section. The one below the applications needs an active application and either open
// applications or an open excluded section that has a row.
TEST_F(MainPopoverUpkeep, SectionHandlesAreActiveOnlyWhileTheApplicationIsAndTheSectionsAllow)
{
    struct Case {
        const char* what;
        bool active;
        bool system;
        bool applications;
        bool excluded;
        bool excludedRow;
        bool belowSystem;
        bool belowApplications;
    };
    // The excluded section alone shows why its row matters: with D in it the lower handle is
    // active, and without a row the same open section gives no handle.
    const Case cases[] = {
        {"in the background", false, true, true, true, true, false, false},
        {"all open", true, true, true, true, false, true, true},
        {"only the system open", true, true, false, true, false, true, false},
        {"only the excluded open, with a row", true, false, false, true, true, false, true},
        {"only the excluded open, without rows", true, false, false, true, false, false, false},
        {"all closed", true, false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppActivity::shared()->appActive.set(c.active);
        model->setSystemExpanded(c.system);
        model->setApplicationsExpanded(c.applications);
        model->setExcludedExpanded(c.excluded);
        rows[3]->setIsExcluded(c.excludedRow);
        // D is excluded and playing together or neither, so one flag decides whether the excluded
        // section has a row.
        play(*rows[3], c.excludedRow);
        EXPECT_EQ(model->sectionResizeHandleActive(TNQXSectionResizePair::BelowSystem), c.belowSystem);
        // Asked through the shared answer function and not on the model, so that both ways of
        // asking are covered.
        EXPECT_EQ(TNQXSectionResizeActivityAnswer()(TNQXSectionResizePair::BelowApplications), c.belowApplications);
    }
    // The activity object is shared, so a value left true could reach later tests.
    AppActivity::shared()->appActive.set(false);
}

// The token counts loads: it goes to 1 on the first, stays at 1 on a notification without a load,
// and reaches 2 when the same config is applied again. Comparing the config alone would miss that
// last step.
TEST_F(MainPopoverUpkeep, LoadingAConfigSpinsItsIconOncePerLoad)
{
    auto config = models->makeQuickConfig("Evening", false);
    ASSERT_TRUE(models->applyQuickConfig(config, {}));
    model->modelDidChange(*models);
    EXPECT_EQ(model->quickConfigSpinToken(), 1);
    EXPECT_FALSE(model->quickConfigSpinIsSave());
    model->modelDidChange(*models);
    EXPECT_EQ(model->quickConfigSpinToken(), 1) << "no new load";
    ASSERT_TRUE(models->applyQuickConfig(config, {}));
    model->modelDidChange(*models);
    EXPECT_EQ(model->quickConfigSpinToken(), 2);
}

TEST_F(MainPopoverUpkeep, FocusingAnEffectsSourceOpensItsSectionAndRowAndBouncesThePopover)
{
    // focusSource is given just the effect, so it has to find the model through the shared
    // instance.
    TNQXMainModel::setSharedForTesting(model);
    auto equalizer = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    rows[0]->setEffects({equalizer});
    // Both sections start closed, so an open one afterwards can be put down to the focusing.
    model->setApplicationsExpanded(false);
    model->setSystemExpanded(false);
    std::vector<bool> bounces;
    auto bouncing = TNQXMainPopoverState::shared().bounceRequests.publisher().sink([&](bool bounce) { bounces.push_back(bounce); });
    std::vector<bool> shown;
    // Records the request and its activate flag in place of showing a window.
    TNQXMainPopoverWindow::applicationHooks().showMainPopoverWithActivate = [&](bool activate) { shown.push_back(activate); };

    focusSource(*equalizer);
    EXPECT_TRUE(model->applicationsExpanded());
    EXPECT_EQ(platform::defaults::standardUserDefaults()->objectForKey("sectionExpanded-applications"),
        platform::foundation::Value(true)) << "the choice stored";
    EXPECT_FALSE(model->systemExpanded()) << "an application's section only";
    EXPECT_TRUE(rows[0]->isExpanded());
    // The anchor is the effect itself, not the source that holds it.
    EXPECT_EQ(model->selection()->anchorUID(), equalizer->uid());
    EXPECT_EQ(bounces, std::vector<bool>{true});
    EXPECT_EQ(shown, std::vector<bool>{true});

    // The same call for an effect on the output device: its section differs, so the system section
    // must open this time.
    auto outputEffect = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    TNModelSource::output()->setEffects({outputEffect});
    focusSource(*outputEffect);
    EXPECT_TRUE(model->systemExpanded()) << "a device's effect opens the system section";
    // The output source is reached through a static call and not owned by the fixture, so the
    // effect is taken off it again.
    TNModelSource::output()->setEffects({});
    // The hook holds a reference to the local list of shown flags, so it has to go before that
    // list does.
    TNQXMainPopoverWindow::applicationHooks() = {};
}

TEST_F(MainPopoverUpkeep, VoiceOversFocusIgnoresWholeRowsAndViewsOutsideThePopover)
{
    auto& expansion = TNQXVoiceOverSourceExpansion::shared();
    EXPECT_TRUE(expansion.started()) << "started by the model";
    // Has to be on before the focus moves, since moves are ignored while VoiceOver is off, as the
    // end of this test shows.
    MWSetVoiceOverActive(true);
    auto outside = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 10, 10));
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100));
    window->contentView()->addSubview(outside);
    expansion.focusDidMove(outside);
    EXPECT_EQ(expansion.currentSource(), nullptr) << "not the main popover's window";
    expansion.focusDidMove(nullptr);
    EXPECT_EQ(expansion.currentSource(), nullptr);
    window->close();

    // A control inside each of two rows of the main popover: moving the focus from one to the other expands the
    // second source; collapsing the first is the source list's business, not the focus's.
    auto popover = QXPopover::make<TNQXMainPopoverWindow>();
    popover->setContentSize(CGSizeMake(410, 200));
    // Builds a row that carries the source and returns a plain view inside it. The view knows no
    // source itself, so the expansion has to find one through the row around it.
    auto control = [&](const std::shared_ptr<TNModelSource>& source) {
        auto row = std::make_shared<QXDrawView>();
        row->vlHelper().setBaseModel(source);
        auto inside = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 10, 10));
        row->addSubview(inside);
        popover->contentView()->addSubview(row);
        return inside;
    };
    auto inA = control(rows[0]);
    auto inB = control(rows[1]);
    expansion.focusDidMove(inA);
    EXPECT_EQ(expansion.currentSource(), rows[0]);
    EXPECT_TRUE(rows[0]->isExpanded());
    expansion.focusDidMove(inB);
    EXPECT_EQ(expansion.currentSource(), rows[1]);
    EXPECT_TRUE(rows[1]->isExpanded());
    // Collapsing by hand and focusing the same control again shows that a row opens when the
    // focused source changes, not on each focus report. Otherwise a user could not keep the row
    // closed.
    rows[1]->setIsExpanded(false);
    expansion.focusDidMove(inB);
    EXPECT_FALSE(rows[1]->isExpanded()) << "the same source again: nothing";
    MWSetVoiceOverActive(false);
    expansion.focusDidMove(inA);
    EXPECT_EQ(expansion.currentSource(), rows[1]) << "VoiceOver off: nothing";
    popover->close();
}

// Two outside signals are followed: a stored setting that reaches the rows, and the updater's
// status that reaches the model.
TEST_F(MainPopoverUpkeep, TheFootersStoredStateRefreshesTheRowsAndTheUpdaterTheModel)
{
    struct Counter : QXModelObserver {
        int count = 0;
        void modelDidChange(QXModelBase&) override { ++count; }
    };
    Counter onModel;
    Counter onRow;
    model->addChangeObserver(onModel);
    rows[0]->addChangeObserver(onRow);
    // Changes left over from the set-up are delivered first and then zeroed, so the counts below
    // come from the two signals alone.
    system.world.runUntilIdle();
    onModel.count = onRow.count = 0;

    // Written straight to the defaults and not through the model, which therefore has to notice
    // the change by itself.
    ASSERT_TRUE(platform::defaults::standardUserDefaults()->setObject("shortcutsExpanded", platform::foundation::Value(false)));
    system.world.runUntilIdle();
    EXPECT_GE(onRow.count, 1) << "every row re-read";
    MWPostUpdaterStatusDidChange();
    system.world.runUntilIdle();
    EXPECT_GE(onModel.count, 1);
    // Both observers are locals, so they are taken off before they are destroyed.
    model->removeObserver(onModel);
    rows[0]->removeObserver(onRow);
}

// The effect is removed through its row and no one asks the model to close anything, so the
// closing has to come from the chain's change reaching the shared model.
TEST_F(MainPopoverUpkeep, OnceTheSharedModelExistsAnEffectLeavingItsChainClosesItsEditor)
{
    auto equalizer = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    rows[0]->setEffects({equalizer});
    ASSERT_TRUE(model->openEffectEditorFor(equalizer));
    TNQXMainModel::setSharedForTesting(model);
    EXPECT_TRUE(TNQXMainModelExists());
    rows[0]->setEffects({});
    EXPECT_FALSE(equalizer->rowFace().popoverPresented());
    // Drops the shared model, so the effect code no longer finds this fixture's model after the
    // test.
    TNQXMainModel::resetSharedForTesting();
    EXPECT_FALSE(TNQXMainModelExists());
}
