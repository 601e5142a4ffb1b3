// DeviceMenuTests: a device menu's structure per list kind and flags as outlines (the placeholder rows, the network
// list's limit with "Show More…" and "Show Less…", the priority receivers kept among those shown, input lists without
// the group header or create item, `hiding` in every section), the output groups' item, a receiver's activation with
// its mark and failures, and browsing balanced with the menu's opens and closes.
#include "DeviceMenu.h"

#include <cstdlib>
#include <filesystem>

#include "DeviceList.h"
#include "DeviceMenuTestWorld.h"
#include "DeviceSelectionController.h"
#include "MWErrorWindow.h"
#include "MenuItemActionHandler.h"
#include "MenuOutline.h"
#include "NSBackingMenu.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "RLYRouteProcessConnectionManager.h"
#include "SystemDevicePicks.h"
#include "platform/Concurrency/Task.h"
#include "TNMenu.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNPreferences.h"
#include "apps/Tonara/tools/ApplicationDrawing.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/AppKit/MenuItemObject.h"

using device_menu_test::DeviceMenuTest;
using platform::concurrency::Async;

namespace {

// Opens a DeviceMenu built over a real device list in a simulated world and compares its rows, as
// outline text, with what each test expects. A menu is made by TNMenu from a closure that builds
// the DeviceMenu, and the delegate's open and close calls stand in for the user's, so that most
// tests need no window. The device lists, output groups, error window and DeviceMenu's hooks are
// shared by the whole process, hence the set-up before each test and the clearing after it.
// Derived fixtures choose the number of receivers or replace the way a receiver's route is
// established.
class DeviceMenuFixture : public DeviceMenuTest {
protected:
    explicit DeviceMenuFixture(int receivers = 2, bool hiddenReceiver = false) : DeviceMenuTest(receivers, hiddenReceiver)
    {
        tools::installApplicationDrawing();
        // These levels give the read-out in kBuds: 80 shows as battery.75, 50 as battery.50 and
        // the case's 40 as battery.50.
        device_menu_test::pairEarbuds({.left = 80, .right = 50, .caseLevel = 40});
        // A group left by an earlier test would turn the menu's create item into the edit item, so
        // each test starts without groups.
        TNOutputGroupList::shared()->reset();
        // The shared lists outlive a test's world: they list this one's devices from the start.
        for (const auto& list : {DeviceList::applications(), DeviceList::systemOutput(), DeviceList::systemInput(), DeviceList::systemEffects()})
            list->updateDevices();
        // Invalidated once all four lists hold this world's devices, so that no filtered result
        // from before the update is used.
        DeviceList::invalidateFilterCaches();
        world.runUntilIdle();
    }
    ~DeviceMenuFixture() override
    {
        // Closes first, while the hooks and the groups the menu was built with are still in place.
        // The hooks are then dropped because the tests' closures refer to their own locals or to
        // this fixture.
        close();
        DeviceMenu::setActivateVirtualDevice(nullptr);
        DeviceMenu::setShowOutputGroups(nullptr);
        MWErrorWindow::shared()->removeAllTokens();
        TNOutputGroupList::shared()->reset();
    }

    void open(std::shared_ptr<DeviceSelectionController> selection, DeviceMenu::DeviceSet hiding = {}, bool headers = true,
        bool create = true)
    {
        // The closure copies its arguments because it outlives this call: a rebuild of the menu
        // builds the DeviceMenu again from them.
        menu = TNMenu::makeBackingMenu("Devices", [selection, hiding, headers, create] {
            return DeviceMenu(selection, hiding, headers, create).view();
        });
        menu->setDelegate(delegate);
        // The delegate is called directly, without a tracking session, so the menu counts as open
        // though no window is shown. The run until idle afterwards lets the rows settle before
        // they are read.
        delegate->menuWillOpen(*menu);
        world.runUntilIdle();
    }
    void close()
    {
        // A test may have closed its menu already, and the destructor calls this again: a second
        // menuDidClose would have no opening to match.
        if (menu && delegate->menuOpen())
            delegate->menuDidClose(*menu);
        // Gives work that follows the close at a delay time to finish before the next menu opens
        // or the world ends.
        world.advance(std::chrono::milliseconds(500));
    }
    std::string outline() const { return menuOutline(*menu); }
    std::shared_ptr<platform::appkit::MenuItemObject> item(const std::string& text) const
    {
        // Matches the whole text, or the text followed by a read-out in braces: "Buds" finds "Buds
        // {L battery.75 …}", while "Room 1" does not find "Room 10". The check mark is no part of
        // the text, so a chosen row is found by its plain name. With no match the test fails with
        // the outline printed, and the result is null.
        for (const auto& candidate : menu->items())
            if (menuItemOutlineText(*candidate) == text || menuItemOutlineText(*candidate).starts_with(text + " {"))
                return candidate;
        ADD_FAILURE() << "no row " << text << " in\n" << outline();
        return nullptr;
    }
    std::shared_ptr<DeviceSelectionController> outputSelection()
    {
        // Made afresh on each call, so a choice made in one test or menu does not reach the next.
        // The closure names the device that is selected, which the outlines show as "✓ MacBook
        // Speakers". It holds this fixture's pointer, so the selection must not be used after the
        // test.
        return DeviceSelectionController::create(DeviceList::systemOutput(), false, [this] { return device("BuiltIn"); });
    }

    // One delegate serves every menu a test opens in turn; its menuOpen() is what close() goes by.
    std::shared_ptr<TNMenuDelegate> delegate = std::make_shared<TNMenuDelegate>();
    std::shared_ptr<platform::appkit::Menu> menu;
};

} // namespace

// The earbuds' whole row as the outline writes it: two spaces where a chosen row has its check
// mark, then the name and the read-out in braces.
const char* kBuds = "  Buds {L battery.75 R battery.50 airpodspro.chargingcase.wireless.fill battery.50}\n";

TEST_F(DeviceMenuFixture, EachListKindHasItsSections)
{
    struct Case {
        const char* what;
        // A function rather than a selection, so that each case makes its own just before its menu
        // opens.
        std::function<std::shared_ptr<DeviceSelectionController>()> selection;
        bool headers;
        bool create;
        std::string outline;
    };
    const std::string local = std::string(kBuds) + "  ⚠️ Encoder\n✓ MacBook Speakers\n  Studio 8 ▸\n    ✓ Headphones\n      Line\n";
    // Differs from `local` only in the mark before MacBook Speakers. The mark on Headphones stays
    // in both, as the rows below Studio 8 show that device's own choice and not the menu's.
    const std::string unchosen = std::string(kBuds) + "  ⚠️ Encoder\n  MacBook Speakers\n  Studio 8 ▸\n    ✓ Headphones\n      Line\n";
    const Case cases[] = {
        {"the system output's, headers and create item on", [this] { return outputSelection(); }, true, true,
            local + "[AirPlay Outputs]\n  Room 1\n  Room 2\n[Output Groups]\n  (arrow.turn.down.right) Create an Output Group…\n"},
        {"the same without headers or create item", [this] { return outputSelection(); }, false, false, local + "  Room 1\n  Room 2\n"},
        {"a source's: its placeholder first", [] { return DeviceSelectionController::create(DeviceList::applications(), true); }, false,
            false, "✓ " + noRedirectDevice()->displayName() + "\n---\n" + unchosen + "  Room 1\n  Room 2\n"},
        {"an input list: no receivers, group header or create item whatever the flags",
            [this] { return DeviceSelectionController::create(DeviceList::systemInput(), false, [this] { return device("Mic", true); }); },
            true, true, "✓ Microphone\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opened and closed within each round, so the next case starts with the delegate closed.
        open(c.selection(), {}, c.headers, c.create);
        EXPECT_EQ(outline(), c.outline);
        close();
    }
}

TEST_F(DeviceMenuFixture, TheSoundEffectsListTracksTheSystemOutputUnlessItFollowsThePreferredOrder)
{
    auto effects = DeviceSelectionController::create(DeviceList::systemEffects(), false, [this] { return device("BuiltIn"); });
    // The tracking row and the divider come and go together: with the preference off both are
    // found, with it on neither is. The menu is made anew each round, after the preference is set,
    // so that its rows are built under that setting.
    for (bool preferredSorting : {false, true}) {
        SCOPED_TRACE(preferredSorting);
        ASSERT_TRUE(TNPreferences::shared()->preferredSFXDeviceSorting.set(preferredSorting).ok());
        open(effects, {}, false, false);
        const std::string text = outline();
        EXPECT_EQ(text.find(trackSystemEffectsDevice()->displayName()) != std::string::npos, !preferredSorting) << text;
        EXPECT_EQ(text.find("---") != std::string::npos, !preferredSorting) << text;
        close();
    }
    // The preferences are shared with later tests, which expect the sorting off.
    EXPECT_TRUE(TNPreferences::shared()->preferredSFXDeviceSorting.set(false).ok());
}

TEST_F(DeviceMenuFixture, HiddenDevicesAreListedInNoSection)
{
    auto selection = DeviceSelectionController::create(DeviceList::applications(), true);
    // One device of each kind is hidden: a local one with a submenu, a receiver and the
    // placeholder. The submenu's rows go with Studio 8. Headers are on and the create item off, so
    // the outline ends with a bare "[Output Groups]" heading.
    open(selection, {device("Studio8"), device(std::string(device_menu_test::kReceiverPrefix) + "Room1"), noRedirectDevice()}, true, false);
    EXPECT_EQ(outline(), std::string("✓ ") + noRedirectDevice()->displayName() + "\n---\n" + kBuds
            + "  ⚠️ Encoder\n  MacBook Speakers\n[AirPlay Outputs]\n  Room 2\n[Output Groups]\n")
        << "the placeholder stays: it is the selection's own row";
}

TEST_F(DeviceMenuFixture, TheCreateItemMakesANewGroupBeingNamedAndTheEditItemOpensTheWindowAsItIs)
{
    // Keeps null entries as well, so its size counts the calls to the hook whatever group each one
    // passed.
    std::vector<std::shared_ptr<TNOutputGroup>> shown;
    DeviceMenu::setShowOutputGroups([&](const std::shared_ptr<TNOutputGroup>& group) { shown.push_back(group); });
    open(outputSelection());
    auto create = item("(arrow.turn.down.right) Create an Output Group…");
    ASSERT_TRUE(create);
    // Performs the row's action straight away, without tracking the menu; what the action starts
    // is finished by the run until idle.
    EXPECT_TRUE(MenuItemActionHandler::shared()->performActionFor(*create, false));
    world.runUntilIdle();
    ASSERT_EQ(TNOutputGroupList::shared()->groups().size(), 1u);
    const auto made = TNOutputGroupList::shared()->groups().front();
    EXPECT_EQ(made->name(), "New Group");
    EXPECT_TRUE(made->editingName());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), made) << "the window shows the new group";
    close();

    // Opened again because the item depends on the groups there are when the menu is built: with
    // the new group in the list it reads "Edit Output Groups…".
    open(outputSelection());
    auto edit = item("(arrow.turn.down.right) Edit Output Groups…");
    ASSERT_TRUE(edit);
    EXPECT_TRUE(MenuItemActionHandler::shared()->performActionFor(*edit, false));
    world.runUntilIdle();
    EXPECT_EQ(TNOutputGroupList::shared()->groups().size(), 1u) << "no second group";
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.back(), nullptr) << "the selected device is no group: the window as it is";
}

TEST_F(DeviceMenuFixture, BrowsingRunsWhileTheMenuIsOpenEachStartWithItsOwnStop)
{
    // The device list is shared, so its count of requests is compared with this starting value and
    // not with zero.
    const int64_t before = RLYDeviceList::shared()->browseRequests();
    open(outputSelection());
    const int64_t opened = RLYDeviceList::shared()->browseRequests();
    EXPECT_GT(opened, before);
    EXPECT_EQ(TNBluetooth::shared()->visibilityCount(), opened - before) << "scanning as often";
    // The rebuild happens with the menu still open, so the starts made by both builds have to be
    // matched when it closes.
    rebuild(*menu);
    world.advance(std::chrono::milliseconds(250));
    EXPECT_GT(RLYDeviceList::shared()->browseRequests(), opened) << "a rebuild's build browses too";
    // Calls the delegate directly so that the counts can be read after the close; the fixture's
    // own close() then finds the menu closed and does not repeat the call.
    delegate->menuDidClose(*menu);
    world.advance(std::chrono::milliseconds(250));
    // Exactly the starting value: one start without its stop would leave the count above it, and
    // one stop too many would leave it below.
    EXPECT_EQ(RLYDeviceList::shared()->browseRequests(), before);
    EXPECT_EQ(TNBluetooth::shared()->visibilityCount(), 0);
}

namespace {

class NetworkDeviceMenu : public DeviceMenuFixture, public ::testing::WithParamInterface<int> {
protected:
    // The test's parameter is the number of receivers in the world. GoogleTest sets it before it
    // constructs the fixture, so it can be read here.
    NetworkDeviceMenu() : DeviceMenuFixture(GetParam()) { }
    // The device's identifier, not its title: room(3) ends in "Room3", while its row reads "Room
    // 3".
    std::string room(int number) const { return std::string(device_menu_test::kReceiverPrefix) + "Room" + std::to_string(number); }
    // The receivers' rows in order.
    std::vector<std::string> receivers() const
    {
        std::vector<std::string> names;
        // The space after "Room" is part of the match, which leaves out the local devices and the
        // "Show More…" row.
        for (const auto& candidate : menu->items())
            if (menuItemOutlineText(*candidate).starts_with("Room "))
                names.push_back(menuItemOutlineText(*candidate));
        return names;
    }
};

} // namespace

// Two fixtures, because a suite runs all its tests with each of its values: 15 receivers are the
// most that are listed whole, and 16 the fewest that are cut down to ten.
class FifteenReceivers : public NetworkDeviceMenu { };
class SixteenReceivers : public NetworkDeviceMenu { };

TEST_P(FifteenReceivers, AreListedWhole)
{
    open(outputSelection(), {}, false, false);
    EXPECT_EQ(receivers().size(), 15u);
    EXPECT_EQ(outline().find("Show More…"), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(DeviceMenu, FifteenReceivers, ::testing::Values(15));

TEST_P(SixteenReceivers, ShowTenThenMoreAndLessAndKeepTheConnectedOneAmongTheTen)
{
    // Receivers whose virtual devices wait for activity, but the last one, which is connected.
    for (int number = 1; number <= 15; ++number)
        setAwaitingActivity(*device(room(number)), true);
    open(outputSelection(), {}, false, false);
    std::vector<std::string> shown = receivers();
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown.front(), "Room 16") << "the connected receiver first";
    EXPECT_EQ(shown[1], "Room 1") << "the others in their order";
    // The connected receiver takes one of the ten places, which leaves nine for Rooms 1 to 9. Room
    // 10 would be the last without it.
    EXPECT_TRUE(outline().ends_with("  Room 9\n  Show More…\n")) << outline();

    // The choice is kept in the menu's state: the menu shows all once it opens again.
    EXPECT_TRUE(MenuItemActionHandler::shared()->performActionFor(*item("Show More…"), false));
    world.advance(std::chrono::milliseconds(20));
    // The same menu is opened again, not a new one made by open(), because the choice belongs to
    // this menu's state.
    delegate->menuWillOpen(*menu);
    world.runUntilIdle();
    EXPECT_EQ(receivers().size(), 16u);
    // Room 16 keeps its place at the front when all are shown, so the last receiver is Room 15.
    EXPECT_TRUE(outline().ends_with("  Room 15\n  Show Less…\n")) << outline();
    EXPECT_TRUE(MenuItemActionHandler::shared()->performActionFor(*item("Show Less…"), false));
    world.advance(std::chrono::milliseconds(20));
    delegate->menuWillOpen(*menu);
    world.runUntilIdle();
    EXPECT_EQ(receivers().size(), 10u);
    // Takes back the marks set at the start, so that they do not reach beyond this test.
    for (int number = 1; number <= 15; ++number)
        setAwaitingActivity(*device(room(number)), false);
}
INSTANTIATE_TEST_SUITE_P(DeviceMenu, SixteenReceivers, ::testing::Values(16));

namespace {

class ReceiverActivation : public DeviceMenuFixture {
protected:
    // Two rooms and the hidden receiver, "Attic", which the plain fixture leaves out.
    ReceiverActivation() : DeviceMenuFixture(2, true)
    {
        // The receivers' routes come up at once: the route process is not what these tests are about.
        m_establish = RLYRouteProcessConnectionManager::shared().setEstablishRoute(
            [](RLYRouteProcessConnectionManager&, DeviceMenu::DevicePtr, bool, bool, bool, bool) -> Async<void> { co_return; });
    }
    ~ReceiverActivation() override
    {
        // Picks made by a test are recorded in a shared table and would still be there for the
        // next one.
        systemDevicePicks().clear();
        RLYRouteProcessConnectionManager::shared().setEstablishRoute(m_establish);
    }

    // Runs the receiver's row action to its end; "ok" or the failure's text.
    std::string activate(const std::shared_ptr<HDXDevice>& receiver, const std::shared_ptr<DeviceSelectionController>& selection)
    {
        auto task = platform::concurrency::runTask(DeviceMenu::activateNetworkDevice, receiver, selection);
        // The world's clock is moved on until the task ends, for at most 15 seconds of its time.
        EXPECT_TRUE(world.advanceUntil([&] { return task.isFinished(); }, std::chrono::seconds(15)));
        if (!task.isFinished()) {
            // A task that is still running is cancelled and driven to its end, so that it does not
            // go on after the test's objects are gone. The text returned matches no expected
            // result, so the caller's comparison fails too.
            task.cancel();
            world.advanceUntil([&] { return task.isFinished(); }, std::chrono::seconds(15));
            return "(running)";
        }
        try {
            // Throws the failure the task ended with, which turns it into text that a test can
            // compare.
            task.result();
            return "ok";
        } catch (const std::exception& failure) {
            return failure.what();
        }
    }

    // One entry for each call of the hook, holding the `visible` it was given: the size tells how
    // often a device was brought up. The list below has the receiver's mark at the same moment.
    std::vector<bool> activations;
    std::vector<bool> markedWhileActivating;
    // Read each time the hook runs, so a test can make the next activation fail without installing
    // another hook.
    bool failActivation = false;

private:
    RLYRouteProcessConnectionManager::EstablishRoute m_establish;
};

} // namespace

TEST_F(ReceiverActivation, AHiddenConnectedReceiverPickedForTheSystemOutputIsActivatedVisibleAndSelected)
{
    // Stands in for making the virtual device. It records its call before it may throw, so a
    // failed activation is seen as well.
    DeviceMenu::setActivateVirtualDevice([this](DeviceMenu::DevicePtr receiver, bool visible) -> Async<void> {
        activations.push_back(visible);
        markedWhileActivating.push_back(activating(*receiver));
        if (failActivation)
            throw std::runtime_error("The receiver's device could not be made.");
        co_return;
    });
    auto attic = device(std::string(device_menu_test::kReceiverPrefix) + "Attic");
    // What the test rests on: a receiver that is connected and yet hidden, so that being connected
    // alone does not spare it the activation.
    ASSERT_TRUE(attic->isConnected() && attic->isHidden());
    // The system output's identity on a selection of its list that switches no system device here: what the rows
    // ask of a selection is whether it is the system's, by identity.
    const auto output = outputSelection();
    output->setUuid(DeviceSelectionController::systemOutput()->uuid());
    EXPECT_EQ(activate(attic, output), "ok");
    EXPECT_EQ(activations, std::vector<bool> {true}) << "brought up visible";
    EXPECT_EQ(markedWhileActivating, std::vector<bool> {true}) << "marked while it is";
    EXPECT_FALSE(activating(*attic)) << "and the mark cleared";
    EXPECT_EQ(output->selectedDevice(), attic);
    EXPECT_EQ(systemDevicePicks()[PriorityDeviceKey::output()], attic) << "the pick recorded for the role";

    // A failing activation clears the mark too, selects nothing and passes the failure on.
    auto room = device(std::string(device_menu_test::kReceiverPrefix) + "Room2");
    failActivation = true;
    EXPECT_EQ(activate(room, output), "The receiver's device could not be made.");
    EXPECT_FALSE(activating(*room));
    // Still the receiver picked before: the selection changes only after an activation that
    // succeeds.
    EXPECT_EQ(output->selectedDevice(), attic);

    // A source's selection brings up no virtual device and marks no connected receiver.
    activations.clear();
    auto source = DeviceSelectionController::create(DeviceList::applications(), true);
    EXPECT_EQ(activate(room, source), "ok");
    EXPECT_TRUE(activations.empty());
    EXPECT_EQ(source->selectedDevice(), room);
}

// The system output's menu open as the application draws it (its start-up installed): the earbuds' read-out inked
// after their name, the check mark beside the chosen device, and the same pixels in a real X11 window of a private
// server (skipped without Xvfb). Written as "device-menu.png" where TONARA_PICTURE_DIR says.
TEST_F(DeviceMenuFixture, TheOpenMenuIsAPictureAndAppearsInARealX11Window)
{
    auto selection = outputSelection();
    // Made here and not by open(), because this test needs the window that a tracking session
    // opens for the menu.
    menu = TNMenu::makeBackingMenu("Output", [selection] { return DeviceMenu(selection, {}, true, true).view(); });
    menu->setDelegate(delegate);
    auto session = platform::appkit::MenuTrackingSession::create(menu);
    session->open();
    world.runUntilIdle();
    auto* window = menu->menuImpl() ? menu->menuImpl()->window().get() : nullptr;
    ASSERT_TRUE(window);
    const CGRect area = window->frame();
    // One pixel to a point, so the window's coordinates can be used in the picture without
    // scaling.
    auto bitmap = platform::graphics::Bitmap::create(int(area.size.width), int(area.size.height));
    ASSERT_TRUE(bitmap.ok());
    {
        // The block ends the drawing context before the pixels are read.
        platform::graphics::CairoDrawingContext context(*bitmap);
        platform::appkit::drawWindows(context, area);
    }
    const platform::graphics::Bitmap& picture = *bitmap;
    // A row's rectangle in the picture (top-left origin).
    const auto rowRect = [&](const std::string& text) {
        const auto found = item(text);
        platform::check(found && found->view(), "the row is hosted");
        const platform::appkit::View& view = *found->view();
        const CGRect inWindow = view.convertRectToView(view.bounds(), nullptr);
        // Window coordinates run upwards and the picture's rows downwards. In a window 300 high, a
        // row 22 high whose bottom is at 250 starts at 300 - 250 - 22 = 28 from the top.
        return CGRectMake(inWindow.origin.x, area.size.height - inWindow.origin.y - inWindow.size.height, inWindow.size.width,
            inWindow.size.height);
    };
    const auto inked = [&](CGRect rect) {
        int count = 0;
        // A pixel near the window's top left corner stands for the bare background. A pixel counts
        // as inked when its green differs by more than 60, so faint shading is not taken for a
        // glyph.
        const platform::graphics::Pixel background = picture.pixel(2, 2);
        for (int y = int(rect.origin.y); y < int(CGRectGetMaxY(rect)); ++y)
            for (int x = int(rect.origin.x); x < int(CGRectGetMaxX(rect)); ++x)
                count += std::abs(int(picture.pixel(x, y).green) - int(background.green)) > 60;
        return count;
    };
    const CGRect speakers = rowRect("MacBook Speakers");
    const CGRect buds = rowRect("Buds");
    // The first 24 points of a row hold the check mark's column. The same strip is measured on the
    // earbuds' row, where it must be empty.
    EXPECT_GT(inked(CGRectMake(speakers.origin.x, speakers.origin.y, 24, speakers.size.height)), 10) << "the check mark";
    EXPECT_EQ(inked(CGRectMake(buds.origin.x, buds.origin.y, 24, buds.size.height)), 0) << "none beside the earbuds";
    // Starts 120 points into the row, past the short name, so that only the read-out can supply
    // the ink.
    EXPECT_GT(inked(CGRectMake(buds.origin.x + 120, buds.origin.y, 130, buds.size.height)), 40) << "their read-out";
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        EXPECT_TRUE(picture.writePNG((std::filesystem::path(folder) / "device-menu.png").string()).ok());
    }

    auto server = platform::graphics::testing::XvfbServer::start(1024, 768);
    // Without a server only this part is left out: the checks on the picture above have already
    // been made.
    if (server) {
        auto shown = platform::graphics::X11Window::open((*server)->displayName(), picture.width(), picture.height(), "Output");
        ASSERT_TRUE(shown) << shown.error().message;
        ASSERT_TRUE((*shown)->present(picture));
        auto back = (*shown)->capture();
        ASSERT_TRUE(back) << back.error().message;
        // Compares one pixel in the middle of each of the two rows, after the picture has gone to
        // the X server and been captured back.
        for (const CGRect& rect : {speakers, buds}) {
            const int x = int(CGRectGetMidX(rect)), y = int(CGRectGetMidY(rect));
            EXPECT_EQ(back->pixel(x, y), picture.pixel(x, y));
        }
    }
    session->cancel();
    world.runUntilIdle();
    // Comes last because skipping returns from the test, and the session has to be cancelled
    // first.
    if (!server)
        GTEST_SKIP() << server.error().message;
}
