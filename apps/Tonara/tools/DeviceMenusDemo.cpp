// DeviceMenusDemo: the built-in output, an eight-channel USB interface with two sources, earbuds with their battery
// readings, sixteen receivers and an output group of two members, open in menus; the output, input and timed-mute
// menus printed, opened, drawn and shown.
#include "DeviceMenusDemo.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationDrawing.h"
#include "MenuDemoShowing.h"
#include "DeviceList.h"
#include "DeviceMenu.h"
#include "DeviceSelectionController.h"
#include "HDXDeviceManager.h"
#include "MenuOutline.h"
#include "NSBackingMenu.h"
#include "QXMenuItemHostingRow.h"
#include "TNAudioFeatureTimer.h"
#include "TNBluetooth.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNOutputGroupMenuView.h"
#include "TNQXDeviceBatteryView.h"
#include "TimerMenu.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/AppKit/X11Display.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

namespace tools {
namespace {

using platform::graphics::Bitmap;

// The simulated devices start as JSON text, which the setup reads into a HAL and makes current
// before it adds the paired earbuds, their battery readings and the output group. The menu run
// then builds selection controllers over the system's output and input lists, and wraps each
// menu's view in a backing menu. Each menu is opened, printed, drawn, shown and cancelled before
// the next one opens. The setup can also be called by itself, and it runs the main queue between
// its steps so that queued work is done before the next step relies on it.
std::string worldText()
{
    // The literal stops after the microphone without a comma, because each room added below brings
    // its own in front.
    std::string text = R"({
  "devices": [
    {"uid": "BuiltIn", "name": "MacBook Speakers", "manufacturer": "Maker", "modelUID": "BuiltIn:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Studio8", "name": "Studio 8", "manufacturer": "Focal Audio", "modelUID": "Studio8:1", "transport": "usb ",
     "output": {"streams": [{"channels": 8}], "sources": [{"id": 1, "name": "Line"}, {"id": 2, "name": "Headphones"}], "source": 1},
     "input": {"streams": [{"channels": 8}]}},
    {"uid": "AA-BB-CC-DD-EE-FF:output", "name": "Buds", "manufacturer": "Maker", "modelUID": "Buds:1", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "TNOutputGroup::Party", "name": "Party", "manufacturer": "Maker", "modelUID": "Group:1", "transport": "virt",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "input": {"streams": [{"channels": 1}]}})";
    // The comma leads each entry, so none is left dangling before the closing bracket. With the
    // five devices above, the sixteen rooms make twenty-one.
    for (int room = 1; room <= 16; ++room) {
        text += ",\n    {\"uid\": \"com.velmora.Relaydock::Room" + std::to_string(room) + "\", \"name\": \"Room " + std::to_string(room)
            + "\", \"manufacturer\": \"Maker\", \"modelUID\": \"Room:1\", \"transport\": \"airp\", \"output\": {\"streams\": [{\"channels\": 2}]}}";
    }
    return text + R"(
  ],
  "defaults": {"input": "Mic", "output": "BuiltIn", "soundEffects": "BuiltIn"}
})";
}

// Runs what the main queue holds now, and what that queues in turn.
struct ShownMenu {
    std::string name;
    std::shared_ptr<platform::appkit::Menu> menu;
    // Empty until the loop opens this menu, then kept here, so the session outlives its own pass
    // of the loop.
    std::shared_ptr<platform::appkit::MenuTrackingSession> session;
};

// The earbuds' row face, and its battery read-out alone.
bool writeEarbudsRow(platform::appkit::Menu& menu, const char* folder)
{
    for (const auto& item : menu.items()) {
        // The cast gives null for an item with no view as well as for one with another kind of
        // view, so both are skipped.
        auto* hosted = dynamic_cast<QXMenuItemHostingRow*>(item->view().get());
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test: "Buds" followed by more text passes, while "My Buds" does not.
        if (!hosted || menuItemOutlineText(*item).rfind("Buds", 0) != 0)
            continue;
        auto face = hosted->cacheDisplayInRect(hosted->bounds(), 2);
        if (!face || !write(*face, folder, "device-row.png"))
            return false;
        platform::appkit::View* readout = nullptr;
        // The callback cannot end the walk, so if the row held several battery views, the last one
        // visited would be drawn.
        vlForViewAndSubviews(*hosted, [&](platform::appkit::View& view) {
            if (dynamic_cast<TNQXDeviceBatteryView*>(&view))
                readout = &view;
        });
        // A row without a battery view counts as a failure, even though the picture of the row
        // itself has been written by now.
        if (!readout)
            return false;
        auto picture = readout->cacheDisplayInRect(readout->bounds(), 2);
        return picture && write(*picture, folder, "battery-readout.png");
    }
    // No row began with the earbuds' name; the caller turns this into a failing exit status.
    return false;
}

} // namespace

bool setUpDemoDevices()
{
    auto description = platform::coreaudio::AudioWorldReader::read(worldText());
    if (!description) {
        std::fprintf(stderr, "tonara-menus: %s\n", description.error().message.c_str());
        return false;
    }
    auto hal = platform::coreaudio::HAL::create(description.value());
    // Made current before this function first asks for the shared device manager, so that the
    // manager finds the simulated devices.
    platform::coreaudio::HAL::setCurrent(hal.value());
    (void)HDXDeviceManager::sharedDeviceManager();
    TNBluetooth::setPermissionSource([] { return true; });
    platform::iobluetooth::IOBluetoothDevice::Record earbuds;
    // The same address begins the uid of the Buds audio device in the JSON, so the paired record
    // and the audio device stand for one pair of earbuds. The battery answers are keyed by it too.
    earbuds.address = "AA-BB-CC-DD-EE-FF";
    earbuds.name = "Buds";
    earbuds.connected = true;
    earbuds.productID = 0x2014;
    platform::iobluetooth::IOBluetoothDevice::setPairedDevices({earbuds});
    platform::iobluetooth::IOBluetoothDevice::setBatteryAnswers(earbuds.address, {.left = 82, .right = 48, .caseLevel = 64});
    // The group is shown open in the output menu: its header, then its two members with their volumes.
    TNOutputGroupMenuView::install();
    const auto device = [](const std::string& uid) { return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, false); };
    const std::shared_ptr<TNOutputGroup> party = TNOutputGroup::make(device("TNOutputGroup::Party"));
    TNOutputGroupList::shared()->setGroups({party});
    // Work queued by registering the group runs before its members are set.
    runMainQueue();
    TNOutputGroup::Members members;
    // A uid that finds no device is left out, so the group may get fewer than two members but
    // never a null one.
    for (const char* uid : {"BuiltIn", "AA-BB-CC-DD-EE-FF:output"})
        if (auto member = device(uid))
            members.push_back(member);
    party->setDevices(std::move(members));
    party->setExpandedInMenu(true);
    runMainQueue();
    // Refreshed last, once the group has its members and is expanded, so both lists are updated
    // from the finished state.
    for (const auto& list : {DeviceList::systemOutput(), DeviceList::systemInput()})
        list->updateDevices();
    return true;
}

int runDeviceMenusDemo(bool x11, bool stay)
{
    std::shared_ptr<platform::appkit::X11Display> display;
    if (!openDemoDisplay(x11, display))
        return 1;
    installApplicationDrawing();
    if (!setUpDemoDevices())
        return 1;
    auto output = DeviceSelectionController::create(DeviceList::systemOutput(), false, [] {
        // The lookup takes a pointer to the uid, so the string needs a name. The device is looked
        // up on each call rather than captured.
        const std::string uid = "BuiltIn";
        return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, false);
    });
    auto input = DeviceSelectionController::create(DeviceList::systemInput(), false, [] {
        const std::string uid = "Mic";
        // The microphone has only input streams, and this lookup passes true where those for
        // output devices pass false.
        return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, true);
    });
    auto muteTimer = TNAudioFeatureTimer::create();
    auto delegate = std::make_shared<TNMenuDelegate>();
    // The closures capture the controllers and the timer as shared pointers by value, so each menu
    // keeps what its view needs alive. The sessions start out null.
    std::vector<ShownMenu> menus {
        {"output", TNMenu::makeBackingMenu("Output", [output] { return DeviceMenu(output, {}, true, true).view(); }), nullptr},
        {"input", TNMenu::makeBackingMenu("Input", [input] { return DeviceMenu(input, {}, true, true).view(); }), nullptr},
        {"timed-mute", TNMenu::makeBackingMenu("Timed Mute", [muteTimer] { return TimerMenu("Mute", muteTimer).view(); }), nullptr},
    };
    const char* folder = std::getenv("TONARA_PICTURE_DIR");
    int exitCode = 0;
    // One menu open at a time, as a person opens them.
    for (ShownMenu& shown : menus) {
        shown.menu->setDelegate(delegate);
        shown.session = platform::appkit::MenuTrackingSession::create(shown.menu);
        shown.session->open();
        runMainQueue();
        std::printf("[%s]\n%s", shown.menu->title().c_str(), menuOutline(*shown.menu).c_str());
        // Asked for only after the session has opened and the queue has run; without a window the
        // menu is printed and the rest is skipped.
        auto* window = shown.menu->menuImpl() ? shown.menu->menuImpl()->window().get() : nullptr;
        if (window && folder) {
            auto picture = pictureOf(*window);
            if (!picture || !write(*picture, folder, "device-menu-" + shown.name + ".png"))
                exitCode = 1;
            // Only the output menu is checked for the earbuds, since they have no input streams
            // and a missing row is a failure.
            if (shown.name == "output" && !writeEarbudsRow(*shown.menu, folder))
                exitCode = 1;
        }
        if (window && display) {
            if (!showOnDisplay(*display, *window, shown.menu->title()))
                exitCode = 1;
            // Staying needs a display, so without one the flag has no effect and the run goes
            // straight through.
            if (stay) {
                std::printf("close the menu (Escape, or a click elsewhere) to go on\n");
                // Standard output may be buffered when it is not a terminal; without the flush the
                // prompt could appear only after the wait it explains.
                std::fflush(stdout);
                stayWhileOpen(*display, *shown.session);
            }
        }
        // Ends the session even if the person has already closed the menu, then runs what is
        // queued before the next menu opens.
        shown.session->cancel();
        runMainQueue();
    }
    return exitCode;
}

} // namespace tools
