// ActivityTestWorld: a receiver's virtual device in a simulated audio system on the virtual clock, and the daemon stand-in in process.
#pragma once

#include <gtest/gtest.h>

#include "Daemon.h"
#include "HDXDevice.h"
#include "HDXDeviceReference.h"
#include "HDXProcessStateProvider.h"
#include "KSAudiodClient.h"
#include "RLYDeviceConnectionState.h"
#include "RLYMirrorGraph.h"

#include "frmks/HDX/tests/Capture/CaptureTestWorld.h"
#include "platform/Concurrency/Task.h"
#include "platform/Foundation/Array.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/System/Privacy.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace activity_test {

using namespace std::chrono_literals;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

inline const std::string kReceiverUID = "com.velmora.Relaydock::living-room";

// The receiver's virtual device, a radio that plays into it when told (a
// 1 kHz tone at −20 dB) and a player on the speakers that plays throughout;
// the capture world's process table names them.
inline const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "com.velmora.Relaydock::living-room", "name": "Living Room", "transport": "virt", "output": {"streams": [{"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": 502, "bundleID": "com.example.radio", "output": ["com.velmora.Relaydock::living-room"], "runningOutput": false,
     "signal": {"kind": "tone", "frequency": 1000, "level": -20}},
    {"pid": 503, "bundleID": "com.velmora.orbaudiod", "output": ["Speakers"], "runningOutput": false}
  ],
  "defaults": {"output": "Speakers"}
})";

// A network device object whose connection the test sets; the monitor reads nothing else of the system's.
class Receiver : public HDXDevice {
public:
    explicit Receiver(const std::string& uid) : HDXDevice(PassKey(), false)
    {
        // Before the object is shared, so directly: there is nobody to tell yet.
        m_reference = HDXDeviceReference::initWithAttributes(Dictionary {{"uid", Value(uid)}, {"i", Value(false)}});
    }
    bool isConnected() const override { return connected.load(); }
    std::atomic<bool> connected {true};
};

struct GrantedCapture {
    GrantedCapture()
    {
        platform::system::Privacy::shared().reset();
        platform::system::Privacy::shared().setDecision("kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);
    }
    ~GrantedCapture() { platform::system::Privacy::shared().reset(); }
};

// The daemon runs in this process, and its captures read the process states
// of the audio system directly, as the daemon's own process does: the
// process manager is made while the process counts as the daemon, and the
// process is a client again once it is (its daemon client refuses to run
// in the daemon).
struct DaemonProcessStates {
    DaemonProcessStates() { HDXProcessStateProvider::setDaemonProcess(true); }
    ~DaemonProcessStates() { HDXProcessStateProvider::setDaemonProcess(false); }
};

// One graph request as the daemon logged it.
struct LoggedRequest {
    std::string request;   // "create", "update", "delete"
    std::string uid;
    bool operator==(const LoggedRequest&) const = default;
};

inline std::ostream& operator<<(std::ostream& stream, const LoggedRequest& logged)
{
    return stream << "{" << logged.request << " " << logged.uid << "}";
}

class ActivityTestWorld {
public:
    explicit ActivityTestWorld(int32_t daemonProcessID = 700)
    {
        HDXProcessStateProvider::setDaemonProcess(false);
        startDaemon(daemonProcessID);
        client = KSAudiodClient::create();
        receiver = std::make_shared<Receiver>(kReceiverUID);
        RLYRegisterConnectionStateKeys();
    }
    ~ActivityTestWorld()
    {
        world.settle();
        client.reset();
        if (daemon)
            daemon->stop();
        world.settle();
    }

    void startDaemon(int32_t processID)
    {
        auto started = orbaudiod::Daemon::start({.processID = processID});
        if (!started) {
            ADD_FAILURE() << started.error().message;
            return;
        }
        daemon = std::move(started).value();
    }
    // A daemon restart as clients see it: the one running ends, another takes the name under a new process id.
    void restartDaemon(int32_t processID)
    {
        daemon->stop();
        daemon.reset();
        world.devices.world.runUntil([&] { return !client->isConnected(); });
        startDaemon(processID);
        world.devices.world.runUntil([&] { return client->processID() == processID; });
    }

    // The daemon's graph requests since the last call.
    std::vector<LoggedRequest> takeRequests()
    {
        auto reply = client->control({{"command", "graphRequestLog"}, {"clear", true}});
        std::vector<LoggedRequest> requests;
        const Value* list = reply.find("requests");
        if (!list || !list->array()) {
            ADD_FAILURE() << "no request log";
            return requests;
        }
        for (const Value& entry : *list->array()) {
            const Dictionary& fields = *entry.dictionary();
            const int64_t code = fields.find("request")->integerValue().value_or(0);
            requests.push_back({code == 4891 ? "create" : code == 4892 ? "update" : code == 4893 ? "delete" : "other",
                *fields.find("uid")->string()});
        }
        return requests;
    }
    Dictionary control(const Dictionary& command) { return client->control(command); }

    std::string graphUID(int32_t daemonProcessID) const { return RLYMirrorGraph::activityGraphUID(*receiver, daemonProcessID); }
    std::string meterUID() const { return RLYMirrorGraph::activityMeterNodeUID(*receiver); }

    // The radio starts or stops playing into the receiver's virtual device.
    // The device runs while it is played to, as the application's own graphs keep it running.
    void setMusicPlaying(bool playing)
    {
        auto system = platform::coreaudio::HALBackend::current();
        const AudioObjectID device = world.devices.id(kReceiverUID);
        if (playing) {
            EXPECT_EQ(system->startIO(device, nullptr), kAudioHardwareNoError);
        }
        world.devices.hal->setProcessRunning(world.devices.hal->processForPID(502), false, playing);
        if (!playing) {
            EXPECT_EQ(system->stopIO(device, nullptr), kAudioHardwareNoError);
        }
        world.settle();
    }

    // Runs the World until the task ends, at most `limit` of virtual time.
    template<typename T>
    bool finish(const platform::concurrency::Task<T>& task, platform::dispatch::Duration limit = 5s)
    {
        return world.devices.world.advanceUntil([&] { return task.isFinished(); }, limit);
    }
    void advance(platform::dispatch::Duration duration) { world.devices.world.advance(duration); }

    GrantedCapture granted;
    DaemonProcessStates processStates;
    RemoteTestSupport::Directory directory;
    capture_test::CaptureTestWorld world {kWorld};
    std::unique_ptr<orbaudiod::Daemon> daemon;
    std::shared_ptr<KSAudiodClient> client;
    std::shared_ptr<Receiver> receiver;
};

} // namespace activity_test
