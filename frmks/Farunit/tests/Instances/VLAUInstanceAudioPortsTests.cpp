// An instance's audio ports: the tap's 2048-frame window, its names and announcements, received audio rendered
// through the unit, the render call feeding the tap, the editor's visualizer mode, and what a wrapped or destroyed
// instance does.
#include "VLAUAudioMessages.h"
#include "VLAUInstance.h"
#include "VLAUInstanceAudioPorts.h"
#include "VLAUMessagePort.h"
#include "testing/BuiltInUnitsForTests.h"

#include "frmks/Farunit/tests/Transport/TransportTestSupport.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Notify/DistributedNotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The fixture behind the port tests. Each test makes an instance of the gain unit, drives its
// audioPorts() object, and judges the result by the samples that come back or by the blocks a
// recorder collects. The load runs on the virtual clock in m_world, while port traffic uses real
// threads, so m_blocks is reached only under m_mutex and tests wait on m_received before they read
// it.
class AudioPortsTest : public ::testing::Test {
protected:
    void SetUp() override { VLAUUseBuiltInUnitsForTests(); }
    void TearDown() override { m_world.runUntilIdle(); }

    // Starts the load at 48000, runs the world until the completion has replaced the -1, then sets
    // parameter 0. The gain is 20 * log10(0.5), about -6.02, so a rendered 0.8 is expected back as
    // 0.4 throughout these tests.
    std::shared_ptr<VLAUInstance> loaded(uint32_t channels = 2, bool inProcess = true)
    {
        auto instance = VLAUInstance::initWithDescriptor(VLAUDescriptor::unitWithUid("aufx.TnTs.gain"), std::nullopt, inProcess);
        int32_t reported = -1;
        EXPECT_EQ(instance->instantiateAudioUnitWithSettings(std::nullopt, 48000, channels, false,
                      [&](AudioUnit, int32_t error) { reported = error; }),
            0);
        // An error ends this wait as well as a success does, since either one overwrites -1; the
        // check after it tells them apart.
        m_world.runUntil([&] { return reported != -1; });
        EXPECT_EQ(reported, 0);
        // -6.02 dB: the block comes back at half its level.
        instance->setParameterValues(platform::foundation::Value(platform::foundation::Dictionary {
            {"0", platform::foundation::Value(20 * std::log10(0.5))}}));
        return instance;
    }

    // A request sent off the main thread: there, a wait on the virtual clock ends as soon as all else is idle.
    static bool request(VLAUMessagePortSend& sender, std::vector<float>& samples, int32_t channels, int32_t frames)
    {
        // The thread is joined before the function returns, which is what lets it write the local
        // flag and the caller's samples by reference. The reply overwrites samples in place.
        bool answered = false;
        std::thread([&] { answered = sender.sendMessageWithTimeoutSeconds(5, samples.data(), channels, frames, 48000); }).join();
        return answered;
    }

    // Tests pass a suffix of their own, so a sender in one test does not meet a receiver from
    // another.
    std::string name(const char* suffix) const { return std::string("com.velmora.Farunit.audioUnitVisualizerTap.") + suffix; }

    // A receiver that keeps every block it gets.
    std::unique_ptr<VLAUMessagePortRecieve> recorder(const std::string& portName)
    {
        // The callback captures the fixture, so the returned receiver must be gone before the
        // fixture is. The tests hold it as a local of the test body, which ends first.
        auto end = VLAUMessagePortRecieve::initWithPortName(portName);
        EXPECT_TRUE(end);
        if (end)
            end->resume([this](float* samples, int32_t channels, int32_t frames, double rate) {
                {
                    std::lock_guard lock(m_mutex);
                    // The block is copied as channels * frames interleaved floats, because the
                    // callback gets only a bare pointer to it.
                    m_blocks.push_back({std::vector<float>(samples, samples + channels * frames), channels, frames, rate});
                }
                // Counted after the block is stored, so a test that wakes from waitFor(n) finds at
                // least n entries in blocks(). Counting first would let it read the list too
                // early.
                m_received.count();
            });
        return end;
    }

    // One block as it came over the port. The samples are interleaved: channel c of frame f is at
    // f * channels + c.
    struct Received {
        std::vector<float> samples;
        int32_t channels;
        int32_t frames;
        double rate;
    };
    // Hands out a copy taken under the lock, so a test can walk through it while another block
    // arrives.
    std::vector<Received> blocks()
    {
        std::lock_guard lock(m_mutex);
        return m_blocks;
    }

    // Per-channel frames of a ramp: channel c, frame f holds start + f + c / 10.
    struct Ramp {
        // The fractional part names the channel and the whole part the frame, so a swapped channel
        // or a lost frame shows up in the value itself. With start 3000, frame 1095 of channel 1
        // holds 4095.1.
        Ramp(uint32_t channels, int32_t frames, float start)
        {
            for (uint32_t c = 0; c < channels; ++c) {
                samples.emplace_back();
                for (int32_t f = 0; f < frames; ++f)
                    samples.back().push_back(start + float(f) + float(c) / 10);
            }
            // Pointers are taken only after all channels are filled, since push_back may move a
            // channel's floats. They point into this object's own samples, so a Ramp is used where
            // it was built and not copied.
            for (auto& channel : samples)
                pointers.push_back(channel.data());
        }
        std::vector<std::vector<float>> samples;
        std::vector<float*> pointers;
    };

    // Declared first and therefore destroyed last, after the settings, the directory and the
    // recorded blocks.
    platform::testing::World m_world;
    platform::defaults::testing::ScratchDirectory m_settings;
    RemoteTestSupport::Directory m_directory;
    CallCounter m_received;
    std::mutex m_mutex;
    std::vector<Received> m_blocks;
};

TEST_F(AudioPortsTest, TheTapSendsWholeBlocksAndKeepsTheRestForTheNextCall)
{
    auto instance = loaded();
    auto ports = instance->audioPorts();
    // The receiver is opened before the send name is set, so the tap finds a port at once and the
    // next check needs no wait.
    auto receiver = recorder(name("window"));
    ports->setVisualizerSendPortName(name("window"));
    ASSERT_TRUE(ports->visualizerTapSendPortForTesting());

    Ramp first(2, 3000, 0);
    ports->sendSamplesToRemoteVisualizer(first.pointers.data(), 2, 3000, 48000);
    ASSERT_TRUE(m_received.waitFor(1));
    // 3000 frames make one whole window of 2048, and 3000 - 2048 = 952 frames stay behind for the
    // next call.
    EXPECT_EQ(ports->tapCursorForTesting(), 952);
    // 952 kept frames and 1096 new ones are exactly 2048, so the second window fills up and the
    // cursor returns to 0. The ramp starts at 3000 to continue the first one without a gap.
    Ramp second(2, 1096, 3000);
    ports->sendSamplesToRemoteVisualizer(second.pointers.data(), 2, 1096, 48000);
    ASSERT_TRUE(m_received.waitFor(2));
    EXPECT_EQ(ports->tapCursorForTesting(), 0);
    auto got = blocks();
    ASSERT_EQ(got.size(), 2u);
    for (const auto& block : got) {
        EXPECT_EQ(block.channels, 2);
        EXPECT_EQ(block.frames, 2048);
        EXPECT_EQ(block.rate, 48000);
    }
    // Interleaved, and the second block goes on where the first ended.
    EXPECT_FLOAT_EQ(got[0].samples[1], 0.1f);
    // Index 2 * 2047 is channel 0 of the last frame in a stereo block, which the ramp numbered
    // 2047.
    EXPECT_FLOAT_EQ(got[0].samples[2 * 2047], 2047);
    EXPECT_FLOAT_EQ(got[1].samples[0], 2048);
    // The last frame of the second block is frame 4095 of the whole stream, and the odd index
    // picks channel 1, which adds 0.1.
    EXPECT_FLOAT_EQ(got[1].samples[2 * 2047 + 1], 4095.1f);

    // A new rate or channel count drops the partly filled block.
    Ramp some(2, 100, 0);
    ports->sendSamplesToRemoteVisualizer(some.pointers.data(), 2, 100, 48000);
    EXPECT_EQ(ports->tapCursorForTesting(), 100);
    // The cursor would read 200 if the frames taken at 48000 had been kept beside those at 44100.
    // It reads 100, so only the new ones are there.
    ports->sendSamplesToRemoteVisualizer(some.pointers.data(), 2, 100, 44100);
    EXPECT_EQ(ports->tapCursorForTesting(), 100);
    Ramp mono(1, 60, 0);
    // The same for the channel count: 60 mono frames alone, not 160 frames of mixed layout.
    ports->sendSamplesToRemoteVisualizer(mono.pointers.data(), 1, 60, 44100);
    EXPECT_EQ(ports->tapCursorForTesting(), 60);

    // The same name keeps its port; none closes it.
    const VLAUMessagePortSend* port = ports->visualizerTapSendPortForTesting();
    // Comparing the addresses shows that the port object itself was kept, not closed and opened
    // again under the same name.
    ports->setVisualizerSendPortName(name("window"));
    EXPECT_EQ(ports->visualizerTapSendPortForTesting(), port);
    ports->setVisualizerSendPortName(std::nullopt);
    EXPECT_FALSE(ports->visualizerTapSendPortForTesting());
    EXPECT_FALSE(ports->visualizerSendPortName());
    // The 60 mono frames that were waiting are dropped along with the port.
    EXPECT_EQ(ports->tapCursorForTesting(), 0);
    // 4096 frames would be two full windows with a port open. The receiver is still there, yet its
    // count stays at the 2 blocks from the start of the test.
    Ramp more(2, 4096, 0);
    ports->sendSamplesToRemoteVisualizer(more.pointers.data(), 2, 4096, 48000);
    EXPECT_EQ(ports->tapCursorForTesting(), 0);
    EXPECT_EQ(m_received.calls(), 2);
}

TEST_F(AudioPortsTest, AnAnnouncedReceiverIsReachedByASenderThatCameFirst)
{
    auto instance = loaded();
    auto ports = instance->audioPorts();
    // Nobody serves the name yet, so no port opens. The instance still remembers the name, which
    // is what allows the later announcement to complete the connection.
    ports->setVisualizerSendPortName(name("late"));
    EXPECT_FALSE(ports->visualizerTapSendPortForTesting());

    auto receiver = recorder(name("late"));
    auto& center = platform::notify::DistributedNotificationCenter::defaultCenter();
    // An announcement for another instance's uid is not this sender's.
    ASSERT_TRUE(center.post(name("late"), std::string("another-uid"), std::nullopt));
    // An announcement is posted under the port's name with an instance uid as its object. The
    // sender reacts to the one that carries its own uid.
    ASSERT_TRUE(center.post(name("late"), instance->uid(), std::nullopt));
    // The sender picks up the announcement some time after the post, so the port is waited for
    // before a block is sent through it.
    ASSERT_TRUE(eventually([&] { return ports->visualizerTapSendPortForTesting() != nullptr; }));
    Ramp block(2, 2048, 0);
    ports->sendSamplesToRemoteVisualizer(block.pointers.data(), 2, 2048, 48000);
    EXPECT_TRUE(m_received.waitFor(1));
}

TEST_F(AudioPortsTest, ATapReceiverRendersWhatArrivesAndAnnouncesItselfEachTime)
{
    auto instance = loaded();
    auto ports = instance->audioPorts();
    std::atomic<int> announcements {0};
    // The observer is in place before the name is set, or the first announcement could be missed.
    // It is called on a global queue, hence the atomic counter.
    auto token = platform::notify::DistributedNotificationCenter::defaultCenter().addObserver(name("shown"),
        instance->uid(), platform::dispatch::Queue::global(),
        [&](const platform::notify::DistributedNotification&) { ++announcements; });
    ports->setVisualizerRecievePortName(name("shown"));
    const VLAUMessagePortRecieve* port = ports->visualizerTapReceivePortForTesting();
    ASSERT_TRUE(port);
    ports->setVisualizerRecievePortName(name("shown"));
    EXPECT_EQ(ports->visualizerTapReceivePortForTesting(), port);
    // Two announcements for two calls, although the second call reused the open port. Repeating
    // the name is thus a way to announce the receiver again to senders that came later.
    ASSERT_TRUE(eventually([&] { return announcements.load() == 2; }));

    // What arrives is rendered through the unit: half the level.
    auto sender = VLAUMessagePortSend::initWithPortName(name("shown"));
    ASSERT_TRUE(sender);
    // Two interleaved stereo frames, (1, -1) and (0.5, -0.5). The last value comes back as -0.5 *
    // 0.5 = -0.25.
    std::vector<float> samples {1, -1, 0.5f, -0.5f};
    ASSERT_TRUE(request(*sender, samples, 2, 2));
    EXPECT_NEAR(samples[0], 0.5f, 1e-4);
    EXPECT_NEAR(samples[3], -0.25f, 1e-4);

    // An instance that shows a tap sends none of its own.
    ports->setVisualizerSendPortName(name("elsewhere"));
    Ramp block(2, 2048, 0);
    ports->sendSamplesToRemoteVisualizer(block.pointers.data(), 2, 2048, 48000);
    EXPECT_EQ(ports->tapCursorForTesting(), 0);

    ports->setVisualizerRecievePortName(std::string());
    EXPECT_FALSE(ports->visualizerTapReceivePortForTesting());
    EXPECT_FALSE(ports->visualizerRecievePortName());
}

TEST_F(AudioPortsTest, ReceivedAudioIsLeftAloneWithoutAShapeOrAUnit)
{
    auto instance = loaded();
    auto ports = instance->audioPorts();
    const struct {
        const char* name;
        int32_t channels;
        int32_t frames;
    } rows[] = {
        {"no channels", 0, 2},
        {"no frames", 2, 0},
        {"more channels than a hosted unit takes", int32_t(kVLAUMaximumHostedChannels) + 2, 2},
    };
    // A refused block must come back bit for bit, and the unit count must stay at one, which shows
    // that the odd shape did not make the instance rebuild its sub-units.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows with a zero have a product of 0, so the buffer is raised to 4 floats. That
        // leaves something to compare after the call; the wide row gets its full channels *
        // frames.
        const std::vector<float> sent(size_t(std::max(row.channels * row.frames, 4)), 1);
        std::vector<float> samples = sent;
        ports->processReceivedAudioSamples(samples.data(), row.channels, row.frames, 48000);
        EXPECT_EQ(samples, sent);
        EXPECT_EQ(instance->units().size(), 1u);
    }
    // A well-formed block right after the refused ones is still rendered, so they left the unit
    // usable.
    std::vector<float> samples {1, 1, 1, 1};
    ports->processReceivedAudioSamples(samples.data(), 2, 2, 48000);
    EXPECT_NEAR(samples[0], 0.5f, 1e-4);

    // The ports object outlives the unit. Without a unit to render through, it leaves the samples
    // as they were instead of silencing them.
    instance->destroyAudioUnit();
    samples = {1, 1, 1, 1};
    ports->processReceivedAudioSamples(samples.data(), 2, 2, 48000);
    EXPECT_EQ(samples, (std::vector<float> {1, 1, 1, 1}));
}

TEST_F(AudioPortsTest, TheHostsReceivePortOpensOnceAndRendersThroughTheInstance)
{
    auto instance = loaded();
    auto ports = instance->audioPorts();
    const std::string portName = "com.example.app.farunit.host-port";
    ASSERT_TRUE(ports->enableAudioProcessingReceivePortWithName(portName));
    const VLAUMessagePortRecieve* port = ports->audioProcessingReceivePortForTesting();
    // Asking again for the name already served is a success and keeps the same port object, so a
    // caller may repeat the call freely.
    EXPECT_TRUE(ports->enableAudioProcessingReceivePortWithName(portName));
    EXPECT_EQ(ports->audioProcessingReceivePortForTesting(), port);

    // Another instance cannot take the name while it is served.
    auto other = loaded();
    // A port name has one server at a time. The failure is reported by the return value, and the
    // first instance goes on serving, as the request below shows.
    EXPECT_FALSE(other->audioPorts()->enableAudioProcessingReceivePortWithName(portName));

    auto sender = VLAUMessagePortSend::initWithPortName(portName);
    ASSERT_TRUE(sender);
    std::vector<float> samples(2 * 512, 0.8f);
    ASSERT_TRUE(request(*sender, samples, 2, 512));
    // 2 * 512 = 1024 floats, so index 1023 is the right channel of the last frame; the whole block
    // was rendered, not just its start.
    EXPECT_NEAR(samples[1023], 0.4f, 1e-4);

    ports->disableAudioProcessingReceivePort();
    EXPECT_FALSE(ports->audioProcessingReceivePortForTesting());
    // The sender object is still held, but nobody answers it any more, so the request comes back
    // false.
    EXPECT_FALSE(request(*sender, samples, 2, 512));
}

TEST_F(AudioPortsTest, AWrappedInstanceOnlyRemembersItsReceiveName)
{
    // The last argument asks for an instance outside this process, which makes it a wrapped one.
    // It is never loaded here, because setting the name needs no unit.
    auto wrapped = VLAUInstance::initWithDescriptor(VLAUDescriptor::unitWithUid("aufx.TnTs.gain"), std::nullopt, false);
    ASSERT_TRUE(wrapped->isWrapped());
    auto ports = wrapped->audioPorts();
    ports->setVisualizerRecievePortName(name("wrapped"));
    EXPECT_EQ(ports->visualizerRecievePortName(), name("wrapped"));
    EXPECT_FALSE(ports->visualizerTapReceivePortForTesting());
    // A sender cannot be opened for the name, which confirms from the outside that no port is
    // served under it.
    EXPECT_FALSE(VLAUMessagePortSend::initWithPortName(name("wrapped")));
}

TEST_F(AudioPortsTest, TheRenderCallFeedsTheTapWhatItIsAboutToRender)
{
    auto instance = loaded();
    auto receiver = recorder(name("fed"));
    instance->audioPorts()->setVisualizerSendPortName(name("fed"));
    // 2048 frames are exactly one window, so a single render call sends a single block and leaves
    // nothing over.
    std::vector<std::vector<float>> samples(2, std::vector<float>(2048, 0.8f));
    float* pointers[] = {samples[0].data(), samples[1].data()};
    // Renders in place, so the tap has to take its copy first. If it copied afterwards, the
    // receiver would see 0.4 instead of 0.8.
    instance->processSamples(pointers, 2, 2048, 48000);
    // The block rendered at half its level; the tap got it as it was before.
    EXPECT_NEAR(samples[1][2047], 0.4f, 1e-4);
    ASSERT_TRUE(m_received.waitFor(1));
    auto got = blocks();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FLOAT_EQ(got[0].samples[0], 0.8f);
    EXPECT_FLOAT_EQ(got[0].samples[2 * 2048 - 1], 0.8f);

    // Received audio is rendered without feeding the tap again.
    auto host = loaded();
    host->audioPorts()->setVisualizerSendPortName(name("unfed"));
    auto unfed = recorder(name("unfed"));
    // Received audio is one interleaved buffer of channels * frames floats, unlike the pointer per
    // channel that processSamples takes.
    std::vector<float> block(2 * 2048, 0.8f);
    host->audioPorts()->processReceivedAudioSamples(block.data(), 2, 2048, 48000);
    EXPECT_NEAR(block[0], 0.4f, 1e-4);
    EXPECT_EQ(host->audioPorts()->tapCursorForTesting(), 0);
}

TEST_F(AudioPortsTest, DestroyingTheUnitClosesBothReceivePortsAndClearsBothNames)
{
    auto instance = loaded();
    auto ports = instance->audioPorts();
    ASSERT_TRUE(ports->enableAudioProcessingReceivePortWithName("com.example.app.farunit.destroyed"));
    ports->setVisualizerRecievePortName(name("destroyed-in"));
    ports->setVisualizerSendPortName(name("destroyed-out"));
    ASSERT_TRUE(ports->visualizerTapReceivePortForTesting());

    // One call has to undo all three settings made above: both receive ports close, and both
    // visualizer names are forgotten along with their ports.
    instance->destroyAudioUnit();
    EXPECT_FALSE(ports->audioProcessingReceivePortForTesting());
    EXPECT_FALSE(ports->visualizerTapReceivePortForTesting());
    EXPECT_FALSE(ports->visualizerTapSendPortForTesting());
    EXPECT_FALSE(ports->visualizerRecievePortName());
    EXPECT_FALSE(ports->visualizerSendPortName());
    // The names are free again for another instance.
    auto next = loaded();
    // A name has one server at a time, so this succeeds only if the first instance really let go
    // of it. The first instance is still alive here, so it was destroyAudioUnit that freed the
    // name.
    EXPECT_TRUE(next->audioPorts()->enableAudioProcessingReceivePortWithName("com.example.app.farunit.destroyed"));
}

class ViewRequestTest : public AudioPortsTest {
protected:
    void SetUp() override
    {
        AudioPortsTest::SetUp();
        VLAUSubUnit::setViewSource([this](VLAUSubUnit&, VLAUSubUnit::ViewCompletion completion, const VLAUEdgeInsets& insets,
                                       bool visualizer) {
            m_requests.push_back({insets, visualizer});
            completion(m_view, nullptr);
        });
    }
    void TearDown() override
    {
        // The source is shared by all sub-units and its callback captures this fixture, so it is
        // taken away before the base class runs the remaining work and before the fixture goes.
        VLAUSubUnit::setViewSource(nullptr);
        AudioPortsTest::TearDown();
    }

    struct Request {
        VLAUEdgeInsets insets;
        bool visualizer;
    };
    std::vector<Request> m_requests;
    std::shared_ptr<platform::appkit::View> m_view = std::make_shared<platform::appkit::View>(CGRect {{0, 0}, {100, 100}});
};

// The visualizer flag needs both a receive name and the call that passes insets. The third row has
// the name but uses the short call, and the source is then asked with the flag off and default
// insets.
TEST_F(ViewRequestTest, TheEditorIsAskedForInVisualizerModeExactlyWhenATapIsShown)
{
    const VLAUEdgeInsets insets {1, 2, 3, 4};
    const struct {
        const char* name;
        bool receiveName;
        bool withInsets;
        bool visualizer;
    } rows[] = {
        {"no tap, with insets", false, true, false},
        {"a tap shown, with insets", true, true, true},
        {"a tap shown, without insets", true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto instance = loaded();
        if (row.receiveName)
            instance->audioPorts()->setVisualizerRecievePortName(name(row.name));
        // The requests are collected in the fixture, so each row starts from an empty list to make
        // the count of one meaningful.
        m_requests.clear();
        std::shared_ptr<platform::appkit::View> shown;
        int answers = 0;
        auto completion = [&](std::shared_ptr<platform::appkit::View> view, std::shared_ptr<platform::appkit::ViewController>) {
            shown = std::move(view);
            ++answers;
        };
        if (row.withInsets)
            instance->getViewWithBlock(completion, insets);
        else
            instance->getViewWithBlock(completion);
        // The world is not run before this check: with a unit already loaded, the source is asked
        // and the completion called before getViewWithBlock returns.
        ASSERT_EQ(m_requests.size(), 1u);
        EXPECT_EQ(m_requests[0].visualizer, row.visualizer);
        EXPECT_EQ(m_requests[0].insets, row.withInsets ? insets : VLAUEdgeInsets {});
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(shown, m_view);
        instance->destroyAudioUnit();
    }
}

TEST_F(ViewRequestTest, AnInstanceWithoutUnitsLoadsOneFirstAndAFailedLoadAnswersNoEditor)
{
    auto instance = VLAUInstance::initWithDescriptor(VLAUDescriptor::unitWithUid("aufx.TnTs.gain"), std::nullopt, true);
    int answers = 0;
    std::shared_ptr<platform::appkit::View> shown;
    instance->getViewWithBlock([&](std::shared_ptr<platform::appkit::View> view, std::shared_ptr<platform::appkit::ViewController>) {
        shown = std::move(view);
        ++answers;
    }, VLAUEdgeInsets {}, true);
    // Here the unit has to be loaded first, so the answer comes only as the world runs.
    m_world.runUntil([&] { return answers > 0; });
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(shown, m_view);
    ASSERT_EQ(m_requests.size(), 1u);
    // The flag comes from the third argument of the call; no receive name was set on this
    // instance.
    EXPECT_TRUE(m_requests[0].visualizer);
    EXPECT_TRUE(instance->valid());
    // No rate was given anywhere, so the load that the view request started chose 44100 itself.
    EXPECT_EQ(instance->rate(), 44100);
    instance->destroyAudioUnit();

    // A unit that is not installed gives no editor, and the source is never asked.
    m_requests.clear();
    auto missing = VLAUInstance::initWithDescriptor(VLAUDescriptor::unitWithUid("aufx.TnTs.none"), std::nullopt, true);
    answers = 0;
    // Starts out as a real view, so finding it empty afterwards proves that the completion was
    // called with no view.
    shown = m_view;
    missing->getViewWithBlock([&](std::shared_ptr<platform::appkit::View> view, std::shared_ptr<platform::appkit::ViewController>) {
        shown = std::move(view);
        ++answers;
    });
    m_world.runUntil([&] { return answers > 0; });
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(m_requests.empty());
}

} // namespace
