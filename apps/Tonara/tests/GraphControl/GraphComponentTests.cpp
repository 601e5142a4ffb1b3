// The graph of one source on a device, written out whole and compared with its expected description: levels,
// captures, pass-through, mix-down, ducking, shared graphs, the system output's own graph and the outputs.
#include <chrono>
#include <functional>

#include "GraphDescriptionGolden.h"
#include "GraphSourceTesting.h"
#include "HDXDevice+TNAudioDucking.h"
#include "SourceOptionsRegistry.h"
#include "TNAudio.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSourceGraphComponent.h"
#include "TNModelSourceTopology.h"
#include "TNOutputGroupList.h"
#include "TNVODuckingController.h"
#include "VolumeController.h"
#include "WLGraphConfig.h"
#include "WLIONodes.h"
#include "WLVolumeNode.h"

namespace {

using namespace graphsourcetesting;
using namespace std::chrono_literals;

// An ordinary interface, a six-channel device set up for stereo, an eight-channel one, the mix-down device,
// an output group and a microphone; the built-in speakers are the system output.
const char* kComponentWorld = R"({
  "devices": [
    {"uid": "BuiltInSpeakerDevice", "name": "Speakers", "transport": "bltn", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Duo", "name": "Duo Interface", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Six", "name": "Six", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 6}], "layout": ["L", "R"]}},
    {"uid": "Eight", "name": "Eight", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 8}], "layout": ["L", "R", "C", "LFE", "Ls", "Rs", "Lc", "Rc"]}},
    {"uid": "HDXStereoMixdownDevice", "name": "Stereo Mix-down", "transport": "virt", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "TNOutputGroup::Living", "name": "Living Room", "transport": "virt", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Mic", "name": "Microphone", "transport": "bltn", "canBeSoundEffects": false,
     "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"input": "Mic", "output": "BuiltInSpeakerDevice", "soundEffects": "BuiltInSpeakerDevice"}
})";

const std::vector<std::string> kDevices {
    "BuiltInSpeakerDevice", "Duo", "Six", "Eight", "HDXStereoMixdownDevice", "TNOutputGroup::Living"};

class GraphComponentTest : public GraphSourceTest {
public:
    GraphComponentTest()
        : GraphSourceTest(kComponentWorld)
    {
    }
    // For the scenario rows.
    using GraphSourceTest::application;
    using GraphSourceTest::playOn;
    using GraphSourceTest::processingEffect;
    using GraphSourceTest::select;
    using GraphSourceTest::setSystemOutput;

    std::vector<std::shared_ptr<HDXDevice>> worldDevices()
    {
        std::vector<std::shared_ptr<HDXDevice>> found;
        for (const auto& uid : kDevices)
            found.push_back(device(uid));
        found.push_back(device("Mic", true));
        return found;
    }

    // The configuration the controller would make of the source's graph on the device.
    WLGraphConfig configOf(TNModelSource& source, const std::string& uid, bool shared)
    {
        const std::shared_ptr<HDXDevice> on = device(uid);
        const uint32_t channels = graphChannelCountFor(source, on);
        const std::string graph = shared ? sharedGraphUIDFor(source) : graphUIDFor(*on, source);
        return WLGraphConfig(TNAudio::shared()->frames(), 48000, channels, graph,
            [&] { return graphComponent(source, on, shared, 0.1); });
    }

    graphgolden::Value described(
        TNModelSource& source, const std::string& label, const std::string& uid, bool shared)
    {
        graphgolden::Names names;
        names.addDevices(worldDevices());
        names.addSource(source, worldDevices(), label);
        names.addSource(*TNModelSource::output(), worldDevices(), "output");
        return graphgolden::describe(configOf(source, uid, shared), names);
    }

    void addDirectGroup()
    {
        auto group = std::make_shared<TNOutputGroup>(device("TNOutputGroup::Living"));
        TNOutputGroupRoute route;
        route.members.push_back({device("Duo"), 1.0, 0});
        route.localRoute = TNOutputGroupLocalRoute::direct;
        group->setRoute(std::move(route));
        TNOutputGroupList::shared()->setGroups({group});
    }
};

// Each scenario prepares a source and names the graph it is described in.
struct Scenario {
    const char* golden;
    const char* deviceUID;
    bool shared;
    std::function<std::shared_ptr<TNModelSource>(GraphComponentTest&)> prepare;
};

std::shared_ptr<CapturedAppSource> playing(GraphComponentTest& test, const std::vector<std::string>& on)
{
    auto source = test.application("com.example.player");
    test.playOn(*source, on);
    return source;
}

TEST_F(GraphComponentTest, EachScenarioIsDescribedAsExpected)
{
    const Scenario scenarios[] = {
        {"muted-idle-tap.json", "Duo", false,
            [](GraphComponentTest& test) {
                auto source = playing(test, {"Duo"});
                source->volumeController()->muted.set(true);
                return source;
            }},
        {"unity-volume-boost-off.json", "Duo", false,
            [](GraphComponentTest& test) { return playing(test, {"Duo"}); }},
        {"excluded-on-device.json", "Duo", false,
            [](GraphComponentTest& test) {
                auto source = playing(test, {"Duo"});
                source->setIsExcluded(true);
                return source;
            }},
        {"excluded-on-direct-group.json", "TNOutputGroup::Living", false,
            [](GraphComponentTest& test) {
                test.addDirectGroup();
                auto source = playing(test, {"TNOutputGroup::Living"});
                source->setIsExcluded(true);
                return source;
            }},
        {"system-output-current.json", "BuiltInSpeakerDevice", false,
            [](GraphComponentTest&) { return TNModelSource::output(); }},
        {"shared-graph-not-playing.json", "BuiltInSpeakerDevice", true,
            [](GraphComponentTest& test) {
                auto source = playing(test, {"BuiltInSpeakerDevice", "Duo"});
                auto effect = test.processingEffect(kEqualizer10NodeUID);
                source->setEffects({effect});
                effect->rowFace().setPopoverPresented(true);
                return std::shared_ptr<TNModelSource>(source);
            }},
        {"sends-to-shared-graph.json", "Duo", false,
            [](GraphComponentTest& test) {
                auto source = playing(test, {"BuiltInSpeakerDevice", "Duo"});
                auto effect = test.processingEffect(kEqualizer10NodeUID);
                source->setEffects({effect});
                effect->rowFace().setPopoverPresented(true);
                return std::shared_ptr<TNModelSource>(source);
            }},
        {"mixdown-eight-channels.json", "HDXStereoMixdownDevice", false,
            [](GraphComponentTest& test) {
                test.setSystemOutput("Eight");
                auto source = playing(test, {"Eight"});
                SourceOptionsRegistry::setFallbackCaptureMode(true, source->uid());
                return source;
            }},
        {"mixdown-stereo.json", "HDXStereoMixdownDevice", false,
            [](GraphComponentTest& test) {
                auto source = playing(test, {"BuiltInSpeakerDevice"});
                SourceOptionsRegistry::setFallbackCaptureMode(true, source->uid());
                return source;
            }},
        {"passthrough-six-channels.json", "Six", false,
            [](GraphComponentTest& test) {
                auto source = playing(test, {"Six"});
                source->volumeController()->setVolume(0.5);
                return source;
            }},
        {"redirected-to-system-output.json", "Duo", false,
            [](GraphComponentTest& test) {
                auto source = playing(test, {"Duo"});
                test.select(*source, "BuiltInSpeakerDevice");
                return source;
            }},
        {"redirected-to-group.json", "Duo", false,
            [](GraphComponentTest& test) {
                test.addDirectGroup();
                auto source = playing(test, {"Duo"});
                test.select(*source, "TNOutputGroup::Living");
                return source;
            }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.golden);
        std::shared_ptr<TNModelSource> source = scenario.prepare(*this);
        graphgolden::expectGolden(
            described(*source, "source", scenario.deviceUID, scenario.shared), scenario.golden);
        TNOutputGroupList::shared()->reset();
        setSystemOutput("BuiltInSpeakerDevice");
    }
}

// The duck gain's smoothing is an integer at unity and a double below it: the type is part of the
// description.
TEST_F(GraphComponentTest, VoiceOverDuckingBelowUnityGlidesInADouble)
{
    auto source = playing(*this, {"Duo"});
    // VoiceOver speaks on the interface and ducks the rest to half, a gain of a quarter there.
    setVoiceOverDevice(device("Duo"));
    TNVODuckingController::shared().fadeDuckVolume(0.5);
    devices.world.advance(300ms);
    ASSERT_DOUBLE_EQ(duckVolume(*device("Duo")), 0.25);
    graphgolden::expectGolden(described(*source, "source", "Duo", false), "voiceover-ducked.json");
    TNVODuckingController::shared().fadeDuckVolume(1.0);
    devices.world.advance(1500ms);
    setVoiceOverDevice(nullptr);
    EXPECT_DOUBLE_EQ(duckVolume(*device("Duo")), 1.0);
}

} // namespace
