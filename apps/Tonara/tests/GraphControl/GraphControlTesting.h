// GraphControlTesting: a simulated audio system, small sources and a daemon of the tests' own for the graph-control tests.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Daemon.h"
#include "KSAudiodClient.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "MWAppController.h"
#include "MWDebugCenter.h"
#include "TNAudioProcessManager.h"
#include "platform/AppKit/Workspace.h"
#include "VLAUDescriptor.h"
#include "TNAudio.h"
#include "TNGraphAssembly.h"
#include "TNGraphController.h"
#include "TNHolderGraph.h"
#include "TNMeterTargets.h"
#include "TNModelSource.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/AppKit/Application.h"
#include "platform/Foundation/Array.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "SystemDeviceSelections.h"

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

// One graph request as the daemon logged it.
struct GraphRequest {
    int request;  // 4891 create, 4892 update, 4893 delete
    std::string uid;
    std::string error;  // empty when taken
    bool operator==(const GraphRequest&) const = default;
};

inline std::ostream& operator<<(std::ostream& stream, const GraphRequest& request)
{
    return stream << "{" << request.request << " " << request.uid << (request.error.empty() ? "" : " error: " + request.error) << "}";
}

// The daemon stand-in in this process, under a bootstrap folder of the test's
// own, and a client of its own that graph control registers its graphs with.
class GraphDaemon {
public:
    GraphDaemon()
    {
        auto started = orbaudiod::Daemon::start({});
        if (!started) {
            ADD_FAILURE() << started.error().message;
            return;
        }
        daemon = std::move(started).value();
        client = KSAudiodClient::create();
        TNGraphController::setDaemonClient(client);
    }
    ~GraphDaemon()
    {
        TNGraphController::setDaemonClient(nullptr);
        client.reset();
        if (daemon)
            daemon->stop();
    }

    // The requests since the last call.
    std::vector<GraphRequest> takeRequests()
    {
        auto reply = client->control({{"command", "graphRequestLog"}, {"clear", true}});
        std::vector<GraphRequest> requests;
        const auto* list = reply.find("requests") ? reply.find("requests")->array() : nullptr;
        if (!list) {
            ADD_FAILURE() << "no request log";
            return requests;
        }
        for (const auto& entry : *list) {
            const auto& fields = *entry.dictionary();
            const auto* error = fields.find("error");
            requests.push_back({*fields.find("request")->intValue(), *fields.find("uid")->string(),
                error && error->string() ? *error->string() : std::string()});
        }
        return requests;
    }
    // The uids deleted since the last look at the requests.
    std::vector<std::string> takeDeletes()
    {
        std::vector<std::string> uids;
        for (const auto& request : takeRequests()) {
            if (request.request == 4893)
                uids.push_back(request.uid);
        }
        return uids;
    }
    void control(platform::foundation::Dictionary command)
    {
        auto reply = client->control(command);
        EXPECT_EQ(reply.find("error"), nullptr);
    }
    bool holds(const std::string& uid)
    {
        const auto uids = client->graphUIDs();
        return std::find(uids.begin(), uids.end(), uid) != uids.end();
    }

    RemoteTestSupport::Directory directory;
    std::unique_ptr<orbaudiod::Daemon> daemon;
    std::shared_ptr<KSAudiodClient> client;
};

// A graph layout that counts the updates asking for it and gives each source no component.
struct CountingAssembly {
    CountingAssembly()
    {
        TNGraphAssembly assembly;
        assembly.graphComponent = [this](TNModelSource& source, const std::shared_ptr<HDXDevice>& device, bool, double smoothing)
            -> std::optional<WLGraphComponent> {
            std::lock_guard lock(mutex);
            asked.push_back({&source, smoothing});
            described.push_back(source.name() + "@" + (device ? device->deviceUID().value_or("") : std::string()));
            return std::nullopt;
        };
        TNGraphAssembly::install(std::move(assembly));
    }
    ~CountingAssembly() { TNGraphAssembly::install({}); }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return asked.size();
    }
    std::vector<double> smoothings()
    {
        std::lock_guard lock(mutex);
        std::vector<double> found;
        for (const auto& [source, smoothing] : asked)
            found.push_back(smoothing);
        return found;
    }
    // "source name@device uid" of each update asking, in their order, taken away.
    std::vector<std::string> takeUpdates()
    {
        std::lock_guard lock(mutex);
        return std::exchange(described, {});
    }
    std::mutex mutex;
    std::vector<std::pair<TNModelSource*, double>> asked;  // Guarded by mutex.
    std::vector<std::string> described;                    // Guarded by mutex.
};

// The simulated devices on the virtual clock, graph control's seams recorded.
class GraphControlTest : public ::testing::Test {
protected:
    explicit GraphControlTest(const char* world = kGraphDeviceWorld)
        : devices(world, false)
    {
        HDXDeviceManager::resetSharedDeviceManager();
        // The engine takes the test daemon's end for the driver's removal, whose alert would end the test program.
        platform::appkit::Application::shared().setTerminateHook([] { });
        devices.start();
        // The engine tracks the system devices of the manager it first met, an earlier test's: this world's are tracked here.
        TNAudio::shared();
        systemDeviceTracking = startSystemDeviceTracking(*devices.manager);
        // The shared system selections follow this test's device manager.
        rebindSystemDeviceSelections();
        devices.world.runUntilIdle();
        TNModelSource::registerStorableClasses();
        // Application sources made here load their default units in this process: a unit host
        // process that never answers would hold up the units later tests load.
        VLAUDescriptor::setEnableFarunitHosting(false);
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
        TNGraphController::updateQueue()->sync([] {
            TNGraphController::controllers().clear();
            TNHolderGraph::holderGraphs().clear();
        });
        systemDeviceTracking.cancel();
        devices.world.runUntilIdle();
        TNGraphController::setUpdateRequestHandler(nullptr);
        TNMeterSetFadeReceiver(nullptr);
    }

    std::shared_ptr<HDXDevice> device(const std::string& uid, bool input = false) { return devices.device(uid, input); }
    static void drainUpdateQueue() { TNGraphController::updateQueue()->sync([] { }); }
    std::vector<TNMeterTargets> fadedTargets()
    {
        std::lock_guard lock(fadesMutex);
        return fades;
    }

    devices_test::DeviceTestWorld devices;
    platform::combine::AnyCancellable systemDeviceTracking;
    GraphDaemon daemon;
    CountingAssembly assembly;
    std::atomic<int> requests{0};
    std::mutex fadesMutex;
    std::vector<TNMeterTargets> fades;  // Guarded by fadesMutex.
};

// The tests decide whether capture is allowed; the engine's switches are put back afterwards.
class CaptureSwitchTest : public GraphControlTest {
protected:
    explicit CaptureSwitchTest(const char* world = kGraphDeviceWorld)
        : GraphControlTest(world)
    {
        engine = TNAudio::shared();
        tapsWere = engine->tapsEnabled();
        doubleWas = engine->allowDoubleCapture();
    }
    ~CaptureSwitchTest() override
    {
        engine->setTapsEnabled(tapsWere);
        engine->setAllowDoubleCapture(doubleWas);
        TNAudioProcessManager::shared()->setHasActiveScreenCapture(false);
        setActiveSession(true);
    }
    void setActiveSession(bool active)
    {
        MWSetActiveSession(active);
        platform::appkit::Workspace::shared().notificationCenter().post(active
                ? platform::appkit::WorkspaceSessionDidBecomeActiveNotification
                : platform::appkit::WorkspaceSessionDidResignActiveNotification);
        devices.world.runUntilIdle();
    }
    void allowCapture(bool allowed)
    {
        engine->setTapsEnabled(allowed);
        setActiveSession(true);
    }

    std::shared_ptr<TNAudio> engine;
    bool tapsWere = false;
    bool doubleWas = false;
};

} // namespace graphtesting
