// A source's graph as graph control describes it, run by the daemon stand-in on the simulated audio system:
// what the description says is what the recorded device hears.
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "GraphDescriptionGolden.h"
#include "GraphSourceTesting.h"
#include "Graphs.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "NSRunningApplication+HDX.h"
#include "TNAudio.h"
#include "TNGraphConfigFingerprint.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSourceEffectNodes.h"
#include "TNModelSourceGraphComponent.h"
#include "TNModelSourceTopology.h"
#include "VLAUDescriptor.h"
#include "WLGraph.h"
#include "WLGraphConfig.h"
#include "WLRemoteGraph.h"
#include "frmks/HDX/tests/Capture/CaptureTestWorld.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/testing/DeviceListening.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/System/Privacy.h"
#include "SystemDeviceSelections.h"

namespace {

using namespace std::chrono_literals;
using platform::coreaudio::testing::amplitudeAt;
using platform::coreaudio::testing::decibels;
using platform::coreaudio::testing::heardOnce;
using platform::coreaudio::testing::runsOf;
using platform::foundation::Dictionary;
using platform::foundation::Value;

constexpr double kRate = 48000;
constexpr double kSilent = -100;

// The player's 1 kHz tone at −6 dB on the speakers, the system output; the source is redirected to the
// headphones.
const char* kPlaybackWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": 503, "bundleID": "com.velmora.orbaudiod", "output": ["Speakers"], "runningOutput": false}
  ],
  "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
})";

struct GrantedCapture {
    GrantedCapture()
    {
        platform::system::Privacy::shared().reset();
        platform::system::Privacy::shared().setDecision(
            "kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);
    }
    ~GrantedCapture() { platform::system::Privacy::shared().reset(); }
};

// The device manager of an earlier test goes before this world's devices appear.
struct FreshDeviceManager {
    FreshDeviceManager() { HDXDeviceManager::resetSharedDeviceManager(); }
};

class GraphPlaybackTest : public ::testing::Test {
protected:
    GraphPlaybackTest()
    {
        TNAudio::shared();
        systemDeviceTracking = startSystemDeviceTracking(*world.devices.manager);
        // The shared system selections follow this test's device manager.
        rebindSystemDeviceSelections();
        world.settle();
        platform::audiotoolbox::ComponentRegistry::current();
        VLAUDescriptor::setEnableFarunitHosting(false);
        TNModelSource::registerStorableClasses();
        // The running applications are read from the main queue, once per process: here rather than from the
        // daemon's graph queue while this thread waits on that queue.
        HDXInstallApplicationSnapshot();
    }
    ~GraphPlaybackTest() override
    {
        graphs.reset();
        systemDeviceTracking.cancel();
        world.settle();
    }

    void settle()
    {
        graphs->settle();
        world.settle();
        world.devices.world.advance(50ms);
    }
    // The level of the 1 kHz tone on the device's left channel over 150 ms from now (dB), kSilent for
    // nothing, from the one run that carries it (NaN when several do).
    double heardOn(const char* device)
    {
        const AudioObjectID id = world.devices.id(device);
        auto system = platform::coreaudio::HALBackend::current();
        // The speakers run while the player is heard there; the headphones while a graph plays to them.
        const bool runs = std::string_view(device) == "Speakers";
        if (runs) {
            EXPECT_EQ(system->startIO(id, nullptr), kAudioHardwareNoError);
        }
        world.devices.world.advance(20ms);
        world.devices.hal->io().setRecording(id, true);
        world.devices.world.advance(150ms);
        if (runs) {
            EXPECT_EQ(system->stopIO(id, nullptr), kAudioHardwareNoError);
        }
        const auto played = runsOf(world.devices.hal->io().takeRecording(id));
        world.devices.hal->io().setRecording(id, false);
        return heardOnce(played, [](const std::vector<float>& left) {
            if (left.size() < 4800)
                return kSilent;
            return std::max(decibels(amplitudeAt({left.begin(), left.begin() + 4800}, 1, 0, 1000, kRate)), kSilent);
        }, -90, kSilent);
    }

    GrantedCapture granted;
    FreshDeviceManager fresh;
    capture_test::CaptureTestWorld world {kPlaybackWorld};
    platform::combine::AnyCancellable systemDeviceTracking;
    std::unique_ptr<orbaudiod::Graphs> graphs = std::make_unique<orbaudiod::Graphs>();
};

TEST_F(GraphPlaybackTest, TheDescribedGraphIsWhatTheRedirectedDeviceHears)
{
    auto source
        = graphsourcetesting::CapturedAppSource::make(graphsourcetesting::bundled("com.example.player"));
    source->deviceSelection()->setSelectedDevices({world.device("Headphones")});
    source->volumeController()->setVolume(0.5);
    world.settle();
    const std::shared_ptr<HDXDevice> speakers = world.device("Speakers");

    const std::string uid = graphUIDFor(*speakers, *source);
    const WLGraphConfig config(TNAudio::shared()->frames(), kRate, graphChannelCountFor(*source, speakers),
        uid, [&] { return graphComponent(*source, speakers, false, 0.1); });
    graphgolden::Names names;
    names.addDevices({speakers, world.device("Headphones")});
    names.addSource(*source, {speakers, world.device("Headphones")}, "player");
    graphgolden::expectGolden(graphgolden::describe(config, names), "played-at-half-volume.json");

    const TNGraphConfigFingerprint fingerprint(config);
    const bool onDemand = !hostsKeepAliveAudioUnitsWithDevice(*source, speakers, false);
    auto graph = WLGraph::createFromConfig(Value(fingerprint.graphDescription(config, onDemand)));
    ASSERT_TRUE(graph) << graph.error().message;
    (*graph)->setMeteringEnabled(true);
    auto remote = WLRemoteGraph::initWithGraph(*graph);
    ASSERT_TRUE(remote);
    ASSERT_TRUE(graphs->create(Dictionary {{"config", Value(remote->archive())}}, 1).ok());
    settle();
    EXPECT_TRUE(graphs->isStarted(uid)) << "the player plays: an on-demand graph runs";

    // The volume node's gain of one half is 6 dB on top of the tone's own −6 dB.
    EXPECT_NEAR(heardOn("Headphones"), -6.0 + 20 * std::log10(0.5), 0.3)
        << "captured, halved, played where redirected";
    EXPECT_LT(heardOn("Speakers"), -90.0) << "the capture silences the direct sound";

    ASSERT_TRUE(graphs->remove(Dictionary {{"uid", Value(uid)}}).ok());
    settle();
    EXPECT_NEAR(heardOn("Speakers"), -6.0, 0.3) << "the direct sound is back";
}

} // namespace
