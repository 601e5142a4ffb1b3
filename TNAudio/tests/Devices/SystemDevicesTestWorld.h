// SystemDevicesTestWorld: the device test world with what the system-device tracking needs of its surroundings scripted.
#pragma once

// The engine stand-in answers whether the session is active as the test
// says and counts its on-demand tap requests; preferences and the system
// root live in the test's scratch settings; the Tonara debugger is active,
// so every debug line is kept. The tracking, when started, is stopped first.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "MWDebugCenter.h"
#include "TNAudioEngineLink.h"
#include "TNAudioSystemSettingsOrder.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/System/SystemRoot.h"

class SystemDevicesTestWorld : public devices_test::DeviceTestWorld {
public:
    struct Engine {
        std::atomic<bool> activeSession{true};
        std::atomic<int> onDemandTapRequests{0};
    };

    explicit SystemDevicesTestWorld(const std::string& text = devices_test::kWorld) : DeviceTestWorld(text)
    {
        platform::system::SystemRoot::setCurrent(systemRoot());
        MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
        debugger()->clearLines();
        TNAudioEngineLink::install({
            [engine = engine] { return engine->activeSession.load(); },
            [engine = engine](std::optional<double>, std::function<void()> complete) {
                ++engine->onDemandTapRequests;
                if (complete)
                    complete();
            },
        });
    }

    ~SystemDevicesTestWorld()
    {
        tracking.cancel();
        setSystemOutputResolver(nullptr);
        world.runUntilIdle();
        TNAudioEngineLink::install({});
        platform::system::SystemRoot::setCurrent(std::nullopt);
    }

    void startTracking()
    {
        tracking = startSystemDeviceTracking(*manager);
        debugger()->clearLines();
    }

    std::string systemRoot() const { return (settings.path() / "root").string(); }

    // The system's audio settings file below the root, with the given UIDs under each entry of its preferred devices.
    void writeSettings(const std::vector<std::pair<std::string, std::vector<std::string>>>& entries) const
    {
        std::string text = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>preferred devices</key><dict>)";
        for (const auto& [entry, uids] : entries) {
            text += "<key>" + entry + "</key><array>";
            for (const auto& uid : uids)
                text += "<dict><key>uid</key><string>" + uid + "</string><key>name</key><string>x</string></dict>";
            text += "</array>";
        }
        text += "</dict></dict></plist>";
        std::filesystem::path path = systemRoot() + TNAudioSystemSettingsPath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    static std::shared_ptr<MWLogDebugger> debugger() { return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"); }
    static std::vector<std::string> debugLines() { return debugger()->lines(); }

    // A second output of the world's kind, plugged in now.
    AudioObjectID plugInOutput(const std::string& uid)
    {
        auto description = devices_test::describedDevice("Speakers");
        description.uid = uid;
        description.name = uid;
        description.modelUID = uid + ":1";
        AudioObjectID id = hal->addDevice(description);
        world.runUntilIdle();
        return id;
    }

    std::shared_ptr<Engine> engine = std::make_shared<Engine>();
    platform::combine::AnyCancellable tracking;
};
