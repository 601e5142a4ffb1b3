// FanOut: a graph's players to a virtual device with players turned into players to its members.
#include "FanOut.h"

#include "HDXVirtualDeviceConfig.h"
#include "WLGraphConfig.h"
#include "WLIONodes.h"
#include "WLSyncNode.h"
#include "WLVolumeNode.h"

#include "platform/Foundation/Array.h"

#include <algorithm>

namespace foundation = platform::foundation;
using foundation::Dictionary;
using foundation::Value;

namespace orbaudiod {

namespace {

// What reaches the node's channels, carried onto the member's: the node maps
// the graph's channels onto the virtual device's, the member the virtual
// device's onto its own. A node without mappings leaves the member's as they are.
std::vector<HDXChannelMappingPtr> carriedThrough(const HDXPlayer& node, const HDXPlayer& member)
{
    if (node.channelMappings().empty())
        return member.channelMappings();
    std::vector<HDXChannelMappingPtr> carried;
    // Each outer mapping meets each inner one, so one channel can fan out and coefficients
    // multiply: outer 0 to 2 at 0.5 with inner 2 to 1 at 0.8 gives 0 to 1 at 0.4.
    for (const HDXChannelMappingPtr& outer : node.channelMappings()) {
        for (const HDXChannelMappingPtr& inner : member.channelMappings()) {
            if (outer->destination() == inner->source())
                carried.push_back(HDXChannelMapping::create(outer->source(), inner->destination(), outer->mixcoeff() * inner->mixcoeff()));
        }
    }
    // When no outer destination is an inner source, which includes a member without mappings, the
    // member's own list is the answer.
    return carried.empty() ? member.channelMappings() : carried;
}

// Gives false for a description that is no dictionary, a missing key and a value with no boolean
// reading. The on-demand and metering flags are arguments of description() rather than of the
// WLGraphConfig constructor, so both rebuilds below read them from the original.
bool flagOf(const Value& description, const char* key)
{
    const Value* flag = description.dictionary() ? description.dictionary()->find(key) : nullptr;
    return flag && flag->boolValue().value_or(false);
}

// The device of `hosted` whose output a source node captures whole (leaving out only the processes it names).
std::optional<std::string> capturedDevice(const WLNodeConfig& node, const std::set<std::string>& hosted)
{
    auto source = std::dynamic_pointer_cast<WLSourceNode>(node.node);
    if (!source || !source->source().isExclusive())
        return std::nullopt;
    const HDXDeviceReference& reference = source->source().deviceReference();
    // A reference without the input flag counts as the output side; only an explicit true rules it
    // out.
    if (const auto input = reference.input(); input && input->boolValue().value_or(false))
        return std::nullopt;
    auto uid = reference.deviceUID();
    if (!uid || !hosted.count(*uid))
        return std::nullopt;
    return uid;
}

// With an empty node UID this yields the prefix of all addresses in a graph; its closing slash
// keeps graph "a" from matching graph "ab". Graphs compares sender addresses with
// addressOfReceiver() to see which on-demand graph is fed, so the two forms must agree.
std::string receiverAddress(const std::string& graphUID, const std::string& nodeUID)
{
    return "graph://" + graphUID + "/" + nodeUID;
}

std::string heardUID(const std::string& source)
{
    return source + ".played";
}

} // namespace

std::vector<HDXPlayer> playersOf(const Dictionary& config)
{
    std::vector<HDXPlayer> players;
    const Value* listed = config.find(HDXVirtualDevicePlayersKey.data());
    if (!listed || !listed->array())
        return players;
    for (const Value& archive : *listed->array()) {
        if (auto player = HDXPlayer::initWithArchive(&archive))
            players.push_back(std::move(*player));
    }
    return players;
}

// Works in two passes: the nodes first, which fills fedInstead, then the links, which are
// redirected by it. The passes cannot be swapped or merged, since a link may name any node in the
// list.
std::optional<Value> fannedOut(const Value& description, const DevicePlayers& devicePlayers, std::set<std::string>& fanned)
{
    // Cleared before the early returns, so a result of nothing comes with an empty set.
    fanned.clear();
    if (devicePlayers.empty())
        return std::nullopt;
    auto config = WLGraphConfig::fromDescription(description);
    if (!config)
        return std::nullopt;

    std::vector<WLNodeConfig> nodes;
    std::vector<WLLinkConfig> links;
    // A replaced node's uid → the uids of the nodes that now take what fed it.
    std::map<std::string, std::vector<std::string>> fedInstead;
    for (const WLNodeConfig& node : config->nodes()) {
        auto player = std::dynamic_pointer_cast<WLPlayerNode>(node.node);
        const auto device = player ? player->player().deviceReference().deviceUID() : std::nullopt;
        const auto found = device ? devicePlayers.find(*device) : devicePlayers.end();
        // Nodes that are no players, players without a device UID and devices with an empty list
        // all pass through unchanged.
        if (found == devicePlayers.end() || found->second.empty()) {
            nodes.push_back(node);
            continue;
        }
        fanned.insert(*device);
        const HDXPlayer& outer = player->player();
        // Creating the entry is what marks the node as replaced for the link pass. It receives one
        // UID per member, and the list is not empty here.
        std::vector<std::string>& feeds = fedInstead[node.uid];
        for (size_t i = 0; i < found->second.size(); ++i) {
            const HDXPlayer& member = found->second[i];
            // Starts as the member's copy, so whatever is not set below, the device reference
            // included, stays the member's.
            HDXPlayer played = member;
            // Joining both UIDs tells the same member apart when two player nodes go to this
            // device.
            played.setUID(outer.uid() + member.uid());
            played.setVolume(outer.volume() * member.volume());
            played.setRunMode(outer.runMode());
            played.setChannelMappings(carriedThrough(outer, member));
            // The delay is the sync node's; the player carries none of its own.
            played.setSyncOffset(0);
            const std::string uid = node.uid + ".fan" + std::to_string(i);
            auto memberNode = std::make_shared<WLPlayerNode>(played);
            (void)memberNode->setUID(uid);
            // A member without an offset gets no delay line: each holds a second of every channel.
            const double delay = std::clamp(member.syncOffset() * 1000, 0.0, WLSyncNode::kMaxDelayMilliseconds);
            // The offset is in seconds and the delay in milliseconds: 0.25 becomes 250. A negative
            // offset is clamped to 0 and takes the direct path.
            if (delay > 0) {
                auto sync = std::make_shared<WLSyncNode>();
                (void)sync->setUID(uid + ".sync");
                sync->setDelay(delay);
                nodes.push_back({sync->uid(), sync});
                links.push_back({sync->uid(), uid, std::nullopt, std::nullopt, std::nullopt});
                // Incoming links must end at the sync node, not at the player, or the audio would
                // bypass the delay.
                feeds.push_back(sync->uid());
            } else {
                feeds.push_back(uid);
            }
            nodes.push_back({uid, memberNode});
        }
    }
    // Nothing was replaced, so the caller goes on with the description it already has.
    if (fanned.empty())
        return std::nullopt;
    for (const WLLinkConfig& link : config->links()) {
        // A player is where audio leaves the graph: nothing the replaced node passed on is kept.
        if (fedInstead.count(link.outputNodeUID))
            continue;
        auto instead = fedInstead.find(link.inputNodeUID);
        if (instead == fedInstead.end()) {
            links.push_back(link);
            continue;
        }
        // Each incoming link is copied once per member: two links into a node with three members
        // become six.
        for (const std::string& uid : instead->second) {
            WLLinkConfig moved = link;
            moved.inputNodeUID = uid;
            // The port belonged to the replaced node and is not carried over to the node that
            // takes its place.
            moved.inputPort.reset();
            links.push_back(std::move(moved));
        }
    }
    // Frame count, sample rate, channel count and UID are carried over, so the result still
    // describes the same graph. The node and link lists are moved from and must not be used after
    // this.
    const WLGraphConfig running(config->frameCount(), config->sampleRate(), config->channelCount(), config->uid(), std::move(nodes),
        std::move(links));
    return Value(running.description(flagOf(description, WLGraphOnDemandKey), flagOf(description, WLGraphMeteringEnabledKey)));
}

} // namespace orbaudiod

namespace orbaudiod {

// Depends only on the description, not on whether the graph runs. Graphs::refreshFeeds() merges
// the answers of its graphs into the table that withDeviceFeeds() takes as its listeners. Two
// captures of one device in a graph give two addresses under that device.
DeviceListeners listenersOf(const Value& description, const std::string& graphUID, const std::set<std::string>& hosted)
{
    DeviceListeners listeners;
    if (hosted.empty())
        return listeners;
    auto config = WLGraphConfig::fromDescription(description);
    if (!config)
        return listeners;
    for (const WLNodeConfig& node : config->nodes()) {
        if (auto device = capturedDevice(node, hosted))
            listeners[*device].insert(receiverAddress(graphUID, heardUID(node.uid)));
    }
    return listeners;
}

// Only adds to the graph: existing nodes and links stay, so a player still plays while its input
// is also sent on. Graphs::run() applies this before fannedOut(), because the player nodes looked
// for here are the ones fannedOut() replaces.
std::optional<Value> withDeviceFeeds(const Value& description, const std::string& graphUID, const std::set<std::string>& hosted,
    const DeviceListeners& listeners, std::string& feeds)
{
    feeds.clear();
    if (hosted.empty())
        return std::nullopt;
    auto config = WLGraphConfig::fromDescription(description);
    if (!config)
        return std::nullopt;
    std::vector<WLNodeConfig> nodes = config->nodes();
    std::vector<WLLinkConfig> links = config->links();
    // A graph that captures a device it plays to would hear itself again and again: its own receivers are left out.
    const std::string ownAddresses = receiverAddress(graphUID, "");
    // Walks the configuration's own list, not the copy that grows in the loop, so added nodes are
    // not visited and the iteration stays valid.
    for (const WLNodeConfig& node : config->nodes()) {
        if (capturedDevice(node, hosted)) {
            // The receiver is added whether or not a graph plays to the device yet, so senders
            // elsewhere have an address to reach.
            auto receiver = std::make_shared<WLReceiverNode>();
            (void)receiver->setUID(heardUID(node.uid));
            nodes.push_back({receiver->uid(), receiver});
            links.push_back({receiver->uid(), node.uid, std::nullopt, std::nullopt, std::nullopt});
            // The text serves as a fingerprint that refreshFeeds() compares with the running
            // graph's. Nodes come in configuration order and addresses in set order, so unchanged
            // feeds give an identical string.
            feeds += "heard " + node.uid + ";";
            continue;
        }
        auto player = std::dynamic_pointer_cast<WLPlayerNode>(node.node);
        const auto device = player ? player->player().deviceReference().deviceUID() : std::nullopt;
        const auto heard = device && hosted.count(*device) ? listeners.find(*device) : listeners.end();
        if (heard == listeners.end())
            continue;
        std::vector<std::string> addresses;
        for (const std::string& address : heard->second) {
            if (!address.starts_with(ownAddresses))
                addresses.push_back(address);
        }
        // With only this graph's own captures listening, the player needs neither volume node nor
        // senders.
        if (addresses.empty())
            continue;
        // What the device's output carries of this player: its input at its volume.
        auto volume = std::make_shared<WLVolumeNode>();
        const std::string volumeUID = node.uid + ".heard";
        (void)volume->setUID(volumeUID);
        volume->setGain(float(std::clamp(player->player().volume(), 0.0, double(WLVolumeNode::kMaxGain))));
        nodes.push_back({volumeUID, volume});
        // Reads the original links, since the vector being appended to may reallocate and also
        // holds links added for other nodes.
        for (const WLLinkConfig& link : config->links()) {
            if (link.inputNodeUID != node.uid)
                continue;
            WLLinkConfig fed = link;
            fed.inputNodeUID = volumeUID;
            fed.inputPort.reset();
            links.push_back(std::move(fed));
        }
        // All senders share the one volume node: player "out" gets "out.heard", then "out.heard0"
        // and "out.heard1" for two addresses.
        for (size_t i = 0; i < addresses.size(); ++i) {
            auto sender = std::make_shared<WLSenderNode>(addresses[i]);
            const std::string senderUID = volumeUID + std::to_string(i);
            (void)sender->setUID(senderUID);
            nodes.push_back({senderUID, sender});
            links.push_back({volumeUID, senderUID, std::nullopt, std::nullopt, std::nullopt});
            feeds += "sends " + node.uid + " to " + addresses[i] + ";";
        }
    }
    if (feeds.empty())
        return std::nullopt;
    const WLGraphConfig running(config->frameCount(), config->sampleRate(), config->channelCount(), config->uid(), std::move(nodes),
        std::move(links));
    return Value(running.description(flagOf(description, WLGraphOnDemandKey), flagOf(description, WLGraphMeteringEnabledKey)));
}

} // namespace orbaudiod
