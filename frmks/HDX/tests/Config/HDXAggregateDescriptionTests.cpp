// Tests of aggregate descriptions and tap read-back: channel ranges, translation both ways, the stacked rule and the broken compositions.
#include "HDXAggregateDescription.h"
#include "HDXCATapDescription.h"
#include "ZLLogCapture.h"
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"

#include <gtest/gtest.h>

using namespace platform::coreaudio;
using nlohmann::json;

namespace {

// Makes a fresh HAL current for one scope. The destructor body clears the current HAL while `hal`
// still holds its reference, so the next case starts without these devices. Two of these must not
// overlap in time: the inner one's end would leave the outer one without a current HAL.
struct InstalledHAL {
    InstalledHAL() : hal(HAL::create()) { HAL::setCurrent(hal); }
    ~InstalledHAL() { HAL::setCurrent(nullptr); }
    std::shared_ptr<HAL> hal;
};

StreamDescription stream(UInt32 channels)
{
    StreamDescription description;
    // Samples are 32 bits wide and interleaved, so a frame takes 4 bytes a channel: 2 channels
    // give 8 bytes a frame, and the same for a packet of one frame. Zero channels is accepted and
    // gives zero sizes, which the tap test uses as an empty stream.
    description.format = {48000, kAudioFormatLinearPCM, 9, 4 * channels, 1, 4 * channels, channels, 32, 0};
    return description;
}

// Each number is the channel count of one stream, so {2, 2} gives two stereo streams, not one of
// four channels. The UID doubles as the name.
DeviceDescription device(std::string uid, std::vector<UInt32> inputStreams, std::vector<UInt32> outputStreams)
{
    DeviceDescription description;
    description.uid = uid;
    description.name = uid;
    // A side without streams stays unset rather than becoming a side with an empty stream list.
    if (!inputStreams.empty()) {
        DeviceSideDescription side;
        for (UInt32 channels : inputStreams)
            side.streams.push_back(stream(channels));
        description.input = side;
    }
    if (!outputStreams.empty()) {
        DeviceSideDescription side;
        for (UInt32 channels : outputStreams)
            side.streams.push_back(stream(channels));
        description.output = side;
    }
    return description;
}

// The active UIDs are passed apart from the composition so that a case can make the two disagree,
// for example by naming a sub-device that is not active.
AudioObjectID addAggregate(HAL& hal, std::vector<std::string> active, json composition)
{
    // The aggregate's own output stream has 2 channels whatever it is composed of. The tests
    // expect totals such as 8, so those have to come from the sub-devices and not from this
    // stream.
    DeviceDescription description = device("Aggregate", {}, {2});
    description.transportType = kFourCC("grup");
    description.aggregate = AggregateDescription{std::move(active), "", std::move(composition)};
    return hal.addDevice(description);
}

// Both counts are written even when zero. A count of 0 is a valid entry, while a sub-device entry
// with no channel keys is one of the broken compositions below.
json subdevice(const std::string& uid, int in, int out)
{
    return json{{"uid", uid}, {"channels-in", in}, {"channels-out", out}};
}

// `ascn` is the first channel within the aggregate and `oscn` the first within the device itself,
// both counted from 1. A tap expected as 2, 5, 3 covers aggregate channels 5 and 6, which are
// channels 3 and 4 of the tapped device.
struct Range {
    std::string uid;
    UInt32 count, ascn, oscn;
    bool tap;
};

void expectRanges(const HDXAggregateDescription& description, bool input, const std::vector<Range>& expected)
{
    const auto& ranges = description.channelRanges(input);
    // Stops here on a size mismatch, as the loop indexes both lists with one counter. The
    // assertion leaves only this helper, so the calling test carries on. Order matters too, since
    // entries are compared by position.
    ASSERT_EQ(ranges.size(), expected.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        SCOPED_TRACE(expected[i].uid);
        EXPECT_EQ(ranges[i].uid, expected[i].uid);
        EXPECT_EQ(ranges[i].channelCount, expected[i].count);
        EXPECT_EQ(ranges[i].aggregateStartingChannel, expected[i].ascn);
        EXPECT_EQ(ranges[i].ownStartingChannel, expected[i].oscn);
        EXPECT_EQ(ranges[i].isTap, expected[i].tap);
    }
}

// Every aggregate channel goes to a sub-device channel and back to itself.
void expectRoundTrips(const HDXAggregateDescription& description, bool input)
{
    // Channels count from 1, so the last one equals the channel count. With no channels the loop
    // does nothing and the check passes.
    for (UInt32 channel = 1; channel <= description.channelCountForInput(input); ++channel) {
        SCOPED_TRACE(channel);
        std::string uid;
        UInt32 own = description.mapChannelNumberToUID(channel, uid, input);
        // Zero is the answer for a channel that belongs to nobody. Stopping here avoids a reverse
        // lookup with a UID that was not filled in.
        ASSERT_NE(own, 0u);
        EXPECT_EQ(description.mapChannelNumberFromUID(own, uid, input), channel);
    }
}

TEST(HDXAggregateDescription, OutputSubDevicesLieEndToEnd)
{
    struct Case {
        const char* name;
        std::vector<std::string> active;
        json subdevices;
        std::vector<Range> output;
    };
    // In the second case A is listed but not active, so B starts at 1 and C at 1 + 6 = 7. In the
    // third A is active but has no output channels, so it gets no range and takes no room.
    const Case cases[] = {
        {"two outputs", {"A", "B"}, json::array({subdevice("A", 0, 2), subdevice("B", 0, 6)}),
            {{"A", 2, 1, 1, false}, {"B", 6, 3, 1, false}}},
        {"an inactive one moves the others down", {"B", "C"},
            json::array({subdevice("A", 0, 2), subdevice("B", 0, 6), subdevice("C", 0, 2)}),
            {{"B", 6, 1, 1, false}, {"C", 2, 7, 1, false}}},
        {"no output channels, no record", {"A", "B"}, json::array({subdevice("A", 0, 0), subdevice("B", 0, 6)}),
            {{"B", 6, 1, 1, false}}},
        {"no subdevices", {}, json::object(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledHAL installed;
        installed.hal->addDevice(device("A", {}, {2}));
        installed.hal->addDevice(device("B", {}, {6}));
        installed.hal->addDevice(device("C", {}, {2}));
        // The last case leaves the "subdevices" key out altogether instead of giving an empty
        // array, and still has to yield a description with no ranges.
        json composition = c.subdevices.is_array() ? json{{"subdevices", c.subdevices}} : json::object();
        auto description = HDXAggregateDescription::initWithDeviceID(addAggregate(*installed.hal, c.active, composition));
        ASSERT_NE(description, nullptr);
        expectRanges(*description, false, c.output);
        expectRoundTrips(*description, false);
        EXPECT_EQ(description->deviceUID(), "Aggregate");
    }

    InstalledHAL installed;
    installed.hal->addDevice(device("A", {}, {2}));
    installed.hal->addDevice(device("B", {}, {6}));
    auto description = HDXAggregateDescription::initWithDeviceID(
        addAggregate(*installed.hal, {"A", "B"}, json{{"subdevices", json::array({subdevice("A", 0, 2), subdevice("B", 0, 6)})}}));
    std::string uid;
    // A takes channels 1 and 2 and B starts at 3, so aggregate channel 4 is B's channel 4 - 3 + 1
    // = 2.
    EXPECT_EQ(description->mapChannelNumberToUID(4, uid, false), 2u);
    EXPECT_EQ(uid, "B");
    EXPECT_EQ(description->mapChannelNumberFromUID(2, "B", false), 4u);
    // B ends at its channel 6, so 7 gives 0. Channel 0 and an unknown UID get the same answer.
    EXPECT_EQ(description->mapChannelNumberFromUID(7, "B", false), 0u);
    EXPECT_EQ(description->mapChannelNumberFromUID(0, "B", false), 0u);
    EXPECT_EQ(description->mapChannelNumberFromUID(1, "Z", false), 0u);
    // Channel 9 lies past the 8 there are. A failed lookup must leave the caller's string as it
    // was.
    std::string untouched = "kept";
    EXPECT_EQ(description->mapChannelNumberToUID(9, untouched, false), 0u);
    EXPECT_EQ(untouched, "kept");
    EXPECT_EQ(description->channelCountForInput(false), 8u);
    EXPECT_EQ(description->deviceUIDsForInput(false), (std::vector<std::string>{"A", "B"}));
}

TEST(HDXAggregateDescription, TapsFollowTheSubDevicesAndTranslateBothWays)
{
    InstalledHAL installed;
    installed.hal->addDevice(device("Mic", {4}, {}));
    installed.hal->addDevice(device("Speakers", {}, {2, 2}));
    // The tap carries the speakers' second stream: its channels are 3 and 4.
    installed.hal->addTap({"Tap-1", json{{"deviceUID", "Speakers"}, {"stream", 1}, {"name", "Music"}}, {}});
    // The composition claims 2 input channels; the microphone has 4 now.
    json composition{{"subdevices", json::array({subdevice("Mic", 2, 0)})}, {"taps", json::array({json{{"uid", "Tap-1"}}})}};
    auto description = HDXAggregateDescription::initWithDeviceID(addAggregate(*installed.hal, {"Mic"}, composition));
    ASSERT_NE(description, nullptr);
    // The microphone's range has the 4 channels of the device, not the 2 of the composition, so
    // the tap starts at 5 rather than 3.
    expectRanges(*description, true, {{"Mic", 4, 1, 1, false}, {"Tap-1", 2, 5, 3, true}});
    EXPECT_EQ(description->channelRanges(true)[1].name, "Music");
    EXPECT_TRUE(description->isTapUID("Tap-1"));
    EXPECT_FALSE(description->isTapUID("Mic"));

    struct Case {
        UInt32 tapChannel;
        UInt32 aggregateChannel;
    };
    // Tap channels use the numbering of the tapped device. 3 and 4 become 5 and 6; 2 belongs to
    // the speakers' first stream and 5 is past the end, so both give 0.
    for (Case c : {Case{3, 5}, Case{4, 6}, Case{5, 0}, Case{2, 0}}) {
        SCOPED_TRACE(c.tapChannel);
        EXPECT_EQ(description->mapChannelNumberFromUID(c.tapChannel, "Tap-1", true), c.aggregateChannel);
    }
    std::string uid;
    EXPECT_EQ(description->mapChannelNumberToUID(6, uid, true), 4u);
    EXPECT_EQ(uid, "Tap-1");
    expectRoundTrips(*description, true);

    EXPECT_NE(description->compositionDescription().find("Tap-1 (Music)"), std::string::npos);
    EXPECT_TRUE(description->compositionDescription().starts_with("    "));
}

TEST(HDXAggregateDescription, StackedDevicesShareTheStereoPair)
{
    InstalledHAL installed;
    DeviceDescription first = device("A", {}, {4});
    // A prefers channels 3 and 4. B states no preference, and the checks below expect its channels
    // 1 and 2.
    first.output->preferredStereo = std::vector<UInt32>{3, 4};
    installed.hal->addDevice(first);
    installed.hal->addDevice(device("B", {}, {2}));
    // These entries carry no channel counts. A stacked composition is accepted like that, while
    // the same omission breaks an unstacked one.
    json composition{{"stacked", true}, {"subdevices", json::array({json{{"uid", "A"}}, json{{"uid", "B"}}})}};
    auto description = HDXAggregateDescription::initWithDeviceID(addAggregate(*installed.hal, {"A", "B"}, composition));
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(description->isStackedDevice());
    EXPECT_EQ(description->channelCountForInput(false), 2u);
    EXPECT_EQ(description->channelCountForInput(true), 0u);
    // Both ranges start at aggregate channel 1, since the devices share the pair instead of
    // following each other. A's own start reads 1 too: its preferred pair shows only in the
    // channel mapping.
    expectRanges(*description, false, {{"A", 2, 1, 1, false}, {"B", 2, 1, 1, false}});

    struct Case {
        UInt32 aggregateChannel;
        UInt32 ownChannel;   // Of the first sub-device; 0 for none.
    };
    // The mapping to a UID picks the first sub-device, so 1 and 2 become A's 3 and 4. Channels 0
    // and 3 are outside the pair.
    for (Case c : {Case{1, 3}, Case{2, 4}, Case{3, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.aggregateChannel);
        std::string uid;
        EXPECT_EQ(description->mapChannelNumberToUID(c.aggregateChannel, uid, false), c.ownChannel);
        if (c.ownChannel) {
            EXPECT_EQ(description->mapChannelNumberFromUID(c.ownChannel, uid, false), c.aggregateChannel);
        }
    }
    EXPECT_EQ(description->mapChannelNumberFromUID(2, "B", false), 2u);
    // Channel 1 exists on A but is not in its preferred pair, so it has no place in the aggregate.
    EXPECT_EQ(description->mapChannelNumberFromUID(1, "A", false), 0u);

    // The device manager's lookup, once installed, answers instead of the HAL.
    HDXAggregateDescription::setStereoChannelsLookup([](const std::string&, bool) { return std::vector<UInt32>{7, 8}; });
    std::string uid;
    // The lookup's pair is used as given: the answer is 8 although A has only 4 channels.
    EXPECT_EQ(description->mapChannelNumberToUID(2, uid, false), 8u);
    HDXAggregateDescription::setStereoChannelsLookup([](const std::string&, bool) { return std::nullopt; });
    // An installed lookup that knows no pair ends the search with 0; there is no return to the
    // HAL's preferred channels.
    EXPECT_EQ(description->mapChannelNumberToUID(1, uid, false), 0u);
    // The lookup is static and would outlive this test, so it has to be taken out again.
    HDXAggregateDescription::setStereoChannelsLookup(nullptr);
}

TEST(HDXAggregateDescription, BrokenCompositionsGiveNothing)
{
    struct Case {
        const char* name;
        std::vector<std::string> active;
        json composition;
        const char* logged;
    };
    // Each fault must both prevent the description and leave its own log line, so a case cannot
    // pass by failing for another reason.
    const Case cases[] = {
        {"one device active twice", {"A", "A"}, json{{"subdevices", json::array({subdevice("A", 0, 2)})}}, "Duplicate UID A found"},
        {"a subdevice without UID", {"A"}, json{{"subdevices", json::array({json{{"channels-out", 2}}})}},
            "Composition UID not found for subdevice[0]"},
        {"an active subdevice without channels", {"A"}, json{{"subdevices", json::array({json{{"uid", "A"}}})}},
            "Composition channels not found for subdevice[0]"},
        {"a tap without UID", {"A"}, json{{"subdevices", json::array({subdevice("A", 0, 2)})}, {"taps", json::array({json::object()})}},
            "Composition UID not found for subtap[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledHAL installed;
        installed.hal->addDevice(device("A", {2}, {2}));
        ZLLogCapture capture;
        EXPECT_EQ(HDXAggregateDescription::initWithDeviceID(addAggregate(*installed.hal, c.active, c.composition)), nullptr);
        EXPECT_TRUE(capture.contains(c.logged));
    }
    InstalledHAL installed;
    // No device was added to this HAL, so the ID matches nothing.
    EXPECT_EQ(HDXAggregateDescription::initWithDeviceID(4242), nullptr);
}

TEST(HDXCATapDescription, ReadBackFromTheHAL)
{
    struct Case {
        const char* name;
        json description;
        bool found;
        UInt32 channels;
        UInt32 start;
        const char* logged;   // Nothing: no ERROR line.
    };
    // The speakers have streams of 2, 0 and 4 channels. Stream 2 therefore starts at 1 + 2 + 0 =
    // 3, and index 3 equals the count and fails. A missing index logs an error yet still succeeds,
    // covering all 6 channels from 1.
    const Case cases[] = {
        {"first stream", json{{"deviceUID", "Speakers"}, {"stream", 0}}, true, 2, 1, nullptr},
        {"after an empty stream", json{{"deviceUID", "Speakers"}, {"stream", 2}}, true, 4, 3, nullptr},
        {"stream index at the count", json{{"deviceUID", "Speakers"}, {"stream", 3}}, false, 0, 0, "Stream index 3 out of range 3?!?"},
        {"no stream index", json{{"deviceUID", "Speakers"}}, true, 6, 1, "Stream index not specified?!?"},
        {"unknown device", json{{"deviceUID", "Gone"}, {"stream", 0}}, false, 0, 0, "Device ID not found"},
        {"stereo mixdown", json{{"isMixdown", true}}, true, 2, 1, nullptr},
        {"mono mixdown", json{{"isMixdown", true}, {"isMono", true}}, true, 1, 1, nullptr},
        {"no device, no mixdown", json{{"name", "x"}}, false, 0, 0, "Device UID not found when !isMixdown?!?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledHAL installed;
        installed.hal->addDevice(device("Speakers", {}, {2, 0, 4}));
        installed.hal->addTap({"T", c.description, {}});
        // Capturing starts after the device and tap are added, so only lines from reading the tap
        // back are counted.
        ZLLogCapture capture;
        auto tap = HDXCATapDescription::initWithTapUID("T");
        // Has to stop on a mismatch, because the checks below dereference `tap` on the strength of
        // `c.found`.
        ASSERT_EQ(tap.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(tap->channelCount(), c.channels);
            EXPECT_EQ(tap->startingChannelNumber(), c.start);
        }
        if (c.logged) {
            EXPECT_TRUE(capture.contains(c.logged));
        } else {
            EXPECT_TRUE(capture.records().empty());
        }
    }
    InstalledHAL installed;
    ZLLogCapture capture;
    EXPECT_FALSE(HDXCATapDescription::initWithTapUID("Nobody").has_value());
    EXPECT_TRUE(capture.contains("Nobody: Tap ID not found"));
}

} // namespace
