// DeviceMenuItemViewTests: a device row's model follows its device only while the menu is open, reads a Bluetooth
// battery at once and every 10 s of the virtual clock then, stops on close and reads again on reopening, clears a
// reading when given another device; the row item: check mark by the selection, the source submenu (none for one
// source, the current source checked, a choice setting the source before the row's action), the "⚠️ " prefix, the
// connecting spinner's key and spoken status, a failing action reported and a cancelled one not.
#include "DeviceMenuItemView.h"

#include "DeviceList.h"
#include "DeviceMenuTestWorld.h"
#include "DeviceSelectionController.h"
#include "MWErrorWindow.h"
#include "MenuItemActionHandler.h"
#include "NSBackingMenu.h"
#include "TNMenu.h"
#include "TNQXDeviceMenuRowModel.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/CoreAudio/AudioHardware.h"

using device_menu_test::DeviceMenuTest;
using platform::concurrency::Async;
using platform::iobluetooth::IOBluetoothDevice;

namespace {

class DeviceRow : public DeviceMenuTest {
protected:
    DeviceRow()
    {
        device_menu_test::pairEarbuds({.left = 80, .right = 40});
        selection = DeviceSelectionController::create(DeviceList::systemOutput(), false, [this] { return device("BuiltIn"); });
        world.runUntilIdle();
    }
    ~DeviceRow() override
    {
        MWErrorWindow::shared()->removeAllTokens();
        if (menu)
            delegate->menuDidClose(*menu);
    }

    // A menu of one row for `uid`, built and opened as the delegate opens it.
    void openRow(const std::string& uid, MenuItemAction action = {})
    {
        rowDevice = device(uid);
        menu = TNMenu::makeBackingMenu("Output", [this, action] {
            return DeviceMenuItemView(rowDevice, selection, action ? action : [this]() -> Async<void> {
                ++actions;
                co_return;
            }).view();
        });
        menu->setDelegate(delegate);
        delegate->menuWillOpen(*menu);
        world.runUntilIdle();
    }
    std::shared_ptr<platform::appkit::MenuItemObject> row() const { return menu->itemAtIndex(0); }
    std::shared_ptr<TNQXDeviceMenuRowModel> model() const
    {
        auto* backing = dynamic_cast<NSBackingMenu*>(menu.get());
        if (!backing || !backing->environemnt().storage)
            return nullptr;
        for (const auto& [key, value] : *backing->environemnt().storage)
            if (const auto* held = std::any_cast<std::shared_ptr<TNQXDeviceMenuRowModel>>(&value))
                return *held;
        return nullptr;
    }

    std::shared_ptr<DeviceSelectionController> selection;
    std::shared_ptr<HDXDevice> rowDevice;
    std::shared_ptr<TNMenuDelegate> delegate = std::make_shared<TNMenuDelegate>();
    std::shared_ptr<platform::appkit::Menu> menu;
    int actions = 0;
};

} // namespace

TEST_F(DeviceRow, TheModelObservesAndTimesTheBatteryOnlyWhileTheMenuIsOpen)
{
    auto model = TNQXDeviceMenuRowModel::create();
    auto earbuds = device(device_menu_test::kEarbudsUID);
    model->configure(earbuds, selection);
    EXPECT_FALSE(model->isObserving());
    EXPECT_FALSE(model->hasBatteryTimer());
    ASSERT_TRUE(model->battery()) << "a closed menu's Bluetooth row reads once";
    EXPECT_EQ(model->battery()->summary(), "L 80%  R 40%");

    model->menuDidOpen();
    EXPECT_TRUE(model->isObserving());
    EXPECT_TRUE(model->hasBatteryTimer());
    IOBluetoothDevice::setBatteryAnswers(device_menu_test::kEarbudsAddress, {.left = 60, .right = 60});
    world.advance(std::chrono::milliseconds(9900));
    EXPECT_EQ(model->battery()->summary(), "L 80%  R 40%") << "not before 10 s";
    world.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(model->battery()->summary(), "60%");

    model->menuDidClose();
    EXPECT_FALSE(model->isObserving());
    EXPECT_FALSE(model->hasBatteryTimer()) << "the timer stopped on close";
    IOBluetoothDevice::setBatteryAnswers(device_menu_test::kEarbudsAddress, {.single = 20});
    world.advance(std::chrono::seconds(30));
    EXPECT_EQ(model->battery()->summary(), "60%");
    model->menuDidOpen();
    EXPECT_EQ(model->battery()->summary(), "20%") << "read at once on reopening";

    // Another device: the old reading goes before the new one is read, and a wired device has none.
    model->configure(device("BuiltIn"), selection);
    EXPECT_FALSE(model->battery());
    EXPECT_FALSE(model->hasBatteryTimer());
    EXPECT_TRUE(model->isObserving()) << "the new device, observed";
    model->menuDidClose();
}

TEST_F(DeviceRow, TheRowIsCheckedByTheSelectionAndFollowsItWhileOpen)
{
    openRow("Studio8");
    auto shown = model();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->menuOpen());
    EXPECT_EQ(row()->state(), platform::appkit::MenuItemState::Off);
    EXPECT_EQ(shown->accessibilityValue(), "Not selected, Available");
    EXPECT_EQ(shown->accessibilityHelp(), "Select “Studio 8” as the output device.");
    selection->setSelectedDevices({rowDevice});
    world.runUntilIdle();
    EXPECT_TRUE(shown->selected()) << "the selection observed";
    rebuild(*menu);
    EXPECT_EQ(model(), shown) << "a rebuild keeps the row's model";
    EXPECT_EQ(row()->state(), platform::appkit::MenuItemState::On);
    delegate->menuDidClose(*menu);
    EXPECT_FALSE(shown->menuOpen());
    EXPECT_FALSE(shown->isObserving());
}

TEST_F(DeviceRow, TwoSourcesGiveASubmenuWithTheCurrentCheckedAndAChoiceSetsItBeforeTheAction)
{
    // The data source the audio system has when the action runs (the device's own copy follows its notice later).
    std::vector<UInt32> sourcesAtAction;
    openRow("Studio8", [&]() -> Async<void> {
        const AudioObjectPropertyAddress address {kFourCC("ssrc"), kAudioObjectPropertyScopeOutput, 0};
        UInt32 source = 0, size = sizeof source;
        EXPECT_EQ(AudioObjectGetPropertyData(rowDevice->deviceID(), &address, 0, nullptr, &size, &source), 0);
        sourcesAtAction.push_back(source);
        co_return;
    });
    auto submenu = row()->submenu();
    ASSERT_TRUE(submenu);
    rebuild(*submenu);
    const std::vector<std::string> sources = rowDevice->availableSources();
    ASSERT_EQ(submenu->numberOfItems(), 2);
    for (int index = 0; index < 2; ++index) {
        const auto item = submenu->itemAtIndex(index);
        EXPECT_EQ(item->title(), sources[size_t(index)]) << "in the device's order";
        EXPECT_EQ(item->state(), item->title() == "Headphones" ? platform::appkit::MenuItemState::On : platform::appkit::MenuItemState::Off)
            << "the current source checked";
    }
    EXPECT_TRUE(MenuItemActionHandler::shared()->performActionFor(*submenu->itemWithTitle("Line"), false));
    world.runUntilIdle();
    EXPECT_EQ(sourcesAtAction, std::vector<UInt32> {1}) << "Line, set first";
    EXPECT_EQ(rowDevice->source(), "Line");

    delegate->menuDidClose(*menu);
    openRow("BuiltIn");
    EXPECT_FALSE(row()->submenu()) << "no sources, no submenu";
}

TEST_F(DeviceRow, ADeviceThatCannotBeMixedIsWarnedOfInItsNameAndHelp)
{
    openRow("Encoded");
    EXPECT_EQ(model()->displayName(), "⚠️ Encoder");
    EXPECT_EQ(model()->accessibilityHelp(), "Select “⚠️ Encoder” as the output device.");
    EXPECT_EQ(TNQXDeviceMenuRowModel::rowDisplayName(*device("BuiltIn")), "MacBook Speakers");
}

TEST_F(DeviceRow, AConnectingDeviceSpinsAndSaysSo)
{
    openRow(device_menu_test::kEarbudsUID);
    auto shown = model();
    EXPECT_FALSE(shown->connecting());
    setConnecting(*rowDevice, true);
    world.runUntilIdle();
    EXPECT_TRUE(shown->connecting()) << "the spinner's key";
    EXPECT_EQ(shown->connectionStatus(), "Connecting");
    EXPECT_EQ(shown->accessibilityValue(), "Not selected, Connecting, Battery L 80%  R 40%");
    setConnecting(*rowDevice, false);
    world.runUntilIdle();
}

TEST_F(DeviceRow, AFailingActionIsReportedAndACancelledOneIsNot)
{
    const std::pair<const char*, bool> cases[] = {{"failure", true}, {"cancel", false}};
    for (auto [what, reported] : cases) {
        SCOPED_TRACE(what);
        MWErrorWindow::shared()->removeAllTokens();
        const bool cancel = std::string(what) == "cancel";
        openRow("BuiltIn", [cancel]() -> Async<void> {
            if (cancel)
                throw platform::concurrency::CancellationError();
            throw std::runtime_error("The device could not be chosen.");
            co_return;
        });
        EXPECT_TRUE(MenuItemActionHandler::shared()->performActionFor(*row(), false));
        world.runUntilIdle();
        EXPECT_EQ(MWErrorWindow::shared()->tokens().size(), reported ? 1u : 0u);
        delegate->menuDidClose(*menu);
        world.runUntilIdle();
    }
}
