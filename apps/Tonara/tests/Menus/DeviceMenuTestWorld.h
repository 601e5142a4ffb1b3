// DeviceMenuTestWorld: the simulated devices the device menus are tested over: the built-in output, an eight-channel
// USB interface with two data sources, a pair of earbuds over Bluetooth with their battery readings, a device whose
// format is not mixable, a microphone, and as many network receivers as a test asks for.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioKeys.h"
#include "MenuDelayedPerform.h"
#include "MenuRebuildLog.h"
#include "MenuStorage.h"
#include "MenuViewEnvironment.h"
#include "TNMenuDelegate.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "TNBluetooth.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

namespace device_menu_test {

inline constexpr const char* kEarbudsAddress = "AA-BB-CC-DD-EE-FF";
inline constexpr const char* kEarbudsUID = "AA-BB-CC-DD-EE-FF:output";
inline constexpr const char* kReceiverPrefix = "com.velmora.Relaydock::";

// The world's text with `receivers` network receivers, "Room 1" to "Room <n>", and when asked the receiver "Attic",
// whose virtual device the system hides.
inline std::string worldText(int receivers, bool hiddenReceiver = false)
{
    std::string text = R"({
  "devices": [
    {"uid": "BuiltIn", "name": "MacBook Speakers", "manufacturer": "Maker", "modelUID": "BuiltIn:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Studio8", "name": "Studio 8", "manufacturer": "Focal Audio", "modelUID": "Studio8:1", "transport": "usb ",
     "output": {"streams": [{"channels": 8}], "sources": [{"id": 1, "name": "Line"}, {"id": 2, "name": "Headphones"}], "source": 2}},
    {"uid": "AA-BB-CC-DD-EE-FF:output", "name": "Buds", "manufacturer": "Maker", "modelUID": "Buds:1", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Encoded", "name": "Encoder", "manufacturer": "Maker", "modelUID": "Encoded:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2, "nonMixable": true}]}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "input": {"streams": [{"channels": 1}]}})";
    for (int room = 1; room <= receivers; ++room) {
        text += ",\n    {\"uid\": \"" + std::string(kReceiverPrefix) + "Room" + std::to_string(room) + "\", \"name\": \"Room "
            + std::to_string(room) + "\", \"manufacturer\": \"Maker\", \"modelUID\": \"Room:1\", \"transport\": \"airp\","
            + " \"output\": {\"streams\": [{\"channels\": 2}]}}";
    }
    if (hiddenReceiver) {
        text += ",\n    {\"uid\": \"" + std::string(kReceiverPrefix) + "Attic\", \"name\": \"Attic\", \"manufacturer\": \"Maker\","
            + " \"modelUID\": \"Room:1\", \"transport\": \"airp\", \"hidden\": true, \"output\": {\"streams\": [{\"channels\": 2}]}}";
    }
    text += R"(
  ],
  "defaults": {"input": "Mic", "output": "BuiltIn", "soundEffects": "BuiltIn"}
})";
    return text;
}

// The application's members are installed before the device manager starts, as at start-up.
inline bool installApplicationMembers()
{
    RLYRegisterConnectionStateKeys();
    RLYRegisterDeviceKeys();
    TNAudioRegisterStandInDeviceKeys();
    TNAudioRegisterDeviceManagerKeys();
    vlDoSwizzle();
    return true;
}

// The earbuds paired and connected, answering `answers`, their product `productID`.
inline void pairEarbuds(platform::iobluetooth::IOBluetoothDevice::BatteryAnswers answers, uint32_t productID = 0x2014)
{
    platform::iobluetooth::IOBluetoothDevice::Record record;
    record.address = kEarbudsAddress;
    record.name = "Buds";
    record.connected = true;
    record.productID = productID;
    record.a2dpSink = true;
    platform::iobluetooth::IOBluetoothDevice::setPairedDevices({record});
    platform::iobluetooth::IOBluetoothDevice::setBatteryAnswers(kEarbudsAddress, answers);
}

class DeviceMenuTest : public ::testing::Test {
protected:
    explicit DeviceMenuTest(int receivers = 2, bool hiddenReceiver = false) : devices(worldText(receivers, hiddenReceiver))
    {
        resetMenus();
        TNBluetooth::setPermissionSource([] { return true; });
    }
    ~DeviceMenuTest() override
    {
        world.runUntilIdle();
        resetMenus();
        TNBluetooth::setPermissionSource(nullptr);
        platform::iobluetooth::IOBluetoothDevice::useWorld();
        world.runUntilIdle();
    }

    // The menus' process-wide state as MenuTestWorld leaves it, on this world's clock.
    static void resetMenus()
    {
        cancelAllPerformRequests();
        MenuStorage::values().clear();
        MenuStorage::registry().clear();
        MenuViewEnvironment::current() = MenuViewEnvironment();
        TNMenuDelegate::resetClassState();
        MenuRebuildLog::shared() = MenuRebuildLog {};
    }

    std::shared_ptr<HDXDevice> device(const std::string& uid, bool input = false) const
    {
        auto found = devices.device(uid.c_str(), input);
        EXPECT_TRUE(found) << uid;
        return found;
    }

    const bool installed = installApplicationMembers();
    devices_test::DeviceTestWorld devices;
    platform::testing::World& world = devices.world;
};

} // namespace device_menu_test
