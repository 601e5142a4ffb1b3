// FanOutTests: a graph's player to a virtual device with players becomes a player to each member, at both volumes,
// through both channel mappings, behind the member's delay.
#include "FanOut.h"

#include "HDXVirtualDeviceConfig.h"
#include "WLGraph.h"
#include "WLGraphConfig.h"
#include "WLIONodes.h"
#include "WLSyncNode.h"
#include "WLVolumeNode.h"

#include "frmks/HDX/tests/Capture/CaptureTestWorld.h"
#include "platform/Foundation/Array.h"

#include <gtest/gtest.h>

#include <set>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Makes both the graph's own player and the group members of these tests. The device name goes
// into the JSON text unescaped, so it must hold no quotes or backslashes. The sync offset is in
// seconds.
HDXPlayer playerOn(const std::string& device, std::vector<HDXChannelMappingPtr> mappings, double volume = 1, double syncOffset = 0)
{
    HDXPlayer player;
    player.setUID(device);
    player.setDeviceReference(*HDXDeviceReference::initWithString(R"({"uid":")" + device + R"(","i":false})"));
    player.setChannelMappings(mappings);
    player.setVolume(volume);
    player.setSyncOffset(syncOffset);
    player.setRunMode(HDXRunModeAlways);
    return player;
}

// volume → player to `device` at one half, its channels swapped.
Value graphTo(const std::string& device)
{
    // The swap is deliberately uneven: with straight 1>1 and 2>2 mappings, a result that ignored
    // the graph's mapping would look the same as one that combined both.
    HDXPlayer player = playerOn(device, {HDXChannelMapping::create(1, 2), HDXChannelMapping::create(2, 1)}, 0.5);
    // Differs from the run mode playerOn gives the members, so an expected "active" can only have
    // come from the graph's player.
    player.setRunMode(HDXRunModeWhenActive);
    const WLGraphConfig config(512, 48000, 2, "tone", [&] {
        return Chain({WLGraphComponent(std::make_shared<WLVolumeNode>()).id("volume"),
            WLGraphComponent(std::make_shared<WLPlayerNode>(player)).id("player")});
    });
    // Both flags are true so that the fan-out test can find them again in the description it gets
    // back.
    return Value(config.description(true, true));
}

// Each node of a description: its class and what it is told ("<device> v<volume> <mappings> <run mode>", "<ms> ms"),
// and each link "from→to".
struct Read {
    std::map<std::string, std::string> nodes;
    std::vector<std::string> links;
};

// Returns a value, so it cannot use ASSERT: an unreadable description is recorded as a failure and
// yields an empty Read, on which the callers' comparisons then fail as well.
Read read(const Value& description)
{
    auto config = WLGraphConfig::fromDescription(description);
    EXPECT_TRUE(config.ok());
    Read read;
    if (!config)
        return read;
    for (const WLNodeConfig& node : config->nodes()) {
        std::string what = node.node->className();
        if (auto player = std::dynamic_pointer_cast<WLPlayerNode>(node.node)) {
            // std::to_string prints six decimals, so a volume of 0.25 reads "v0.250000" in the
            // expected texts.
            what += " " + player->player().deviceReference().deviceUID().value_or("?") + " v" + std::to_string(player->player().volume());
            // The map keeps its own order; the channels are what counts.
            std::set<std::string> mappings;
            for (const auto& mapping : player->player().channelMappings())
                mappings.insert(mapping->source().description() + ">" + mapping->destination().description());
            for (const std::string& mapping : mappings)
                what += " " + mapping;
            what += " " + player->player().runMode();
        }
        // The cast drops any fraction of a millisecond.
        if (auto sync = std::dynamic_pointer_cast<WLSyncNode>(node.node))
            what += " " + std::to_string(int(sync->delay())) + " ms";
        // A gain of 1 is left out, so an untouched volume node reads as its class name alone.
        if (auto volume = std::dynamic_pointer_cast<WLVolumeNode>(node.node); volume && volume->gain() != 1)
            what += " " + std::to_string(volume->gain());
        if (auto sender = std::dynamic_pointer_cast<WLSenderNode>(node.node))
            what += " " + sender->address();
        read.nodes[node.uid] = what;
    }
    // Links keep the configuration's order, and the tests compare them as vectors, so a changed
    // order fails even when the same links are present.
    for (const WLLinkConfig& link : config->links())
        read.links.push_back(link.outputNodeUID + "→" + link.inputNodeUID);
    return read;
}

} // namespace

TEST(FanOut, APlayerToAVirtualDeviceWithPlayersPlaysToEachMember)
{
    const std::vector<HDXChannelMappingPtr> stereo {HDXChannelMapping::create(1, 1), HDXChannelMapping::create(2, 2)};
    // Group has one member without an offset and one 0.05 s late, Far has an offset beyond the
    // longest delay, and Empty is listed but has no members, unlike a device that is not listed at
    // all.
    const orbaudiod::DevicePlayers players {
        {"Group", {playerOn("Speakers", stereo, 0.5), playerOn("Headphones", {HDXChannelMapping::create(1, 3), HDXChannelMapping::create(2, 4)}, 1, 0.05)}},
        {"Far", {playerOn("Speakers", stereo, 1, 2.5)}},
        {"Empty", {}},
    };
    std::set<std::string> fanned;
    auto out = orbaudiod::fannedOut(graphTo("Group"), players, fanned);
    ASSERT_TRUE(out);
    EXPECT_EQ(fanned, (std::set<std::string> {"Group"}));
    const Read group = read(*out);
    // Volumes multiply: 0.5 × 0.5 = 0.25 for the speakers and 0.5 × 1 = 0.5 for the headphones.
    // Mappings are chained, the graph's first: 1>2 then 2>4 gives 1>4, and 2>1 then 1>3 gives 2>3.
    // The original "player" node is gone.
    const std::map<std::string, std::string> nodes {
        {"volume", "WLVolumeNode"},
        {"player.fan0", "WLPlayerNode Speakers v0.250000 1>2 2>1 active"},
        {"player.fan1.sync", "WLSyncNode 50 ms"},
        {"player.fan1", "WLPlayerNode Headphones v0.500000 1>4 2>3 active"},
    };
    EXPECT_EQ(group.nodes, nodes) << "both volumes, both mappings, the graph's run mode; a delay only where the member has an offset";
    // The delayed member is fed through its sync node only; a direct link from the volume node
    // would play it a second time without the delay.
    EXPECT_EQ(group.links, (std::vector<std::string> {"player.fan1.sync→player.fan1", "volume→player.fan0", "volume→player.fan1.sync"}));
    EXPECT_TRUE(out->dictionary()->find(WLGraphOnDemandKey)->boolValue().value_or(false)) << "the graph's flags stay";
    EXPECT_TRUE(out->dictionary()->find(WLGraphMeteringEnabledKey)->boolValue().value_or(false));
    EXPECT_TRUE(WLGraph::createFromConfig(*out).ok()) << "and it runs";

    out = orbaudiod::fannedOut(graphTo("Far"), players, fanned);
    ASSERT_TRUE(out);
    // The member's offset of 2.5 s is cut to 1000 ms.
    EXPECT_EQ(read(*out).nodes.at("player.fan0.sync"), "WLSyncNode 1000 ms") << "a delay of at most a second";

    // Speakers is a member of groups here but has no players of its own, so it is not fanned out.
    // The set still comes from the calls above, so finding it empty shows that a call with no
    // result clears it too.
    for (const char* device : {"Empty", "Speakers", "Unknown"}) {
        SCOPED_TRACE(device);
        EXPECT_FALSE(orbaudiod::fannedOut(graphTo(device), players, fanned)) << "played to as it is";
        EXPECT_TRUE(fanned.empty());
    }
    EXPECT_FALSE(orbaudiod::fannedOut(Value("not a graph"), players, fanned));
}

TEST(FanOut, AConfigurationsPlayersAreReadAndTheUnreadableLeftOut)
{
    auto config = HDXVirtualDeviceConfig::create();
    const std::vector<HDXPlayer> players {playerOn("Speakers", {}, 0.5), playerOn("Headphones", {}, 1, 0.1)};
    config->setPlayers(&players);
    Dictionary archive = config->archive();
    // The unreadable entry goes last, so the two good players keep the indexes compared below.
    Array listed = *archive.find(HDXVirtualDevicePlayersKey.data())->array();
    listed.append(Value("not a player"));
    archive.set(HDXVirtualDevicePlayersKey.data(), Value(listed));
    const std::vector<HDXPlayer> read = orbaudiod::playersOf(archive);
    // Must stop the test on failure, since the next lines index the vector.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].signature(), players[0].signature());
    EXPECT_EQ(read[1].signature(), players[1].signature());
    EXPECT_TRUE(orbaudiod::playersOf(Dictionary {}).empty());
}

TEST(DeviceFeeds, TheCapturesOfAHostedDeviceHearWhatOtherGraphsPlayToIt)
{
    // Loop is hosted but nobody captures it; Speakers, used below, is not hosted.
    const std::set<std::string> hosted {"Group", "Loop"};
    // The whole output of a device, as an activity watch captures it, and a source that selects named processes.
    auto watch = [](const std::string& device, bool exclusive) {
        const WLGraphConfig config(512, 48000, 2, "watch", [&] {
            return Chain({WLGraphComponent(std::make_shared<WLSourceNode>(capture_test::source("", device, exclusive, {}, {}, true)))
                              .id("source"),
                WLGraphComponent(std::make_shared<WLLevelMeterNode>()).id("meter")});
        });
        return Value(config.description(true, true));
    };
    // The address is made of the capturing graph's uid, then its source node's uid with ".played"
    // added. That last part is also the uid of the receiver node expected further down.
    const std::string heard = "graph://watch/source.played";
    EXPECT_EQ(orbaudiod::listenersOf(watch("Group", true), "watch", hosted),
        (orbaudiod::DeviceListeners {{"Group", {heard}}}));
    for (const auto& [device, exclusive] : {std::pair {"Speakers", true}, std::pair {"Group", false}}) {
        SCOPED_TRACE(device);
        EXPECT_TRUE(orbaudiod::listenersOf(watch(device, exclusive), "watch", hosted).empty())
            << "a device of the system's, or a capture of named processes only";
    }

    std::string feeds;
    // With no listeners passed, only the receiving side is added: a receiver that feeds the
    // existing source.
    auto out = orbaudiod::withDeviceFeeds(watch("Group", true), "watch", hosted, {}, feeds);
    ASSERT_TRUE(out);
    EXPECT_EQ(read(*out).links, (std::vector<std::string> {"source→meter", "source.played→source"}));
    EXPECT_EQ(read(*out).nodes.at("source.played"), "WLReceiverNode");
    EXPECT_TRUE(WLGraph::createFromConfig(*out).ok());

    // A graph playing to the device sends what its player plays, at the player's volume, to each capture elsewhere.
    const orbaudiod::DeviceListeners listeners {{"Group", {heard, "graph://tone/source.played"}}};
    out = orbaudiod::withDeviceFeeds(graphTo("Group"), "tone", hosted, listeners, feeds);
    ASSERT_TRUE(out);
    const Read tone = read(*out);
    // The feed branches off before the player, so the player's volume of one half has to be
    // applied by a node of its own, which the senders share.
    EXPECT_EQ(tone.nodes.at("player.heard"), "WLVolumeNode 0.500000");
    EXPECT_EQ(tone.nodes.at("player.heard0"), "WLSenderNode " + heard);
    // The four are volume, player, player.heard and player.heard0; feeding the graph's own address
    // as well would have added a second sender.
    EXPECT_EQ(tone.nodes.size(), 4u) << "its own capture of the device is not fed: it would hear itself";
    EXPECT_EQ(tone.links, (std::vector<std::string> {"volume→player", "volume→player.heard", "player.heard→player.heard0"}));
    EXPECT_TRUE(WLGraph::createFromConfig(*out).ok());
    // Fanned out afterwards, the sender stays beside the members.
    std::set<std::string> fanned;
    const std::vector<HDXChannelMappingPtr> stereo {HDXChannelMapping::create(1, 1), HDXChannelMapping::create(2, 2)};
    // Feeds are added before the fan-out because it replaces the player to Group with players to
    // the members, leaving no player to the hosted device from which a feed could be made.
    auto both = orbaudiod::fannedOut(*out, {{"Group", {playerOn("Speakers", stereo)}}}, fanned);
    ASSERT_TRUE(both);
    EXPECT_TRUE(read(*both).nodes.count("player.heard0"));
    EXPECT_TRUE(read(*both).nodes.count("player.fan0"));

    for (const char* device : {"Loop", "Speakers"}) {
        SCOPED_TRACE(device);
        EXPECT_FALSE(orbaudiod::withDeviceFeeds(graphTo(device), "tone", hosted, listeners, feeds)) << "nobody listens there";
        EXPECT_EQ(feeds, "");
    }
    // The listeners still name Group, so an address to send to is not enough: the device must be
    // hosted too.
    EXPECT_FALSE(orbaudiod::withDeviceFeeds(graphTo("Group"), "tone", {}, listeners, feeds)) << "no device of the daemon's";
}
