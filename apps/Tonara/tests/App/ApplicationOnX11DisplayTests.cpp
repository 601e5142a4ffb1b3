// The application started as it ships on a real X11 display (a private Xvfb, TONARA_WINDOW_SYSTEM=x11), used by a
// person's hand (XTEST): a click on a Settings check box stores its preference, "Desk" and Return typed into a name
// field rename its model, and the main popover hangs one point below the strip under its status item; what the
// server shows is what the windows drew. With TONARA_PICTURE_DIR set, the screen is written there after each.
#include "TNAppController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QXBuilderRenderer.h"
#include "QXDrawView.h"
#include "QXEditableTextFieldHost.h"
#include "QXEditableTextFieldMarkup.h"
#include "QXEditableTextFieldPreviewModel.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupNode.h"
#include "QXView.h"
#include "SettingsWindowController.h"
#include "StoredPreference.h"
#include "SubviewSearch.h"
#include "TNPreferences.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXSystemCheckBoxButton.h"
#include "WindowMode.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/X11Display.h"
#include "platform/AppKit/X11StatusStrips.h"
#include "platform/AppKit/testing/X11Hand.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Bundle.h"

using platform::appkit::Application;
using platform::appkit::View;
using platform::appkit::Window;
using platform::appkit::X11Display;
using platform::appkit::testing::X11Hand;
using platform::graphics::Bitmap;

namespace {

// The size the virtual screen is started with; the width serves again as the right-hand limit in
// the popover test.
constexpr int kScreenWidth = 1440;
constexpr int kScreenHeight = 900;

// The variable set for the fixture's length, as a person's shell would set it.
class ScopedVariable {
public:
    // The old value is copied into a string before setenv() runs, since the pointer getenv()
    // returned may no longer be valid after it.
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* before = std::getenv(name))
            m_before = before;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        // The optional keeps "not set" apart from "set to nothing": the first is unset again, the
        // second gets its empty value back.
        if (m_before)
            setenv(m_name, m_before->c_str(), 1);
        else
            unsetenv(m_name);
    }
    // A copy would put the old value back twice, the first time while the other object still
    // counts on the new one.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Just the pointer is kept, so the name has to outlive the object; the fixture passes string
    // literals.
    const char* m_name;
    std::optional<std::string> m_before;
};

// An exact comparison with no tolerance. The sizes are compared first, which keeps the loops
// inside both bitmaps.
bool samePixels(const Bitmap& a, const Bitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// A view's centre on the screen.
CGPoint screenCentreOf(const View& view)
{
    // Two steps: from the view's bounds to window coordinates, for which the null view stands, and
    // then to the screen. The view must already be in a window, because window() is dereferenced
    // without a check.
    const CGRect inWindow = view.convertRectToView(view.bounds(), nullptr);
    return view.window()->convertPointToScreen(CGPointMake(CGRectGetMidX(inWindow), CGRectGetMidY(inWindow)));
}

bool shown(const View& view)
{
    // A view counts as hidden when it or an ancestor is; the walk ends at the root, whose
    // superview is null.
    for (const View* at = &view; at; at = at->superview().get())
        if (at->isHidden())
            return false;
    return true;
}

// One server, one display connection and one application state per test. SetUp() opens the display
// but does not launch: the tests call launch() themselves, because they differ in whether the
// welcome is to finish.
class ApplicationOnX11Display : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = platform::graphics::testing::XvfbServer::start(kScreenWidth, kScreenHeight);
        // Without a server the test is skipped, not failed. TearDown() runs all the same, which is
        // why it checks the controller and the display before using them.
        if (!started)
            GTEST_SKIP() << started.error().message;
        server = std::move(*started);
        // Both variables must be in place before startIfChosen(), which takes no arguments and so
        // has to learn the display and the choice of window system from its surroundings.
        displayVariable.emplace("DISPLAY", server->displayName());
        windowSystem.emplace("TONARA_WINDOW_SYSTEM", "x11");

        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
        TNQXMainPopoverState::shared().reload();
        // The application object and the controller's once-per-process steps outlive a single
        // test, so they are put back before the launch; otherwise a second test in the process
        // would find those steps already done.
        Application::shared().reset();
        TNAppController::resetOncePerProcessSteps();
        TNAppController::resetStatusItemGate();
        // As Application::run() opens it, before the delegate hears of the launch.
        auto opened = X11Display::startIfChosen();
        // Two ways to fail are told apart: an error while opening, and success with a null display
        // because none was chosen.
        ASSERT_TRUE(opened && *opened) << (opened ? "no display chosen" : opened.error().message);
        display = *opened;
        // The hand gets a callback that runs the world until idle, so that the input it makes can
        // be handled by the application. The callback captures the fixture, which outlives the
        // hand.
        hand.emplace(*display, server->displayName(), [this] { world.runUntilIdle(); });
        ASSERT_TRUE(hand->isConnected());
    }
    // The application's own launch, every step as it ships. Unless `welcomed`, the welcome waits on a permission check
    // that never answers, so no engine starts; welcomed, the check and the tour answer at once and the welcome
    // finishes (the status item and the main popover come then) with the engine's steps only recorded.
    void launch(bool welcomed)
    {
        // The launch starts from the application's own description and single parts are replaced,
        // so whatever is not named here runs as in the application. The count of 3 and the
        // "launched before" answer make it neither a first launch nor the first of a version.
        TNAppController::Launch launch = TNAppController::Launch::application();
        launch.flags = {};
        launch.launchCount = [] { return int64_t(3); };
        launch.versionLaunchedBefore = [] { return true; };
        if (welcomed) {
            // Both replacements call done at once, so the welcome runs through inside
            // applicationDidFinishLaunching() and waits for no later turn.
            launch.beginTour = [](std::function<void()> done) { done(); };
            launch.checkPermissions = [](std::function<void()> done) { done(); };
            // The entries are removed by key, so a name has to match the one the launch was built
            // with to have an effect. An engine step added to the launch later would need its name
            // here as well.
            for (const char* engine : {"setAudiodEnabled", "TNAudio.shared", "PXNodeDescriptor.availableNodes",
                     "setEnableFarunitHosting", "ModelsList.shared", "TNBluetooth.shared", "startKnownDeviceTracking",
                     "startDevicePriorityEnforcement", "temporarilyEnforceOnDemandTaps", "permissionsUpdated",
                     "CYPermissionStatusChanged", "processListUpdated", "engineSwitches", "RLYManager.shared",
                     "TNGraphController.start"})
                launch.services.erase(engine);
        } else {
            // The completion is dropped without being called, which leaves the welcome waiting for
            // the rest of the test and brings no status item.
            launch.checkPermissions = [](std::function<void()>) { };
        }
        // The launch is moved from and must not be used after this. The fixture keeps the
        // controller, because TearDown() still needs its status item.
        controller = std::make_shared<TNAppController>(std::move(launch));
        Application::shared().setDelegate(controller);
        // Called by hand in the order the application would, after the delegate is set, because no
        // run loop is started here to do it.
        controller->applicationWillFinishLaunching();
        controller->applicationDidFinishLaunching();
        // The launch's queued work and its windows reach the server before a test looks for them.
        hand->settle();
    }
    void TearDown() override
    {
        // The status bar is shared by the process, so the item has to be taken out of it here and
        // does not go with the controller.
        if (controller && controller->statusItem())
            platform::appkit::StatusBar::systemStatusBar().removeStatusItem(controller->statusItem());
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        if (display) {
            // One more frame after the windows are closed and before the connection ends, while
            // the display can still pass the closing on to the server.
            display->frame();
            display->close();
        }
        // The display is closed but still held by the fixture, so the object the hand was built on
        // exists until the hand is gone.
        hand.reset();
        Application::shared().setDelegate(nullptr);
        Application::shared().reset();
        TNAppController::resetStatusItemGate();
        // Work left over from closing and resetting runs now, while the members are still there.
        world.runUntilIdle();
        platform::foundation::Bundle::setMainBundlePath(std::nullopt);
        platform::appkit::Screen::setScene(nullptr);
    }

    // The screen as the server shows it, written where TONARA_PICTURE_DIR says.
    void pictureOfScreen(const std::string& name)
    {
        // Without the variable nothing is captured or written. With it, the name "main-popover"
        // becomes "x11-main-popover.png" in that folder.
        const char* folder = std::getenv("TONARA_PICTURE_DIR");
        if (!folder)
            return;
        auto screen = hand->captureScreen();
        // A failed ASSERT leaves this helper alone; the test that called it goes on with the
        // failure recorded.
        ASSERT_TRUE(screen) << screen.error().message;
        EXPECT_TRUE(screen->writePNG(std::filesystem::path(folder) / ("x11-" + name + ".png")));
    }
    // What the server shows of the window is what the display drew for it.
    void expectShownAsDrawn(const Window& window)
    {
        // Two sources are compared: the pixels read back from the server, and the bitmap the
        // display keeps for the same window number. A window drawn but not sent, or sent in part,
        // makes them differ.
        auto read = display->capture(window.windowNumber());
        ASSERT_TRUE(read) << read.error().message;
        const Bitmap* drawn = display->drawnBitmap(window.windowNumber());
        ASSERT_NE(drawn, nullptr);
        EXPECT_TRUE(samePixels(*read, *drawn)) << window.title();
    }

    // Members are destroyed from the last to the first: the controller, the hand and the display
    // go before the variables are put back, the server stops after that, and the world goes last.
    // Moving a declaration changes that order.
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    std::unique_ptr<platform::graphics::testing::XvfbServer> server;
    std::optional<ScopedVariable> displayVariable;
    std::optional<ScopedVariable> windowSystem;
    std::shared_ptr<X11Display> display;
    std::optional<X11Hand> hand;
    std::shared_ptr<TNAppController> controller;
};

TEST_F(ApplicationOnX11Display, AClickOnASettingsCheckBoxStoresItsPreference)
{
    // The settings window needs no status item, so the welcome may stay unfinished.
    launch(false);
    controller->showPrefs(nullptr);
    hand->settle();
    // The controller may not exist yet, so it is checked before its window is asked for.
    auto settingsWindow = SettingsWindowController::shared() ? SettingsWindowController::shared()->window() : nullptr;
    ASSERT_TRUE(settingsWindow && settingsWindow->isVisible());
    ASSERT_NE(display->xWindowOf(settingsWindow->windowNumber()), 0u) << "the window is on the display";
    // The General pane's last box is that of periodic update checks, on until switched off.
    std::shared_ptr<TNQXSystemCheckBoxButton> box;
    // Each visible box overwrites the one before, so the last in the tree remains. Boxes on hidden
    // panes are passed over by shown(). A box added further down the pane would be picked instead.
    vlForViewAndSubviews(*settingsWindow->contentView(), [&](View& view) {
        if (auto found = std::dynamic_pointer_cast<TNQXSystemCheckBoxButton>(view.shared_from_this()); found && shown(*found))
            box = found;
    });
    ASSERT_TRUE(box);
    const auto& preferences = TNPreferences::shared();
    // The starting point matters: if the preference were off, the click would turn it on and the
    // checks below would be about the opposite change.
    ASSERT_TRUE(preferences->versionCheckEnabled());

    hand->clickAt(screenCentreOf(*box));
    EXPECT_FALSE(preferences->versionCheckEnabled()) << "the click turned it off";
    // The click is followed through three places: the preferences object, the stored defaults and
    // the box's own state. The stored value is read back separately, so a change held just in
    // memory would be noticed.
    const auto stored = storedPreferenceObject(MWPreferences::kVersionCheckEnabledKey);
    ASSERT_TRUE(stored) << "in the defaults";
    EXPECT_EQ(stored->boolValue(), false);
    EXPECT_EQ(box->buttonState(), 0);
    // The world's clock moves when told to, so no real time passes. The pause and the settling let
    // drawing begun by the click finish before the pictures are compared.
    world.advance(std::chrono::milliseconds(300));
    hand->settle();
    expectShownAsDrawn(*settingsWindow);
    pictureOfScreen("settings-check-box");

    // A second click turns it on again.
    hand->clickAt(screenCentreOf(*box));
    // Back to the first state, which shows that the box toggles and does not merely switch off.
    EXPECT_TRUE(preferences->versionCheckEnabled());
}

TEST_F(ApplicationOnX11Display, DeskAndReturnTypedIntoANameFieldRenameItsModel)
{
    // The rename uses its own window; the launch is there to set the application up as it ships.
    launch(false);
    // The name field as the application's markup makes it, over its model, in a window of its own.
    auto model = QXEditableTextFieldPreviewModel::create();
    model->setName("Speakers");
    // The keys "name" and "editing" tie the field to the model properties that the checks below
    // read back through name() and editing().
    const QXMarkupNode row = QXMarkupNode::stack("row", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {},
        {QXEditableTextFieldMarkup::editableTextField({.textKey = "name", .placeholder = "Name", .editingKey = "editing"})});
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(QXMarkupNode::frameHost(320, 32, false, {row}).compileInfo()));
    ASSERT_TRUE(made.ok()) << made.error().message;
    auto root = std::dynamic_pointer_cast<QXView>(made.value());
    ASSERT_TRUE(root);
    auto window = Window::create(CGRectMake(400, 500, 320, 32), platform::appkit::kWindowStyleMaskTitled);
    window->setTitle("Rename");
    // The model is attached before the window comes up, so the field has "Speakers" in it when the
    // window is first shown.
    vlAttachViewsToModel(*root, model);
    root->setFrame(CGRectMake(0, 0, 320, 32));
    window->contentView()->addSubview(root);
    window->makeKeyAndOrderFront();
    // The layout is made at once, because the click below aims at the pencil's centre and that is
    // worked out from its frame.
    root->vlLayoutFlexNow();
    hand->settle();
    auto pencil = firstSubviewOfKind<QXEditableTextFieldPencilButton>(*root);
    auto input = firstSubviewOfKind<QXEditableTextFieldInput>(*root);
    // Both views are looked up by type in the built tree. Without them there is nothing to aim at,
    // so the test stops here.
    ASSERT_TRUE(pencil && input);

    hand->clickAt(screenCentreOf(*pencil));
    EXPECT_TRUE(model->editing()) << "the pencil clicked begins the edit";
    EXPECT_NE(input->currentEditor(), nullptr) << "the input takes the keys";
    // What was there is selected: typing replaces it.
    hand->type("Desk");
    pictureOfScreen("name-field-editing");
    hand->key(X11Hand::kReturn);
    // Exactly "Desk": had the old text not been selected, the typed letters would have been joined
    // to "Speakers".
    EXPECT_EQ(model->name(), "Desk");
    EXPECT_FALSE(model->editing()) << "Return ends the edit";
    world.advance(std::chrono::milliseconds(300));
    hand->settle();
    expectShownAsDrawn(*window);
    pictureOfScreen("name-field-renamed");
}

TEST_F(ApplicationOnX11Display, TheMainPopoverHangsAPointBelowTheStripCentredUnderItsStatusItem)
{
    // The status item comes when the welcome finishes, so this test needs the welcomed launch.
    launch(true);
    const auto& item = controller->statusItem();
    // Item, button and window are checked in turn, since the button's window is used for the
    // position.
    ASSERT_TRUE(item && item->button() && item->button()->window());
    auto itemWindow = item->button()->window();
    hand->settle();
    const uint32_t itemXWindow = display->xWindowOf(itemWindow->windowNumber());
    ASSERT_NE(itemXWindow, 0u) << "the status item is on the display";
    // Root coordinates count down from the top of the screen, so 0 is the upper edge.
    EXPECT_EQ(hand->rootOrigin(itemXWindow).y, 0) << "on the strip at the screen's top";

    controller->showMainPopoverWithActivate(false);
    hand->settle();
    // The controller is asked for the popover after it has been shown, and the reference is
    // checked before use.
    const auto& popover = controller->mainPopover();
    ASSERT_TRUE(popover && popover->isVisible());
    const uint32_t popoverXWindow = display->xWindowOf(popover->windowNumber());
    ASSERT_NE(popoverXWindow, 0u) << "the popover is on the display";

    // In root pixels (y down): the strip ends at its height; the body's top is one point further down.
    const CGRect frame = popover->frame();
    // The window is larger than the body it draws, so the checks measure from the body and not
    // from the frame.
    const CGRect body = popover->bodyForFrame(frame);
    const CGPoint popoverAt = hand->rootOrigin(popoverXWindow);
    // Window coordinates go up and root coordinates go down. The gap between the two tops is taken
    // in the first and added in the second: with a frame top of 880 and a body top of 870, the
    // body starts 10 pixels below the window's root position.
    const CGFloat bodyTop = popoverAt.y + (CGRectGetMaxY(frame) - CGRectGetMaxY(body));
    EXPECT_EQ(bodyTop, platform::appkit::X11StatusStrips::kHeight + 1);
    const CGPoint itemAt = hand->rootOrigin(itemXWindow);
    const CGRect itemFrame = itemWindow->frame();
    // The body's middle is turned into an offset within the window and then added to where the
    // server has the window.
    const CGFloat bodyCentre = popoverAt.x + (CGRectGetMidX(body) - frame.origin.x);
    // Half a pixel is allowed, because windows sit on whole pixels and the middle of an odd width
    // does not.
    EXPECT_NEAR(bodyCentre, itemAt.x + itemFrame.size.width / 2, 0.5) << "centred under the item";
    // The strip keeps the items far enough from the screen's end for the popover to stay on it, expanded too.
    const CGFloat expandedRightEnd = bodyCentre + (frame.size.width - body.size.width) / 2 + WindowMode::expandedWidth / 2;
    // The right end is the centre, plus half of what the window has beyond its body, plus half the
    // expanded width. With a centre of 1000, a surplus of 20 and a width of 600 it would be 1000 +
    // 10 + 300 = 1310, inside 1440.
    EXPECT_LE(expandedRightEnd, kScreenWidth);
    world.advance(std::chrono::milliseconds(300));
    hand->settle();
    expectShownAsDrawn(*popover);
    pictureOfScreen("main-popover");
}

TEST_F(ApplicationOnX11Display, AWindowDraggedByAMarkedViewKeepsThePointersOffsetFromThePress)
{
    launch(false);
    // Borderless, so there is no title bar that could do the moving in the view's place.
    auto window = Window::create(CGRectMake(300, 300, 300, 200), platform::appkit::kWindowStyleMaskBorderless);
    auto handle = std::make_shared<QXDrawView>();
    (void)handle->vlSetInfo(QXInfo::infoWithDictionary(platform::foundation::Value(
        platform::foundation::Dictionary {{"qxCanMoveWindow", platform::foundation::Value(true)}})));
    // The handle covers the whole window, so the press at (400, 400) is sure to land on it.
    handle->setFrame(CGRectMake(0, 0, 300, 200));
    window->contentView()->addSubview(handle);
    window->makeKeyAndOrderFront();
    hand->settle();
    const uint32_t xWindow = display->xWindowOf(window->windowNumber());
    ASSERT_NE(xWindow, 0u);
    // The server's own position is kept as well, so that the move is checked on both sides: in the
    // frame and on the display.
    const CGPoint rootBefore = hand->rootOrigin(xWindow);

    // Past the drag threshold at the first step: the window moves by the whole travel, not the travel less the step.
    hand->drag(CGPointMake(400, 400), CGPointMake(480, 340));
    // The travel is 80 to the right and 60 down, from (400, 400) to (480, 340). The origin (300,
    // 300) must follow to (380, 240); had the first step been lost to the threshold, it would fall
    // short.
    EXPECT_TRUE(CGPointEqualToPoint(window->frame().origin, CGPointMake(380, 240)))
        << window->frame().origin.x << ", " << window->frame().origin.y;
    EXPECT_EQ(hand->rootOrigin(xWindow).x, rootBefore.x + 80);
    EXPECT_EQ(hand->rootOrigin(xWindow).y, rootBefore.y + 60) << "down the root as up the screen";
}

TEST_F(ApplicationOnX11Display, TheMainPopoverPinnedByItsToggleMovesWithThePointerByItsTitleStripAndADoubleClickSwitchesItsWidth)
{
    launch(true);
    controller->showMainPopoverWithActivate(false);
    // The popover gets time to finish appearing, so that the positions read below no longer
    // change.
    world.advance(std::chrono::milliseconds(500));
    hand->settle();
    const auto& popover = controller->mainPopover();
    ASSERT_TRUE(popover && popover->isVisible());
    const uint32_t xWindow = display->xWindowOf(popover->windowNumber());
    ASSERT_NE(xWindow, 0u);
    std::shared_ptr<View> strip, pin;
    vlForViewAndSubviews(*popover->contentView(), [&](View& view) {
        // Info is carried by QXView, so other views give a null pointer here and are left out by
        // the check below.
        const auto* markup = dynamic_cast<const QXView*>(&view);
        const auto& info = markup ? markup->vlInfo() : nullptr;
        if (!info || !shown(view))
            return;
        // The strip is the first visible view that both has a double-click action and lets a press
        // move the window; either trait alone is not enough.
        if (!strip && info->objectForKey("qxBuilderDoubleClickAction") && view.mouseDownCanMoveWindow())
            strip = view.shared_from_this();
        // The pin button is recognised by its accessibility title, so a change to that text breaks
        // the search and not the button.
        if (const auto* title = info->objectForKey("axTitle"); title && title->string() && *title->string() == "Pin popover")
            pin = view.shared_from_this();
    });
    ASSERT_TRUE(strip && pin);
    // Where no control sits: the strip's inset below its controls, in the middle.
    const auto onStrip = [&] {
        // Worked out afresh at each call, because the strip moves along with the popover.
        const CGRect rect = strip->convertRectToView(strip->bounds(), nullptr);
        // Window coordinates go up, so the lower edge plus 4 is a point just inside the strip's
        // bottom.
        const CGPoint at = popover->convertPointToScreen(CGPointMake(CGRectGetMidX(rect), CGRectGetMinY(rect) + 4));
        // Pointer positions are whole pixels; rounding first keeps the travel at exactly 60 and
        // 40.
        return CGPointMake(std::round(at.x), std::round(at.y));
    };

    // While attached, the same drag must change nothing, neither place nor size, so the whole
    // rectangle is compared.
    const CGRect attached = popover->frame();
    hand->drag(onStrip(), CGPointMake(onStrip().x + 60, onStrip().y - 40));
    EXPECT_TRUE(CGRectEqualToRect(popover->frame(), attached)) << "attached, it stays below its status item";

    hand->clickAt(screenCentreOf(*pin));
    world.advance(std::chrono::milliseconds(500));
    hand->settle();
    // If the pin did not take, the next drag would just repeat the attached case, so the test
    // stops.
    ASSERT_TRUE(popover->isPinned()) << "its own toggle detached it";
    const CGRect pinned = popover->frame();
    const CGPoint rootBefore = hand->rootOrigin(xWindow);
    // Taken once and used for both ends: the strip moves during the drag, and a point worked out
    // later would lie elsewhere.
    const CGPoint from = onStrip();
    hand->drag(from, CGPointMake(from.x + 60, from.y - 40));
    // On the screen 40 less is further down, so the origin drops by 40 while the root position
    // below grows by 40.
    EXPECT_TRUE(CGPointEqualToPoint(popover->frame().origin, CGPointMake(pinned.origin.x + 60, pinned.origin.y - 40)))
        << popover->frame().origin.x << ", " << popover->frame().origin.y << " from " << pinned.origin.x << ", " << pinned.origin.y;
    EXPECT_EQ(hand->rootOrigin(xWindow).x, rootBefore.x + 60);
    EXPECT_EQ(hand->rootOrigin(xWindow).y, rootBefore.y + 40);
    pictureOfScreen("main-popover-moved");

    // The width mode is read and not assumed, so the test holds whichever width it starts with.
    const bool expanded = WindowMode::shared().windowExpanded();
    const CGRect moved = popover->frame();
    // The strip has moved since the drag, so the pointer is put on its new place first.
    hand->moveTo(onStrip());
    hand->click();
    // The world's clock is not advanced between the two clicks, which lets them count as one
    // double click.
    hand->click();
    EXPECT_NE(WindowMode::shared().windowExpanded(), expanded) << "a double click on the strip switches the width";
    EXPECT_TRUE(CGPointEqualToPoint(popover->frame().origin, moved.origin)) << "clicks without travel leave it where it was";
    world.advance(std::chrono::milliseconds(500));
    hand->settle();
    // The width mode is shared by the process and is put back for the tests that follow.
    WindowMode::shared().setWindowExpanded(expanded);
}

} // namespace
