// DeviceSettingsTesting: the Audio Devices window's model over a simulated audio system of one device of each kind,
// for the tests of the settings, locks, actions and texts of the device its panes show.
#pragma once

#include <memory>
#include <string>

#include "DeviceWindowSelection.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDevicesWindow.h"
#include "HDXDevice.h"
#include "QXModelObserver.h"
#include "TNQXDevicesWindowModel.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Foundation/Bundle.h"

namespace devicesettings_testing {

// Speakers with every control; an output without any; a microphone with volume and mute and one without; an eight-
// channel interface with two rates; a Bluetooth headset with both directions; a network receiver.
inline const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn",
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false, "pan": 0.5}},
    {"uid": "Plain", "name": "Plain", "transport": "usb ", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Desk Mic", "transport": "usb ", "input": {"streams": [{"channels": 1}], "volume": 0.75, "mute": false}},
    {"uid": "Bare", "name": "Bare Mic", "transport": "usb ", "input": {"streams": [{"channels": 1}]}},
    {"uid": "Octo", "name": "Octo", "transport": "usb ", "sampleRate": 48000, "sampleRates": [44100, 48000],
     "output": {"streams": [{"channels": 8}], "layout": [1, 2, 3, 4, 5, 6, 7, 8], "volume": 0.5}},
    {"uid": "Buds", "name": "Buds", "transport": "blue",
     "input": {"streams": [{"channels": 1}], "volume": 0.25, "mute": false},
     "output": {"streams": [{"channels": 2}], "volume": 0.8, "mute": false, "pan": 0.5}},
    {"uid": "Kitchen", "name": "Kitchen", "transport": "airp", "output": {"streams": [{"channels": 2}], "volume": 1.0}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// How often a model announced a change.
struct ChangeCounter : QXModelObserver {
    // Counts calls without looking at what changed, so one write that announces twice adds 2.
    void modelDidChange(QXModelBase&) override { ++changes; }
    int changes = 0;
};

// Builds a model over the simulated devices and lets tests select a device, then read and write
// the model by key. The members at the bottom are initialized before the constructor's body, so
// the device handles are ready when the lists are made.
class DeviceSettingsTest : public ::testing::Test {
protected:
    DeviceSettingsTest()
    {
        installDeviceSwizzles();
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
        // The selection is shared by the whole process, so it is cleared before the model is
        // created and again in the destructor.
        DeviceWindowSelection::shared().setSelectedDevice(nullptr);
        // The closures below copy these lists, so the model sees a fixed set of devices and shares
        // their ownership. Buds appears in both, as a separate object for each direction.
        const std::vector<std::shared_ptr<HDXDevice>> inputs {mic, bare, budsIn};
        const std::vector<std::shared_ptr<HDXDevice>> outputs {speakers, plain, octo, budsOut, kitchen};
        TNQXDevicesWindowModel::DeviceSource source;
        source.inputs = [inputs] { return inputs; };
        source.outputs = [outputs] { return outputs; };
        // Compares addresses, so only the fixture's own Buds handles count as dual. The closure
        // holds `this` and must not be called after the fixture is gone.
        source.isDual = [this](const HDXDevice& d) { return &d == budsIn.get() || &d == budsOut.get(); };
        source.isReachable = [](const HDXDevice& d) { return d.isConnected(); };
        source.isNetwork = [this](const HDXDevice& d) { return &d == kitchen.get(); };
        // Agrees with the defaults in `kWorld`: Mic for input, Speakers for output.
        source.systemDevice = [this](bool input) { return input ? mic : speakers; };
        source.knownOutputs = [outputs] { return outputs; };
        // Answers at once, inside the call, and not on a later turn.
        source.receiversNeedNetworkAccess = [](std::function<void(bool)> answer) { answer(false); };
        // One empty closure is assigned to all four hooks, so browsing and the Bluetooth notices
        // do nothing here.
        source.startBrowsing = source.stopBrowsing = source.bluetoothShown = source.bluetoothHidden = [] { };
        model = TNQXDevicesWindowModel::create(std::move(source));
        world.runUntilIdle();
    }
    ~DeviceSettingsTest() override
    {
        // The counter is a member of the fixture and must not stay registered with a model that
        // could outlive it.
        if (model)
            model->removeObserver(counter);
        // The model's reference is dropped before the selection is cleared. The queue is then
        // drained while the simulated world still exists, as members are destroyed after this
        // body.
        model.reset();
        DeviceWindowSelection::shared().setSelectedDevice(nullptr);
        world.runUntilIdle();
    }

    // Selects `device` with its panes on `pane`; none selects nothing.
    void select(const std::shared_ptr<HDXDevice>& device, std::optional<TNDeviceDetailPane> pane = std::nullopt)
    {
        // The pane is set before the device is selected, so it is already in place when the model
        // turns to the device.
        if (device && pane)
            setDetailPane(*device, *pane);
        if (!device)
            DeviceWindowSelection::shared().setSelectedDevice(nullptr);
        // The model selects by the device's reference string, not its name; an empty string
        // selects none.
        model->setSelectedDeviceID(device ? device->reference().string() : std::string());
        world.runUntilIdle();
    }
    // Counting begins here, so changes announced while the fixture was built are left out.
    void countChanges()
    {
        counter.changes = 0;
        model->addChangeObserver(counter);
    }
    // A missing value or one of another type fails the test without ending it, and a default `T`
    // is returned, such as false for `read<bool>`.
    template<typename T>
    T read(const std::string& key) const
    {
        const auto value = model->valueForKey(key);
        const T* typed = value.get<T>();
        EXPECT_TRUE(typed) << key << " reads no value of its type";
        return typed ? *typed : T();
    }
    // Returns whether the model took the value, after the queued effects of the write have run, so
    // a test can check the outcome straight away.
    bool write(const std::string& key, platform::observation::AnyValue value)
    {
        const bool taken = model->setValueForKey(std::move(value), key);
        world.runUntilIdle();
        return taken;
    }

    // Must stay the first member: `world` refers into it and the handles below are obtained from
    // it. Members are destroyed in reverse order, so it also goes last.
    devices_test::DeviceTestWorld devices {kWorld};
    platform::testing::World& world = devices.world;
    // The second argument is the direction, true for input; Buds is therefore fetched twice.
    std::shared_ptr<HDXDevice> speakers = devices.device("Speakers", false);
    std::shared_ptr<HDXDevice> plain = devices.device("Plain", false);
    std::shared_ptr<HDXDevice> mic = devices.device("Mic", true);
    std::shared_ptr<HDXDevice> bare = devices.device("Bare", true);
    std::shared_ptr<HDXDevice> octo = devices.device("Octo", false);
    std::shared_ptr<HDXDevice> budsIn = devices.device("Buds", true);
    std::shared_ptr<HDXDevice> budsOut = devices.device("Buds", false);
    std::shared_ptr<HDXDevice> kitchen = devices.device("Kitchen", false);
    std::shared_ptr<TNQXDevicesWindowModel> model;
    ChangeCounter counter;
};

} // namespace devicesettings_testing
