// HDXDeviceNodeTests: default mappings, channel graphs and device channel maps, signatures and usage maps, and the IO cycle.
#include "HDXDeviceNode.h"

#include "SessionTestSupport.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

using namespace session_test;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Writes mappings as source>destination in list order, for example \"L>1, R>2\"; an empty list
// gives an empty string.
std::string mappingText(const std::vector<HDXChannelMappingPtr>& mappings)
{
    std::string text;
    for (const auto& mapping : mappings)
        text += (text.empty() ? "" : ", ") + mapping->source().description() + ">" + mapping->destination().description();
    return text;
}

HDXChannelGraphPtr graphOf(std::vector<HDXChannelMappingPtr> mappings, bool input)
{
    return HDXChannelGraph::initWithMappings(mappings, input);
}

// The device's address in upper-case hex without a prefix, which is the form the node's signature
// uses for its device.
std::string hexIdentity(const HDXDevice& device)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&device)));
    return text;
}

} // namespace

TEST(HDXDeviceNode, DefaultMappingsFollowTheChannelCount)
{
    struct Row {
        bool input;
        uint32_t channels;
        const char* mappings;
    };
    // Input nodes map from the device's side to node channels and output nodes the other way
    // round, so the same pair reads L>1 or 1>L. Counts other than 1 and 2 have no default and
    // start without mappings.
    for (const Row& row : {Row{true, 2, "L>1, R>2"}, Row{false, 2, "1>L, 2>R"}, Row{true, 1, "M>1"}, Row{false, 1, "1>M"},
             Row{true, 3, ""}, Row{false, 8, ""}}) {
        SCOPED_TRACE(std::to_string(row.channels) + (row.input ? " in" : " out"));
        // The device has 8 channels in every row, so the differing results come from the node's
        // own channel count.
        auto node = HDXDeviceNode::initWithDevice(deviceWith("D", row.input, 8), row.channels, std::nullopt, nullptr);
        EXPECT_EQ(mappingText(node->channelMappings()), row.mappings);
        EXPECT_EQ(node->isInput(), row.input);
    }
}

TEST(HDXDeviceNode, PreflightResolvesTheMappingsAgainstTheDevice)
{
    auto device = deviceWith("Interface", false, 4, {3, 4});
    // Two output channels get the default 1>L, 2>R. Preflight turns L and R into the device's
    // channels 3 and 4, which gives 1>3, 2>4.
    auto node = HDXDeviceNode::initWithDevice(device, 2, std::nullopt, nullptr);
    node->preflightIO();
    EXPECT_EQ(mappingText(node->channelGraph().mappings()), "1>3, 2>4");
    // Keyed by device channel; each entry names the device's UID and repeats the channel number.
    const Dictionary expected{
        {Value(3), Value(Dictionary{{Value("uid"), Value("Interface")}, {Value("cn"), Value(3)}})},
        {Value(4), Value(Dictionary{{Value("uid"), Value("Interface")}, {Value("cn"), Value(4)}})},
    };
    EXPECT_EQ(node->deviceChannelMap(), expected);
    EXPECT_EQ(node->deviceUIDs(), (std::vector<std::string>{"Interface"}));
    EXPECT_EQ(node->description().substr(0, 16), "<HDXDeviceNode: ");
    EXPECT_NE(node->description().find(", 2ch, output, Interface>"), std::string::npos);
}

TEST(HDXDeviceNode, SignatureAndUsageMapFollowStartAndStop)
{
    EventLog log;
    auto runner = std::make_shared<FakeRunner>(log);
    auto device = deviceWith("Mic", true, 2);
    auto node = HDXDeviceNode::initWithDevice(device, 2, std::nullopt, nullptr);
    node->setSessionRunner(runner);
    // Taken from the same device object the node holds, since another device with equal properties
    // would have a different address.
    const std::string identity = hexIdentity(*device);
    EXPECT_EQ(node->signature(), "0@" + identity + "()");
    EXPECT_FALSE(node->usageMap());

    node->preflightIO();
    // Source channel 7 comes first and appears twice. The signature and usage map list it once and
    // in ascending order, as 3 and 7.
    auto context = graphOf({HDXChannelMapping::create(HDXChannel(7), HDXChannel(2)), HDXChannelMapping::create(HDXChannel(3), HDXChannel(1)),
                               HDXChannelMapping::create(HDXChannel(7), HDXChannel(1))},
        true);
    node->startIOWithFrameCount(64, 48000, context);
    EXPECT_EQ(node->signature(), "1@" + identity + "(3/7)");
    EXPECT_EQ(node->usageMap(), (std::vector<uint32_t>{3, 7}));
    ASSERT_TRUE(node->buffer());
    EXPECT_EQ(node->buffer()->channelCount(), 2u);
    EXPECT_EQ(node->buffer()->frameCount(), 64u);
    // Starting reports one property change to the runner and stopping reports a second.
    EXPECT_EQ(runner->propertyChanges, 1);

    node->stopIO();
    EXPECT_EQ(node->signature(), "0@" + identity + "()");
    EXPECT_FALSE(node->buffer());
    EXPECT_FALSE(node->usageMap());
    // Stopping also drops what preflight resolved, so a later start needs preflightIO again.
    EXPECT_TRUE(node->deviceChannelMap().empty());
    EXPECT_EQ(runner->propertyChanges, 2);
}

TEST(HDXDeviceNode, ANodeWithoutMappingsStartsAndStopsAndMovesNoAudio)
{
    EventLog log;
    auto runner = std::make_shared<FakeRunner>(log);
    int blocks = 0;
    // Three channels have no default mapping, so the node has nothing to route although the device
    // has four channels.
    auto node = HDXDeviceNode::initWithDevice(deviceWith("Mic", true, 4), 3, std::nullopt,
        [&](uint64_t, HDXBuffer& buffer) {
            ++blocks;
            EXPECT_TRUE(buffer.isSilence());
        });
    node->setSessionRunner(runner);
    node->preflightIO();
    EXPECT_TRUE(node->channelGraph().mappings().empty());
    node->startIOWithFrameCount(16, 48000, graphOf({}, true));
    // The first sample is 1 so that any audio let through would break the silence seen in the
    // block.
    float samples[16] = {1};
    const HDXIOVec context[] = {{samples, 1, 0}};
    node->prepareIOCycle(0);
    node->performIOCycle(0, context);
    node->stopIO();
    // The block still runs once per cycle, so a node without mappings keeps its place in the IO
    // cycle and hands over a silent buffer.
    EXPECT_EQ(blocks, 1);
}

TEST(HDXDeviceNode, InputNodesGatherContextChannelsAndSkipChannelsTheCycleLacks)
{
    EventLog log;
    auto runner = std::make_shared<FakeRunner>(log);
    std::vector<float> seen;
    auto node = HDXDeviceNode::initWithDevice(deviceWith("Mic", true, 2), 2, std::nullopt,
        [&](uint64_t, HDXBuffer& buffer) { seen.assign(buffer.samples(), buffer.samples() + buffer.sampleCount()); });
    node->setSessionRunner(runner);
    node->preflightIO();
    // Context channels 1 and 2 both feed node channel 1; context channel 5 is
    // not carried by this cycle's two descriptors; node channel 3 does not exist.
    node->startIOWithFrameCount(2, 48000,
        graphOf({HDXChannelMapping::create(HDXChannel(1), HDXChannel(1)), HDXChannelMapping::create(HDXChannel(2), HDXChannel(1)),
                    HDXChannelMapping::create(HDXChannel(5), HDXChannel(2)), HDXChannelMapping::create(HDXChannel(1), HDXChannel(3))},
            true));
    float interleaved[] = {1, 10, 2, 20};   // Two frames of two context channels.
    // One descriptor per context channel: a pointer to its first sample and the distance to its
    // next one. Channel 2 starts one float later and, like channel 1, steps by 2.
    const HDXIOVec context[] = {{interleaved, 2, 0}, {interleaved + 1, 2, 0}};
    for (int cycle = 0; cycle < 2; ++cycle) {   // The buffer starts every cycle from silence.
        node->prepareIOCycle(0);
        node->performIOCycle(0, context);
    }
    // Node channel 1 gets the sum of both context channels, 1 + 10 = 11 and then 2 + 20 = 22, and
    // channel 2 stays 0. Without the clearing in prepareIOCycle the second cycle would read 22 and
    // 44.
    EXPECT_EQ(seen, (std::vector<float>{11, 0, 22, 0}));
}

TEST(HDXDeviceNode, OutputNodesMixTheirBufferIntoTheContextChannels)
{
    EventLog log;
    auto runner = std::make_shared<FakeRunner>(log);
    auto node = HDXDeviceNode::initWithDevice(deviceWith("Speakers", false, 2), 2, std::nullopt, [](uint64_t, HDXBuffer& buffer) {
        float* samples = buffer.samples();
        // Interleaved stereo: the first frame is 1 and 2, the second 3 and 4.
        samples[0] = 1, samples[1] = 2, samples[2] = 3, samples[3] = 4;
    });
    node->setSessionRunner(runner);
    node->preflightIO();
    node->startIOWithFrameCount(2, 48000,
        graphOf({HDXChannelMapping::create(HDXChannel(1), HDXChannel(2)), HDXChannelMapping::create(HDXChannel(2), HDXChannel(2)),
                    HDXChannelMapping::create(HDXChannel(2), HDXChannel(9))},
            false));
    float out[] = {0.5f, 0.5f, 0.5f, 0.5f};
    const HDXIOVec context[] = {{out, 2, 0}, {out + 1, 2, 0}};
    node->prepareIOCycle(0);
    node->performIOCycle(0, context);
    // Both node channels go to context channel 2 and add to what is there: 0.5 + 1 + 2 = 3.5 and
    // 0.5 + 3 + 4 = 7.5. Context channel 1 has no mapping and keeps 0.5, and the mapping to
    // channel 9 is skipped.
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.5f, 3.5f, 0.5f, 7.5f}));
}

TEST(HDXDeviceNode, ATapNodeIsAudibleFromItsFirstNonSilentCycleUntilTheNextStart)
{
    EventLog log;
    auto runner = std::make_shared<FakeRunner>(log);
    auto node = std::make_shared<RecordingNode>(log, "tap", deviceWith("Mic", true, 1), 1, nullptr, true);
    node->setSessionRunner(runner);
    // Preflight is repeated for every start because stopIO clears the resolved channels.
    auto start = [&] {
        node->preflightIO();
        node->startIOWithFrameCount(2, 48000, graphOf({HDXChannelMapping::create(HDXChannel(1), HDXChannel(1))}, true));
    };
    float silence[2] = {0, 0};
    // One sample of the two is not zero, which is enough to make the cycle count as audible.
    float sound[2] = {0, 0.25f};
    start();
    for (int cycle = 0; cycle < 3; ++cycle) {
        const HDXIOVec context[] = {{silence, 1, 0}};
        node->prepareIOCycle(0);
        node->performIOCycle(0, context);
    }
    EXPECT_FALSE(node->hasTapBeenAudible());
    const HDXIOVec audible[] = {{sound, 1, 0}};
    node->prepareIOCycle(0);
    node->performIOCycle(0, audible);
    // A silent cycle after the audible one must not clear the flag, which stays set while the node
    // runs.
    const HDXIOVec quiet[] = {{silence, 1, 0}};
    node->prepareIOCycle(0);
    node->performIOCycle(0, quiet);
    EXPECT_TRUE(node->hasTapBeenAudible());
    node->stopIO();
    start();
    EXPECT_FALSE(node->hasTapBeenAudible());
}

TEST(HDXDeviceNode, NewMappingsAskTheRunnerToRebuildItsRouting)
{
    EventLog log;
    auto runner = std::make_shared<FakeRunner>(log);
    auto node = HDXDeviceNode::initWithDevice(deviceWith("Mic", true, 2), 2, std::nullopt, nullptr);
    node->updateChannelMappings(std::nullopt);   // No runner yet: nothing to tell.
    node->setSessionRunner(runner);
    node->updateChannelMappings(std::vector<HDXChannelMappingPtr>{HDXChannelMapping::create(HDXChannel(2), HDXChannel(1))});
    // Exactly one, so the update made before the runner was attached is not delivered late.
    EXPECT_EQ(runner->channelMapUpdates, 1);
    EXPECT_EQ(mappingText(node->channelMappings()), "2>1");
}

TEST(HDXDeviceNode, OnlyPlainNodesLogTheirCreationAndRelease)
{
    EventLog log;
    ZLLogCapture capture;
    auto device = deviceWith("Mic", true, 2);
    auto node = HDXDeviceNode::initWithDevice(device, 2, std::nullopt, nullptr);
    const std::string description = node->description();
    node.reset();
    auto recording = std::make_shared<RecordingNode>(log, "r", device, 2, nullptr);
    recording.reset();
    // Compares the whole log, so a line from the RecordingNode, which is created and released as
    // well, would make this fail.
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"Created [" + description + "]\n", "Dealloc [" + description + "]\n"}));
}

TEST(HDXDeviceNodeDeathTest, StartingWithoutARunnerIsAProgrammingFault)
{
    auto node = HDXDeviceNode::initWithDevice(deviceWith("Mic", true, 2), 2, std::nullopt, nullptr);
    // With preflight done, the missing runner is what stops the start. EXPECT_DEATH runs the
    // statement in a child process and matches its error output, so the test program itself
    // carries on.
    node->preflightIO();
    EXPECT_DEATH(node->startIOWithFrameCount(16, 48000, graphOf({}, true)), "session runner exists");
}
