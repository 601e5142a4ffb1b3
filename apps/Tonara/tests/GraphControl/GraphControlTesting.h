// GraphControlTesting: a simulated audio system, small sources and a daemon of the tests' own for the graph-control tests.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MWDebugCenter.h"
#include "TNGraphController.h"
#include "TNGraphDaemon.h"
#include "TNMeterTargets.h"
#include "TNModelSource.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"

namespace graphtesting {

// Whether graph control writes debug lines is settled once per process: the
// debugger is active from the start of the test program.
inline const bool kDebuggerActive = [] {
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    return true;
}();

inline std::shared_ptr<MWLogDebugger> debugger()
{
    return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
}

// The lines written since the last clear that begin with `prefix`.
inline std::vector<std::string> debugLines(const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : debugger()->lines()) {
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    }
    return found;
}

// Two devices of one name, and a Bluetooth headset.
inline const char* kGraphDeviceWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false}},
    {"uid": "Speakers2", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:2", "transport": "usb ",
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false}},
    {"uid": "AirPods", "name": "AirPods", "manufacturer": "Maker", "modelUID": "AirPods:1", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "input": {"streams": [{"channels": 1}], "volume": 0.75}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// A source that captures everywhere.
class TestSource : public TNModelSource {
public:
    explicit TestSource(std::string sourceName) : TNModelSource(true)
    {
        setName(std::move(sourceName));
        finishBootstrap();
    }
    std::string className() const override { return "TestSource"; }
    bool shouldEnableMeter() const override { return true; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return true; }
};

// Records every delete, on which queue it ran, and refuses when told to.
class RecordingDaemon : public TNGraphDaemon {
public:
    platform::Result<void> deleteGraph(const std::string& uid) override
    {
        std::lock_guard lock(mutex);
        deleted.push_back(uid);
        onUpdateQueue.push_back(TNGraphController::updateQueue()->isCurrent());
        if (refuses)
            return platform::Error{"test", 1, "the daemon refused"};
        return {};
    }
    std::vector<std::string> deletedGraphs() const
    {
        std::lock_guard lock(mutex);
        return deleted;
    }
    mutable std::mutex mutex;
    std::vector<std::string> deleted;    // Guarded by mutex.
    std::vector<bool> onUpdateQueue;     // Guarded by mutex.
    std::atomic<bool> refuses{false};
};

// The simulated devices on the virtual clock, graph control's seams recorded.
class GraphControlTest : public ::testing::Test {
protected:
    GraphControlTest()
    {
        HDXDeviceManager::resetSharedDeviceManager();
        devices.start();
        TNModelSource::registerStorableClasses();
        TNGraphDaemon::install(daemon);
        TNGraphController::setUpdateBody([this](TNGraphController&, double) { ++updates; });
        TNGraphController::setUpdateRequestHandler([this](bool) { ++requests; });
        TNMeterSetFadeReceiver([this](const TNMeterTargets& targets) {
            std::lock_guard lock(fadesMutex);
            fades.push_back(targets);
        });
        debugger()->clearLines();
    }
    ~GraphControlTest() override
    {
        drainUpdateQueue();
        TNGraphController::updateQueue()->sync([] { TNGraphController::controllers().clear(); });
        devices.world.runUntilIdle();
        TNGraphController::setUpdateBody(nullptr);
        TNGraphController::setUpdateRequestHandler(nullptr);
        TNMeterSetFadeReceiver(nullptr);
        TNGraphDaemon::install(nullptr);
    }

    std::shared_ptr<HDXDevice> device(const std::string& uid, bool input = false) { return devices.device(uid, input); }
    static void drainUpdateQueue() { TNGraphController::updateQueue()->sync([] { }); }
    std::vector<TNMeterTargets> fadedTargets()
    {
        std::lock_guard lock(fadesMutex);
        return fades;
    }

    devices_test::DeviceTestWorld devices{kGraphDeviceWorld, false};
    std::shared_ptr<RecordingDaemon> daemon = std::make_shared<RecordingDaemon>();
    std::atomic<int> updates{0};
    std::atomic<int> requests{0};
    std::mutex fadesMutex;
    std::vector<TNMeterTargets> fades;  // Guarded by fadesMutex.
};

} // namespace graphtesting
