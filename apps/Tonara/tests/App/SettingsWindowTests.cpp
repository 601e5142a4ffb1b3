// The settings window: its markup builders, Command-Delete removing the selected exclusion, the resize time, the
// VoiceOver focus on the selected tab, settings mode beside System Settings, and pictures of each tab in two accents.
#include "SettingsWindowController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MWAppThemeCenter.h"
#include "MarkupFlexHostView.h"
#include "QXBuilderRenderer.h"
#include "QXMarkupClipShapeView.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"
#include "TNQXListView.h"
#include "QXListAccessibilityRowView.h"
#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "QXFlexHostView.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupTransition.h"
#include "QXTransition.h"
#include "QXView.h"
#include "SettingsMarkup.h"
#include "SettingsWindowMarkup.h"
#include "TNAppController.h"
#include "TNApplicationMarkup.h"
#include "TNPreferences.h"
#include "QXSelection.h"
#include "TNAudioExclusions.h"
#include "TNQXSettingsModel.h"
#include "TNQXWindowController.h"
#include "ThemeColours.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/System/WindowServerScene.h"

using platform::appkit::Application;
using platform::appkit::Event;
using platform::foundation::Value;

namespace {

constexpr uint64_t kShift = platform::appkit::kEventModifierFlagShift;
constexpr uint64_t kControl = platform::appkit::kEventModifierFlagControl;
constexpr uint64_t kOption = platform::appkit::kEventModifierFlagOption;
constexpr uint64_t kCommand = platform::appkit::kEventModifierFlagCommand;

// The compiled info of a node's root.
MarkupDictionary compiled(const QXMarkupNode& node)
{
    return node.compileInfo();
}

// The first node, depth first, whose compiled key holds `value`.
const QXMarkupNode* findNode(const QXMarkupNode& node, const char* key, const Value& value)
{
    // The node itself is tried before its children, so an outer match wins over an inner one. The
    // result points into the tree passed in, which must outlive it; null means that no node
    // matched.
    if (const Value* found = node.attributes.find(key); found && *found == value)
        return &node;
    for (const QXMarkupNode& child : node.children)
        if (const QXMarkupNode* inChild = findNode(child, key, value))
            return inChild;
    return nullptr;
}

// The box's help comes from three places in turn: the given text, the given key path, or a
// sentence made from the title. The tool tip and the accessibility help must agree in each case.
TEST(SettingsMarkup, ACheckBoxRowSaysWhatItTurnsOnOrOffUnlessItsHelpIsGiven)
{
    struct Row {
        const char* name;
        SettingsCheckboxRow row;
        std::optional<std::string> toolTip;
        std::optional<std::string> toolTipKeyPath;
        std::string accessibilityTitle;
    };
    // With the title "Play feedback" and no help, the text becomes "Turns Play feedback on or
    // off." A bound help leaves the fixed text out altogether, and a row with no title is still
    // spoken, as "Setting".
    const Row rows[] = {
        {"a title without help", {.title = "Play feedback", .keyPath = "feedback"}, "Turns Play feedback on or off.", std::nullopt,
            "Play feedback"},
        {"a fixed help", {.title = "Play feedback", .keyPath = "feedback", .help = SettingsCheckboxHelp {.text = "Clicks on change."}},
            "Clicks on change.", std::nullopt, "Play feedback"},
        {"a bound help", {.title = "Play feedback", .keyPath = "feedback", .help = SettingsCheckboxHelp {.keyPath = "feedbackHelp"}},
            std::nullopt, "feedbackHelp", "Play feedback"},
        {"neither title nor help", {.keyPath = "feedback"}, std::nullopt, std::nullopt, "Setting"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode markup = settingsCheckboxRowMarkup(row.row);
        // The row's markup holds more than the box, so the box is found by the key path its
        // accessibility value is bound to.
        const QXMarkupNode* box = findNode(markup, "axValueKeyPath", Value("feedback"));
        ASSERT_TRUE(box);
        // A missing attribute and one that is not a string both read as nullopt, which is how the
        // rows state that a key must not be there.
        const auto text = [&](const char* key) -> std::optional<std::string> {
            const Value* found = box->attributes.find(key);
            return found && found->string() ? std::optional<std::string>(*found->string()) : std::nullopt;
        };
        EXPECT_EQ(text("qxToolTip"), row.toolTip);
        EXPECT_EQ(text("axHelp"), row.toolTip);
        EXPECT_EQ(text("qxToolTipKeyPath"), row.toolTipKeyPath);
        EXPECT_EQ(text("axHelpKeyPath"), row.toolTipKeyPath);
        EXPECT_EQ(text("axTitle"), row.accessibilityTitle);
        // The box carries an empty title of its own, while the accessibility title still names it
        // for VoiceOver.
        EXPECT_EQ(text("qxTitle"), "");
        // The key has to be present and false; leaving it out would not satisfy this line.
        EXPECT_EQ(box->attributes.find("qxDisableOnNil")->boolValue(), false);
        EXPECT_EQ(box->generatedNameStem, "customView");
    }
    const QXMarkupNode disabled = settingsCheckboxRowMarkup({.title = "Play feedback", .keyPath = "feedback", .disableOnKey = "locked"});
    EXPECT_EQ(*findNode(disabled, "axValueKeyPath", Value("feedback"))->attributes.find("qxDisableOnKey"), Value("locked"));
    const QXMarkupNode boundTitle
        = settingsCheckboxRowMarkup({.title = "Play feedback", .keyPath = "feedback", .accessibilityTitleKeyPath = "feedbackTitle"});
    EXPECT_EQ(*findNode(boundTitle, "axValueKeyPath", Value("feedback"))->attributes.find("axTitleKeyPath"), Value("feedbackTitle"));
}

TEST(SettingsMarkup, ATabButtonIsAToggleTabBoundToItsSelectedKeyAndDrawsItsOnStyle)
{
    int presses = 0;
    const QXMarkupNode tab = settingsTabButtonMarkup("Audio", "audioTabSelected", "settings-audio", [&presses] { ++presses; });
    const MarkupDictionary info = compiled(tab);
    const auto text = [&](const char* key) {
        const Value* found = info.find(key);
        return found && found->string() ? *found->string() : std::string("<none>");
    };
    EXPECT_EQ(text("qxButtonType"), "toggle");
    EXPECT_EQ(text("axSubrole"), "AXTabButton");
    EXPECT_EQ(text("qxViewName"), "settingsTab-Audio");
    EXPECT_EQ(text("axTitle"), "Audio settings");
    // The tab's name is put in lower case inside the help sentence, while the tool tip and the
    // view name keep "Audio" as given.
    EXPECT_EQ(text("axHelp"), "Shows the audio settings");
    EXPECT_EQ(text("qxToolTip"), "Audio");
    EXPECT_EQ(text("qxValueKey"), "audioTabSelected");
    EXPECT_EQ(info.find("qxUseOnStyle")->boolValue(), true);
    const Value* cls = info.find("nsClass");
    ASSERT_TRUE(cls);
    // The class is matched by a part of its description, so the check does not depend on how the
    // value wraps the name.
    EXPECT_NE(cls->description().find("TNQXSegmentButtonView"), std::string::npos);
    // The title label draws the accent while its button is on.
    const QXMarkupNode* label = findNode(tab, "qxDefaultDisplayValue", Value("Audio"));
    ASSERT_TRUE(label);
    EXPECT_NE(label->attributes.find("qxForePainter")->description().find("AccentColor"), std::string::npos);
    // Passing nullopt takes the attribute away from the node instead of storing an empty one, so
    // the lookup gives null.
    EXPECT_EQ(accessibilitySubrole(tab, std::nullopt).attributes.find("axSubrole"), nullptr) << "none removes it";
}

// Two excluded applications, the first of the list selected.
void excludeTwoAndSelectTheFirst()
{
    // The order matters: the shared exclusions are set first, then copied into the model, and only
    // then are there rows to select. Both objects live for the process, so a caller gets two
    // exclusions again whatever the step before it removed.
    TNAudioExclusions::shared().setExclusions(
        {MWApplicationReference::initWithPath("/Applications/Music.app"), MWApplicationReference::initWithPath("/Applications/Podcasts.app")});
    auto model = TNQXSettingsModel::shared();
    model->syncExclusions();
    const auto rows = model->exclusions()->rows();
    if (!rows.empty())
        model->exclusions()->selection()->selectAsAnchor(rows.front()->uid());
}

// One screen, the markup's classes and the application's controller, as at launch.
class SettingsWindow : public ::testing::Test {
protected:
    // The steps build on each other: the screen and bundle come before the application, the
    // delegate before the markup, and the classes and transitions before the window that is built
    // from them. A failed ASSERT here makes the test's body be skipped.
    void SetUp() override
    {
        // The visible frame is 24 points shorter than the screen, 876 against 900, so window
        // placement has a strip it must keep out of.
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1}]})");
        ASSERT_TRUE(scene.ok());
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
        Application::shared().reset();
        // The launch answers are fixed, so the controller does not depend on how often the machine
        // running the tests has launched the application.
        TNAppController::Launch launch;
        launch.launchCount = [] { return int64_t(3); };
        launch.versionLaunchedBefore = [] { return true; };
        appController = std::make_shared<TNAppController>(std::move(launch));
        Application::shared().setDelegate(appController);
        // The markup's classes, as the application's start-up installs them; it registers the window markups too.
        TNInstallApplicationMarkup();
        TNRegisterApplicationWindowMarkups();
        // The launch's transition exchanges, which every placement of the window's views goes through.
        TNQXRegisterMarkupTransitions();
        installTransitionSwizzles();
        // The selected tab sits in shared preferences, so it is put back to General before the
        // window reads it; otherwise a test could open on the tab an earlier one left.
        TNPreferences::shared()->settingPaneState()->setSelectedTabAndStore(SelectedTab::general);
        controller = std::make_shared<SettingsWindowController>();
        auto loaded = controller->loadWindowFromInfo(std::shared_ptr<QXInfo>());
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    }
    // Much of what the tests change belongs to the process and not to the fixture: VoiceOver,
    // Reduce Motion, held modifiers, exclusions, the delegate, the screen and the transition
    // exchanges. Each is put back here so that the next test starts from the same state.
    void TearDown() override
    {
        controller->teardown();
        MWSetVoiceOverActive(false);
        platform::appkit::Workspace::shared().reset();
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        // Clearing the exclusions is not enough by itself: the shared model keeps its own rows
        // until it is synchronised.
        TNAudioExclusions::shared().setExclusions({});
        TNQXSettingsModel::shared()->syncExclusions();
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        Application::shared().setDelegate(nullptr);
        Application::shared().reset();
        // Work queued by the closing runs while the bundle path and the screen are still set; they
        // are taken away only afterwards.
        world.runUntilIdle();
        platform::foundation::Bundle::setMainBundlePath(std::nullopt);
        platform::appkit::Screen::setScene(nullptr);
        TNQXResetTransitionExchangesForTesting();
    }

    // Members are destroyed in reverse order, so the controllers go first, and the dispatch world
    // and the scratch settings are still there while they do.
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    std::shared_ptr<TNAppController> appController;
    std::shared_ptr<SettingsWindowController> controller;
};

TEST_F(SettingsWindow, TheWindowIsTheSettingsModelsFixedSizeContentAtLeastItsMinimum)
{
    auto window = controller->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "Settings");
    EXPECT_FALSE(window->styleMask() & QXWindowMarkup::kStyleResizable);
    EXPECT_EQ(controller->rootModel(), TNQXSettingsModel::shared());
    // The limits apply to the content, so the title bar is taken off the frame before comparing.
    const CGSize content = window->contentRectForFrameRect(window->frame()).size;
    EXPECT_GE(content.width, SettingsWindowController::kMinimumWidth);
    EXPECT_GE(content.height, SettingsWindowController::kMinimumHeight);
}

// Of Shift, Control, Option and Command, exactly Command must be held, with either delete key. A
// key that is not handled must also leave the exclusions alone, so each row checks the return
// value and the list.
TEST_F(SettingsWindow, CommandWithDeleteOrForwardDeleteRemovesTheSelectedExclusionOtherKeysPassOn)
{
    struct Row {
        const char* name;
        uint16_t keyCode;
        uint64_t flags;
        bool handled;
    };
    // Caps Lock is a modifier flag too, so comparing the raw flags with Command alone would
    // wrongly refuse the third row. Command-A has the right modifier but the wrong key, which
    // tests the key code by itself.
    const Row rows[] = {
        {"Command-Delete", SettingsWindowController::kDeleteKeyCode, kCommand, true},
        {"Command-Forward Delete", SettingsWindowController::kForwardDeleteKeyCode, kCommand, true},
        {"Command-Delete with Caps Lock", SettingsWindowController::kDeleteKeyCode, kCommand | platform::appkit::kEventModifierFlagCapsLock, true},
        {"Command-Shift-Delete", SettingsWindowController::kDeleteKeyCode, kCommand | kShift, false},
        {"Command-Option-Delete", SettingsWindowController::kDeleteKeyCode, kCommand | kOption, false},
        {"Command-Control-Delete", SettingsWindowController::kDeleteKeyCode, kCommand | kControl, false},
        {"plain Delete", SettingsWindowController::kDeleteKeyCode, 0, false},
        {"Command-A", 0, kCommand, false},
    };
    auto model = TNQXSettingsModel::shared();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set up again for each row, because a handled row removes one exclusion and the next must
        // start from two with the first selected.
        excludeTwoAndSelectTheFirst();
        Event event;
        event.type = platform::appkit::EventType::KeyDown;
        event.keyCode = row.keyCode;
        event.modifierFlags = row.flags;
        EXPECT_EQ(controller->handleKeyEquivalent(event, *controller->window()), row.handled);
        // Handled means that two exclusions become one, so just the selected one goes; otherwise
        // both remain.
        EXPECT_EQ(TNAudioExclusions::shared().exclusions().size(), row.handled ? 1u : 2u);
    }
}

// Shift alone makes the usual 0.15 seconds four times as long, 0.6. A second modifier cancels
// that, and Reduce Motion or VoiceOver gives zero; the fifth row shows that Reduce Motion wins
// over a held Shift.
TEST_F(SettingsWindow, ResizingTakesLongerWithShiftAloneAndNoTimeWithoutAnimations)
{
    struct Row {
        const char* name;
        uint64_t held;
        bool reduceMotion;
        bool voiceOver;
        double seconds;
    };
    const Row rows[] = {
        {"nothing held", 0, false, false, 0.15},
        {"Shift alone", kShift, false, false, 0.6},
        {"Shift with Option", kShift | kOption, false, false, 0.15},
        {"Shift with Command", kShift | kCommand, false, false, 0.15},
        {"Shift under Reduce Motion", kShift, true, false, 0},
        {"under VoiceOver", 0, false, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row sets the modifiers, Reduce Motion and VoiceOver, including the ones that are
        // off, so nothing carries over from the row before.
        ModifierFlagMonitor::shared().modifiersPressed.set(row.held);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, row.reduceMotion);
        MWSetVoiceOverActive(row.voiceOver);
        // The same target frame is used for every row, so a different time can only come from the
        // keys and the accessibility settings.
        EXPECT_EQ(controller->animationResizeTime(CGRectMake(0, 0, 440, 372)), row.seconds);
    }
}

TEST_F(SettingsWindow, UnderVoiceOverAFirstShowingFocusesTheSelectedTabAndASecondMovesNothing)
{
    // VoiceOver is on and the Audio tab selected before the window shows, because the showing is
    // what reads them. Audio is not the tab set up by the fixture, so focus on a fixed first tab
    // would fail.
    MWSetVoiceOverActive(true);
    TNQXSettingsModel::shared()->selectTab(TNQXSettingsModel::kAudioTab);
    // Notices posted while setting up are dropped here, so the count further down covers the
    // showing alone.
    platform::appkit::AccessibilityNotifications::reset();
    controller->showWindow(nullptr);
    auto window = controller->window();
    // The first responder is tested for null first: with no responder and no button found, two
    // nulls would compare equal and look like focus on the tab.
    EXPECT_FALSE(window->firstResponder() && window->firstResponder() == SettingsWindowController::selectedTabButton(*window->contentView()))
        << "not before the next turn";
    world.runUntilIdle();
    auto tab = SettingsWindowController::selectedTabButton(*window->contentView());
    // This text is for the failure message only. It lists each radio button's value, whether it
    // accepts focus and whether it is hidden, which are the likely reasons for finding no selected
    // tab.
    std::string seen;
    vlForViewAndSubviews(*window->contentView(), [&seen](platform::appkit::View& view) {
        if (view.accessibilityRole() != platform::appkit::kAccessibilityRadioButtonRole)
            return;
        const auto value = view.accessibilityValue();
        seen += (value ? value->description() : std::string("none")) + "/"
            + (platform::appkit::Responder::acceptsFirstResponderHook()(view) ? "accepts" : "refuses") + "/"
            + (view.isHiddenOrHasHiddenAncestor() ? "hidden" : "shown") + " ";
    });
    ASSERT_TRUE(tab) << seen;
    // The view's markup name is reached through QXView, so the button is cast before its info is
    // read.
    auto* markup = dynamic_cast<QXView*>(tab.get());
    ASSERT_TRUE(markup);
    EXPECT_EQ(markup->vlInfo()->stringForKey("qxViewName"), "settingsTab-Audio");
    EXPECT_EQ(window->firstResponder(), tab);
    // Exactly one notice must name the tab: none would leave VoiceOver unaware of the move, and
    // two could make it speak the tab twice.
    int focusNotices = 0;
    for (const auto& posted : platform::appkit::AccessibilityNotifications::posted())
        if (posted.name == platform::appkit::kAccessibilityFocusedUIElementChangedNotification && posted.element.viewElement() == tab)
            ++focusNotices;
    EXPECT_EQ(focusNotices, 1);

    // Shown again while it is visible: the person's focus stays where they took it.
    window->makeFirstResponder(nullptr);
    // Focus was cleared just before, so if this second showing moved focus again, the tab would be
    // first responder at the end.
    controller->showWindow(nullptr);
    world.runUntilIdle();
    EXPECT_NE(window->firstResponder(), tab);
}

TEST_F(SettingsWindow, WithoutVoiceOverShowingMovesNoFocus)
{
    controller->showWindow(nullptr);
    world.runUntilIdle();
    auto window = controller->window();
    EXPECT_NE(window->firstResponder(), SettingsWindowController::selectedTabButton(*window->contentView()));
}

// Settings mode is followed through a number on the application controller that goes up by one on
// entering and down by one on leaving. Entering twice or leaving twice would upset it, so the
// steps repeat both cases.
TEST_F(SettingsWindow, ShownBesideSystemSettingsTheApplicationIsInSettingsModeUntilItGoes)
{
    auto window = controller->window();
    // The checks are relative to this starting value, so the test does not rely on the number
    // being zero at launch.
    const int before = appController->settingsModeFlag();
    controller->windowStateDidChange(*window, true, true, std::string(SettingsWindowController::kSystemSettingsBundleIdentifier));
    EXPECT_EQ(appController->settingsModeFlag(), before) << "a main-actor task, not at once";
    world.runUntilIdle();
    EXPECT_EQ(appController->settingsModeFlag(), before + 1);
    controller->windowStateDidChange(*window, true, true, std::string(SettingsWindowController::kSystemSettingsBundleIdentifier));
    world.runUntilIdle();
    EXPECT_EQ(appController->settingsModeFlag(), before + 1) << "entered once";
    // Another application's identifier ends the mode although the window itself is still shown.
    controller->windowStateDidChange(*window, true, true, std::string("com.example.other"));
    world.runUntilIdle();
    EXPECT_EQ(appController->settingsModeFlag(), before);
    // No identifier at all counts as not being beside System Settings. The mode has already ended,
    // so the number must not drop a second time.
    controller->windowStateDidChange(*window, true, true, std::nullopt);
    world.runUntilIdle();
    EXPECT_EQ(appController->settingsModeFlag(), before);
    // The mode is entered again first, so that hiding the window has something to end; the
    // identifier stays the same in the next call, which leaves the hiding as the cause.
    controller->windowStateDidChange(*window, true, true, std::string(SettingsWindowController::kSystemSettingsBundleIdentifier));
    world.runUntilIdle();
    controller->windowStateDidChange(*window, false, false, std::string(SettingsWindowController::kSystemSettingsBundleIdentifier));
    world.runUntilIdle();
    EXPECT_EQ(appController->settingsModeFlag(), before) << "hidden is not beside anything";
}

// The pane the markup shows on `key`.
std::shared_ptr<platform::appkit::View> paneShownOn(platform::appkit::View& content, const std::string& key)
{
    // The walk has no early stop, so the test for an empty `pane` keeps the first match and passes
    // over later ones. The result is null when no view is shown on the key.
    std::shared_ptr<platform::appkit::View> pane;
    vlForViewAndSubviews(content, [&](platform::appkit::View& view) {
        auto* markup = dynamic_cast<QXView*>(&view);
        if (!pane && markup && markup->vlInfo() && markup->vlInfo()->stringForKey("qxShowOnKey") == key)
            pane = view.shared_from_this();
    });
    return pane;
}

TEST_F(SettingsWindow, TheCheckBoxesReadEnabledOrDisabledAsTheirSettingsStand)
{
    // Login items in a folder of the test's own; the bundle's identifier is the application's.
    platform::foundation::testing::ScratchFolder config("settings-checkboxes");
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    // The window is shown after the configuration folder has been redirected, so the login item
    // setting is read from the empty scratch folder and starts off.
    controller->showWindow(nullptr);
    world.runUntilIdle();
    // The boxes are kept in the order the walk meets them, and the checks below use that order:
    // index 0 is the login item and index 3 the update checks. The pointers do not own the views,
    // so the window must stay alive.
    std::vector<platform::appkit::View*> boxes;
    vlForViewAndSubviews(*controller->window()->contentView(), [&](platform::appkit::View& view) {
        if (view.className() == "TNQXSystemCheckBoxButton")
            boxes.push_back(&view);
    });
    // At least four boxes are needed before indices 0 and 3 may be used, hence an ASSERT that ends
    // the test.
    ASSERT_GE(boxes.size(), 4u) << "login, feedback, Super Volume Keys, update checks";
    const auto spoken = [](platform::appkit::View& box) {
        const auto value = box.accessibilityValue();
        return value && value->string() ? *value->string() : std::string("(none)");
    };
    auto model = TNQXSettingsModel::shared();
    EXPECT_EQ(spoken(*boxes[0]), "Disabled") << "not a login item";
    // The setting is changed through the model's key, as the binding does it, and the spoken value
    // is read after the world has run so that the observers have passed the change on.
    model->setValueForKey(platform::observation::AnyValue(true), "isInLoginItems");
    world.runUntilIdle();
    EXPECT_EQ(spoken(*boxes[0]), "Enabled");
    model->setValueForKey(platform::observation::AnyValue(false), "isInLoginItems");
    world.runUntilIdle();
    EXPECT_EQ(spoken(*boxes[0]), "Disabled");
    // The expected word is taken from the preference itself, so the check holds whichever way that
    // setting stands by default.
    const bool checking = TNPreferences::shared()->versionCheckEnabled();
    EXPECT_EQ(spoken(*boxes[3]), checking ? "Enabled" : "Disabled") << "update checks read from the preferences";
    ::unsetenv("XDG_CONFIG_HOME");
}

// A pane has to be visible, lie inside the content and start right under the toolbar. The last
// condition catches hidden panes that still take up room and push the shown one down.
TEST_F(SettingsWindow, EachTabShowsItsPaneInsideTheWindowAndBelowTheToolbar)
{
    struct Row {
        const char* tab;
        const char* shownOn;
    };
    // Each pane but the first is hidden as the window is built and shown by its tab.
    const Row rows[] = {
        {TNQXSettingsModel::kGeneralTab, "showGeneral"},
        {TNQXSettingsModel::kAppearanceTab, "showAppearance"},
        {TNQXSettingsModel::kAudioTab, "showAudio"},
        {TNQXSettingsModel::kGeneralTab, "showGeneral"},
    };
    auto model = TNQXSettingsModel::shared();
    controller->showWindow(nullptr);
    world.runUntilIdle();
    auto window = controller->window();
    auto& content = *window->contentView();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.tab) + " after the tab before");
        model->selectTab(row.tab);
        world.runUntilIdle();
        // Running until idle does the queued work; moving the clock on by a second also lets the
        // pane's transition finish, so the frame measured is the final one.
        world.advance(std::chrono::seconds(1));
        auto pane = paneShownOn(content, row.shownOn);
        ASSERT_TRUE(pane);
        EXPECT_FALSE(pane->isHiddenOrHasHiddenAncestor());
        // The pane's bounds are in its own coordinates; converted to the content's they can be
        // compared with the window's area and the toolbar's height.
        const CGRect placed = pane->convertRectToView(pane->bounds(), &content);
        EXPECT_TRUE(CGRectContainsRect(content.bounds(), placed))
            << placed.origin.x << "," << placed.origin.y << " " << placed.size.width << "×" << placed.size.height;
        EXPECT_GE(placed.origin.y, kSettingsToolbarHeight) << "below the toolbar";
        // The pane may start up to 20 points under the toolbar. Were a hidden pane still laid out
        // above it, the start would be lower by that pane's height.
        EXPECT_LE(placed.origin.y, kSettingsToolbarHeight + 20) << "right below it, not after the panes it hides";
        // The other panes are out of sight.
        for (const Row& other : rows) {
            // The rows are compared by key and not by position, because General is listed twice
            // and its second row must not demand that the pane on show be hidden.
            if (std::string(other.shownOn) != row.shownOn) {
                EXPECT_TRUE(paneShownOn(content, other.shownOn)->isHiddenOrHasHiddenAncestor()) << other.shownOn;
            }
        }
    }
}

TEST_F(SettingsWindow, TheBackdropFillsTheWindowOverTheMaterialAndLeavesTheToolbarsBandToIt)
{
    controller->showWindow(nullptr);
    world.runUntilIdle();
    auto& content = *controller->window()->contentView();
    // The walk meets a view lying further back before the one drawn over it, so the order of this
    // list also tells which of the two is on top.
    std::vector<platform::appkit::View*> layers;
    vlForViewAndSubviews(content, [&](platform::appkit::View& view) {
        if (view.className() == "TNQXMaterialContainerView" || view.className() == "TNQXSettingsPaneBackdropView")
            layers.push_back(&view);
    });
    ASSERT_EQ(layers.size(), 2U);
    EXPECT_EQ(layers[0]->className(), "TNQXMaterialContainerView") << "the material lies under the backdrop";
    platform::appkit::View& backdrop = *layers[1];
    const CGRect placed = backdrop.convertRectToView(backdrop.bounds(), &content);
    EXPECT_EQ(placed.size.width, content.bounds().size.width);
    EXPECT_EQ(placed.size.height, content.bounds().size.height);

    // Drawn at scale 1, so a pixel matches a point and the toolbar's height can be used directly
    // as a pixel row.
    auto picture = backdrop.cacheDisplayInRect(backdrop.bounds(), 1);
    ASSERT_TRUE(picture.ok()) << picture.error().message;
    const int middle = picture->width() / 2;
    // Three rows of the middle column are sampled: one inside the toolbar's band, one 2 pixels
    // below it and one 2 pixels above the bottom edge. Alpha is 0 in the first and 255 in the
    // others.
    EXPECT_EQ(picture->pixel(middle, 40).alpha, 0) << "the band shows the material";
    EXPECT_EQ(picture->pixel(middle, int(kSettingsToolbarHeight) + 2).alpha, 255) << "opaque below the band";
    EXPECT_EQ(picture->pixel(middle, picture->height() - 2).alpha, 255);
}

TEST_F(SettingsWindow, TheAppearanceControlsThatDimDoSoWhileTheWindowIsNotKey)
{
    TNQXSettingsModel::shared()->selectTab(TNQXSettingsModel::kAppearanceTab);
    controller->showWindow(nullptr);
    world.runUntilIdle();
    // The tab's transition may change opacity too, so it is left to finish before alpha values are
    // compared.
    world.advance(std::chrono::seconds(1));
    auto window = controller->window();
    std::vector<platform::appkit::View*> dimmed;
    // The views are found by the markup key that asks for dimming, not by class, so another
    // control given that key is covered as well.
    vlForViewAndSubviews(*window->contentView(), [&](platform::appkit::View& view) {
        auto* markup = dynamic_cast<QXView*>(&view);
        if (markup && markup->vlInfo() && markup->vlInfo()->hasKey("qxInactiveOpacity"))
            dimmed.push_back(&view);
    });
    ASSERT_FALSE(dimmed.empty()) << "the theme switcher dims";
    // Key status has to move to some other window, so a plain titled one is made for it.
    auto other = platform::appkit::Window::create<platform::appkit::Window>(
        CGRectMake(0, 0, 100, 100), platform::appkit::kWindowStyleMaskTitled);
    struct Step {
        const char* name;
        std::function<void()> act;
        double alpha;
    };
    // The steps depend on their order: full opacity while key, half once the other window takes
    // over, and full again on return, which shows that the dimming is undone.
    const Step steps[] = {
        {"key", [&] { window->makeKeyWindow(); }, 1.0},
        {"another window key", [&] { other->makeKeyAndOrderFront(); }, 0.5},
        {"key again", [&] { window->makeKeyWindow(); }, 1.0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        world.runUntilIdle();
        for (platform::appkit::View* view : dimmed)
            EXPECT_DOUBLE_EQ(view->alphaValue(), step.alpha) << view->className();
    }
    // The extra window is closed and the shared model put back on General, so neither reaches a
    // later test.
    other->close();
    TNQXSettingsModel::shared()->selectTab(TNQXSettingsModel::kGeneralTab);
}

bool samePixels(const platform::graphics::Bitmap& a, const platform::graphics::Bitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    // Rows are compared one by one over their width times 4 bytes. The stride may be longer than
    // that, and the padding at a row's end is not part of the picture, so one comparison of the
    // whole buffer could report a false difference.
    for (int row = 0; row < a.height(); ++row)
        if (std::memcmp(a.data() + row * a.stride(), b.data() + row * b.stride(), size_t(a.width()) * 4) != 0)
            return false;
    return true;
}

// The window drawn as it is now, on a light backdrop (the window's own background is clear).
platform::graphics::Bitmap pictureOf(const platform::appkit::Window& window)
{
    // Layers that still wait to be redrawn are drawn first; otherwise the picture could show the
    // state before the last change.
    vlForViewAndSubviews(*window.contentView(), [](platform::appkit::View& view) {
        if (const auto& layer = view.layer())
            layer->displayIfNeeded();
    });
    return platform::appkit::pictureOfWindow(window, platform::graphics::Color {0.93, 0.93, 0.95, 1});
}

// The highlight is judged from pixels and not from the views' state, so a row that knows it is
// selected but is drawn plain, or stays lit after losing the selection, fails.
TEST_F(SettingsWindow, TheExclusionListHighlightsExactlyItsSelectedRowsAsTheSelectionChanges)
{
    auto model = TNQXSettingsModel::shared();
    model->selectTab(TNQXSettingsModel::kAudioTab);
    controller->showWindow(nullptr);
    world.runUntilIdle();
    excludeTwoAndSelectTheFirst();
    world.runUntilIdle();
    world.advance(std::chrono::seconds(1));
    auto window = controller->window();
    window->makeKeyWindow();
    const auto rows = model->exclusions()->rows();
    ASSERT_EQ(rows.size(), 2U);
    // List rows are found through the model behind the view, whose uid is the one the selection
    // uses. Hidden row views are passed over, since they do not appear in the picture; null means
    // that no visible row shows that uid.
    const auto rowViewOf = [&](const std::string& uid) {
        QXListAccessibilityRowView* found = nullptr;
        vlForViewAndSubviews(*window->contentView(), [&](platform::appkit::View& view) {
            auto* row = dynamic_cast<QXListAccessibilityRowView*>(&view);
            const QXElement* element = row ? vlHelperMaybe(*row) : nullptr;
            if (element && element->model() && element->model()->uid() == uid && !row->isHiddenOrHasHiddenAncestor())
                found = row;
        });
        return found;
    };
    // A point of the row's trailing end, clear of its icon and name, in the window's picture.
    const auto sampleOf = [&](const platform::graphics::Bitmap& picture, QXListAccessibilityRowView& row) {
        // Converted to a null view, the rectangle is in window coordinates, which count up from
        // the bottom, while the picture counts down from the top. In a frame 400 high, a row
        // centred at 100 is therefore sampled at pixel row 300, 12 in from its trailing edge.
        const CGRect placed = row.convertRectToView(row.bounds(), nullptr);
        const double frameHeight = window->frame().size.height;
        return picture.pixel(int(CGRectGetMaxX(placed) - 12), int(frameHeight - CGRectGetMidY(placed)));
    };
    const auto differs = [](const platform::graphics::Pixel& a, const platform::graphics::Pixel& b) {
        // The differences of red, green and blue are added and must pass 60. A change of 20 in
        // each channel gives exactly 60 and still counts as the same, which leaves room for slight
        // shading between rows.
        return std::abs(int(a.red) - int(b.red)) + std::abs(int(a.green) - int(b.green)) + std::abs(int(a.blue) - int(b.blue)) > 60;
    };
    struct Step {
        const char* name;
        std::vector<size_t> selected;
    };
    // The steps add a row, drop one and then clear the selection, so each row is seen both gaining
    // and losing its highlight.
    const Step steps[] = {{"the first", {0}}, {"both", {0, 1}}, {"the second alone", {1}}, {"none", {}}};
    // The colour of an unselected row is taken once, from the second row in the first step, and
    // kept. The step with both rows selected has no plain row of its own to compare with.
    std::optional<platform::graphics::Pixel> unselected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        std::vector<std::string> uids;
        for (size_t index : step.selected)
            uids.push_back(rows[index]->uid());
        model->exclusions()->selection()->setSelectedUIDs(uids);
        world.runUntilIdle();
        const platform::graphics::Bitmap picture = pictureOf(*window);
        // All rows are sampled before any is judged: in the first step the selected row comes
        // first, but the plain colour it is compared with comes from the row after it.
        std::vector<platform::graphics::Pixel> samples;
        for (const auto& row : rows) {
            QXListAccessibilityRowView* view = rowViewOf(row->uid());
            ASSERT_TRUE(view);
            samples.push_back(sampleOf(picture, *view));
        }
        for (size_t index = 0; index < rows.size(); ++index) {
            const bool isSelected = std::find(step.selected.begin(), step.selected.end(), index) != step.selected.end();
            if (!isSelected && !unselected)
                unselected = samples[index];
        }
        ASSERT_TRUE(unselected) << "the first step leaves a row unselected";
        for (size_t index = 0; index < rows.size(); ++index) {
            const bool isSelected = std::find(step.selected.begin(), step.selected.end(), index) != step.selected.end();
            // The comparison works both ways: a selected row must differ from the plain colour,
            // and an unselected one must not.
            EXPECT_EQ(differs(samples[index], *unselected), isSelected) << "row " << index;
        }
    }
    model->selectTab(TNQXSettingsModel::kGeneralTab);
}

// The window is drawn on three tabs under two accents, the pictures are compared with one another,
// and all six are put on one sheet for a person to look at.
TEST_F(SettingsWindow, APictureShowsEachTabUnderTwoAccents)
{
    auto model = TNQXSettingsModel::shared();
    controller->showWindow(nullptr);
    world.runUntilIdle();
    // After the launch's own work: it restores the stored exclusions, which would replace these.
    excludeTwoAndSelectTheFirst();
    world.runUntilIdle();
    auto window = controller->window();
    window->makeKeyWindow();
    struct Accent {
        int64_t index;
        const char* name;
    };
    // The index is the accent's place in the list of colour options. It is used only to check that
    // the name still stands there; the model is given the name.
    const Accent accents[] = {{7, "Green"}, {3, "Pink"}};
    const SelectedTab tabs[] = {SelectedTab::general, SelectedTab::appearance, SelectedTab::audio};
    std::vector<std::vector<platform::graphics::Bitmap>> pictures;
    for (const Accent& accent : accents) {
        model->setAccentColorValue(accent.name);
        EXPECT_EQ(appColorOptions()[size_t(accent.index)].name, accent.name);
        // The pictures are kept by accent first and tab second, so pictures[1][0] is the General
        // tab under Pink.
        pictures.emplace_back();
        for (SelectedTab tab : tabs) {
            model->selectTab(std::string(rawValue(tab)));
            world.runUntilIdle();
            world.advance(std::chrono::seconds(1));   // what moves as the pane shows comes to rest
            if (tab == SelectedTab::audio) {
                // The exclusions' list takes the keyboard, as a click on it gives it, to show its selection.
                vlForViewAndSubviews(*window->contentView(), [&](platform::appkit::View& view) {
                    if (dynamic_cast<TNQXListView*>(&view))
                        window->makeFirstResponder(view.shared_from_this());
                });
                // The change of focus is left to take effect before the picture, so that the list
                // is drawn as having the keyboard.
                world.runUntilIdle();
            }
            pictures.back().push_back(pictureOf(*window));
        }
    }
    // The tabs differ from one another, and the selected tab's title takes the accent.
    const auto& first = pictures[0];
    // Equal pictures would mean that choosing a tab changed nothing on screen. Neighbouring tabs
    // are compared under the first accent, then the General tab under both accents.
    EXPECT_FALSE(samePixels(first[0], first[1]));
    EXPECT_FALSE(samePixels(first[1], first[2]));
    EXPECT_FALSE(samePixels(pictures[0][0], pictures[1][0])) << "another accent, another picture";

    constexpr int kGap = 12;
    const int width = first[0].width(), height = first[0].height();
    // Three columns need four gaps and two rows need three, counting the outer edges. For pictures
    // of 440 by 372 the sheet is 1320 + 48 = 1368 wide and 744 + 36 = 780 high.
    auto sheet = platform::graphics::Bitmap::create(width * 3 + kGap * 4, height * 2 + kGap * 3);
    ASSERT_TRUE(sheet.ok());
    {
        // The drawing context lives in a block of its own, so it is gone before the sheet is
        // written out.
        platform::graphics::CairoDrawingContext context(*sheet);
        // The sheet is painted white first, so that the gaps between the pictures have a defined
        // colour.
        context.setFillColor(platform::graphics::Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, sheet->width(), sheet->height()));
        context.fillPath();
        // Each accent takes a row and each tab a column. With a width of 440 the columns start at
        // 12, 464 and 916, so the last ends at 1356 and leaves the 12 of the outer gap.
        for (size_t row = 0; row < pictures.size(); ++row)
            for (size_t column = 0; column < pictures[row].size(); ++column)
                context.drawImage(pictures[row][column],
                    CGRectMake(kGap + double(column) * (width + kGap), kGap + double(row) * (height + kGap), width, height));
    }
    // A folder of this run's own: tests run at once must not write into each other's.
    const platform::foundation::testing::ScratchFolder folder("settings-window");
    EXPECT_TRUE(sheet->writePNG(folder.path() / "settings-window.png"));
    // The scratch folder is the run's own, so a copy to keep is written only when the variable
    // names a folder. Its file name is fixed, so a later run replaces the earlier picture.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        EXPECT_TRUE(sheet->writePNG(std::filesystem::path(keep) / "settings-window.png"));
    }
    // The model is shared by the process, so it is not left on the Audio tab that was drawn last.
    model->selectTab(TNQXSettingsModel::kGeneralTab);
}

} // namespace
