// NetworkOutputTests: a renderer playing to a receiver process over the loopback: the tone it hears, at its level and
// frequency, with nothing late or missing; the synchroniser's time base running at the receiver's clock, 200 ppm fast
// or not; the receiver's refusals as errors; and a receiver that goes failing the renderer.
#include "platform/Media/Network/NetworkOutput.h"

#include "NetReceiverClient.h"
#include "NetReceiverWorld.h"
#include "outside/netreceiver/testing/NetReceiverProcess.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/Media/AudioFormatDescription.h"
#include "platform/Media/BlockBuffer.h"
#include "platform/Media/HostTime.h"
#include "platform/Media/MediaOutputs.h"
#include "platform/Media/SampleBuffer.h"
#include "platform/Media/SampleBufferAudioRenderer.h"
#include "platform/Media/SampleBufferRenderSynchronizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cmath>
#include <numbers>

using namespace std::chrono_literals;
using namespace platform::media;
using netreceiver::testing::NetReceiverProcess;
using platform::foundation::testing::ScratchFolder;

namespace {

constexpr const char* kReceiverID = "AA:BB:CC:DD:EE:01";

// The phase comes from the absolute frame number, so buffers made for consecutive ranges join
// without a jump. Both channels carry the same sample, and the buffer is stamped with its first
// frame at 44100.
std::shared_ptr<SampleBuffer> toneBuffer(int64_t firstFrame, int64_t frames, double frequency, double amplitude)
{
    std::vector<float> samples(size_t(frames) * 2);
    for (int64_t frame = 0; frame < frames; ++frame) {
        const float sample = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(firstFrame + frame) / 44100));
        samples[size_t(frame) * 2] = samples[size_t(frame) * 2 + 1] = sample;
    }
    auto block = BlockBuffer::createWithMemoryBlock(samples.size() * sizeof(float)).value();
    EXPECT_TRUE(block->replaceDataBytes(std::as_bytes(std::span(samples)), 0));
    auto format = AudioFormatDescription::create(AudioFormatDescription::interleavedFloat(44100)).value();
    return SampleBuffer::createAudio(block, format, frames, Time::make(firstFrame, 44100)).value();
}

// Asks over a second control connection of its own, without a hello, so the output's stream is
// left alone. Any failure on the way gives nullopt, which the caller has to assert on.
std::optional<netreceiver::Statistics> statistics(const NetReceiverProcess& receiver)
{
    auto observer = netreceiver::ReceiverConnection::open(receiver.controlPort(), 3000ms);
    if (!observer || !observer->send(netreceiver::StatisticsRequest {}))
        return std::nullopt;
    auto reply = observer->awaitReply(3000ms);
    if (!reply || !std::holds_alternative<netreceiver::Statistics>(*reply))
        return std::nullopt;
    return std::get<netreceiver::Statistics>(*reply);
}

// Real time passes on a poll of nothing: the receiver is another process.
void waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    // Running out of time is not reported: callers check the outcome themselves afterwards.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        ::poll(nullptr, 0, 10);
}


class NetworkOutputTest : public ::testing::Test {
protected:
    // The table of outputs is process-wide, so an output left in it would still be found by the
    // next test.
    ~NetworkOutputTest() override { MediaOutputs::reset(); }
};

} // namespace

TEST_F(NetworkOutputTest, ARendererStreamsAToneByTheReceiversClock)
{
    struct Case {
        const char* ppm;
        double drift;
    };
    // The run without drift is the control: it shows that the measured 200 ppm comes from the
    // receiver's clock and not from the measurement.
    for (const Case test : {Case {"200", 200e-6}, Case {"0", 0}}) {
        SCOPED_TRACE(test.ppm);
        // The receiver as the world lists it, and as the routing's output device stands for it.
        ScratchFolder world("netreceiver-test");
        NetReceiverProcess receiver({"--name", "Kitchen", "--ppm", test.ppm, "--announce", world.path().string(), "--txt",
            std::string("deviceid=") + kReceiverID});
        ASSERT_TRUE(receiver.ready());
        // The device's name, ID and port are taken from the announced entry rather than from the
        // process object, so the test also covers the way from announcement to connection.
        const auto entries = netreceiver::readEntries(world.path());
        ASSERT_EQ(entries.size(), 1u);
        const auto device = netreceiver::outputDeviceDescription(entries[0]);
        EXPECT_EQ(device.name, "Kitchen");
        EXPECT_EQ(device.ID, kReceiverID);
        auto connected = NetworkOutput::connect({.uniqueID = device.ID, .controlPort = entries[0].controlPort});
        ASSERT_TRUE(connected) << connected.error().message;
        auto output = connected.value();
        MediaOutputs::add(output);

        auto renderer = SampleBufferAudioRenderer::create();
        renderer->setAudioOutputDeviceUniqueID(device.ID);
        auto synchronizer = SampleBufferRenderSynchronizer::create();
        synchronizer->addRenderer(renderer);
        // A second of tone at 0.5, after 0.3 s of time base time that has none.
        for (int64_t first = 0; first < 44100; first += 4410)
            renderer->enqueue(toneBuffer(first, 4410, 1000, 0.5));
        // Would fail if the ID had found no output and the lookup had fallen back to the default
        // one.
        ASSERT_EQ(renderer->output(), output);
        // Holds at once because connect returns with the clock already anchored by a first
        // position.
        ASSERT_TRUE(output->clock()->timeAtHostTime(hostTimeNow()).isNumeric());
        // The time base starts on a whole frame of the receiver's, 0.3 s before the tone.
        const auto playing = output->clock()->timeAtHostTime(hostTimeNow()).convertScale(44100);
        // Time -0.3 s is tied to the frame 2205 after the one playing, 50 ms ahead. The tone's
        // frame 0 then falls on playing + 15435, 350 ms after the reading, which leaves time to
        // send it ahead.
        synchronizer->setRate(1, Time::make(-13230, 44100), output->clock()->hostTimeAtTime(Time::make(playing.value() + 2205, 44100)));
        // Measuring starts once the time base has passed zero and is surely running.
        waitFor([&] { return synchronizer->currentTime() > Time::zero(); }, 3000ms);
        // Host and time base are read back to back, here and at the end, so that little time slips
        // in between: over 1.3 s, the 40 ppm allowed below amount to just 52 µs.
        const Time startHost = hostTimeNow(), startTime = synchronizer->currentTime();

        // The tone ends at 1 s; the extra 0.3 s lets its last frames be played before anything is
        // counted.
        waitFor([&] { return synchronizer->currentTime() > Time::withSeconds(1.3, Time::kNanosecondScale); }, 5000ms);
        const Time endHost = hostTimeNow(), endTime = synchronizer->currentTime();
        const double rate = (endTime - startTime).seconds() / (endHost - startHost).seconds();
        // At 200 ppm the time base gains about 260 µs in 1.3 s. The accepted bands, 160 to 240 ppm
        // and -40 to 40 ppm, do not overlap, so neither case can pass for the other.
        EXPECT_NEAR(rate - 1, test.drift, 40e-6);
        EXPECT_NEAR(dynamic_cast<const ReceiverClock&>(*output->clock()).framesPerSecond() / 44100 - 1, test.drift, 40e-6);

        // Asked while the output is still connected and streaming.
        auto heard = statistics(receiver);
        ASSERT_TRUE(heard);
        // Every frame of the receiver came from the renderer one to one, so the tone is as it was sent.
        EXPECT_NEAR(heard->frequency, 1000, 0.05);
        // Half of full amplitude is about -6.02 dB.
        EXPECT_NEAR(heard->level, 20 * std::log10(0.5), 0.3);
        EXPECT_EQ(heard->gaps, 0u);
        EXPECT_EQ(heard->late, 0u);
        EXPECT_EQ(heard->dropped, 0u);
        EXPECT_EQ(heard->bad, 0u);
        // 100 packets of 441 frames make up the one second of tone; the silence around it is sent
        // in packets too.
        EXPECT_GE(heard->packets, 100u);
        EXPECT_EQ(renderer->skippedLateFrameCount(), 0);
        // Ten buffers of 4410 frames, each frame played once.
        EXPECT_EQ(renderer->playedFrameCount(), 44100);

        renderer->setAudioOutputDeviceUniqueID(std::nullopt);
        // Joins the output's thread and ends in finish, which clears the connected flag, so the
        // next check needs no wait.
        output->disconnect();
        EXPECT_FALSE(output->isConnected());
        EXPECT_EQ(receiver.stop(), 0);
    }
}

TEST_F(NetworkOutputTest, TheReceiversRefusalsAreErrors)
{
    NetReceiverProcess guarded({"--password", "pw"});
    NetReceiverProcess refusing({"--refuse", "no room"});
    ASSERT_TRUE(guarded.ready() && refusing.ready());
    struct Case {
        const char* name;
        NetworkOutputOptions options;
        int32_t code;
    };
    // The wrong password differs from the right one in case alone, so a comparison that ignores
    // case would be caught. The last case shortens the timeout to keep a wait for nobody brief.
    const std::vector<Case> cases = {
        {"no password", {.uniqueID = kReceiverID, .controlPort = guarded.controlPort()}, kNetworkOutputPasswordRequired},
        {"a wrong password", {.uniqueID = kReceiverID, .controlPort = guarded.controlPort(), .password = "PW"}, kNetworkOutputWrongPassword},
        {"a refusal", {.uniqueID = kReceiverID, .controlPort = refusing.controlPort()}, kNetworkOutputRefused},
        {"nobody listening", {.uniqueID = kReceiverID, .controlPort = 1, .connectTimeout = 500ms}, kNetworkOutputUnreachable},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto connected = NetworkOutput::connect(test.options);
        ASSERT_FALSE(connected);
        // Tells the receiver's answers apart from options refused beforehand, which carry the
        // media error domain.
        EXPECT_EQ(connected.error().domain, kNetworkOutputErrorDomain);
        EXPECT_EQ(connected.error().code, test.code);
    }
    // The same receiver has turned two callers away by now; neither attempt may keep it from
    // accepting the right password.
    auto connected = NetworkOutput::connect({.uniqueID = kReceiverID, .controlPort = guarded.controlPort(), .password = "pw"});
    ASSERT_TRUE(connected);
    EXPECT_TRUE(connected.value()->isConnected());
}

TEST_F(NetworkOutputTest, AReceiverThatGoesFailsItsRenderer)
{
    NetReceiverProcess receiver({});
    ASSERT_TRUE(receiver.ready());
    auto connected = NetworkOutput::connect({.uniqueID = kReceiverID, .controlPort = receiver.controlPort()});
    ASSERT_TRUE(connected);
    auto output = connected.value();
    MediaOutputs::add(output);
    auto renderer = SampleBufferAudioRenderer::create();
    renderer->setAudioOutputDeviceUniqueID(std::string(kReceiverID));
    renderer->enqueue(toneBuffer(0, 4410, 440, 0.5));
    ASSERT_EQ(renderer->output(), output);
    // No synchronizer is involved, so the failure has to reach the renderer without playback ever
    // having been started.
    EXPECT_EQ(receiver.stop(), 0);
    // The failure is noticed and reported on the output's own thread, some time after the receiver
    // has stopped.
    waitFor([&] { return renderer->status() == RendererStatus::Failed; }, 3000ms);
    EXPECT_EQ(renderer->status(), RendererStatus::Failed);
    // No further wait is needed: fail clears the flag before it tells the sources, so a renderer
    // that has failed implies an output that is disconnected.
    EXPECT_FALSE(output->isConnected());
    EXPECT_FALSE(output->acceptsMedia());
}
