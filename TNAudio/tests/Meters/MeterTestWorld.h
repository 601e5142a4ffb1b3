// MeterTestWorld: a simulated audio system on the virtual clock, the daemon stand-in in process and a recorder of the meters' daemon requests.
#pragma once

#include "TNAudioMeterDaemon.h"
#include "TNAudioMeterManager.h"

#include "TNAudio.h"
#include "TNAudioDaemon.h"
#include "TNAudioProcessListLink.h"

#include "TNAudio/tests/Engine/EngineTestWorld.h"

#include "Daemon.h"
#include "HDXDeviceManager.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXMeter.h"
#include "HDXMeterConfig.h"
#include "HDXProcessManager.h"
#include "MWDebugCenter.h"
#include "KSAudiodClient.h"

#include "platform/AppKit/Application.h"
#include "platform/Foundation/Array.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace meter_test {

using namespace std::chrono_literals;

// Speakers (the default output and alert device), a 5.1 output whose layout
// puts the surround pair before the centre, Bluetooth headphones, the
// built-in microphone (the default input), a Bluetooth microphone, the
// noise-cancelling microphone, two spare outputs. A player and a radio that play to the
// speakers once started, and a recorder on the microphone.
inline const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Surround", "name": "Surround", "transport": "usb ",
     "output": {"streams": [{"channels": 6}], "layout": ["L", "R", "Ls", "Rs", "C", "LFE"]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "blue", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "transport": "bltn", "canBeSoundEffects": false,
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "HeadsetMic", "name": "Headset Microphone", "transport": "blue", "canBeSoundEffects": false,
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "KrispAudioDeviceMic", "name": "Noise-cancelling Microphone", "transport": "virt", "canBeSoundEffects": false,
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "Spare1", "name": "Spare 1", "transport": "usb ", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Spare2", "name": "Spare 2", "transport": "usb ", "output": {"streams": [{"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": false,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": 502, "bundleID": "com.example.radio", "output": ["Speakers"], "runningOutput": false,
     "signal": {"kind": "tone", "frequency": 3000, "level": -20}},
    {"pid": 503, "bundleID": "com.example.recorder", "input": ["Mic"], "runningInput": false}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// What the meters asked of the daemon, in order ("create", "update",
// "delete"), each passed on to a client of the daemon stand-in. Meter
// manager queue; read from the main thread once that queue is idle.
class RecordingMeterDaemon : public TNAudioMeterDaemon {
public:
    struct Request {
        std::string kind;
        std::string uid;
        HDXMeterConfig config;   // Create and update.
    };

    explicit RecordingMeterDaemon(std::shared_ptr<KSAudiodClient> client) : m_client(std::move(client)) { }

    std::shared_ptr<HDXMeter> createMeter(const HDXMeterConfig& config) override
    {
        record({"create", config.uid(), config});
        return m_client->createMeter(config);
    }
    void updateMeter(const HDXMeterConfig& config) override
    {
        record({"update", config.uid(), config});
        m_client->updateMeter(config);
    }
    void deleteMeter(const std::string& uid) override
    {
        record({"delete", uid, HDXMeterConfig()});
        m_client->deleteMeter(uid);
    }

    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // "create", "update", "delete" in order.
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> kinds;
        for (const auto& request : requests())
            kinds.push_back(request.kind);
        return kinds;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_requests.clear();
    }
    const std::shared_ptr<KSAudiodClient>& client() const { return m_client; }

private:
    void record(Request request)
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
    }

    std::shared_ptr<KSAudiodClient> m_client;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
};

// The engine's test world on kWorld (or another: the simulated system, the
// shared device manager on it, the virtual clock), with the daemon stand-in
// serving a bootstrap directory of the test's own, the engine talking to it
// with meters enabled, and the meters' requests recorded. Taken down in
// reverse order, meters first.
class MeterTestWorld : public engine_test::EngineTestWorld {
public:
    explicit MeterTestWorld(const std::string& text = kWorld) : EngineTestWorld(text)
    {
        if (!hal)
            return;
        // The daemon's end at teardown reads as the driver's removal, whose alert would end the process.
        platform::appkit::Application::shared().reset();
        platform::appkit::Application::shared().setTerminateHook([] { });
        auto started = orbaudiod::Daemon::start({});
        if (!started) {
            ADD_FAILURE() << started.error().message;
            return;
        }
        daemon = std::move(started).value();
        recorder = std::make_shared<RecordingMeterDaemon>(KSAudiodClient::create());
        TNAudioMeterDaemon::setShared(recorder);
        TNAudioDaemon::setShared(TNAudioDaemon::over(recorder->client()));
        // The settings alone, without the process model behind them.
        TNAudioProcessListLink::shared() = {};
        // Made on this world's HAL, whatever an earlier test of the program made.
        HDXProcessManager::resetSharedProcessManager();
        HDXProcessManager::sharedProcessManager();
        // The engine tracks the system devices of the manager it first met, an
        // earlier test's: this world's devices are tracked for this test.
        systemDeviceTracking = startSystemDeviceTracking(*manager);
        TNAudio::shared()->setMetersEnabled(true);
        world.runUntilIdle();
        // Only this test's lines: earlier tests of the program wrote theirs to the same debugger.
        if (auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"))
            debugger->clearLines();
    }
    ~MeterTestWorld()
    {
        auto& meters = *TNAudioMeterManager::shared();
        while (!meters.allMeters().empty())
            meters.destroyMeter(meters.allMeters().front());
        settle();
        systemDeviceTracking.cancel();
        TNAudioMeterDaemon::setShared(nullptr);
        TNAudioDaemon::setShared(nullptr);
        if (daemon)
            daemon->stop();
        world.runUntilIdle();
        HDXProcessManager::resetSharedProcessManager();
        platform::appkit::Application::shared().reset();
    }

    AudioObjectID process(SInt32 pid) const { return hal->processForPID(pid); }
    void play(SInt32 pid, bool playing)
    {
        hal->setProcessRunning(process(pid), false, playing);
        world.runUntilIdle();
    }
    // Past every debounce and delayed update, with the daemon's answers in.
    void settle() { world.advance(1s); }
    // Whether the daemon stand-in still keeps a meter of this UID.
    bool daemonHolds(const std::string& uid) const
    {
        auto reply = recorder->client()->control(platform::foundation::Dictionary {
            {"command", "setMeterLevels"}, {"uid", uid}, {"levels", platform::foundation::Value(platform::foundation::Array())}});
        return reply.find("error") == nullptr;
    }

    RemoteTestSupport::Directory bootstrap;
    std::unique_ptr<orbaudiod::Daemon> daemon;
    std::shared_ptr<RecordingMeterDaemon> recorder;
    platform::combine::AnyCancellable systemDeviceTracking;
};

inline HDXProcessReference bundleReference(const std::string& bundleID)
{
    return *HDXProcessReference::initWithBundleID(bundleID);
}

} // namespace meter_test
