// HDXCATapNodeTests: taps per output stream or mixdown, channel UIDs, exclusive and muted targets, updates in place, resets,
// failures, and what an application plays arriving through the taps.
#include "HDXCATapNode.h"

#include "../Devices/DeviceTestWorld.h"
#include "HDXAggregateDescription.h"
#include "HDXAudioPolicies.h"
#include "HDXCATapDescription.h"
#include "HDXProcess.h"
#include "HDXProcessReference.h"
#include "HDXPropertyAddress.h"
#include "ZLLogCapture.h"

#include "platform/CoreAudio/AggregateDevice.h"
#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/System/OperatingSystemVersion.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>

using platform::coreaudio::CATapDescription;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace platform::coreaudio::testing;
using namespace std::chrono_literals;
using platform::system::OperatingSystemVersion;

namespace {

// An output device whose streams have 2, 0 and 2 channels, and two processes playing tones to it.
const char* kWorld = R"({
  "devices": [
    {"uid": "Dock", "name": "Dock", "transport": "usb ",
     "output": {"streams": [{"channels": 2}, {"channels": 0}, {"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Dock"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": 502, "bundleID": "com.example.radio", "output": ["Dock"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 3000, "level": -12}}
  ],
  "defaults": {"output": "Dock"}
})";

// At this rate the 9216 measured frames last 192 ms, which holds 192 periods of 1 kHz and 576 of 3
// kHz, so neither tone leaks into the reading of the other.
constexpr double kRate = 48000;
// 18 cycles of 512 frames: whole periods of 1 kHz and 3 kHz.
constexpr size_t kMeasuredFrames = 9216;

// The stereo mixdown device is listed only while the policy enables it, from before the device manager starts.
struct MixdownPolicy {
    // The setting is written for false as well as true. Nothing puts it back afterwards, so a
    // fixture built after a mixdown one has to switch the device off itself.
    explicit MixdownPolicy(bool enabled) { HDXAudioPolicies::policies()->setStereoMixdownDeviceEnabled(enabled); }
};

// Holds the simulated audio world and the helpers that build targets, read stored tap descriptions
// and record what the taps deliver. The two derived fixtures differ in the mixdown policy they
// pass in.
class TapNodeFixture : public ::testing::Test {
protected:
    explicit TapNodeFixture(bool mixdown) : policy(mixdown) { }

    void TearDown() override
    {
        // Both settings are static and outlive the fixture. They are put back here and not at the
        // end of the tests that change them, because a failed ASSERT leaves a test early.
        CATapDescription::setHasExcludingInitialiser(true);
        OperatingSystemVersion::setCurrent(std::nullopt);
    }

    std::shared_ptr<HDXProcess> process(int pid)
    {
        return HDXProcess::initWithReference(*HDXProcessReference::initWithString("{\"pid\":" + std::to_string(pid) + "}"));
    }
    // Builds a target on the Dock that names the given processes. For an exclusive target the same
    // list means the processes to leave out.
    std::shared_ptr<const HDXCaptureTarget> target(bool exclusive, const char* mutingMode, std::vector<int> pids)
    {
        HDXSource source;
        source.setExclusive(exclusive);
        source.setMutingMode(mutingMode);
        HDXProcessList named;
        for (int pid : pids)
            named.push_back(process(pid));
        // Device channels 1 and 4 lie in different streams: the first stream carries 1 and 2, the
        // empty one carries none, and the third carries 3 and 4. A target therefore draws on both
        // taps.
        const std::vector<HDXChannelMappingPtr> mappings{HDXChannelMapping::create(HDXChannel(1), HDXChannel(1)),
            HDXChannelMapping::create(HDXChannel(4), HDXChannel(2))};
        return HDXCaptureTarget::initWithDevice(world.device("Dock", false), mappings, {named, {}}, source);
    }
    // The description the audio system holds for a tap.
    Value storedDescription(AudioObjectID tap)
    {
        // A tap without a readable description gives an empty Value, so a later find on it shows
        // up as a missing key.
        return HDXPropertyAddress::tapDescription().objectForObjectID(tap).value_or(Value());
    }
    // Counts the taps listed by the whole audio system and not just those of one node, so a count
    // of 0 also shows that a released or refused node left nothing behind.
    size_t tapCount() { return HDXPropertyAddress::hardwareTapList().uint32ArrayForObjectID(kAudioObjectSystemObject).size(); }

    // Each aggregate channel of a private aggregate of the node's taps, as its
    // IO procedure reads them for a while; the node's device channel c is
    // `channels[aggregateChannel(c)]`.
    struct Heard {
        std::shared_ptr<const HDXAggregateDescription> description;
        std::vector<std::vector<float>> channels;   // From aggregate channel 1, at index 0.

        // Finds the samples in two steps: the node gives the UID of the tap that carries the
        // device channel, and the aggregate's description turns that UID and channel into an
        // aggregate channel. Aggregate channels count from 1 and 0 stands for no match, hence the
        // subtraction and the empty result.
        const std::vector<float>& channel(const HDXCATapNode& node, uint32_t deviceChannel) const
        {
            // Static because the function returns a reference, which must stay valid after the
            // call.
            static const std::vector<float> none;
            const auto uid = node.effectiveUIDForChannel(deviceChannel);
            const UInt32 aggregate = uid ? description->mapChannelNumberFromUID(deviceChannel, *uid, true) : 0;
            return aggregate ? channels.at(aggregate - 1) : none;
        }
    };
    // Records the taps through a real IO procedure: it creates the aggregate, runs it for a
    // stretch of simulated time, tears it down again and trims the samples to the measured length.
    // The node itself is not changed, so a test can listen, update the node and listen again.
    Heard listen(const HDXCATapNode& node)
    {
        Array taps;
        for (const auto& uid : node.deviceUIDs())
            taps.append(Value(Dictionary{{"uid", Value(uid)}, {"drift", Value(1)}}));
        const Dictionary dictionary{{"private", Value(1)}, {"stacked", Value(0)}, {"clock", Value("Dock")},
            {"name", Value("HDXDeviceAggregate:1")}, {"uid", Value("HDX:1:listen")}, {"tapautostart", Value(true)}, {"taps", Value(taps)}};
        AudioObjectID aggregate = 0;
        EXPECT_EQ(platform::coreaudio::AudioHardwareCreateAggregateDevice(dictionary, &aggregate), 0);
        Heard heard;
        // Read while the aggregate still exists, since it is looked up by device ID and the
        // aggregate is destroyed before this function returns. Heard keeps the description for
        // mapping channels later.
        heard.description = HDXAggregateDescription::initWithDeviceID(aggregate);
        EXPECT_TRUE(heard.description);
        std::mutex lock;
        // The block captures the local lock and result by reference, so the procedure has to be
        // stopped and destroyed before this function returns.
        auto block = std::make_shared<const std::function<void(const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
            AudioBufferList*, const AudioTimeStamp*)>>(
            [&](const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*) {
                std::lock_guard guard(lock);
                // Index of the current buffer's first channel within the aggregate. With two
                // stereo taps the first buffer fills indexes 0 and 1, and the second fills 2 and
                // 3.
                size_t first = 0;
                for (UInt32 index = 0; index < input->mNumberBuffers; ++index) {
                    const AudioBuffer& buffer = input->mBuffers[index];
                    // Grows the list when a buffer brings channels not seen before and never
                    // shrinks it, so samples gathered in earlier cycles are kept.
                    heard.channels.resize(std::max(heard.channels.size(), first + buffer.mNumberChannels));
                    const auto* samples = static_cast<const float*>(buffer.mData);
                    // A stereo buffer of 4096 bytes holds 1024 floats and so 512 frames. The check
                    // on the channel count avoids a division by zero for a buffer without
                    // channels.
                    const size_t frames = buffer.mNumberChannels ? buffer.mDataByteSize / sizeof(float) / buffer.mNumberChannels : 0;
                    for (size_t frame = 0; frame < frames; ++frame) {
                        // Splits the interleaved samples into one vector per channel: in a stereo
                        // buffer, frame 3 of the second channel is at index 3 * 2 + 1 = 7.
                        for (UInt32 channel = 0; channel < buffer.mNumberChannels; ++channel)
                            heard.channels[first + channel].push_back(samples[frame * buffer.mNumberChannels + channel]);
                    }
                    first += buffer.mNumberChannels;
                }
            });
        AudioDeviceIOProcID proc = nullptr;
        EXPECT_EQ(AudioDeviceCreateIOProcIDWithBlock(&proc, aggregate, nullptr, block), 0);
        EXPECT_EQ(AudioDeviceStart(aggregate, proc), 0);
        // 210 ms is 10080 frames at 48 kHz, enough for 19 whole cycles of 512. Those 9728 frames
        // are exactly the dropped first cycle plus the 9216 measured ones, so a shorter stretch
        // would leave too few.
        world.world.advance(210ms);
        EXPECT_EQ(AudioDeviceStop(aggregate, proc), 0);
        EXPECT_EQ(AudioDeviceDestroyIOProcID(aggregate, proc), 0);
        EXPECT_EQ(platform::coreaudio::AudioHardwareDestroyAggregateDevice(aggregate), 0);
        std::lock_guard guard(lock);
        // The first cycle's input is from before the start.
        for (auto& channel : heard.channels) {
            EXPECT_GE(channel.size(), 512 + kMeasuredFrames);
            // A failed EXPECT does not stop the function, so the count is limited to what was
            // recorded; erasing past the end would be undefined. The resize below then cuts the
            // channel to length, or pads a short one with zeros.
            channel.erase(channel.begin(), channel.begin() + std::min<size_t>(512, channel.size()));
            channel.resize(kMeasuredFrames);
        }
        return heard;
    }
    // Checks the 1 kHz tone against the first level and the 3 kHz tone against the second. A level
    // of nullopt means the tone must be absent, which is taken as an amplitude below 0.001, or -60
    // dB.
    static void expectTones(const std::vector<float>& samples, std::optional<double> first, std::optional<double> second)
    {
        for (const auto& [frequency, level] : {std::pair{1000.0, first}, std::pair{3000.0, second}}) {
            SCOPED_TRACE(frequency);
            const double amplitude = amplitudeAt(samples, 1, 0, frequency, kRate);
            if (level) {
                EXPECT_NEAR(decibels(amplitude), *level, 0.05);
            } else {
                EXPECT_LT(amplitude, 1e-3);
            }
        }
    }

    // Must stay declared before the world: members are constructed in order of declaration, and
    // the policy has to be set by the time the world is built.
    MixdownPolicy policy;
    devices_test::DeviceTestWorld world{kWorld};
};

class TapNodeTest : public TapNodeFixture {
protected:
    TapNodeTest() : TapNodeFixture(false) { }
};

class MixdownTapNodeTest : public TapNodeFixture {
protected:
    MixdownTapNodeTest() : TapNodeFixture(true) { }
};

} // namespace

TEST_F(TapNodeTest, MakesOneTapPerOutputStreamWithChannels)
{
    // Has to exist before the node does, because the creation lines are checked at the end of the
    // test together with those of the release.
    ZLLogCapture capture;
    auto node = HDXCATapNode::initWithTarget(target(false, "never", {501}), 2, nullptr);
    ASSERT_TRUE(node);
    const auto uids = node->deviceUIDs();
    ASSERT_EQ(uids.size(), 2u);
    EXPECT_EQ(tapCount(), 2u);
    EXPECT_EQ(node->effectiveUIDForChannel(1), uids[0]);
    EXPECT_EQ(node->effectiveUIDForChannel(2), uids[0]);
    EXPECT_EQ(node->effectiveUIDForChannel(3), uids[1]);
    EXPECT_EQ(node->effectiveUIDForChannel(4), uids[1]);
    // Device channels count from 1 and the two streams carry four in all, so 0 and 5 lie just
    // outside on either side and have no tap.
    EXPECT_FALSE(node->effectiveUIDForChannel(0));
    EXPECT_FALSE(node->effectiveUIDForChannel(5));

    // Named after this process, the tap's UID, the stream index and the device; read back in place.
    const struct {
        // The second tap belongs to stream index 2, as the stream without channels gets no tap but
        // still keeps its place in the numbering. Its first channel is 3, because the streams
        // before it hold 2 + 0 channels.
        size_t tap;
        unsigned stream;
        unsigned startingChannel;
    } expected[] = {{0, 0, 1}, {1, 2, 3}};
    for (const auto& row : expected) {
        SCOPED_TRACE(row.stream);
        auto read = HDXCATapDescription::initWithTapUID(uids[row.tap]);
        ASSERT_TRUE(read);
        EXPECT_TRUE(std::regex_match(read->name(), std::regex("HDX:[0-9A-F]+:" + uids[row.tap] + ":" + std::to_string(row.stream) + ":Dock")))
            << read->name();
        EXPECT_EQ(read->channelCount(), 2u);
        EXPECT_EQ(read->startingChannelNumber(), row.startingChannel);
        const Value& stored = read->tapDescription();
        EXPECT_EQ(*stored.find("private"), Value(true));
        EXPECT_EQ(*stored.find("muteBehavior"), Value(0));
        EXPECT_EQ(stored.find("processes")->count(), 1u);
    }
    EXPECT_TRUE(node->isInput());
    EXPECT_TRUE(node->isTap());
    EXPECT_TRUE(node->isViable());
    EXPECT_EQ(node->description().substr(0, 15), "<HDXCATapNode: ");
    EXPECT_NE(node->description().find(", 2ch, usb , [Dock]>"), std::string::npos);

    // Taken before the release, since the node is gone when the log line that quotes it is
    // compared.
    const std::string description = node->description();
    node.reset();
    EXPECT_EQ(tapCount(), 0u);
    EXPECT_TRUE(capture.contains("Dealloc [" + description + "]\n"));
    EXPECT_TRUE(capture.contains("CreateProcessTap took: "));
    EXPECT_TRUE(capture.contains("DestroyProcessTap took: "));
}

TEST_F(TapNodeTest, ExclusiveTargetsLeaveTheirProcessesOut)
{
    struct Row {
        const char* name;
        bool support;
        bool excluding;
    };
    for (const Row& row : {Row{"with exclusive support", true, true}, Row{"without it", false, false}}) {
        SCOPED_TRACE(row.name);
        // Set before the node is made, as the description written for the tap depends on it. The
        // \"excluding\" entry follows this setting, while \"exclusive\" is true in both rows.
        CATapDescription::setHasExcludingInitialiser(row.support);
        EXPECT_EQ(HDXCATapNode::hasExclusiveSupport(), row.support);
        ZLLogCapture capture;
        auto node = HDXCATapNode::initWithTarget(target(true, "capturing", {501, 502}), 2, nullptr);
        ASSERT_TRUE(node);
        auto read = HDXCATapDescription::initWithTapUID(node->deviceUIDs()[0]);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read->tapDescription().find("excluding"), Value(row.excluding));
        EXPECT_EQ(*read->tapDescription().find("exclusive"), Value(true));
        // The mode \"capturing\" is stored as 1, the same value that \"always\" gives in the
        // update test; \"never\" is stored as 0.
        EXPECT_EQ(*read->tapDescription().find("muteBehavior"), Value(1));
        std::vector<std::string> lines;
        for (const auto& text : capture.texts()) {
            if (text.starts_with("Processes: "))
                lines.push_back(text);
        }
        // The node makes two taps, yet the process list is logged once. The exclamation mark
        // before a name in that line marks a process that is left out.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(Processes: !.* \(501\), !.* \(502\) \[<HDXCATapNode: .*\]\n)"))) << lines[0];
    }
}

TEST_F(TapNodeTest, AnUpdateRewritesTheTapsInPlace)
{
    auto node = HDXCATapNode::initWithTarget(target(false, "never", {501}), 2, nullptr);
    ASSERT_TRUE(node);
    const auto uids = node->deviceUIDs();
    node->updateWithTarget(target(true, "always", {501, 502}));
    // The UIDs must survive an update, because an aggregate refers to its taps by UID; new ones
    // would cut off whoever is already using them.
    EXPECT_EQ(node->deviceUIDs(), uids);
    EXPECT_TRUE(node->isExclusive());
    EXPECT_TRUE(node->isMuted());
    for (const auto& uid : uids) {
        Value stored = storedDescription(HDXCATapDescription::_tapIDForTapUID(uid));
        EXPECT_EQ(*stored.find("exclusive"), Value(true));
        EXPECT_EQ(*stored.find("muteBehavior"), Value(1));
        EXPECT_EQ(stored.find("processes")->count(), 2u);
    }

    // A refused write is logged and the other taps are still updated.
    const AudioObjectID first = HDXCATapDescription::_tapIDForTapUID(uids[0]);
    // Makes writes of this one tap's description fail, leaving the second tap writable, so the
    // update below succeeds in part.
    world.hal->setWriteStatus(first, {kFourCC("tdsc"), kAudioObjectPropertyScopeGlobal, 0}, kAudioHardwareIllegalOperationError);
    ZLLogCapture capture;
    node->updateWithTarget(target(false, "never", {502}));
    EXPECT_TRUE(capture.contains("SetTapDescription failed! [" + node->description() + "]\n"));
    EXPECT_EQ(storedDescription(HDXCATapDescription::_tapIDForTapUID(uids[1])).find("muteBehavior")->intValue(), 0);
    // The first tap still holds the 1 written by the earlier \"always\" update, while the second
    // has moved on to 0 for \"never\".
    EXPECT_EQ(storedDescription(first).find("muteBehavior")->intValue(), 1);

    // Without a target the stored one is applied again.
    node->updateWithTarget(nullptr);
    // The stored target is the one from the partly refused update, so the node took it over even
    // though one tap did not accept it.
    EXPECT_FALSE(node->isExclusive());
}

TEST_F(TapNodeTest, ResetMakesNewTaps)
{
    auto node = HDXCATapNode::initWithTarget(target(false, "never", {501}), 2, nullptr);
    ASSERT_TRUE(node);
    const auto before = node->deviceUIDs();
    node->resetTaps();
    const auto after = node->deviceUIDs();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(tapCount(), 2u);
    // The old UID no longer leads to an object, so the old taps were destroyed and the count of 2
    // is made up of new ones.
    EXPECT_EQ(HDXCATapDescription::_tapIDForTapUID(before[0]), 0u);
}

TEST_F(TapNodeTest, ARefusedTapLeavesNoNodeAndNoTaps)
{
    // The first stream's tap is made, the second's refused: the first goes with the node.
    ZLLogCapture capture;
    platform::coreaudio::failNextProcessTapCreations(kAudioHardwareUnspecifiedError, 1, 1);
    EXPECT_FALSE(HDXCATapNode::initWithTarget(target(false, "never", {501}), 2, nullptr));
    EXPECT_TRUE(capture.contains("CreateProcessTap failed: " + std::to_string(long(kAudioHardwareUnspecifiedError)) + " ["));
    EXPECT_EQ(tapCount(), 0u);
}

TEST_F(TapNodeTest, NoTapsBeforeTheSystemHasThem)
{
    OperatingSystemVersion::setCurrent(OperatingSystemVersion{14, 2, 0});
    EXPECT_FALSE(HDXCATapNode::isAvailable());
    EXPECT_FALSE(HDXCATapNode::hasExclusiveSupport());
    // Below 14.3 no node is returned and no tap is attempted, so a caller has to be ready for
    // null. The version override stays in force until TearDown clears it.
    EXPECT_FALSE(HDXCATapNode::initWithTarget(target(false, "never", {501}), 2, nullptr));
    EXPECT_EQ(tapCount(), 0u);
    OperatingSystemVersion::setCurrent(OperatingSystemVersion{14, 3, 0});
    EXPECT_TRUE(HDXCATapNode::isAvailable());
}

TEST_F(TapNodeTest, TheTapChannelsAreTheNodesDeviceChannels)
{
    auto node = HDXCATapNode::initWithTarget(target(false, "never", {501}), 2, nullptr);
    ASSERT_TRUE(node);
    // Resolves the mappings against the device; the channel graph read below is the result.
    node->preflightIO();
    std::vector<std::string> routes;
    node->channelGraph().iterate([&](uint32_t source, uint32_t destination, float) {
        routes.push_back(std::to_string(source) + ">" + std::to_string(destination));
    });
    // The source is 4 and not a number within the second tap, so the graph counts channels across
    // the whole device. Turning them into aggregate channels is a separate step, as in
    // Heard::channel.
    EXPECT_EQ(routes, (std::vector<std::string>{"1>1", "4>2"}));
}

TEST_F(TapNodeTest, ATonePlayedByAnApplicationArrivesThroughEachStreamsTap)
{
    auto node = HDXCATapNode::initWithTarget(target(false, "never", {501}), 2, nullptr);
    ASSERT_TRUE(node);
    Heard heard = listen(*node);
    ASSERT_TRUE(heard.description);
    // Both taps, 2 channels each; the stream without channels has none.
    EXPECT_EQ(heard.description->channelCountForInput(true), 4u);
    for (uint32_t channel : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(channel);
        // Process 502 plays to the same device but is not named in the target, so its 3 kHz tone
        // must not come through.
        expectTones(heard.channel(*node, channel), -6, std::nullopt);
    }

    // The taps follow an update in place: an exclusive target leaves its process out.
    node->updateWithTarget(target(true, "never", {501}));
    // Listens through a new aggregate but the same taps, so a change in what is heard comes from
    // the rewritten descriptions.
    heard = listen(*node);
    for (uint32_t channel : {1u, 4u}) {
        SCOPED_TRACE(channel);
        // The result is reversed: 501 is now left out, and the 3 kHz tone of 502 arrives without
        // having been named.
        expectTones(heard.channel(*node, channel), std::nullopt, -12);
    }
}

TEST_F(MixdownTapNodeTest, TheStereoMixdownDeviceGetsOneMixdownTapThatHearsItsProcesses)
{
    const std::string mixdownUID(HDXStereoMixdownDeviceUID);
    ASSERT_TRUE(world.device(mixdownUID, false));

    // The target helper is tied to the Dock and its channel 4, so this target is put together by
    // hand for the two channels of the mixdown device.
    HDXProcessList named{process(501), process(502)};
    const std::vector<HDXChannelMappingPtr> mappings{HDXChannelMapping::create(HDXChannel(1), HDXChannel(1)),
        HDXChannelMapping::create(HDXChannel(2), HDXChannel(2))};
    HDXSource source;
    source.setExclusive(false);
    source.setMutingMode("never");
    auto node = HDXCATapNode::initWithTarget(
        HDXCaptureTarget::initWithDevice(world.device(mixdownUID, false), mappings, {named, {}}, source), 2, nullptr);
    ASSERT_TRUE(node);
    ASSERT_EQ(node->deviceUIDs().size(), 1u);
    EXPECT_EQ(tapCount(), 1u);
    const std::string uid = node->deviceUIDs()[0];
    EXPECT_EQ(node->effectiveUIDForChannel(1), uid);
    EXPECT_EQ(node->effectiveUIDForChannel(2), uid);
    EXPECT_FALSE(node->effectiveUIDForChannel(3));

    auto read = HDXCATapDescription::initWithTapUID(uid);
    ASSERT_TRUE(read);
    EXPECT_TRUE(std::regex_match(read->name(), std::regex("HDX:[0-9A-F]+:" + uid + ":HDXStereoMixdownDevice"))) << read->name();
    EXPECT_EQ(read->channelCount(), 2u);
    const Value& stored = read->tapDescription();
    EXPECT_EQ(*stored.find("isMixdown"), Value(true));
    // The mixdown tap is not tied to a device, so the key is missing altogether and find returns
    // null. Its name likewise carries no stream index.
    EXPECT_EQ(stored.find("deviceUID"), nullptr);
    EXPECT_EQ(stored.find("processes")->count(), 2u);

    Heard heard = listen(*node);
    ASSERT_TRUE(heard.description);
    for (uint32_t channel : {1u, 2u}) {
        SCOPED_TRACE(channel);
        // Each channel carries both tones at the levels they were played at, so mixing adds the
        // processes without scaling them down.
        expectTones(heard.channel(*node, channel), -6, -12);
    }
}
