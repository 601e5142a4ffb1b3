// HDXPlayThruPolicyTests: which devices get play-through, taps shared by selection, claimed and unused channels, and the sources play-through plays.
#include "HDXPlayThruPolicy.h"

#include "CaptureTestWorld.h"
#include "HDXPlayer.h"

#include "platform/System/OperatingSystemVersion.h"

#include <gtest/gtest.h>

using namespace capture_test;
using platform::system::OperatingSystemVersion;

namespace {

// Here the device and the mode can be chosen as well; passing "never" makes a source that the
// policy leaves out.
HDXSource muting(const char* uid, const char* device, bool exclusive, std::vector<std::string> bundleIDs, std::vector<HDXChannelMappingPtr> mappings,
    const char* mode = "capturing")
{
    auto made = source(uid, device, exclusive, std::move(bundleIDs), std::move(mappings));
    made.setMutingMode(mode);
    return made;
}

// Feeds the sources in order into one map keyed by device uid. Sources on the same device add to
// the same policy, and a source that gets no play-through leaves the map without an entry.
std::map<std::string, HDXPlayThruDevicePolicy> policiesOf(const std::vector<HDXSource>& sources)
{
    std::map<std::string, HDXPlayThruDevicePolicy> policies;
    for (const auto& source : sources)
        HDXPlayThruDevicePolicy::accumulateSource(source, policies);
    return policies;
}

// Lists the channels of each play-through source and checks two rules on the way: a channel is
// routed to itself, and the source never mutes. By that mode a play-through source could not call
// for play-through of its own.
std::vector<std::vector<uint64_t>> playedChannels(const HDXPlayThruDevicePolicy& policy)
{
    std::vector<std::vector<uint64_t>> played;
    for (const auto& source : policy.internalSources()) {
        std::vector<uint64_t> channels;
        for (const auto& route : source.channelMappings()) {
            EXPECT_EQ(route->source(), route->destination());
            channels.push_back(route->source().number());
        }
        played.push_back(channels);
        EXPECT_EQ(source.mutingMode(), HDXMutingModeNever);
    }
    return played;
}

class PlayThruPolicyTest : public ::testing::Test {
protected:
    // The system version is a process-wide override; clearing it here keeps it from reaching other
    // tests, also after a failed assertion.
    void TearDown() override { OperatingSystemVersion::setCurrent(std::nullopt); }
    CaptureTestWorld world;
};

} // namespace

TEST_F(PlayThruPolicyTest, NamedChannelsClaimThePreferredPair)
{
    struct Row {
        HDXChannel channel;
        std::set<uint32_t> claimed;
    };
    // Claims follow the source side of a route, since the destination is channel 1 in each row.
    // "mono" reads both channels of the pair and so claims 1 and 2, although it fills a single
    // capture channel.
    const Row rows[] = {{HDXChannel("mono"), {1, 2}}, {HDXChannel("left"), {1}}, {HDXChannel("right"), {2}}, {HDXChannel(3), {3}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.channel.description());
        auto made = source("s", "Dock", true, {}, {HDXChannelMapping::create(row.channel, HDXChannel(1))});
        EXPECT_EQ(HDXPlayThruTap::claimedChannelNumbers(made), row.claimed);
    }
}

TEST_F(PlayThruPolicyTest, TapsAndTheChannelsTheyLeaveFree)
{
    struct Row {
        const char* name;
        std::vector<HDXSource> sources;
        size_t taps;
        std::vector<uint32_t> unused;
        std::vector<std::vector<uint64_t>> played;   // Per play-through source, taps in signature order.
    };
    // In the last row tap "a" claims 1 and 2 and plays 3 and 4, while tap "b" claims 2 and 3 and
    // plays 1 and 4. The unused channels are the union, 1, 3 and 4; channel 2 is out because both
    // claim it.
    const std::vector<Row> rows = {
        {"never muting: no play-through", {muting("a", "Dock", true, {}, {mapping(1, 1)}, "never")}, 0, {}, {}},
        {"every channel claimed", {muting("a", "Dock", true, {}, {mapping(1, 1), mapping(2, 2), mapping(3, 1), mapping(4, 2)})}, 1, {}, {}},
        {"one channel left free",
            {muting("a", "Dock", true, {}, {mapping(1, 1), mapping(2, 2), mapping(3, 1)})}, 1, {4}, {{4}}},
        {"one selection shares a tap and adds its claims",
            {muting("a", "Dock", true, {}, {mapping(1, 1)}), muting("b", "Dock", true, {}, {mapping(2, 2)})}, 1, {3, 4}, {{3, 4}}},
        {"two selections: channels that either leaves free",
            {muting("a", "Dock", true, {}, {mapping(1, 1), mapping(2, 2)}),
                muting("b", "Dock", false, {"com.example.radio"}, {mapping(3, 1), mapping(2, 2)})},
            2, {1, 3, 4}, {{3, 4}, {1, 4}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto policies = policiesOf(row.sources);
        // Zero taps means that the device has no policy at all, so there is nothing to look up.
        // That differs from the row with every channel claimed, which keeps its tap but has no
        // source to play.
        if (row.taps == 0) {
            EXPECT_TRUE(policies.empty());
            continue;
        }
        ASSERT_EQ(policies.size(), 1u);
        const auto& policy = policies.at("Dock");
        EXPECT_EQ(policy.taps().size(), row.taps);
        EXPECT_EQ(policy.unusedChannelNumbers(), row.unused);
        // The signature order decides which tap comes first.
        auto played = playedChannels(policy);
        auto expected = row.played;
        // Both sides are sorted, so {3,4},{1,4} and {1,4},{3,4} compare equal.
        std::sort(played.begin(), played.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(played, expected);
        const auto sources = policy.internalSources();
        // The uids count the play-through sources by position, starting at 0.
        for (size_t i = 0; i < sources.size(); ++i)
            EXPECT_EQ(sources[i].uid(), "HDXPlayThru:" + std::to_string(i));
    }
}

TEST_F(PlayThruPolicyTest, InputsTheMixdownAndMultiStreamDevicesOnFifteenGetNone)
{
    auto microphone = muting("mic", "BuiltInMicrophoneDevice", true, {}, {mapping(1, 1)});
    // Replaces the reference with one that asks for an input; muting alone does not earn an input
    // play-through.
    microphone.setDeviceReference(*HDXDeviceReference::initWithString(R"({"uid":"BuiltInMicrophoneDevice","i":true})"));
    EXPECT_TRUE(policiesOf({microphone}).empty());

    const auto dual = muting("dual", "Dual", true, {}, {mapping(1, 1)});
    struct Row {
        const char* version;
        bool usable;
    };
    // The source stays the same and the version alone differs. It has to be set before the
    // policies are built, because the device is judged while sources are accumulated.
    for (const Row& row : {Row {"14.6", true}, Row {"15.0", false}, Row {"26.0", true}}) {
        SCOPED_TRACE(row.version);
        OperatingSystemVersion::setCurrent(OperatingSystemVersion::fromString(row.version));
        EXPECT_EQ(policiesOf({dual}).contains("Dual"), row.usable);
    }
}

TEST_F(PlayThruPolicyTest, ThePlayerPlaysTheChannelsToThemselvesAtUnity)
{
    // Channels 2 and 4 give the routes 2 to 2 and 4 to 4, so index 1 below is channel 4. The size
    // is asserted first because the checks after it index the list.
    const HDXPlayer player = HDXPlayThruPlayer(*world.device("Dock"), {2, 4});
    EXPECT_EQ(player.uid(), "HDXPlayThru");
    EXPECT_EQ(player.runMode(), HDXRunModeWhenActive);
    EXPECT_EQ(player.volume(), 1.0);
    EXPECT_TRUE(player.deviceReference().isMatchForDevice(world.device("Dock")));
    ASSERT_EQ(player.channelMappings().size(), 2u);
    EXPECT_EQ(player.channelMappings()[1]->source().number(), 4u);
    EXPECT_EQ(player.channelMappings()[1]->destination().number(), 4u);
}
