// SimulatedDevices: a simulated audio system for the source tests, with the shared device manager started on it.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "HDXDeviceManager.h"
#include "TNModelSource.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"

namespace sourcetesting {

// Built-in speakers and microphone (the system's devices), a USB interface, and a Bluetooth headset.
inline const char* kSourceDeviceWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "input": {"streams": [{"channels": 1}], "volume": 0.75}},
    {"uid": "Duo", "name": "Duo Interface", "manufacturer": "Focal Audio", "modelUID": "Duo:1", "transport": "usb ",
     "input": {"streams": [{"channels": 2}]}, "output": {"streams": [{"channels": 2}], "volume": 1.0}},
    {"uid": "Headset", "name": "Headset", "manufacturer": "Maker", "modelUID": "Headset:1", "transport": "blue",
     "input": {"streams": [{"channels": 1}]}, "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

class SimulatedDeviceTest : public ::testing::Test {
protected:
    // A device manager that an earlier test of the program made follows that test's audio system.
    SimulatedDeviceTest()
    {
        HDXDeviceManager::resetSharedDeviceManager();
        devices.start();
        TNModelSource::registerStorableClasses();
    }

    std::shared_ptr<HDXDevice> device(const std::string& uid, bool input = false) { return devices.device(uid, input); }

    devices_test::DeviceTestWorld devices{kSourceDeviceWorld, false};
};

} // namespace sourcetesting
