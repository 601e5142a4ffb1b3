// GraphsTests: graph requests read within bounds and refused with the daemon's texts; registered graphs run on the simulated audio system.
#include "Graphs.h"

#include "frmks/HDX/tests/Capture/CaptureTestWorld.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/HALPropertyStore.h"
#include "platform/CoreAudio/testing/DeviceListening.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Foundation/Array.h"
#include "platform/System/Privacy.h"
#include "WLGraph.h"
#include "WLRemoteGraph.h"
#include "WLVolumeNode.h"
#include "WL10BandEqualizerNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

using namespace capture_test;
using namespace std::chrono_literals;
using platform::coreaudio::testing::amplitudeAt;
using platform::coreaudio::testing::decibels;
using platform::coreaudio::testing::heardOnce;
using platform::coreaudio::testing::runsOf;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

constexpr double kRate = 48000;
constexpr double kSilent = -100;

// The player's 1 kHz tone at −6 dB on the speakers; graphs play to the headphones.
const char* kToneWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "output": {"streams": [{"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": 502, "bundleID": "com.example.radio", "output": ["Speakers"], "runningOutput": false,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}}
  ],
  "defaults": {"output": "Speakers"}
})";

HDXPlayer playerOn(const std::string& device)
{
    HDXPlayer player;
    player.setDeviceReference(*HDXDeviceReference::initWithString(R"({"uid":")" + device + R"(","i":false})"));
    const std::vector<HDXChannelMappingPtr> mappings {mapping(1, 1), mapping(2, 2)};
    player.setChannelMappings(mappings);
    return player;
}

// What `application` plays on the speakers, silenced there while the graph captures it.
HDXSource captured(const std::string& application)
{
    HDXSource made = source("", "Speakers", false, {application}, {mapping(1, 1), mapping(2, 2)});
    made.setMutingMode(HDXMutingModeCapturing);
    return made;
}

struct Tone {
    float gain = 0.5011872f;   // −6 dB
    bool mute = false;
    float bandGain = 0;        // the equaliser's 1 kHz band, dB
    std::string application = "com.example.player";
    bool onDemand = false;
    std::string uid = "tone";
    std::string device = "Headphones";
    // As graph control asks for it.
    bool metering = true;
};

// source → volume → equaliser → meter → player, as graph control makes it.
std::shared_ptr<WLGraph> toneGraph(const Tone& tone)
{
    const WLGraphConfig config(512, kRate, 2, tone.uid, [&] {
        WLGraphComponent volume(std::make_shared<WLVolumeNode>());
        volume.id("volume").parameters().set("gain", WLParameterValue::Float(tone.gain)).set("muted", WLParameterValue::Bool(tone.mute))
            .set("smoothingDuration", WLParameterValue::Double(0.001));
        auto equaliser = std::make_shared<WL10BandEqualizerNode>();
        (void)equaliser->setGain(tone.bandGain, 5); // 31.25 Hz × 2^5 = 1 kHz
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>(captured(tone.application))).id("source"), volume,
            WLGraphComponent(equaliser).id("eq"), WLGraphComponent(std::make_shared<WLLevelMeterNode>()).id("meter"),
            WLGraphComponent(std::make_shared<WLPlayerNode>(playerOn(tone.device))).id("player")});
    });
    auto graph = WLGraph::createFromConfig(config);
    graph->setOnDemand(tone.onDemand);
    graph->setMeteringEnabled(tone.metering);
    return graph;
}

Dictionary request(const std::shared_ptr<WLGraph>& graph)
{
    return Dictionary {{"config", Value(WLRemoteGraph::initWithGraph(graph)->archive())}};
}

Dictionary request(const Tone& tone)
{
    return request(toneGraph(tone));
}

Dictionary named(const std::string& uid)
{
    return Dictionary {{"uid", Value(uid)}};
}

struct GrantedCapture {
    GrantedCapture()
    {
        platform::system::Privacy::shared().reset();
        platform::system::Privacy::shared().setDecision("kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);
    }
    ~GrantedCapture() { platform::system::Privacy::shared().reset(); }
};

} // namespace

// The threads of this process whose names start with `prefix`, and all of them.
struct Threads {
    size_t named = 0;
    size_t all = 0;
};

Threads threadsNamed(const std::string& prefix)
{
    Threads threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        ++threads.all;
        threads.named += name.starts_with(prefix);
    }
    return threads;
}

TEST(GraphsLifetime, TheGraphsQueueEndsWithThemAndTheNextGraphsReuseItsThread)
{
    // The first Graphs also starts what parks idle queues; the kernel keeps 15 bytes of a name, so
    // "orbaudiod.graph" is the graphs' queue and every runner's.
    { orbaudiod::Graphs first; }
    const Threads before = threadsNamed("orbaudiod.graph");
    for (int round = 0; round < 8; ++round) {
        orbaudiod::Graphs graphs;
        graphs.settle();
        EXPECT_EQ(threadsNamed("orbaudiod.graph").named, before.named + 1) << "round " << round;
    }
    const Threads after = threadsNamed("orbaudiod.graph");
    EXPECT_EQ(after.named, before.named) << "a queue of graphs that are gone still runs under their name";
    EXPECT_LE(after.all, before.all) << "each Graphs left a thread behind";
}

TEST(GraphRequests, BadRequestsAreRefusedWithTheDaemonsTexts)
{
    WLRemoteGraph::registerClass();
    const Dictionary good = *request(Tone {}).find("config")->dictionary();
    auto with = [&](const char* key, Value value) {
        Dictionary changed = good;
        changed.set(key, std::move(value));
        return Dictionary {{"config", Value(std::move(changed))}};
    };
    auto without = [&](const char* key) {
        Dictionary changed = good;
        changed.remove(Value(key));
        return Dictionary {{"config", Value(std::move(changed))}};
    };
    Dictionary graph = *good.find("graph")->dictionary();
    auto withGraph = [&](const char* key, Value value) {
        Dictionary changed = graph;
        changed.set(key, std::move(value));
        return with("graph", Value(std::move(changed)));
    };
    // Two volume nodes feeding each other.
    Dictionary looped = graph;
    {
        Array links = *graph.find(WLGraphLinksKey)->array();
        Dictionary back = *links[0].dictionary();
        const Value from = *back.find(WLLinkOutputNodeUIDKey);
        back.set(WLLinkOutputNodeUIDKey, *back.find(WLLinkInputNodeUIDKey));
        back.set(WLLinkInputNodeUIDKey, from);
        links.append(Value(back));
        looped.set(WLGraphLinksKey, Value(links));
    }
    struct Case {
        const char* what;
        Dictionary body;
        const char* error;
    };
    const Case cases[] = {
        {"no config", Dictionary {}, "config not valid"},
        {"a config that is no dictionary", Dictionary {{"config", Value("tone")}}, "config not valid"},
        {"no uid", without("uid"), "UID not valid"},
        {"an empty uid", with("uid", Value("")), "UID not valid"},
        {"a uid that is no text", with("uid", Value(int64_t(4))), "UID not valid"},
        {"an oversized uid", with("uid", Value(std::string(513, 'u'))), "UID not valid"},
        {"another class, not a configuration", [&] {
             Dictionary changed = *with("class", Value("NSTask")).find("config")->dictionary();
             changed.remove(Value("managed"));
             return Dictionary {{"config", Value(std::move(changed))}};
         }(), "config not valid"},
        {"no graph", without("graph"), "config not valid"},
        {"a graph of another class", withGraph(WLGraphClassKey, Value("NSTask")), "config not valid"},
        {"a graph under another uid", withGraph(WLGraphUIDKey, Value("other")), "config not valid"},
        {"frames out of bounds", withGraph(WLGraphFrameCountKey, Value(int64_t(1) << 40)), "config not valid"},
        {"links that form a loop", with("graph", Value(looped)), "config not valid"},
        {"a base field of the wrong kind", with("managed", Value("yes")), "config not valid"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        auto read = orbaudiod::readGraphRequest(row.body);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().message, row.error);
    }
    auto read = orbaudiod::readGraphRequest(Dictionary {{"config", Value(good)}});
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->uid, "tone");
    EXPECT_EQ(read->archive, good) << "kept as sent";
    ASSERT_TRUE(read->remote);
    auto kept = orbaudiod::readGraphRequest(with("class", Value("MixGraph")));
    ASSERT_TRUE(kept.ok()) << "a configuration of another class is kept";
    EXPECT_FALSE(kept->remote) << "and not run";
}

class RunningGraphs : public ::testing::Test {
protected:
    GrantedCapture granted;
    CaptureTestWorld world {kToneWorld};
    std::unique_ptr<orbaudiod::Graphs> graphs = std::make_unique<orbaudiod::Graphs>();

    void TearDown() override
    {
        graphs.reset();
        world.settle();
    }
    // Lets what was asked of the graphs happen and the audio system follow.
    void settle()
    {
        graphs->settle();
        world.settle();
        world.devices.world.advance(50ms);
    }
    // The level of the 1 kHz tone on a device over `length` from now (dB), kSilent for nothing, from the one run that
    // carries it (NaN when several do).
    double heardOn(const char* device, std::chrono::milliseconds length = 150ms)
    {
        const AudioObjectID id = world.devices.id(device);
        // The speakers run while they are heard (the applications' sound reaches a running device);
        // the headphones run while a graph plays to them.
        auto system = platform::coreaudio::HALBackend::current();
        const bool runs = std::string_view(device) == "Speakers";
        if (runs) {
            EXPECT_EQ(system->startIO(id, nullptr), kAudioHardwareNoError);
        }
        world.devices.world.advance(20ms);
        world.devices.hal->io().setRecording(id, true);
        world.devices.world.advance(length);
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
    bool started(const std::string& uid)
    {
        auto found = graphs->find(named(uid));
        return found.ok() && found->find("config")->dictionary()->find("started")->boolValue().value_or(false);
    }
};

TEST_F(RunningGraphs, AGraphCapturesUpdatesInPlaceAndGivesTheSoundBackWhenDeleted)
{
    EXPECT_NEAR(heardOn("Speakers"), -6.0, 0.3) << "the player's direct sound before any graph";
    ASSERT_TRUE(graphs->create(request(Tone {}), 1).ok());
    settle();
    EXPECT_TRUE(started("tone"));
    EXPECT_NEAR(heardOn("Headphones"), -12.0, 0.3) << "captured, 6 dB quieter, played";
    EXPECT_LT(heardOn("Speakers"), -90.0) << "the direct sound is silenced while captured";

    struct Step {
        const char* what;
        Tone tone;
        double heard;
    };
    const Step steps[] = {
        {"0 dB", Tone {.gain = 1.0f}, -6.0},
        {"muted", Tone {.gain = 1.0f, .mute = true}, kSilent},
        {"the equaliser's 1 kHz band 6 dB down", Tone {.gain = 1.0f, .bandGain = -6}, -12.0},
    };
    // Recorded across the first update: the graph goes on in place, the tone never stops.
    const AudioObjectID headphones = world.devices.id("Headphones");
    world.devices.hal->io().setRecording(headphones, true);
    world.devices.world.advance(30ms);
    ASSERT_TRUE(graphs->update(request(steps[0].tone)).ok());
    graphs->settle();
    world.devices.world.advance(30ms);
    std::vector<float> across;
    for (const auto& cycle : world.devices.hal->io().takeRecording(headphones))
        for (size_t i = 0; i < cycle.streams[0].size(); i += 2)
            across.push_back(cycle.streams[0][i]);
    world.devices.hal->io().setRecording(headphones, false);
    ASSERT_GE(across.size(), 2400u);
    for (size_t start = 0; start + 48 <= across.size(); start += 48) {
        float peak = 0;
        for (size_t i = start; i < start + 48; ++i)
            peak = std::max(peak, std::fabs(across[i]));
        ASSERT_GT(peak, 0.2f) << "the tone goes on at frame " << start;
    }
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(graphs->update(request(step.tone)).ok());
        graphs->settle();
        // Within a cycle (512 frames) and the 1 ms glide, the new value is what sounds.
        world.devices.world.advance(15ms);
        const double level = heardOn("Headphones");
        if (step.heard == kSilent)
            EXPECT_LT(level, -90.0);
        else
            EXPECT_NEAR(level, step.heard, 0.3);
    }

    auto state = graphs->state("tone");
    ASSERT_TRUE(state);
    ASSERT_EQ(state->at("meter").rmsLevels.size(), 2u);
    EXPECT_NEAR(decibels(state->at("meter").rmsLevels[0] * std::sqrt(2.0f)), -12.0, 0.5) << "the meter's levels";
    EXPECT_FALSE(state->at("volume").error);
    ASSERT_TRUE(graphs->update(request(Tone {.metering = false})).ok());
    settle();
    ASSERT_EQ(graphs->state("tone")->at("meter").rmsLevels.size(), 2u);
    EXPECT_EQ(graphs->state("tone")->at("meter").rmsLevels[0], 0.0f) << "an update that turns metering off";
    ASSERT_TRUE(graphs->update(request(Tone {})).ok());
    settle();
    EXPECT_NEAR(decibels(graphs->state("tone")->at("meter").rmsLevels[0] * std::sqrt(2.0f)), -12.0, 0.5) << "and on again";

    EXPECT_EQ(graphs->create(request(Tone {}), 1).error().message, "UID already exists");
    ASSERT_TRUE(graphs->remove(named("tone")).ok());
    settle();
    EXPECT_EQ(graphs->find(named("tone")).error().message, "graph not found");
    EXPECT_NEAR(heardOn("Speakers"), -6.0, 0.3) << "the direct sound is back";
    EXPECT_LT(heardOn("Headphones"), -90.0);
    EXPECT_TRUE(graphs->create(request(Tone {}), 1).ok()) << "a retry after the delete";
    EXPECT_EQ(graphs->remove(named("nothing")).error().message, "graph not found");
    EXPECT_EQ(graphs->update(request(Tone {.uid = "nothing"})).error().message, "graph not found");
}

// Requests sent one after another are handled while more wait behind them, the session's restarts held for the
// last: whatever of them was gathered, the session plays what the last asked, and another graph's capture joined it.
TEST_F(RunningGraphs, ABurstOfRequestsLeavesTheSessionPlayingWhatTheLastAsked)
{
    ASSERT_TRUE(graphs->create(request(Tone {}), 1).ok());
    settle();
    ASSERT_NEAR(heardOn("Headphones"), -12.0, 0.3);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(graphs->create(request(Tone {.application = "com.example.quiet", .uid = "quiet"}), 1).ok());
        ASSERT_TRUE(graphs->update(request(Tone {.gain = 1.0f, .mute = true})).ok());
        ASSERT_TRUE(graphs->remove(named("quiet")).ok());
        ASSERT_TRUE(graphs->create(request(Tone {.application = "com.example.quiet", .uid = "quiet"}), 1).ok());
        ASSERT_TRUE(graphs->update(request(Tone {.gain = 1.0f})).ok());
        settle();
        EXPECT_TRUE(started("tone") && started("quiet"));
        EXPECT_NEAR(heardOn("Headphones"), -6.0, 0.3) << "the last update is heard, the session plays";
        EXPECT_LT(heardOn("Speakers"), -90.0) << "still captured";
        ASSERT_TRUE(graphs->remove(named("quiet")).ok());
        ASSERT_TRUE(graphs->update(request(Tone {})).ok());
        settle();
        EXPECT_NEAR(heardOn("Headphones"), -12.0, 0.3);
    }
}

TEST_F(RunningGraphs, AnOnDemandGraphRunsWhileItsApplicationPlays)
{
    ASSERT_TRUE(graphs->create(request(Tone {.application = "com.example.radio", .onDemand = true}), 1).ok());
    settle();
    EXPECT_FALSE(started("tone")) << "the radio is silent";
    const AudioObjectID radio = world.devices.hal->processForPID(502);
    world.devices.hal->setProcessRunning(radio, false, true);
    settle();
    EXPECT_TRUE(started("tone"));
    EXPECT_NEAR(heardOn("Headphones"), -12.0, 0.3);
    world.devices.hal->setProcessRunning(radio, false, false);
    settle();
    EXPECT_FALSE(started("tone"));
}

// The restarts a burst costs its sessions, counted on the simulated audio system (each makes the session a new
// aggregate), and its reads of one property of one object off the test's thread. The first read is held until the
// test opens it, the way a loaded daemon is still busy with the first of a burst when the rest come.
class BurstCount {
public:
    BurstCount(platform::coreaudio::HAL& hal, AudioObjectID looked, AudioObjectPropertySelector selector)
        : m_hal(hal)
    {
        m_observer = hal.addNotificationObserver([this](AudioObjectID object, const std::vector<AudioObjectPropertyAddress>& changed) {
            if (object == kAudioObjectSystemObject
                && std::any_of(changed.begin(), changed.end(), [](const auto& address) { return address.mSelector == kFourCC("dev#"); }))
                noteDevices();
        });
        noteDevices();
        m_devicesBefore = devicesSeen();
        hal.setCallObserver([this, looked, selector](const platform::coreaudio::HALCallRecord& call) {
            if (call.objectID != looked || call.address.mSelector != selector || std::this_thread::get_id() == m_tester)
                return;
            std::unique_lock held(m_lock);
            ++m_reads;
            m_looking.notify_all();
            m_opened.wait(held, [&] { return !m_holding; });
        });
    }
    ~BurstCount()
    {
        open();
        m_hal.setCallObserver(nullptr);
        m_hal.removeNotificationObserver(m_observer);
    }
    // Waits for the held look to begin.
    void waitForTheHeldLook()
    {
        std::unique_lock held(m_lock);
        m_looking.wait(held, [&] { return m_reads > 0; });
    }
    void open()
    {
        {
            std::lock_guard guard(m_lock);
            m_holding = false;
        }
        m_opened.notify_all();
    }
    size_t reads()
    {
        std::lock_guard guard(m_lock);
        return m_reads;
    }
    size_t restarts()
    {
        std::lock_guard guard(m_lock);
        return m_devices.size() - m_devicesBefore;
    }

private:
    void noteDevices()
    {
        std::lock_guard guard(m_lock);
        for (AudioObjectID device : m_hal.devices())
            m_devices.insert(device);
    }
    size_t devicesSeen()
    {
        std::lock_guard guard(m_lock);
        return m_devices.size();
    }

    platform::coreaudio::HAL& m_hal;
    const std::thread::id m_tester = std::this_thread::get_id();
    std::mutex m_lock;
    std::condition_variable m_opened;
    std::condition_variable m_looking;
    bool m_holding = true;
    size_t m_reads = 0;
    std::set<AudioObjectID> m_devices;
    size_t m_devicesBefore = 0;
    uint64_t m_observer = 0;
};

// Applications that end together stop their on-demand graphs in one pass, whose captures leave their session at the
// cost of one restart: one restart each, in a row, silenced the session's other graphs for most of the burst. The
// first pass over the playing processes is held until all of them have ended, the way a loaded daemon hears a burst.
TEST_F(RunningGraphs, ApplicationsThatEndTogetherCostTheirSessionOneRestart)
{
    ASSERT_TRUE(graphs->create(request(Tone {}), 1).ok());
    const std::vector<std::string> applications {"com.example.first", "com.example.second", "com.example.third"};
    std::vector<AudioObjectID> processes;
    for (const std::string& application : applications) {
        platform::coreaudio::ProcessDescription playing;
        playing.pid = 620 + int(processes.size());
        playing.bundleID = application;
        playing.outputDeviceUIDs = {"Speakers"};
        processes.push_back(world.devices.hal->addProcess(playing));
        world.devices.hal->setProcessRunning(processes.back(), false, true);
        ASSERT_TRUE(graphs->create(request(Tone {.application = application, .onDemand = true, .uid = application}), 1).ok());
    }
    settle();
    for (const std::string& application : applications)
        ASSERT_TRUE(started(application)) << application;
    ASSERT_NEAR(heardOn("Headphones"), -12.0, 0.3);

    {
        BurstCount burst(*world.devices.hal, kAudioObjectSystemObject, kFourCC("prs#"));
        for (AudioObjectID process : processes)
            world.devices.hal->setProcessRunning(process, false, false);
        burst.open();
        settle();
        EXPECT_EQ(burst.restarts(), 1u) << "one restart for the three";
    }
    for (const std::string& application : applications)
        EXPECT_FALSE(started(application)) << application;
    EXPECT_NEAR(heardOn("Headphones"), -12.0, 0.3) << "the session plays on";
    EXPECT_LT(heardOn("Speakers"), -90.0) << "its application still captured";
}

// Graphs made or removed together, their requests waiting behind one another while the daemon is busy with the
// first, take one look at the playing processes after the first's and cost their session one restart: their
// captures join while the session plays and come in together, or leave together. Each came in at a restart of its
// own, in a row, and each request took a look of its own.
TEST_F(RunningGraphs, GraphsMadeOrRemovedTogetherTakeOneLookAndCostTheirSessionOneRestart)
{
    ASSERT_TRUE(graphs->create(request(Tone {}), 1).ok());
    // Kept throughout: every look at the playing processes reads whether the radio plays.
    ASSERT_TRUE(graphs->create(request(Tone {.application = "com.example.radio", .onDemand = true, .uid = "radio"}), 1).ok());
    const std::vector<std::string> applications {"com.example.first", "com.example.second", "com.example.third"};
    for (const std::string& application : applications) {
        platform::coreaudio::ProcessDescription playing;
        playing.pid = 630 + int(&application - applications.data());
        playing.bundleID = application;
        playing.outputDeviceUIDs = {"Speakers"};
        world.devices.hal->setProcessRunning(world.devices.hal->addProcess(playing), false, true);
    }
    settle();
    const AudioObjectID radio = world.devices.hal->processForPID(502);
    ASSERT_NE(radio, kAudioObjectUnknown);
    // A look reads whether the radio plays once for each on-demand graph it weighs, in the order of their names:
    // the first request's look, held at its first graph's read, weighs the graphs there were when it began.
    struct Phase {
        const char* name;
        bool made;
        size_t reads;      // after the held one: the rest of the first look, and one look over the graphs left
        size_t restarts;   // after the first request's look began
    };
    // Made: the first look weighs the first and the radio, the last the three and the radio (a look a request: 9).
    // The first graph made starts in the first request's look, at a restart of its own.
    // Removed: the first look weighs the second, the third and the radio, the last the radio (a look a request: 4).
    // The first graph removed leaves before its look.
    for (const Phase& phase : {Phase {"made", true, 1 + 4, 2}, Phase {"removed", false, 2 + 1, 1}}) {
        SCOPED_TRACE(phase.name);
        BurstCount burst(*world.devices.hal, radio, kFourCC("piro"));
        size_t readsBefore = 0;
        size_t restartsBefore = 0;
        for (const std::string& application : applications) {
            if (phase.made)
                ASSERT_TRUE(graphs->create(request(Tone {.application = application, .onDemand = true, .uid = application}), 1).ok());
            else
                ASSERT_TRUE(graphs->remove(named(application)).ok());
            if (&application != applications.data())
                continue;
            burst.waitForTheHeldLook();
            readsBefore = burst.reads();
            restartsBefore = burst.restarts();
        }
        burst.open();
        settle();
        EXPECT_EQ(burst.reads() - readsBefore, phase.reads) << "the two that waited take one look";
        EXPECT_EQ(burst.restarts() - restartsBefore, phase.restarts);
        for (const std::string& application : applications)
            EXPECT_EQ(started(application), phase.made) << application;
        EXPECT_NEAR(heardOn("Headphones"), -12.0, 0.3) << "the session plays on";
    }
    EXPECT_TRUE(started("tone"));
}

TEST_F(RunningGraphs, AnOnDemandGraphOfANamedDeviceRunsOnlyWhileSomethingPlaysThere)
{
    // Everything that plays on the headphones, metered: the player keeps playing on the speakers throughout.
    auto graph = WLGraph::createFromConfig(WLGraphConfig(512, kRate, 2, "watch", [&] {
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>(source("", "Headphones", true, {}, {mapping(1, 1), mapping(2, 2)}, true)))
                          .id("source"),
            WLGraphComponent(std::make_shared<WLLevelMeterNode>()).id("meter")});
    }));
    graph->setOnDemand(true);
    ASSERT_TRUE(graphs->create(request(graph), 1).ok());
    settle();
    EXPECT_FALSE(started("watch")) << "the player plays elsewhere";
    platform::coreaudio::ProcessDescription listener;
    listener.pid = 610;
    listener.bundleID = "com.example.listener";
    listener.outputDeviceUIDs = {"Headphones"};
    const AudioObjectID process = world.devices.hal->addProcess(listener);
    settle();
    EXPECT_FALSE(started("watch")) << "it does not play yet";
    struct Step {
        const char* what;
        bool playing;
    };
    const Step steps[] = {{"it plays on the headphones", true}, {"it stops", false}, {"again", true}, {"and stops again", false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        world.devices.hal->setProcessRunning(process, false, step.playing);
        settle();
        EXPECT_EQ(started("watch"), step.playing);
    }
}

TEST_F(RunningGraphs, AVirtualDeviceListsTheDaemonWhileARunningGraphPlaysToIt)
{
    auto system = platform::coreaudio::HALBackend::current();
    const AudioObjectPropertyAddress address {kFourCC("KSdr"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    auto added = system->addDriverDevice(R"({"uid": "Loop", "transport": "virt", "output": {"streams": [{"channels": 2}]}})");
    ASSERT_TRUE(added.ok()) << added.error().message;
    system->setDriverProperty(*added, address,
        platform::coreaudio::HALPropertyStore::object(Value(Dictionary {{"runners", Value(Array {})}})));
    auto runners = [&] {
        settle();
        auto stored = world.devices.hal->storedProperty(*added, address);
        const Value* list = stored && stored->object && stored->object->dictionary() ? stored->object->dictionary()->find("runners") : nullptr;
        std::vector<int64_t> pids;
        for (const Value& pid : list && list->array() ? *list->array() : Array {})
            pids.push_back(pid.integerValue().value_or(-1));
        return pids;
    };
    const std::vector<int64_t> none;
    const std::vector<int64_t> daemon {int64_t(getpid())};
    const AudioObjectID radio = world.devices.hal->processForPID(502);

    ASSERT_TRUE(graphs->create(request(Tone {.application = "com.example.radio", .onDemand = true, .device = "Loop"}), 1).ok());
    EXPECT_EQ(runners(), none) << "an on-demand graph whose application is silent plays nothing";
    world.devices.hal->setProcessRunning(radio, false, true);
    EXPECT_EQ(runners(), daemon) << "the radio plays: the graph runs and plays to the device";
    ASSERT_TRUE(graphs->update(request(Tone {.application = "com.example.radio", .onDemand = true})).ok());
    EXPECT_EQ(runners(), none) << "its player moved to the headphones";
    ASSERT_TRUE(graphs->update(request(Tone {.application = "com.example.radio", .onDemand = true, .device = "Loop"})).ok());
    EXPECT_EQ(runners(), daemon) << "and back";
    world.devices.hal->setProcessRunning(radio, false, false);
    EXPECT_EQ(runners(), none) << "the radio stopped, and the graph with it";

    // A graph that plays before the device appears, and the process the daemon reports.
    graphs->setProcessID(4242);
    ASSERT_TRUE(graphs->create(request(Tone {.uid = "early", .device = "Later"}), 1).ok());
    settle();
    auto later = system->addDriverDevice(R"({"uid": "Later", "transport": "virt", "output": {"streams": [{"channels": 2}]}})");
    ASSERT_TRUE(later.ok());
    system->setDriverProperty(*later, address, platform::coreaudio::HALPropertyStore::object(Value(Dictionary {{"runners", Value(Array {})}})));
    graphs->devicesChanged();
    settle();
    auto stored = world.devices.hal->storedProperty(*later, address);
    ASSERT_TRUE(stored && stored->object && stored->object->dictionary());
    EXPECT_EQ(*stored->object->dictionary(), (Dictionary {{"runners", Value(Array {Value(int64_t(4242))})}}));
    ASSERT_TRUE(graphs->remove(named("early")).ok());
    settle();
    stored = world.devices.hal->storedProperty(*later, address);
    EXPECT_EQ(*stored->object->dictionary(), (Dictionary {{"runners", Value(Array {})}})) << "a deleted graph plays no more";
    EXPECT_FALSE(world.devices.hal->storedProperty(world.devices.id("Headphones"), address).has_value())
        << "a device of the system, not the driver's, gets no list";
}

TEST_F(RunningGraphs, AClientsGraphsGoWithItAndTheTestControlsReachTheState)
{
    ASSERT_TRUE(graphs->create(request(Tone {.uid = "first"}), 1).ok());
    ASSERT_TRUE(graphs->create(request(Tone {.uid = "second"}), 2).ok());
    graphs->refuseNextCreate("out of resources");
    EXPECT_EQ(graphs->create(request(Tone {.uid = "third"}), 2).error().message, "out of resources");
    EXPECT_TRUE(graphs->create(request(Tone {.uid = "third"}), 2).ok()) << "only the next one is refused";
    settle();

    ASSERT_TRUE(graphs->setNodeError("second", "eq", "unit failed").ok());
    ASSERT_TRUE(graphs->pinNodeLatency("second", "eq", 0.005).ok());
    EXPECT_FALSE(graphs->setNodeError("nothing", "eq", "unit failed").ok());
    auto state = graphs->state("second");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->at("eq").error, std::optional<std::string>("unit failed"));
    EXPECT_EQ(state->at("eq").latency, std::optional<double>(0.005));
    EXPECT_FALSE(state->at("volume").latency);
    ASSERT_TRUE(graphs->setNodeError("second", "eq", std::nullopt).ok());
    EXPECT_FALSE(graphs->state("second")->at("eq").error);
    const std::vector<float> measured = graphs->state("second")->at("meter").peakLevels;
    ASSERT_TRUE(graphs->pinNodeLevels("second", "meter", std::vector<float> {0.001f, 0.0011f}).ok());
    EXPECT_EQ(graphs->state("second")->at("meter").peakLevels, (std::vector<float> {0.001f, 0.0011f})) << "as pinned, not as measured";
    EXPECT_EQ(graphs->state("second")->at("meter").rmsLevels.size(), 2u) << "the rest is measured";
    ASSERT_TRUE(graphs->pinNodeLevels("second", "meter", std::nullopt).ok());
    EXPECT_EQ(graphs->state("second")->at("meter").peakLevels.size(), measured.size()) << "measured again";
    EXPECT_FALSE(graphs->pinNodeLevels("nothing", "meter", std::vector<float> {0.5f}).ok());

    graphs->ownerGone(2);
    EXPECT_EQ(graphs->uids(), (Dictionary {{"uids", Value(Array {Value("first")})}})) << "the other client's graphs stay";
    graphs->clear();
    EXPECT_EQ(graphs->uids(), (Dictionary {{"uids", Value(Array {})}}));
    EXPECT_FALSE(graphs->state("first"));
    settle();
    EXPECT_NEAR(heardOn("Speakers"), -6.0, 0.3);
}

TEST_F(RunningGraphs, AGraphPlayingToAVirtualDeviceWithPlayersIsHeardOnItsMembers)
{
    auto member = [](const std::string& device, double volume) {
        HDXPlayer player = playerOn(device);
        player.setUID("Group" + device);
        player.setVolume(volume);
        player.setRunMode(HDXRunModeAlways);
        return player;
    };
    struct Step {
        const char* what;
        std::vector<HDXPlayer> players;
        double speakers;
        double headphones;
    };
    // The graph itself plays at −12 dB; the player's own sound on the speakers is silenced while captured.
    const Step steps[] = {
        {"both members, the speakers at one half", {member("Speakers", 0.5), member("Headphones", 1)}, -18, -12},
        {"a member's volume changed", {member("Speakers", 1), member("Headphones", 0.5)}, -12, -18},
        {"the speakers left the group", {member("Headphones", 1)}, kSilent, -12},
        {"no players: played to the device itself, which the system does not list", {}, kSilent, kSilent},
        {"members again", {member("Speakers", 1), member("Headphones", 1)}, -12, -12},
    };
    ASSERT_TRUE(graphs->create(request(Tone {.device = "Group"}), 1).ok());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        graphs->setDevicePlayers("Group", step.players);
        settle();
        EXPECT_TRUE(started("tone"));
        for (const auto& [device, expected] : {std::pair {"Speakers", step.speakers}, std::pair {"Headphones", step.headphones}}) {
            SCOPED_TRACE(device);
            const double level = heardOn(device);
            if (expected == kSilent)
                EXPECT_LT(level, -90.0);
            else
                EXPECT_NEAR(level, expected, 0.3);
        }
    }
    auto kept = WLGraphConfig::fromDescription(*graphs->find(named("tone"))->find("config")->dictionary()->find("graph"));
    ASSERT_TRUE(kept.ok());
    auto sent = std::find_if(kept->nodes().begin(), kept->nodes().end(), [](const WLNodeConfig& node) { return node.uid == "player"; });
    ASSERT_NE(sent, kept->nodes().end()) << "the graph is kept as sent";
    EXPECT_EQ(std::dynamic_pointer_cast<WLPlayerNode>(sent->node)->player().deviceReference().deviceUID(), std::optional<std::string>("Group"));
    ASSERT_TRUE(graphs->update(request(Tone {.gain = 1.0f, .device = "Group"})).ok());
    settle();
    EXPECT_NEAR(heardOn("Headphones"), -6.0, 0.3) << "an update of the graph plays to the members too";
}

TEST_F(RunningGraphs, ACaptureOfAVirtualDeviceHearsWhatTheDaemonsGraphsPlayToIt)
{
    // The device as the daemon's driver shows it, so that a capture of it takes only what plays there.
    auto added = platform::coreaudio::HALBackend::current()->addDriverDevice(
        R"({"uid": "Group", "transport": "virt", "output": {"streams": [{"channels": 2}]}})");
    ASSERT_TRUE(added.ok()) << added.error().message;
    HDXPlayer headphones = playerOn("Headphones");
    headphones.setUID("GroupHeadphones");
    graphs->setDevicePlayers("Group", {headphones});
    // Everything played on the group's device, metered, on demand: how an activity monitor watches a device.
    auto watch = WLGraph::createFromConfig(WLGraphConfig(512, kRate, 2, "watch", [&] {
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>(source("", "Group", true, {}, {mapping(1, 1), mapping(2, 2)}, true)))
                          .id("source"),
            WLGraphComponent(std::make_shared<WLLevelMeterNode>()).id("meter")});
    }));
    watch->setOnDemand(true);
    watch->setMeteringEnabled(true);
    ASSERT_TRUE(graphs->create(request(watch), 1).ok());
    settle();
    EXPECT_FALSE(started("watch")) << "nothing plays on the device";
    // The level of the capture's meter (dB) once it is where `expected` says, or after five seconds: the cycles go on
    // the world's clock, while a sender hands what it played to the capture on a thread of its own.
    auto watched = [&](double expected) {
        double level = kSilent;
        for (const auto patience = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < patience;) {
            world.devices.world.advance(20ms);
            auto state = graphs->state("watch");
            level = state && !state->at("meter").peakLevels.empty() ? std::max(decibels(state->at("meter").peakLevels[0]), kSilent) : kSilent;
            if (expected == kSilent ? level < -90.0 : std::fabs(level - expected) < 0.5)
                break;
            std::this_thread::sleep_for(1ms);
        }
        return level;
    };

    struct Step {
        const char* what;
        std::function<void()> change;
        bool watching;
        double level;
    };
    const Step steps[] = {
        {"a graph of the daemon's plays to the device", [&] { ASSERT_TRUE(graphs->create(request(Tone {.device = "Group"}), 1).ok()); },
            true, -12},
        {"muted, the device runs silent", [&] { ASSERT_TRUE(graphs->update(request(Tone {.mute = true, .device = "Group"})).ok()); }, true,
            kSilent},
        {"louder", [&] { ASSERT_TRUE(graphs->update(request(Tone {.gain = 1.0f, .device = "Group"})).ok()); }, true, -6},
        {"the graph goes", [&] { ASSERT_TRUE(graphs->remove(named("tone")).ok()); }, false, kSilent},
        {"it plays there again", [&] { ASSERT_TRUE(graphs->create(request(Tone {.device = "Group"}), 1).ok()); }, true, -12},
        {"the device is deleted: the graph plays to a device that is not the daemon's", [&] { graphs->deviceDeleted("Group"); }, false,
            kSilent},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        settle();
        EXPECT_EQ(started("watch"), step.watching);
        if (step.watching) {
            const double level = watched(step.level);
            if (step.level == kSilent)
                EXPECT_LT(level, -90.0);
            else
                EXPECT_NEAR(level, step.level, 0.5);
        }
    }
    EXPECT_TRUE(started("tone"));
}
