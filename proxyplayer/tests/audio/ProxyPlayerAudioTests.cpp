// ProxyPlayerAudioTests: a tone sent from this process to the helper's address is played by the helper on a device of
// the audio system both share, and measured there; silence never starts the device.
#include "TNProxyPlayerLaunchConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXGraphRegistry.h"
#include "KSAudiodClient.h"
#include "WLGraph.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "HDXDispatchQueue.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/System/ChildProcess.h"

using namespace KSAudiodClientTestSupport;
using namespace std::chrono_literals;
using platform::coreaudio::HALBackend;
using platform::coreaudio::testing::addToRuns;
using platform::coreaudio::testing::amplitudeAt;
using platform::coreaudio::testing::decibels;
using platform::coreaudio::testing::deviceNamed;
using platform::coreaudio::testing::HeardRun;
using platform::coreaudio::testing::SharedAudioSystem;

namespace {

constexpr double kRate = 48000;
constexpr float kToneGain = 0.5011872f;   // -6 dB
constexpr int64_t kLead = 16384;

const char* kWorld = R"({
  "devices": [
    {"uid": "Desk", "name": "Desk", "transport": "bltn", "bufferFrameSize": 512, "output": {"streams": [{"channels": 2}]}},
    {"uid": "Pacer", "name": "Pacer", "transport": "usb ", "bufferFrameSize": 512, "output": {"streams": [{"channels": 2}]}}],
  "defaults": {"output": "Desk"}
})";

// Feeds the sender graph from the pacing device's cycles, so the tone goes out at the audio system's pace.
struct Feeder {
    std::shared_ptr<WLGraph> graph;
    std::atomic<bool> sounding{false};
    std::atomic<int> cycles{0};
    uint64_t frame = 0;
    std::vector<float> left = std::vector<float>(8192), right = std::vector<float>(8192);

    static OSStatus proc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output,
        const AudioTimeStamp*, void* clientData)
    {
        auto& feeder = *static_cast<Feeder*>(clientData);
        uint32_t frames = 512;
        if (output && output->mNumberBuffers > 0)
            frames = std::min<uint32_t>(output->mBuffers[0].mDataByteSize / sizeof(float) / 2, 8192);
        const bool sounding = feeder.sounding.load();
        for (uint32_t i = 0; i < frames; ++i, ++feeder.frame) {
            const float sample = sounding ? float(kToneGain * std::sin(2 * std::numbers::pi * 1000 * double(feeder.frame) / kRate)) : 0.0f;
            feeder.left[i] = feeder.right[i] = sample;
        }
        float* channels[2] = {feeder.left.data(), feeder.right.data()};
        feeder.graph->processCycle(channels, 2, frames);
        ++feeder.cycles;
        return kAudioHardwareNoError;
    }
};

// The first `length` frames from `from` on in which the sound never fell silent. On a loaded machine (a sanitizer,
// other suites beside) a real-time cycle can come too late and play silence, which says nothing of the level the
// tone arrives at; a 1 kHz tone at 48 kHz is never near zero for sixteen frames in a row.
std::optional<std::vector<float>> stretchWithoutGaps(const std::vector<float>& heard, size_t from, size_t length)
{
    constexpr size_t kSilentRun = 16;
    size_t silent = 0;
    size_t afterLastGap = from;
    for (size_t i = from; i < heard.size(); ++i) {
        silent = std::fabs(heard[i]) < 1e-4f ? silent + 1 : 0;
        if (silent >= kSilentRun)
            afterLastGap = i + 1;
        else if (i + 1 - afterLastGap >= length)
            return std::vector<float>(heard.begin() + long(i + 1 - length), heard.begin() + long(i + 1));
    }
    return std::nullopt;
}

} // namespace

TEST(ProxyPlayerAudio, ATonePlaysOnTheSharedDeviceAfterTheLeadAndSilenceNeverStartsIt)
{
    RemoteTestSupport::Directory directory;
    SharedAudioSystem audio(directory.path(), kWorld, "org.tonara.audio-system.proxy-player");
    DaemonProcess daemon;
    ASSERT_TRUE(daemon.ready());
    auto backend = HALBackend::current();
    const AudioObjectID desk = deviceNamed("Desk", *backend);
    const AudioObjectID pacer = deviceNamed("Pacer", *backend);
    ASSERT_NE(desk, 0U);
    ASSERT_NE(pacer, 0U);

    const std::string deskUID = "Desk";
    auto device = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&deskUID, false);
    ASSERT_TRUE(device);
    auto carrier = HDXDeviceCodable::fromDevice(*device);
    ASSERT_TRUE(carrier) << carrier.error().message;
    TNProxyPlayerLaunchConfig config;
    config.parentProcessID = ::getpid();
    config.graphUID = "WLGraph:TNProxyPlayer:Desk::audio";
    config.receiverNodeUID = "WLNode:TNProxyPlayerReceiver:Desk::audio::" + std::to_string(::getpid());
    config.sinkNodeUID = "WLNode:TNProxyPlayerSink:Desk::audio";
    config.playerDevice = carrier.value();
    config.frameCount = 4096;
    config.sampleRate = kRate;
    config.channelCount = 2;
    const std::string address = "graph://" + config.graphUID + "/" + config.receiverNodeUID;
    backend->setRecording(desk, true);
    auto helper = platform::system::ChildProcess::launch(
        {.executable = TONARA_PROXY_PLAYER_PATH, .arguments = {config.argument().value()}, .standardError = STDERR_FILENO});
    ASSERT_TRUE(helper) << helper.error().message;

    auto client = KSAudiodClient::create();
    auto registry = HDXGraphRegistry::create(client);
    Feeder feeder;
    feeder.graph = WLGraph::createFromConfig(WLGraphConfig(512, kRate, 2, "tone", [address] {
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>()).id("source"),
            WLGraphComponent(std::make_shared<WLSenderNode>(address)).id("send")});
    }));
    feeder.graph->setGraphRegistry(registry);
    ASSERT_TRUE(feeder.graph->prepareForProcessing().ok());
    ASSERT_TRUE(eventually([&] {
        client->_audiodStatusDidChange();
        registry->clientRegistryDidUpdate();
        registry->queue()->dispatchSync([] { });
        return registry->receiverWithAddress(address) != nullptr;
    }, 20000ms)) << "the helper's receiver is published";

    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(backend->createIOProc(pacer, Feeder::proc, &feeder, &proc), kAudioHardwareNoError);
    // However the test ends, the pacer's cycles stop before the feeder they write into goes, and the helper ends
    // before its parent's queues do.
    struct Ending {
        std::function<void()> run;
        ~Ending() { run(); }
    } ending {[&] {
        EXPECT_EQ(backend->stopIO(pacer, proc), kAudioHardwareNoError);
        EXPECT_EQ(backend->destroyIOProc(pacer, proc), kAudioHardwareNoError);
        feeder.graph->stop();
        registry->queue()->dispatchSync([] { });
        helper.value()->terminate();
        helper.value()->waitUntilExit();
    }};
    ASSERT_EQ(backend->startIO(pacer, proc), kAudioHardwareNoError);
    // A second of silence reaches the helper: its device never runs.
    ASSERT_TRUE(eventually([&] { return feeder.cycles.load() >= 100; }, 20000ms));
    EXPECT_TRUE(backend->takeRecording(desk).empty()) << "silence never starts the player";
    EXPECT_TRUE(helper.value()->isRunning());

    feeder.sounding = true;
    std::vector<HeardRun> runs;
    ASSERT_TRUE(eventually([&] {
        addToRuns(runs, backend->takeRecording(desk));
        return !runs.empty() && runs[0].left.size() >= size_t(kLead) + 8 * 9600;
    }, 30000ms));
    ASSERT_EQ(runs.size(), 1u) << "the helper plays the desk in one run";
    const std::vector<float>& heard = runs[0].left;
    size_t first = 0;
    while (first < heard.size() && std::fabs(heard[first]) < 1e-4f)
        ++first;
    ASSERT_LT(first, heard.size());
    EXPECT_GE(first, size_t(kLead) - 512) << "the first sound starts the device " << kLead << " frames ahead";
    // Behind the lead: the silence before the tone within the first audible buffer, and what the receiver held.
    EXPECT_LE(first, size_t(kLead) + 2 * 4096 + 512);
    const std::optional<std::vector<float>> measured = stretchWithoutGaps(heard, first + 4800, 9600);
    ASSERT_TRUE(measured) << "every 0.2 s of the " << heard.size() - first << " frames heard had a cycle of silence in it";
    EXPECT_NEAR(decibels(amplitudeAt(*measured, 1, 0, 1000, kRate)), -6.0, 0.5) << "the tone as sent";
}
