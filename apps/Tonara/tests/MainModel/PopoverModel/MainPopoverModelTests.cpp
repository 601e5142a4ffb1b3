// The main popover model: stored heights and section flags, the width and the alert column, the alert scan, the
// delete trigger, the undo and volume keys, the Vedid Uvazod sheets and preview mode.
#include "MainPopoverModelTesting.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "ModelUndoBridge.h"
#include "MarkupInfoValues.h"
#include "ModelsFiles.h"
#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXObjectFromInfo.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXMainPopoverState.h"
#include "TNBalanceOrPanEffectModel.h"
#include "TNHeadphoneEQModel.h"
#include "MWVoiceOver.h"
#include "QXSelection.h"
#include "TNPresetGroupList.h"
#include "TNQXPresetManagerModel.h"
#include "TNQXSaveQuickConfigModel.h"
#include "TNQuickConfig.h"
#include "QXFlexLayout.h"
#include "WindowMode.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"

using namespace mainmodeltesting;
using namespace std::chrono_literals;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;
using platform::foundation::Value;

namespace {

constexpr auto kCommand = platform::appkit::kEventModifierFlagCommand;
constexpr auto kShift = platform::appkit::kEventModifierFlagShift;
constexpr auto kOption = platform::appkit::kEventModifierFlagOption;
constexpr auto kControl = platform::appkit::kEventModifierFlagControl;

// The characters serve both with and without modifiers. The key code stays 6 unless given, even
// for "x", so the undo cases differ by characters and flags, while the volume cases leave the
// characters empty and differ by key code.
Event key(uint32_t windowNumber, const std::string& characters, platform::appkit::EventModifierFlags flags,
    uint16_t keyCode = 6, EventType type = EventType::KeyDown)
{
    return Event::keyEvent(type, CGPointZero, flags, 0, windowNumber, characters, characters, false, keyCode);
}

// No value means that the key is absent, which the tests use to tell a removed preference from one
// stored as false or zero.
std::optional<Value> stored(const char* key)
{
    return platform::defaults::standardUserDefaults()->objectForKey(key);
}

} // namespace

TEST_F(MainPopoverModelTest, ListHeightsAreReadOnlyWhenFiniteAndPositiveAndNoneRemovesTheKey)
{
    struct Case {
        const char* what;
        std::optional<Value> value;
        std::optional<CGFloat> height;
    };
    // The value must be a number as well as finite and above zero. The text "120" is not parsed,
    // and a Boolean is refused although Foundation keeps Booleans as numbers too, which could
    // otherwise pass for a height of 1.
    const Case cases[] = {
        {"a height", Value(120.5), 120.5},
        {"zero", Value(0.0), std::nullopt},
        {"negative", Value(-10.0), std::nullopt},
        {"infinite", Value(std::numeric_limits<double>::infinity()), std::nullopt},
        {"a text", Value("120"), std::nullopt},
        {"a Boolean", Value(true), std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    auto defaults = platform::defaults::standardUserDefaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting no value removes the key, which is how the "missing" case is arranged.
        ASSERT_TRUE(defaults->setObject(TNQXMainModel::kApplicationListHeightKey, c.value));
        EXPECT_EQ(TNQXMainModel::storedListHeight(TNQXMainModel::kApplicationListHeightKey), c.height);
    }
    // Stored before start(), so that the new model finds it. The application key was left absent
    // by the loop's last case, and the check for no application height relies on that.
    ASSERT_TRUE(defaults->setObject(TNQXMainModel::kDeviceListHeightKey, Value(88.0)));
    TNQXMainModel& main = start();
    EXPECT_EQ(main.deviceListHeight(), CGFloat(88));
    EXPECT_EQ(main.applicationListHeight(), std::nullopt);

    // The setter writes straight through to the preferences, so the stored value can be compared
    // without letting time pass.
    main.setExclusionListHeight(64.5);
    EXPECT_EQ(stored(TNQXMainModel::kExclusionListHeightKey), Value(64.5));
    main.setDeviceListHeight(std::nullopt);
    EXPECT_EQ(stored(TNQXMainModel::kDeviceListHeightKey), std::nullopt) << "none removes the key";
    EXPECT_EQ(main.deviceListHeight(), std::nullopt);
}

TEST_F(MainPopoverModelTest, SectionFlagsAreWrittenOnEverySetAndNotifyOnlyOnAChange)
{
    TNQXMainModel& main = start();
    EXPECT_TRUE(main.systemExpanded()) << "the preference's default";
    auto defaults = platform::defaults::standardUserDefaults();
    // The exclusions section is open already. Removing its key first makes the write visible: a
    // setter that skipped unchanged values would leave the key missing.
    ASSERT_TRUE(defaults->removeObject("sectionExpanded-exclusions"));
    main.setExcludedExpanded(true);
    EXPECT_EQ(stored("sectionExpanded-exclusions"), Value(true)) << "written though unchanged";
    main.setApplicationsExpanded(false);
    EXPECT_EQ(stored("sectionExpanded-applications"), Value(false));
    EXPECT_FALSE(main.applicationsExpanded());
    EXPECT_FALSE(main.applicationsEmptyMessageVisible()) << "the message shows only in an open section";
    main.setSystemExpanded(false);
    EXPECT_EQ(stored("sectionExpanded-system"), Value(false));
    EXPECT_FALSE(main.systemColumnTitlesVisible());
}

TEST_F(MainPopoverModelTest, ExpandingRefreshesTheRowsBetweenThePresentersCallsAndSaysTheNewMode)
{
    TNQXMainModel& main = start();
    MWSetVoiceOverActive(true);
    // The fixture starts compact, so this sets the value already in force and the presenter must
    // not hear of it.
    main.setWindowExpanded(false);
    EXPECT_TRUE(presenter->calls.empty()) << "the same value does nothing";
    // The width goes from 410 to 676 before the presenter's first call, so that call already
    // records the new width, and the second follows once the rows are rebuilt.
    main.setWindowExpanded(true);
    EXPECT_TRUE(WindowMode::shared().windowExpanded());
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"will 676", "did"}));
    EXPECT_EQ(WindowMode::shared().alertTransitionBaseWidth, std::nullopt) << "a mode change has no alert transition";
    EXPECT_EQ(main.appliedSourceWidth(), 676);
    // The clock moves on after either change, so that both announcements have been posted when
    // they are read below.
    system.world.advance(100ms);
    main.setWindowExpanded(false);
    system.world.advance(100ms);
    EXPECT_EQ(spoken(), (std::vector<std::pair<std::string, int64_t>>{{"Expanded", 90}, {"Compact", 90}}));
    // The observed change of the window mode arrives here. A second refresh would add another pair
    // of calls to the four expected ones.
    system.world.runUntilIdle();
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"will 676", "did", "will 410", "did"}))
        << "the observed change finds the width applied";
}

TEST_F(MainPopoverModelTest, TheAlertColumnAloneSetsTheTransitionBaseAndTheScanFollowsTheRows)
{
    TNQXMainModel& main = start();
    auto music = favourite("Music");
    EXPECT_FALSE(main.scanSourceAlerts()) << "no row has an alert";
    // Assigning the flags is followed by a direct modelDidChange call, which is what sets off the
    // scan.
    music->tahoeCompatibilityModeFlags = TNTahoeCompatibilityModeFlags::sampleRateMatching;
    main.modelDidChange(*models);
    EXPECT_TRUE(WindowMode::shared().showingAlerts());
    EXPECT_TRUE(main.alertColumnVisible());
    // The base is the width without the alert column. The column makes the compact 410 into 434,
    // and the rows are refreshed for 434 while the transition starts from 410.
    EXPECT_EQ(WindowMode::shared().alertTransitionBaseWidth, std::optional<CGFloat>(410)) << "compact, only the column changed";
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"will 434", "did"}));
    EXPECT_FALSE(main.scanSourceAlerts()) << "unchanged: not written again";

    // Changing the mode while the column shows clears the base again, so that the next check sees
    // a value set by the column alone.
    WindowMode::shared().setWindowExpanded(true);
    main.refreshRowsForWindowWidth();
    EXPECT_EQ(WindowMode::shared().alertTransitionBaseWidth, std::nullopt);
    music->setIsExcluded(true);
    main.modelDidChange(*models);
    EXPECT_FALSE(WindowMode::shared().showingAlerts()) << "an excluded source shows none";
    // The base is the width without the column when it goes as well as when it comes: 676 is the
    // expanded width with no alerts.
    EXPECT_EQ(WindowMode::shared().alertTransitionBaseWidth, std::optional<CGFloat>(676));
}

TEST_F(MainPopoverModelTest, TheDeleteTriggerEndsExclusionsUnfavouritesAndLeavesDevicesAlone)
{
    TNQXMainModel& main = start();
    auto excluded = favourite("Excluded");
    // The exclusion is set up in two places, the source's flag and the shared exclusion list,
    // because the trigger has to clear both.
    excluded->setIsExcluded(true);
    excluded->setMenuBar(true);
    TNAudioExclusions::shared().setExclusions({excluded->appRef()});
    play(*excluded, true);  // An excluded application has its row while it plays.
    auto music = favourite("Music");
    music->setMenuBar(true);
    auto selection = main.selection();
    ASSERT_TRUE(selection);

    // Nothing selected: nothing happens.
    selection->setRevealUID("kept");
    // The property works as a trigger: setting it true acts on the selection and it reads false
    // again when the setter returns.
    main.setDeleteSelectedSource(true);
    EXPECT_FALSE(main.deleteSelectedSource()) << "the trigger is back at once";
    EXPECT_TRUE(music->faved());

    // Three kinds of row in one selection. The excluded application loses its exclusion and keeps
    // its favourite and menu bar flags, the plain favourite loses both flags, and the selection
    // ends up empty with the output device in it.
    selection->setSelectedUIDs({excluded->uid(), music->uid(), TNModelSource::output()->uid()});
    main.setDeleteSelectedSource(true);
    EXPECT_FALSE(main.deleteSelectedSource());
    EXPECT_FALSE(excluded->isExcluded());
    EXPECT_TRUE(excluded->faved()) << "an exclusion ends, the favourite stays";
    EXPECT_TRUE(excluded->menuBar());
    EXPECT_TRUE(TNAudioExclusions::shared().exclusions().empty());
    EXPECT_FALSE(music->faved());
    EXPECT_FALSE(music->menuBar());
    EXPECT_TRUE(selection->selectedUIDs().empty());
}

TEST_F(MainPopoverModelTest, UndoKeysAreGatedFlushedSpokenAndRunOnTheNextTurn)
{
    TNQXMainModel& main = start();
    MWSetVoiceOverActive(true);
    auto window = Window::create(CGRectMake(0, 0, 200, 100));
    const uint32_t number = window->windowNumber();
    auto other = Window::create(CGRectMake(0, 0, 10, 10));

    struct Gate {
        const char* what;
        Event event;
    };
    // The refused events miss the accepted Command-Z by one condition apiece: the window number,
    // an extra modifier, the missing Command, or the character.
    const Gate refused[] = {
        {"another window's", key(other->windowNumber(), "z", kCommand)},
        {"no window's", key(0, "z", kCommand)},
        {"Option-Command-Z", key(number, "z", kCommand | kOption)},
        {"Control-Command-Z", key(number, "z", kCommand | kControl)},
        {"plain Z", key(number, "z", 0)},
        {"Command-X", key(number, "x", kCommand)},
    };
    for (const Gate& gate : refused)
        EXPECT_FALSE(main.handleUndoKey(gate.event, *window)) << gate.what;

    int value = 0;
    auto& undo = sharedModelUndoManager();
    ModelUndoBridge::flushPendingCapturesFor(undo);  // The set-up's own steps are not this test's.
    undo.removeAllActions();
    // Groups the step by hand, so that the change and its name form one undo step, whatever the
    // run loop does.
    undo.beginUndoGrouping();
    value = 1;
    // Each step registers its inverse, as the models' undo bridge does.
    std::function<void()> undoStep;
    // The two steps refer to each other by reference, so undoStep is declared empty first and
    // filled in after redoStep exists.
    std::function<void()> redoStep = [&] {
        value = 1;
        undo.registerUndo(&value, undoStep);
    };
    undoStep = [&] {
        value = 0;
        // An action registered while an undo runs goes onto the redo stack, which is what makes
        // the later Shift-Command-Z bring the value back to 1.
        undo.registerUndo(&value, redoStep);
    };
    undo.registerUndo(&value, undoStep);
    undo.setActionName("Volume");
    undo.endUndoGrouping();

    auto field = std::make_shared<platform::appkit::TextField>(CGRectMake(0, 0, 100, 20));
    window->contentView()->addSubview(field);
    // With the text field as first responder the key is refused, and it can go on to the field's
    // own undo. The responder is cleared afterwards, or the keys below would be refused too.
    ASSERT_TRUE(window->makeFirstResponder(field));
    EXPECT_FALSE(main.handleUndoKey(key(number, "z", kCommand), *window)) << "a text field undoes its own typing";
    ASSERT_TRUE(window->makeFirstResponder(nullptr));

    // An empty redo stack answers with one beep, and the key still counts as handled. The
    // character is a capital Z here and a small z in the later redo: with Shift held, both are
    // taken.
    const size_t beeps = platform::appkit::Sound::beepCount();
    EXPECT_TRUE(main.handleUndoKey(key(number, "Z", kCommand | kShift), *window)) << "nothing to redo is still handled";
    EXPECT_EQ(platform::appkit::Sound::beepCount(), beeps + 1);
    EXPECT_TRUE(main.handleUndoKey(key(number, "z", kCommand), *window));
    EXPECT_EQ(value, 1) << "the step runs on the next turn";
    // Handling the key merely queues the step; moving the clock runs it and posts the
    // announcement.
    system.world.advance(100ms);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(main.handleUndoKey(key(number, "z", kCommand | kShift), *window));
    system.world.advance(100ms);
    EXPECT_EQ(value, 1);
    // Two texts for three handled keys: the redo that found nothing beeped and was not spoken.
    EXPECT_EQ(spokenTexts(), (std::vector<std::string>{"Undo Volume", "Redo Volume"}));

    // The popovers offer their undo keys to the model it installed.
    EXPECT_TRUE(TNQXPopoverUndoKeys::offer(key(number, "z", kCommand), *window));
    // The redo left the value at 1, so reaching 0 shows that the offered key ran an undo through
    // the installed hook.
    system.world.runUntilIdle();
    EXPECT_EQ(value, 0);
    window->close();
    other->close();
}

// Needs no fixture, because the command is worked out from the event alone by a static function.
TEST(MainPopoverModelKeys, VolumeKeysStepOrToggleTheMuteOnlyWithCommandAndWithoutControl)
{
    struct Case {
        const char* what;
        uint16_t keyCode;
        platform::appkit::EventModifierFlags flags;
        std::optional<TNQXVolumeKeyCommand> command;
        EventType type = EventType::KeyDown;
    };
    using Kind = TNQXVolumeKeyCommand::Kind;
    // The codes are the macOS virtual key codes of the arrows in the case names. A plain step is
    // 0.0625, a sixteenth of the range from 0 to 1, and Option makes it 0.01. Shift with Down
    // toggles the mute even when Option is held, while Shift with Up, Control, or a missing
    // Command gives no command.
    const Case cases[] = {
        {"Command-Up", 126, kCommand, TNQXVolumeKeyCommand{Kind::Step, 0.0625}},
        {"Command-Down", 125, kCommand, TNQXVolumeKeyCommand{Kind::Step, -0.0625}},
        {"Option-Command-Up", 126, kCommand | kOption, TNQXVolumeKeyCommand{Kind::Step, 0.01}},
        {"Option-Command-Down", 125, kCommand | kOption, TNQXVolumeKeyCommand{Kind::Step, -0.01}},
        {"Shift-Command-Down", 125, kCommand | kShift, TNQXVolumeKeyCommand{Kind::ToggleMute, 0}},
        {"Option-Shift-Command-Down", 125, kCommand | kShift | kOption, TNQXVolumeKeyCommand{Kind::ToggleMute, 0}},
        {"Shift-Command-Up", 126, kCommand | kShift, std::nullopt},
        {"Control-Command-Up", 126, kCommand | kControl, std::nullopt},
        {"Up alone", 126, 0, std::nullopt},
        {"Command-Left", 123, kCommand, std::nullopt},
        {"a key-up", 126, kCommand, std::nullopt, EventType::KeyUp},
    };
    // The characters are empty here, so the result can come from the key code, the flags and the
    // event type alone.
    for (const Case& c : cases)
        EXPECT_EQ(TNQXMainModel::volumeKeyCommand(key(1, "", c.flags, c.keyCode, c.type)), c.command) << c.what;
}

TEST_F(MainPopoverModelTest, TheManagerIsReleasedASecondAfterDismissalUnlessShownAgain)
{
    TNQXMainModel& main = start();
    main.manageQuickConfigs();
    ASSERT_TRUE(main.quickConfigManagerPresented());
    const auto first = main.quickConfigManagerModel();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), "Vedid Uvazods");
    // A second request while the manager is shown must keep the same model, or the sheet on screen
    // would be left with one that is no longer current.
    main.manageQuickConfigs();
    EXPECT_EQ(main.quickConfigManagerModel(), first) << "shown already: only synchronised";

    // Dismissal hides the sheet at once but keeps its model for one second more. The clock stops
    // at 999 ms with the model still there, and the last millisecond releases it.
    first->onDismiss();
    EXPECT_FALSE(main.quickConfigManagerPresented());
    system.world.advance(999ms);
    EXPECT_EQ(main.quickConfigManagerModel(), first);
    system.world.advance(1ms);
    EXPECT_EQ(main.quickConfigManagerModel(), nullptr);

    // Dismissing and showing again within the second leaves a release pending. It falls due 500 ms
    // after the manager is shown again, so the full second below runs past it.
    main.manageQuickConfigs();
    main.dismissQuickConfigManager();
    system.world.advance(500ms);
    main.manageQuickConfigs();
    // Taken after the second showing and compared once the old deadline has passed. A release that
    // did not check for a new showing would leave null here.
    const auto again = main.quickConfigManagerModel();
    system.world.advance(1s);
    EXPECT_EQ(main.quickConfigManagerModel(), again) << "the pending release leaves the new manager alone";
    EXPECT_TRUE(main.quickConfigManagerPresented());
}

TEST_F(MainPopoverModelTest, SavingTheCurrentConfigAndSavingAsSayWhatTheyDid)
{
    TNQXMainModel& main = start();
    MWSetVoiceOverActive(true);
    // With no selected configuration the save does nothing, and the spin token stays at 0, so it
    // can count the saves that really ran.
    main.saveCurrentQuickConfig();
    EXPECT_EQ(main.quickConfigSpinToken(), 0) << "no Vedid Uvazod selected: nothing";

    main.saveQuickConfigAs();
    EXPECT_TRUE(main.saveQuickConfigPresented());
    // The sheet's model is a shared instance, so its name is checked to be blank on opening, with
    // nothing carried over from another use.
    auto& sheet = TNQXSaveQuickConfigModel::shared();
    EXPECT_EQ(sheet.name(), "");
    // The blanks around the name are trimmed: two in front and one behind are gone when the
    // configuration is looked up.
    sheet.setName("  Evening ");
    sheet.commit();
    EXPECT_FALSE(main.saveQuickConfigPresented()) << "the sheet's dismissal hides it";
    // Saving under a new name also selects the new configuration. The save of the current one
    // further down depends on this, and the pointer is dereferenced next, so the test stops here
    // without it.
    ASSERT_TRUE(models->lastSelectedConfigID());
    auto config = std::dynamic_pointer_cast<TNQuickConfig>(
        TNPresetGroupList::quickConfigs()->presetWithUUID(*models->lastSelectedConfigID(), false));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->name(), "Evening");

    // The call that did nothing at the start now finds a selection, so the token goes from 0 to 1
    // and the flag marks the spin as a save.
    main.saveCurrentQuickConfig();
    EXPECT_EQ(main.quickConfigSpinToken(), 1);
    EXPECT_TRUE(main.quickConfigSpinIsSave());
    system.world.advance(700ms);
    EXPECT_EQ(spoken(), (std::vector<std::pair<std::string, int64_t>>{
                            {"Saved Vedid Uvazod \u201CEvening\u201D", 90}, {"Saved changes to \u201CEvening\u201D", 90}}));
}

TEST_F(MainPopoverModelTest, PinningNeedsThePresenterAndTheModelInstallsItsAnswersBelow)
{
    TNQXMainModel& main = start();
    // Detaches the presenter before pinning. The same value is set again once it is back and then
    // reaches it, so the earlier request must leave nothing behind that would make the second one
    // look unchanged.
    main.setPresenter({});
    main.setIsPinned(true);
    EXPECT_TRUE(presenter->calls.empty()) << "without a presenter nothing happens";
    main.setPresenter(presenter);
    main.setIsPinned(true);
    EXPECT_EQ(presenter->calls, std::vector<std::string>{"pin"});

    EXPECT_TRUE(TNEffectEditorHost::installed());
    EXPECT_TRUE(TNQXPopoverUndoKeys::installed());
    // The hook is called below, and calling an empty function object would throw, so this one is
    // an assertion that stops the test.
    ASSERT_TRUE(TNQXSectionResizeActivityAnswer());
    // The fixture's pointer is released while the installed hook stays in place. The hook has to
    // notice that its model is gone and answer no. The reference main must not be used after this.
    model.reset();
    EXPECT_FALSE(TNQXSectionResizeActivityAnswer()(TNQXSectionResizePair::BelowSystem)) << "a model gone answers no";
}

TEST_F(MainPopoverModelTest, APreviewShowsSampleContentInAListOfItsOwnAndStoresNothing)
{
    const std::filesystem::path file = modelsFileURL();
    std::error_code ignored;
    // Removes what an earlier test may have stored, so that the file's absence at the end means
    // something. The error code keeps a file that is already missing from throwing.
    std::filesystem::remove(file, ignored);
    // The mode has to be forced before the shared model is first asked for, since that request
    // makes the preview.
    TNQXMainModel::setPreviewModeForTesting(true);
    TNQXMainModel& preview = TNQXMainModel::sharedForMarkup();
    EXPECT_TRUE(preview.isPreview());
    EXPECT_EQ(preview.models(), nullptr) << "never the models list";
    EXPECT_NE(preview.sourceList(), SourceList::main());
    const auto listed = preview.sourceList()->sources();
    // Six entries, three of which are applications. The places of the output and the sound effects
    // are checked by index.
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[0], TNModelSource::output());
    EXPECT_EQ(listed[2], TNModelSource::soundEffects());
    const auto applications = preview.sourceList()->appSources();
    ASSERT_EQ(applications.size(), 3u);
    const TNEffectList effects = applications[0]->effects();
    // Guards the two lookups from the end of the chain: with fewer than two effects, size minus
    // two would wrap around to a huge index.
    ASSERT_GE(effects.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<TNHeadphoneEQModel>(effects[effects.size() - 2])) << "appended to its chain";
    EXPECT_TRUE(std::dynamic_pointer_cast<TNBalanceOrTNPanEffectModel>(effects.back()));
    EXPECT_FALSE(preview.hasCommandNumberMonitor());
    applications[0]->setFaved(true);
    // Makes a change and commits it, then lets three seconds pass and drains the write queue, so
    // that a delayed save would have had its chance before the file is looked for.
    applications[0]->commitModel();
    system.world.advance(3s);
    ModelsList::fileWriteQueue()->sync([] { });
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing stored";
    // The preview has a source list of its own, which the fixture's destructor does not empty, so
    // that is done by hand before the shared model is dropped.
    preview.sourceList()->removeAllSubModels();
    TNQXMainModel::resetSharedForTesting();

    TNQXMainModel& main = start();
    EXPECT_TRUE(main.hasCommandNumberMonitor());
}

TEST_F(MainPopoverModelTest, ThePopoverControllerIsThePresenterItAttachesAndPinsTheSharedState)
{
    // The class registry outlasts a single test, so the name is registered here when nothing has
    // registered it yet.
    if (!QXIsInfoClassRegistered("TNQXMaterialContainerView"))
        QXRegisterInfoClass("TNQXMaterialContainerView", [] { return std::make_shared<QXDrawView>(); });
    const MarkupDictionary body{
        {"nsClass", Value(QXClass("QXDrawView"))},
        {"qxFlex", Value(MarkupDictionary{{"sizex", markupCGFloat(410)}, {"sizey", markupCGFloat(300)}})},
    };
    auto controller = TNQXMainPopoverController::make(body, nullptr, CGSizeMake(410, 300));
    controller->install();
    TNQXMainModel::attachPresenter(controller);
    // The shared model is made over no models list, and start() is not used. The presenter is
    // attached before and after this line; the check below is on the model set here.
    TNQXMainModel::setSharedForTesting(TNQXMainModel::make(nullptr));
    TNQXMainModel::attachPresenter(controller);
    TNQXMainModel& main = TNQXMainModel::sharedForMarkup();
    ASSERT_EQ(main.presenter(), controller);
    const std::shared_ptr<TNQXMainPopoverWindow> popover = controller->popover();

    std::vector<bool> sent;
    // The subscription is held in a variable for the rest of the test, so that both changes of the
    // pin reach the list.
    auto pins = TNQXMainPopoverState::shared().pinnedChanges.publisher().sink([&](bool pinned) { sent.push_back(pinned); });
    main.setIsPinned(true);
    EXPECT_TRUE(main.isPinned());
    // Pinning travels from the model through its presenter, the controller, to the popover window,
    // whose state is read directly.
    EXPECT_EQ(popover->state(), QXPopover::kStatePinned);

    // The content follows the width the model's rows were rebuilt for.
    const auto payloadWidth = [&popover]() -> std::optional<CGFloat> {
        const auto& payload = popover->payloadView();
        const auto layout = payload ? payload->vlFlexLayout() : nullptr;
        if (!layout || layout->style().size[0].kind != QXFlexLength::Kind::Fixed)
            return std::nullopt;
        return layout->style().size[0].points;
    };
    const CGFloat compact = WindowMode::shared().currentWidth();
    main.setWindowExpanded(true);
    system.world.runUntilIdle();
    // Without a real change of width the next check could pass on a layout that had not followed
    // at all.
    ASSERT_GT(WindowMode::shared().currentWidth(), compact);
    // For the expanded 676 the payload has to be 696 wide.
    EXPECT_EQ(payloadWidth(), WindowMode::shared().currentWidth() + 20) << "its margins beside the rows' width";

    // The popover must be on screen first; otherwise its being hidden after the unpinning would
    // prove nothing.
    popover->show(false);
    system.world.runUntilIdle();
    ASSERT_TRUE(popover->isVisible());
    main.setIsPinned(false);
    // Unpinning takes two steps: the state changes at once to torn off, and the window goes away
    // when the queued work runs.
    EXPECT_EQ(popover->state(), QXPopover::kStateTornOff);
    system.world.runUntilIdle();
    EXPECT_FALSE(popover->isVisible()) << "unpinning closes it";
    EXPECT_EQ(sent, (std::vector<bool>{true, false}));
    popover->close();
    // The window mode, the shared model and the attached presenter live outside the fixture's
    // members, so they are put back here before the controller goes out of scope.
    main.setWindowExpanded(false);
    TNQXMainModel::resetSharedForTesting();
    TNQXMainModel::attachPresenter({});
}

TEST_F(MainPopoverModelTest, TheMarkupReadsAndWritesTheModelByName)
{
    TNQXMainModel& main = start();
    auto music = favourite("Music");
    main.selection()->selectOnlyUID(music->uid());
    // A write by name goes through the same setter as a call from code, so the trigger's side
    // effect happens and not merely a stored value.
    EXPECT_TRUE(main.setValueForKey(platform::observation::AnyValue(true), "deleteSelectedSource"));
    EXPECT_FALSE(music->faved()) << "the trigger ran";
    const auto trigger = main.valueForKey("deleteSelectedSource");
    // Checks that the value is a Boolean before it is dereferenced on the next line.
    ASSERT_TRUE(trigger.get<bool>());
    EXPECT_FALSE(*trigger.get<bool>()) << "back to false at once";
    // A write of the wrong type is refused and reported by the result, without converting the
    // text; the same key then accepts a Boolean.
    EXPECT_FALSE(main.setValueForKey(platform::observation::AnyValue(std::string("yes")), "systemExpanded")) << "no Boolean";
    EXPECT_TRUE(main.setValueForKey(platform::observation::AnyValue(false), "systemExpanded"));
    EXPECT_FALSE(main.systemExpanded());
    EXPECT_FALSE(main.setValueForKey(platform::observation::AnyValue(true), "alertColumnVisible")) << "read only";
    ASSERT_TRUE(main.valueForKey("titleOffsetX").get<double>());
    EXPECT_EQ(*main.valueForKey("titleOffsetX").get<double>(), 0);
    // The probe is a shared hook. Nothing else changes between the two reads, so the offset going
    // from 0 to -80 shows that it follows the probe. Setting it back to null keeps the answer from
    // reaching later tests.
    TNQXMainModel::updateAvailableProbe() = [] { return true; };
    EXPECT_EQ(*main.valueForKey("titleOffsetX").get<double>(), -80) << "an update known to be available";
    TNQXMainModel::updateAvailableProbe() = nullptr;
    main.setHiddenSources({music}, {}, true);
    ASSERT_TRUE(main.valueForKey("excludedHiddenAboveVisible").get<bool>());
    EXPECT_TRUE(*main.valueForKey("excludedHiddenAboveVisible").get<bool>());
    // The markup receives the list as a general model pointer, so that is the type asked for here.
    EXPECT_TRUE(main.valueForKey("applicationSources").get<std::shared_ptr<QXModelBase>>());
}
