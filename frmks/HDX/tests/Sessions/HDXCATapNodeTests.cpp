// HDXCATapNodeTests: taps per output stream, channel UIDs, exclusive and muted targets, updates in place, resets and failures.
#include "HDXCATapNode.h"

#include "../Devices/DeviceTestWorld.h"
#include "HDXCATapDescription.h"
#include "HDXProcess.h"
#include "HDXProcessReference.h"
#include "HDXPropertyAddress.h"
#include "ZLLogCapture.h"

#include "platform/System/OperatingSystemVersion.h"

#include <gtest/gtest.h>

#include <regex>

using platform::coreaudio::CATapDescription;
using platform::foundation::Value;
using platform::system::OperatingSystemVersion;

namespace {

// An output device whose streams have 2, 0 and 2 channels, and two processes playing to it.
const char* kWorld = R"({
  "devices": [
    {"uid": "Dock", "name": "Dock", "transport": "usb ",
     "output": {"streams": [{"channels": 2}, {"channels": 0}, {"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Dock"], "runningOutput": true},
    {"pid": 502, "bundleID": "com.example.radio", "output": ["Dock"], "runningOutput": true}
  ],
  "defaults": {"output": "Dock"}
})";

class TapNodeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        CATapDescription::setHasExcludingInitialiser(true);
        OperatingSystemVersion::setCurrent(std::nullopt);
    }

    std::shared_ptr<HDXProcess> process(int pid)
    {
        return HDXProcess::initWithReference(*HDXProcessReference::initWithString("{\"pid\":" + std::to_string(pid) + "}"));
    }
    std::shared_ptr<const HDXCaptureTarget> target(bool exclusive, const char* mutingMode, std::vector<int> pids)
    {
        HDXSource source;
        source.setExclusive(exclusive);
        source.setMutingMode(mutingMode);
        HDXProcessList named;
        for (int pid : pids)
            named.push_back(process(pid));
        const std::vector<HDXChannelMappingPtr> mappings{HDXChannelMapping::create(HDXChannel(1), HDXChannel(1)),
            HDXChannelMapping::create(HDXChannel(4), HDXChannel(2))};
        return HDXCaptureTarget::initWithDevice(world.device("Dock", false), mappings, {named, {}}, source);
    }
    // The description the audio system holds for a tap.
    Value storedDescription(AudioObjectID tap)
    {
        return HDXPropertyAddress::tapDescription().objectForObjectID(tap).value_or(Value());
    }
    size_t tapCount() { return HDXPropertyAddress::hardwareTapList().uint32ArrayForObjectID(kAudioObjectSystemObject).size(); }

    devices_test::DeviceTestWorld world{kWorld};
};

} // namespace

TEST_F(TapNodeTest, MakesOneTapPerOutputStreamWithChannels)
{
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
    EXPECT_FALSE(node->effectiveUIDForChannel(0));
    EXPECT_FALSE(node->effectiveUIDForChannel(5));

    // Named after this process, the tap's UID, the stream index and the device; read back in place.
    const struct {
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
        CATapDescription::setHasExcludingInitialiser(row.support);
        EXPECT_EQ(HDXCATapNode::hasExclusiveSupport(), row.support);
        ZLLogCapture capture;
        auto node = HDXCATapNode::initWithTarget(target(true, "capturing", {501, 502}), 2, nullptr);
        ASSERT_TRUE(node);
        auto read = HDXCATapDescription::initWithTapUID(node->deviceUIDs()[0]);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read->tapDescription().find("excluding"), Value(row.excluding));
        EXPECT_EQ(*read->tapDescription().find("exclusive"), Value(true));
        EXPECT_EQ(*read->tapDescription().find("muteBehavior"), Value(1));
        std::vector<std::string> lines;
        for (const auto& text : capture.texts()) {
            if (text.starts_with("Processes: "))
                lines.push_back(text);
        }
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
    world.hal->setWriteStatus(first, {kFourCC("tdsc"), kAudioObjectPropertyScopeGlobal, 0}, kAudioHardwareIllegalOperationError);
    ZLLogCapture capture;
    node->updateWithTarget(target(false, "never", {502}));
    EXPECT_TRUE(capture.contains("SetTapDescription failed! [" + node->description() + "]\n"));
    EXPECT_EQ(storedDescription(HDXCATapDescription::_tapIDForTapUID(uids[1])).find("muteBehavior")->intValue(), 0);
    EXPECT_EQ(storedDescription(first).find("muteBehavior")->intValue(), 1);

    // Without a target the stored one is applied again.
    node->updateWithTarget(nullptr);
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
    EXPECT_FALSE(HDXCATapNode::initWithTarget(target(false, "never", {501}), 2, nullptr));
    EXPECT_EQ(tapCount(), 0u);
    OperatingSystemVersion::setCurrent(OperatingSystemVersion{14, 3, 0});
    EXPECT_TRUE(HDXCATapNode::isAvailable());
}

TEST_F(TapNodeTest, TheTapChannelsAreTheNodesDeviceChannels)
{
    auto node = HDXCATapNode::initWithTarget(target(false, "never", {501}), 2, nullptr);
    ASSERT_TRUE(node);
    node->preflightIO();
    std::vector<std::string> routes;
    node->channelGraph().iterate([&](uint32_t source, uint32_t destination, float) {
        routes.push_back(std::to_string(source) + ">" + std::to_string(destination));
    });
    EXPECT_EQ(routes, (std::vector<std::string>{"1>1", "4>2"}));
}
