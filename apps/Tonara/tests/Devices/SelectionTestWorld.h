// SelectionTestWorld: the small audio world the device-selection tests share: speakers, headphones, a microphone,
// a network receiver and a paired headset that is off, with the application's device members installed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DeviceList.h"
#include "DeviceSelectionController.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioKeys.h"
#include "HDXDeviceManager+TNDeviceIdentity.h"
#include "MWErrorWindow.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "TNBluetooth.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Task.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

namespace selection_test {

using DevicePtr = std::shared_ptr<HDXDevice>;
using DeviceSet = DeviceSelectionController::DeviceSet;
using Link = platform::iobluetooth::IOBluetoothDevice::Record::Link;

inline const char* kSelectionWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "manufacturer": "Maker", "modelUID": "Headphones:1", "transport": "usb ",
     "sampleRate": 48000, "sampleRates": [44100, 48000], "output": {"streams": [{"channels": 2}]}},
    {"uid": "Interface", "name": "Interface", "manufacturer": "Maker", "modelUID": "Interface:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Secret", "name": "Secret", "manufacturer": "Maker", "modelUID": "Secret:1", "transport": "usb ", "hidden": true,
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "com.velmora.Relaydock::Kitchen", "name": "Kitchen", "manufacturer": "Maker", "modelUID": "Kitchen:1",
     "transport": "airp", "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

inline constexpr const char* kHeadsetAddress = "AA-BB-CC-DD-EE-FF";

// A link that completes at once and brings the headset's output `audioDelay` milliseconds later.
inline Link quickLink(uint32_t audioDelay = 200)
{
    return Link{0, 0, 0, true, false, audioDelay};
}
// A link the headset refuses.
inline Link refusedLink()
{
    return Link{-536870212, 0, 0, true, false, 0};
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

class SelectionTest : public ::testing::Test {
protected:
    SelectionTest() { TNBluetooth::setPermissionSource([] { return true; }); }
    ~SelectionTest() override
    {
        world.advance(std::chrono::seconds(30));
        for (auto& [device, task] : connectionTasks())
            task.cancel();
        connectionTasks().clear();
        MWErrorWindow::shared()->removeAllTokens();
        TNBluetooth::setPermissionSource(nullptr);
        platform::iobluetooth::IOBluetoothHostController::setDefaultController(platform::iobluetooth::IOBluetoothHostController::Record{});
        platform::iobluetooth::IOBluetoothDevice::useWorld();
        world.runUntilIdle();
    }

    DevicePtr device(const char* uid, bool input = false) const
    {
        DevicePtr found = devices.device(uid, input);
        EXPECT_TRUE(found) << uid;
        return found;
    }
    // The headset paired, its link up or down but no audio device yet, and the placeholder of its output.
    DevicePtr headsetPlaceholder(Link link, const std::string& address = kHeadsetAddress, bool linkUp = true)
    {
        platform::iobluetooth::IOBluetoothDevice::Record record;
        record.address = address;
        record.name = "Buds";
        record.connected = linkUp;
        record.a2dpSink = true;
        record.link = link;
        platform::iobluetooth::IOBluetoothDevice::setPairedDevices({record});
        auto paired = platform::iobluetooth::IOBluetoothDevice::deviceWithAddressString(address);
        DevicePtr made = paired ? disconnectedPlaceholder(*paired, false) : nullptr;
        EXPECT_TRUE(made);
        return made;
    }
    void unplug(const char* uid)
    {
        ASSERT_TRUE(devices.hal->removeDevice(devices.id(uid)));
        world.runUntilIdle();
    }
    // Runs the clock until the task ended, no longer than `limit`.
    template<typename T>
    bool finish(const platform::concurrency::Task<T>& task, platform::dispatch::Duration limit = std::chrono::seconds(15))
    {
        return world.advanceUntil([&] { return task.isFinished(); }, limit);
    }
    // What a finished task of no value ended with: "ok", "(cancelled)" or its failure's text.
    static std::string outcomeOf(const platform::concurrency::Task<void>& task)
    {
        if (!task.isFinished())
            return "(running)";
        try {
            task.result();
            return "ok";
        } catch (const platform::concurrency::CancellationError&) {
            return "(cancelled)";
        } catch (const std::exception& failure) {
            return failure.what();
        }
    }

    const bool installed = installApplicationMembers();
    devices_test::DeviceTestWorld devices{kSelectionWorld};
    platform::testing::World& world = devices.world;
};

} // namespace selection_test
