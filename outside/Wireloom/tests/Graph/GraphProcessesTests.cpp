#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "HDXDispatchQueue.h"
#include "HDXGraphRegistry.h"
#include "WLGraph.h"
#include "WLGraphPorts.h"
#include "WLRemoteGraph.h"
#include "WLVolumeNode.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"

using namespace KSAudiodClientTestSupport;
using platform::coreaudio::testing::amplitudeAt;
using platform::coreaudio::testing::decibels;
using platform::coreaudio::testing::upperWindowLevel;

namespace {

constexpr double kRate = 48000;
constexpr uint32_t kFrames = 512;
constexpr size_t kMeasured = 9600;

bool exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// The far end: a graph "far" whose receiver "in" feeds a callback; once it
// has heard kMeasured frames it writes their level at 1 kHz (dB) to `report`,
// over all of them and then over their loudest windows.
int farReceiverRole(const std::string& report)
{
    auto registry = HDXGraphRegistry::create(KSAudiodClient::create());
    std::vector<float> heard;
    auto callback = std::make_shared<WLCallBackNode>(WLCallBackNodeCallBacks{[&](const float* const* channels, uint32_t, uint32_t frames) {
        heard.insert(heard.end(), channels[0], channels[0] + frames);
    }});
    auto receiver = std::make_shared<WLReceiverNode>();
    (void)receiver->setUID("in");
    (void)callback->setUID("listen");
    auto graph = WLGraph::create();
    graph->setUID("far");
    graph->setGraphRegistry(registry);
    graph->addNode(receiver);
    graph->addNode(callback);
    graph->addLinkFromOutput(receiver, callback);
    if (!graph->prepareForProcessing().ok())
        return 1;
    RemoteTestSupport::signalReady();
    auto port = std::static_pointer_cast<WLReceiverPort>(receiver->port());
    std::vector<float> left(kFrames), right(kFrames);
    for (int waited = 0; waited < 20000 && heard.size() < kMeasured && !exists(report + ".done"); waited += 2) {
        // A cycle only once a whole cycle has arrived, so that every frame measured is the sender's.
        while (port->availableFrames() >= kFrames && heard.size() < kMeasured) {
            std::fill(left.begin(), left.end(), 0.0f), std::fill(right.begin(), right.end(), 0.0f);
            float* channels[2] = {left.data(), right.data()};
            graph->processCycle(channels, 2, kFrames);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (heard.size() >= kMeasured) {
        heard.resize(kMeasured);
        std::ofstream(report + ".tmp") << decibels(amplitudeAt(heard, 1, 0, 1000, kRate)) << ' '
                                       << upperWindowLevel(heard, 1000, kRate);
        std::rename((report + ".tmp").c_str(), report.c_str());
    }
    for (int waited = 0; waited < 20000 && !exists(report + ".done"); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    graph->stop();
    registry->queue()->dispatchSync([] { });
    return 0;
}

// 10240 frames: 600 Hz and its multiples make whole periods, so each tone measures exactly.
constexpr uint32_t kToneFrames = 20 * kFrames;

// A sender in a process of its own. `name` is "<report> <address> <graph uid>
// <frequency> <amplitude>": once the receiver at the address is known, the
// graph sends that tone there in one cycle, which the port hands over in a few
// buffers, fewer than a receiver's queue holds. `report` then holds the frames
// sent, the buffers the receiver's queue dropped and the frames that found no
// receiver; the role ends when "<report>.done" exists.
int toneSenderRole(const std::string& name)
{
    std::istringstream words(name);
    std::string report, address, uid;
    double frequency = 0;
    float amplitude = 0;
    if (!(words >> report >> address >> uid >> frequency >> amplitude))
        return 1;
    auto client = KSAudiodClient::create();
    auto registry = HDXGraphRegistry::create(client);
    const WLGraphConfig config(kFrames, kRate, 2, uid, [&] {
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>()).id("source"),
            WLGraphComponent(std::make_shared<WLSenderNode>(address)).id("send")});
    });
    auto graph = WLGraph::createFromConfig(config);
    graph->setGraphRegistry(registry);
    if (!graph->prepareForProcessing().ok())
        return 1;
    RemoteTestSupport::signalReady();
    const bool found = eventually(
        [&] {
            client->_audiodStatusDidChange();
            registry->clientRegistryDidUpdate();
            registry->queue()->dispatchSync([] {});
            return registry->receiverWithAddress(address) != nullptr;
        },
        std::chrono::milliseconds(10000));
    if (!found)
        return 2;

    std::vector<float> left(kToneFrames), right(kToneFrames);
    for (uint32_t i = 0; i < kToneFrames; ++i)
        left[i] = right[i] = amplitude * float(std::sin(2 * std::numbers::pi * frequency * i / kRate));
    float* channels[2] = {left.data(), right.data()};
    graph->processCycle(channels, 2, kToneFrames);
    auto port = std::static_pointer_cast<WLSenderPort>(
        std::static_pointer_cast<WLPortNode>(graph->nodeForUID("send"))->port());
    (void)eventually([&] { return port->sentFrames() + port->unsentFrames() >= kToneFrames; });
    auto mirror = std::dynamic_pointer_cast<HDXGraphReceiverClient>(registry->receiverWithAddress(address));
    std::ofstream(report + ".tmp") << port->sentFrames() << ' ' << (mirror ? mirror->droppedBufferCount() : 0)
                                   << ' ' << port->unsentFrames();
    std::rename((report + ".tmp").c_str(), report.c_str());
    (void)eventually([&] { return exists(report + ".done"); }, std::chrono::milliseconds(20000));
    graph->stop();
    registry->queue()->dispatchSync([] {});
    return 0;
}

const RemoteTestSupport::Roles kRoles = {{"far-receiver", farReceiverRole}, {"tone-sender", toneSenderRole}};
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

} // namespace

TEST(GraphAcrossProcesses, ASenderFeedsAReceiverInAnotherProcess)
{
    (void)kRolesInstalled;
    RemoteTestSupport::Directory directory;
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.ready());
    const std::string report = directory.path() + "/far-level";
    RemoteTestSupport::Peer far("far-receiver", report);
    ASSERT_TRUE(far.ready());

    auto client = KSAudiodClient::create();
    auto registry = HDXGraphRegistry::create(client);
    // A tone at −6 dB made 6 dB quieter on its way to the other process's receiver.
    const WLGraphConfig config(kFrames, kRate, 2, "near", [] {
        WLGraphComponent volume(std::make_shared<WLVolumeNode>());
        volume.id("volume").parameters().set("gain", WLParameterValue::Float(0.5011872f));
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>()).id("source"), volume,
            WLGraphComponent(std::make_shared<WLSenderNode>("graph://far/in")).id("send")});
    });
    auto graph = WLGraph::createFromConfig(config);
    graph->setGraphRegistry(registry);
    ASSERT_TRUE(graph->prepareForProcessing().ok());
    auto sender = std::static_pointer_cast<WLSenderPort>(graph->nodeForUID("send") ? std::static_pointer_cast<WLPortNode>(graph->nodeForUID("send"))->port() : nullptr);
    ASSERT_TRUE(sender);

    // The far receiver is known once both processes' states went through the daemon.
    ASSERT_TRUE(eventually([&] {
        client->_audiodStatusDidChange();
        registry->clientRegistryDidUpdate();
        registry->queue()->dispatchSync([] { });
        return registry->receiverWithAddress("graph://far/in") != nullptr;
    }));
    uint64_t frame = 0;
    std::vector<float> left(kFrames), right(kFrames);
    EXPECT_TRUE(eventually([&] {
        for (int cycle = 0; cycle < 4; ++cycle) {
            for (uint32_t i = 0; i < kFrames; ++i, ++frame)
                left[i] = right[i] = static_cast<float>(0.5011872 * std::sin(2 * std::numbers::pi * 1000 * double(frame) / kRate));
            float* channels[2] = {left.data(), right.data()};
            graph->processCycle(channels, 2, kFrames);
        }
        return exists(report);
    }, std::chrono::milliseconds(10000)));
    // The cycles above run many times faster than real time, and the sender
    // never waits for a receiver that is behind: on a loaded machine the far
    // queue fills now and then and a buffer is dropped (and counted). That
    // breaks the tone's phase across the whole measure, not the level of the
    // windows beside the gap; the whole measure must hold when nothing was lost.
    double level = 0, windowLevel = 0;
    std::ifstream(report) >> level >> windowLevel;
    auto mirror = std::dynamic_pointer_cast<HDXGraphReceiverClient>(registry->receiverWithAddress("graph://far/in"));
    EXPECT_TRUE(mirror) << "the far receiver's mirror";
    const uint32_t dropped = mirror ? mirror->droppedBufferCount() : 0;
    EXPECT_NEAR(windowLevel, -12.0, 0.2) << "measured at the far end, " << dropped << " buffers dropped";
    if (mirror && dropped == 0 && sender->unsentFrames() == 0) {
        EXPECT_NEAR(level, -12.0, 0.2) << "every frame sent arrived, in order";
    }
    EXPECT_GT(sender->sentBuffers(), 0u);
    std::ofstream(report + ".done") << 1;
    EXPECT_EQ(far.wait(), 0);
    graph->stop();
    registry->queue()->dispatchSync([] { });
}

TEST(GraphAcrossProcesses, SendersInOtherProcessesAreMixedIntoOneReceiver)
{
    (void)kRolesInstalled;
    struct Tone {
        double frequency;
        float amplitude;
    };
    struct Row {
        const char* name;
        const char* graph;
        std::vector<Tone> tones;
    };
    // Each row has a receiver of its own, so that no sender meets an earlier row's.
    const Row rows[] = {
        {"two senders", "mix2", {{600, 0.25f}, {1200, 0.5f}}},
        {"three senders", "mix3", {{600, 0.125f}, {1200, 0.25f}, {1800, 0.375f}}},
    };
    RemoteTestSupport::Directory directory;
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.ready());
    auto client = KSAudiodClient::create();
    auto registry = HDXGraphRegistry::create(client);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<float> heard;
        auto listen = std::make_shared<WLCallBackNode>(
            WLCallBackNodeCallBacks {[&](const float* const* channels, uint32_t, uint32_t frames) {
                heard.insert(heard.end(), channels[0], channels[0] + frames);
            }});
        const WLGraphConfig mixConfig(kFrames, kRate, 2, row.graph, [&] {
            return Chain({WLGraphComponent(std::make_shared<WLReceiverNode>()).id("in"),
                WLGraphComponent(listen).id("listen")});
        });
        auto mix = WLGraph::createFromConfig(mixConfig);
        mix->setGraphRegistry(registry);
        ASSERT_TRUE(mix->prepareForProcessing().ok());
        auto receiver = std::static_pointer_cast<WLReceiverPort>(
            std::static_pointer_cast<WLPortNode>(mix->nodeForUID("in"))->port());
        const std::string address = "graph://" + std::string(row.graph) + "/in";

        // Every sender's buffers reach the receiver on its one queue. The senders
        // start one after the other, each once the one before was heard whole, so
        // that the queue never holds more than one sender's few buffers and none is
        // dropped; the receiver's cycles run only once all of them have arrived.
        std::vector<std::unique_ptr<RemoteTestSupport::Peer>> senders;
        std::vector<std::string> reports;
        for (size_t i = 0; i < row.tones.size(); ++i) {
            const Tone& tone = row.tones[i];
            reports.push_back(directory.path() + "/" + row.graph + "-" + std::to_string(i));
            std::ostringstream name;
            name << reports.back() << ' ' << address << ' ' << row.graph << ".tone" << i << ' '
                 << tone.frequency << ' ' << tone.amplitude;
            senders.push_back(std::make_unique<RemoteTestSupport::Peer>("tone-sender", name.str()));
            ASSERT_TRUE(senders.back()->ready());
            ASSERT_TRUE(eventually([&] { return receiver->receivedFrames() >= (i + 1) * kToneFrames; },
                std::chrono::milliseconds(10000)))
                << "sender " << i << ": " << receiver->receivedFrames() << " frames received";
        }
        for (const std::string& report : reports) {
            uint64_t sent = 0, dropped = 0, unsent = 0;
            ASSERT_TRUE(eventually([&] { return exists(report); }));
            std::ifstream(report) >> sent >> dropped >> unsent;
            EXPECT_EQ(sent, kToneFrames) << report;
            EXPECT_EQ(dropped, 0u) << report;
            EXPECT_EQ(unsent, 0u) << report;
        }

        std::vector<float> left(kFrames), right(kFrames);
        for (uint32_t cycle = 0; cycle < kToneFrames / kFrames; ++cycle) {
            std::fill(left.begin(), left.end(), 0.0f), std::fill(right.begin(), right.end(), 0.0f);
            float* channels[2] = {left.data(), right.data()};
            mix->processCycle(channels, 2, kFrames);
        }
        ASSERT_EQ(heard.size(), size_t(kToneFrames));
        for (const Tone& tone : row.tones)
            EXPECT_NEAR(amplitudeAt(heard, 1, 0, tone.frequency, kRate), tone.amplitude, 0.005)
                << tone.frequency << " Hz";
        EXPECT_EQ(receiver->availableFrames(), 0u) << "nothing was laid after the cycles it belongs to";
        EXPECT_EQ(receiver->unplacedFrames(), 0u);

        for (size_t i = 0; i < senders.size(); ++i) {
            std::ofstream(reports[i] + ".done") << 1;
            EXPECT_EQ(senders[i]->wait(), 0);
        }
        mix->stop();
        registry->queue()->dispatchSync([] {});
    }
}

TEST(RemoteGraph, TheDaemonKeepsTheGraphAndHandsItBackAsARemoteGraph)
{
    WLRemoteGraph::registerClass();
    const WLGraphConfig config(512, kRate, 2, "remote", [] {
        WLGraphComponent volume(std::make_shared<WLVolumeNode>());
        volume.id("volume").parameters().set("gain", WLParameterValue::Int(0));
        return Chain({WLGraphComponent(std::make_shared<WLReceiverNode>()).id("in"), volume,
            WLGraphComponent(std::make_shared<WLSenderNode>("graph://elsewhere/in")).id("out")});
    });
    auto remote = WLRemoteGraph::initWithGraph(WLGraph::createFromConfig(config));
    ASSERT_TRUE(remote);
    EXPECT_EQ(WLRemoteGraph::initWithGraph(WLGraph::create()), nullptr) << "a graph without uid";

    // Its archive reads back as the same graph, through the class it names.
    const platform::foundation::Value archive(remote->archive());
    auto made = HDXGraphConfig::allocFromArchive(&archive);
    ASSERT_TRUE(made);
    EXPECT_EQ(&made->instanceClass(), &WLRemoteGraph::remoteClass());
    ASSERT_TRUE(made->initWithArchive(&archive).ok());
    auto read = std::static_pointer_cast<WLRemoteGraph>(made);
    EXPECT_EQ(read->graph()->config(), remote->graph()->config());
    EXPECT_EQ(read->signature(), remote->signature());
    platform::foundation::Dictionary damaged = remote->archive();
    damaged.set("graph", platform::foundation::Dictionary{{"class", "NSTask"}});
    const platform::foundation::Value damagedArchive(damaged);
    EXPECT_FALSE(std::make_shared<WLRemoteGraph>()->initWithArchive(&damagedArchive).ok());

    RemoteTestSupport::Directory directory;
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.ready());
    auto client = KSAudiodClient::create();
    ASSERT_TRUE(client->isConnected());
    ASSERT_TRUE(client->createGraph(remote.get()).ok());
    const std::string uid = "remote";
    auto found = client->graphForUID(&uid);
    ASSERT_TRUE(found) << found.error().message;
    auto kept = std::dynamic_pointer_cast<WLRemoteGraph>(found.value());
    ASSERT_TRUE(kept);
    // The daemon's requests travel as JSON, which writes a whole double as an
    // integer: every value comes back equal, though not every type.
    auto unsigned_ = [](platform::foundation::Dictionary description) {
        platform::foundation::Array nodes;
        for (auto node : *description.find(WLGraphNodesKey)->array()) {
            platform::foundation::Dictionary entry = *node.dictionary();
            entry.remove(platform::foundation::Value(WLNodeSignatureKey));
            nodes.append(entry);
        }
        description.set(WLGraphNodesKey, nodes);
        return description;
    };
    EXPECT_EQ(unsigned_(kept->graph()->config()), unsigned_(remote->graph()->config()));

    // A graph the daemon does not hold cannot be linked to.
    auto stranger = WLRemoteGraph::initWithGraph([] {
        auto graph = WLGraph::create();
        graph->setUID("stranger");
        return graph;
    }());
    stranger->setClient(client);
    EXPECT_FALSE(stranger->connect().ok());
    EXPECT_FALSE(stranger->isConnected());
    EXPECT_FALSE(stranger->hasNewState());
    ASSERT_TRUE(client->deleteGraph(&uid).ok());
}
