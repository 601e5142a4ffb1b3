// Tests of the Audio Devices window as its controller opens it over simulated devices: its key, title, style and frame
// name; centred on the first opening and its frame restored after moving, resizing and a new run over the same
// defaults; discovery following whether the application is in front; the permissions watch while System Settings
// is; the nickname being typed kept when the window closes or the application goes to the background; the sidebar's
// list taking the keys first; the order sheet over the window reading the order model; and the whole window drawn to
// a picture and shown in a real X11 window.
#include "TNDevicesWindowController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "CYPermissionsManager.h"
#include "DeviceLevelMeters.h"
#include "DeviceSettingsTesting.h"
#include "HDXDevice+TNDeviceNames.h"
#include "QXInfo.h"
#include "QXView.h"
#include "TNApplicationMarkup.h"
#include "TNQXDeviceLevelMeterView.h"
#include "TNQXDeviceNicknameTextField.h"
#include "TNQXListView.h"
#include "TNQXPriorityDeviceModel.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/System/WindowServerScene.h"
#include "platform/System/testing/UnusedPid.h"

using platform::appkit::Application;
using platform::appkit::View;
using platform::appkit::Window;
using platform::system::testing::unusedPid;

namespace {

// Must agree with the visible frame in the scene the fixture installs, because centredFrame works
// out the expected position from it.
constexpr CGRect kVisibleFrame {{0, 0}, {1440, 876}};

// Tests the root first and then goes depth first through the subviews in order, skipping null
// ones. The result is a plain pointer into the tree, valid only while the tree keeps that view,
// and null when there is no such view.
template<typename T>
T* firstOf(View& root)
{
    if (auto* found = dynamic_cast<T*>(&root))
        return found;
    for (const auto& subview : root.subviews())
        if (T* found = subview ? firstOf<T>(*subview) : nullptr)
            return found;
    return nullptr;
}

// Prepares what the window needs from outside itself: the markup, one simulated screen, an
// application in front and a selected device. The tests then call open, and the destructor takes
// the shared state back down.
class DevicesWindowController : public devicesettings_testing::DeviceSettingsTest {
protected:
    DevicesWindowController()
    {
        // The application's markup and the window's markup class are registered here, before open
        // loads the window from the information stored under its key.
        TNInstallApplicationMarkup();
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [
            {"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1}]})");
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow. The same holds in open, which returns a value.
        EXPECT_TRUE(scene.ok());
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        TNQXWindowController::registerWindowMarkups({TNDevicesWindowController::markupClass()});
        Application::shared().activateIgnoringOtherApps(true);
        // With a microphone selected the window shows the input pane, which the level meter test
        // relies on, and the nickname test edits this device's name.
        select(mic);
    }
    // The controllers go first, while the screen and the application state they use are still in
    // place, and the loop is run so that their pending work finishes. Only then is the shared
    // state reset, and a last run delivers what the resetting itself has posted.
    ~DevicesWindowController() override
    {
        for (const auto& made : controllers)
            made->teardown();
        world.runUntilIdle();
        TNQXDevicesWindowModel::setPermissionsManager(nullptr);
        platform::appkit::Workspace::shared().postFrontmostApplication(std::nullopt);
        Application::shared().deactivate();
        platform::appkit::Screen::setScene(nullptr);
        world.runUntilIdle();
    }

    // A controller over the test's model, its window loaded and shown.
    std::shared_ptr<TNDevicesWindowController> open()
    {
        auto controller = TNDevicesWindowController::create(model);
        // Recorded before anything can fail, so the destructor tears the controller down even when
        // a test ends early.
        controllers.push_back(controller);
        EXPECT_TRUE(controller->loadWindowFromInfo(QXInfo::infoForKey("TNDevicesWindow")));
        controller->showWindow(nullptr);
        world.runUntilIdle();
        return controller;
    }
    // Half of the spare width goes to the left and six tenths of the spare height below, so the
    // window sits a little above the middle. A frame of 800 by 432 would land at x = 320 and y =
    // 266.4, with 177.6 left above it.
    static CGRect centredFrame(CGSize size)
    {
        return CGRectMake(kVisibleFrame.origin.x + (kVisibleFrame.size.width - size.width) * 0.5,
            kVisibleFrame.origin.y + (kVisibleFrame.size.height - size.height) * 0.6, size.width, size.height);
    }

    // Shares ownership with the tests, so a test that wants a controller gone has to take it out
    // of here as well.
    std::vector<std::shared_ptr<TNDevicesWindowController>> controllers;
};

TEST_F(DevicesWindowController, TheWindowsKeyTitleStyleAndFrameName)
{
    const auto info = QXInfo::infoForKey("TNDevicesWindow");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->stringForKey("qxWindowTitle"), "Audio Devices");
    // Checked in the stored information and again on the window, which shows that the value is
    // carried through the loading unchanged.
    EXPECT_EQ(info->integerForKey("qxWindowStyleMask", 0), 32783);
    const auto controller = open();
    const std::shared_ptr<Window> window = controller->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "Audio Devices");
    EXPECT_EQ(window->styleMask(), 32783u);
    EXPECT_EQ(window->frameAutosaveName(), "AudioDevicesWindow");
    EXPECT_EQ(controller->rootModel(), model);
    // The frame includes the title bar, so the content size is taken out of it first. The width
    // may grow beyond 800, whereas the height is fixed at 432.
    const CGSize content = window->contentRectForFrameRect(window->frame()).size;
    EXPECT_GE(content.width, 800);
    EXPECT_EQ(content.height, 432);
}

TEST_F(DevicesWindowController, TheSidebarsListTakesTheKeysAfterOpening)
{
    const auto controller = open();
    const std::shared_ptr<Window> window = controller->window();
    auto* list = firstOf<TNQXListView>(*window->contentView());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(window->initialFirstResponder().get(), list);
    // The controller's own search has to find the same view as the one written for these tests.
    EXPECT_EQ(TNDevicesWindowController::firstListView(*window->contentView()).get(), list) << "depth first, in order";
    // A tree without a list yields null instead of some other view.
    auto bare = std::make_shared<View>(CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(TNDevicesWindowController::firstListView(*bare), nullptr);
}

TEST_F(DevicesWindowController, FirstShownCentredThenTheMovedAndResizedFrameComesBackAfterARelaunch)
{
    // There must be no saved frame at the start, or the window would be restored and not centred.
    ASSERT_FALSE(Application::shared().userDefaults()->objectForKey("NSWindow Frame AudioDevicesWindow"));
    auto first = open();
    std::shared_ptr<Window> window = first->window();
    const CGRect opened = window->frame();
    const CGRect centred = centredFrame(opened.size);
    // One point of slack on each axis allows for the position being rounded to whole points.
    EXPECT_NEAR(opened.origin.x, centred.origin.x, 1);
    EXPECT_NEAR(opened.origin.y, centred.origin.y, 1);

    // Both the origin and the size are changed, so that the restored frame shows that all of it
    // was saved and not just the position.
    const CGRect moved = CGRectMake(120, 90, opened.size.width + 140, opened.size.height + 60);
    window->setFrame(moved, false);
    world.runUntilIdle();
    window->orderOut();
    world.runUntilIdle();
    // The run ends: its controller and window go.
    first->teardown();
    window->close();
    // The fixture's list holds a reference too. Left there, the controller would outlive its run
    // and be torn down a second time by the destructor.
    std::erase(controllers, first);
    // With the list entry gone, these two resets drop the test's own references, so the second
    // opening starts from the defaults alone.
    first.reset();
    window.reset();
    world.runUntilIdle();
    ASSERT_TRUE(Application::shared().userDefaults()->objectForKey("NSWindow Frame AudioDevicesWindow"));
    // Writes the saved frame out before the next run reads it.
    ASSERT_TRUE(Application::shared().userDefaults()->synchronize());

    // The next run: a new controller over the same defaults.
    auto second = open();
    const CGRect restored = second->window()->frame();
    // Compared exactly, with no slack, because a frame that is merely close would drift a little
    // at every launch.
    EXPECT_EQ(restored.origin.x, moved.origin.x);
    EXPECT_EQ(restored.origin.y, moved.origin.y);
    EXPECT_EQ(restored.size.width, moved.size.width);
    EXPECT_EQ(restored.size.height, moved.size.height);
    EXPECT_FALSE(second->needsFirstShowPlacement()) << "a saved frame is not centred again";
}

TEST_F(DevicesWindowController, DiscoveryRunsWhileTheApplicationIsInFrontAndTheWatchWhileSystemSettingsIs)
{
    auto manager = CYPermissionsManager::withPermissions({}, nullptr);
    // Installed before the window opens, so the model has this manager from the start and its
    // watch can be observed. The destructor takes it away again.
    TNQXDevicesWindowModel::setPermissionsManager(manager);
    const auto controller = open();
    EXPECT_TRUE(model->discoveryActive());

    Application::shared().deactivate();
    world.runUntilIdle();
    EXPECT_FALSE(model->discoveryActive()) << "another application in front";
    Application::shared().activateIgnoringOtherApps(true);
    world.runUntilIdle();
    EXPECT_TRUE(model->discoveryActive()) << "back in front";

    const platform::system::RunningApplication systemSettings {
        unusedPid(4101), TNQXDevicesWindowModel::kSystemSettingsBundleID};
    // Announces another application as frontmost while the window stays open. That one notice has
    // two effects: it starts the permissions watch and stops discovery.
    platform::appkit::Workspace::shared().postFrontmostApplication(systemSettings);
    world.runUntilIdle();
    EXPECT_TRUE(manager->isWatching()) << "shown while System Settings is frontmost";
    EXPECT_FALSE(model->discoveryActive());

    // System Settings is still frontmost here, so it is the window's going that ends the watch.
    // Discovery must not start again in its place.
    controller->window()->orderOut();
    world.runUntilIdle();
    EXPECT_FALSE(manager->isWatching()) << "closed";
    EXPECT_FALSE(model->discoveryActive());
}

TEST_F(DevicesWindowController, TheNicknameBeingTypedIsKeptOnClosingAndOnSwitchingAway)
{
    const auto controller = open();
    const std::shared_ptr<Window> window = controller->window();
    auto* field = firstOf<TNQXDeviceNicknameTextField>(*window->contentView());
    ASSERT_NE(field, nullptr);
    // Each case leaves the edit in another way, and the checks after it are the same for both.
    const struct {
        const char* how;
        const char* typed;
        std::function<void()> leave;
    } cases[] = {
        {"closing", "Desk", [&] { window->close(); }},
        {"switching away", "Studio", [] { Application::shared().deactivate(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Shown again on each pass, because the first case closes the window.
        controller->showWindow(nullptr);
        world.runUntilIdle();
        // Giving the field the keyboard focus is what starts the edit; the editor asserted below
        // exists only during one. The window takes a shared pointer, and firstOf gave a plain one.
        ASSERT_TRUE(window->makeFirstResponder(field->shared_from_this()));
        world.runUntilIdle();
        ASSERT_TRUE(field->currentEditor());
        // Everything is selected so that the typing replaces the old text. Without this the second
        // pass would mix "Studio" with the "Desk" kept by the first.
        field->currentEditor()->selectAll();
        field->currentEditor()->insertText(c.typed);
        c.leave();
        world.runUntilIdle();
        EXPECT_FALSE(field->currentEditor()) << "the edit ended";
        EXPECT_EQ(field->stringValue(), c.typed) << "and kept what was typed";
        // Read from the device, since the field alone could show the text without its having been
        // stored.
        EXPECT_EQ(nickname(*mic), std::optional<std::string>(c.typed)) << "as the device's nickname";
        EXPECT_FALSE(model->nicknameEditing()) << "the sidebar takes its order again";
        // Brings the application back to the front, which the pass after switching away would
        // otherwise lack.
        Application::shared().activateIgnoringOtherApps(true);
    }
}

TEST_F(DevicesWindowController, ThePreferredOrderSheetOverTheWindowReadsTheOrderModel)
{
    std::vector<std::string> misbound;
    // Ends the log capture however the test is left, including through a failed ASSERT. It is
    // declared after the vector, so it is destroyed first, and the callback cannot write into a
    // vector that is gone.
    struct CaptureEnds {
        ~CaptureEnds() { platform::foundation::setSystemLogCapture(nullptr); }
    } captureEnds;
    // In place before the window is opened, so that messages written while the bindings are set up
    // are caught too. Only those that name QXComputedBinding are kept.
    platform::foundation::setSystemLogCapture([&](const std::string& message) {
        if (message.find("QXComputedBinding") != std::string::npos)
            misbound.push_back(message);
    });
    const auto controller = open();
    model->openPreferredOrder();
    world.runUntilIdle();
    EXPECT_TRUE(model->priorityDeviceSheetPresented());
    ASSERT_TRUE(controller->window()->attachedSheet()) << "the sheet hangs on the Audio Devices window";
    // Closed through the order model, not the window, so the check after it shows that the devices
    // model notices the sheet ending.
    model->priorityDeviceModel()->close();
    world.runUntilIdle();
    EXPECT_FALSE(model->priorityDeviceSheetPresented());
    EXPECT_TRUE(misbound.empty()) << misbound.size() << " bindings read another model, the first: " << (misbound.empty() ? "" : misbound.front());
}

TEST_F(DevicesWindowController, TheWholeWindowIsDrawnAndShownInARealX11Window)
{
    // Installed before the window opens, so that the level row gets its readings from meters the
    // test can set.
    const auto fed = FedDeviceLevelMeters::install();
    // One device is hidden and the model synchronised before opening, so the window is drawn with
    // a hidden device among its devices. It is made visible again once the picture is done.
    setHiddenFromUI(*plain, true);
    model->sync();
    const auto controller = open();
    const std::shared_ptr<Window> window = controller->window();
    auto* meter = firstOf<TNQXDeviceLevelMeterView>(*window->contentView());
    ASSERT_NE(meter, nullptr) << "the input pane's level row";
    world.runUntilIdle();
    ASSERT_TRUE(fed->meterFor(mic->reference().string()));
    // The meter exists only once the opened window has asked for it, which is why it is looked up
    // after the loop has run.
    fed->meterFor(mic->reference().string())->level = 0.5f;
    // The row takes up a new level as time passes, so the clock is moved before the lit segments
    // are counted.
    world.advance(std::chrono::milliseconds(40));
    EXPECT_EQ(meter->shownSegments(), 15);

    const CGRect frame = window->frame();
    auto drawn = platform::graphics::Bitmap::create(int(frame.size.width), int(frame.size.height));
    ASSERT_TRUE(drawn.ok());
    {
        platform::graphics::CairoDrawingContext context(*drawn);
        // The picture starts out white, so that parts the window leaves undrawn have a known
        // colour.
        context.setFillColor(platform::graphics::Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
        context.fillPath();
        platform::appkit::drawWindow(*window, context, frame);
    }
    setHiddenFromUI(*plain, false);
    const platform::foundation::testing::ScratchFolder folder("devices-window");
    ASSERT_TRUE(drawn->writePNG(folder.path() / "devices-window.png"));
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(drawn->writePNG(std::filesystem::path(keep) / "devices-window.png"));
    }
    // Converting to a null view gives window coordinates, which count from the bottom, whereas the
    // bitmap's rows count from the top. A bar ending at 400 in a frame 460 high therefore begins
    // at row 60.
    const CGRect bar = meter->convertRectToView(meter->bounds(), nullptr);
    const double top = frame.size.height - CGRectGetMaxY(bar);
    // At half level the bar is lit from the left, so a pixel 2 in from its left end is lit and one
    // 3 in from its right end is not.
    const auto litPixel = drawn->pixel(int(bar.origin.x + 2), int(top + bar.size.height / 2));
    const auto unlitPixel = drawn->pixel(int(CGRectGetMaxX(bar) - 3), int(top + bar.size.height / 2));
    EXPECT_NE(litPixel, unlitPixel) << "the lit segments differ from the unlit ones";

    // The drawing has been checked by now. Where no X server can be started, the rest is skipped
    // and not counted as a failure.
    auto server = platform::graphics::testing::XvfbServer::start(drawn->width(), drawn->height());
    if (!server)
        GTEST_SKIP() << server.error().message;
    // The same size as the picture, so that one pair of coordinates names the same pixel in both.
    auto shown = platform::graphics::X11Window::open((*server)->displayName(), drawn->width(), drawn->height(), "Audio Devices");
    ASSERT_TRUE(shown) << shown.error().message;
    ASSERT_TRUE((*shown)->present(*drawn));
    auto captured = (*shown)->capture();
    ASSERT_TRUE(captured) << captured.error().message;
    // Samples near the left edge, on the meter and near the right edge, so a picture that arrived
    // shifted or cut off is likely to differ at one of them.
    for (const auto& [x, y] : {std::pair {40, 80}, std::pair {int(bar.origin.x + 2), int(top + 10)}, std::pair {drawn->width() - 40, 300}})
        EXPECT_EQ(captured->pixel(x, y), drawn->pixel(x, y)) << x << "," << y;
}

} // namespace
