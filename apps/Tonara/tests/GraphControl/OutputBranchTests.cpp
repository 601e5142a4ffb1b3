// Output branches: players, network-route chains and output-group members, their run modes, the order of
// played devices, and the group locks read from another thread.
#include <atomic>
#include <thread>

#include "GraphSourceTesting.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "HDXDevice.h"
#include "HDXSampleOperations.h"
#include "KSAudiodClient.h"
#include "RLYMirrorGraph.h"
#include "TNAudio.h"
#include "TNChannelMappings.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSourceDevices.h"
#include "TNOutputBranches.h"
#include "TNOutputGroupList.h"
#include "TNOutputRouteLatencyLedger.h"
#include "WLIONodes.h"
#include "WLStereoNodes.h"
#include "WLSyncNode.h"
#include "WLVolumeNode.h"

namespace {

using namespace graphsourcetesting;

// Outputs each branch kind tells apart: a plain interface, Bluetooth speakers with and without a volume of
// their own, a network route, a group without a volume and a muted one with it, and UIDs that differ only in
// case.
const char* kBranchWorld = R"({
  "devices": [
    {"uid": "BuiltInSpeakerDevice", "name": "Speakers", "transport": "bltn", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"], "volume": 0.5, "mute": false}},
    {"uid": "Duo", "name": " My/Speaker ", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"], "volume": 1.0, "mute": false}},
    {"uid": "BTVolume", "name": "Pocket", "transport": "blue", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"], "volume": 0.7, "mute": false}},
    {"uid": "BTPlain", "name": "Pocket Plain", "transport": "blue", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "com.velmora.Relaydock::Kitchen", "name": "Kitchen", "transport": "virt", "sampleRate": 44100,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"], "pan": 0.5}},
    {"uid": "TNOutputGroup::Living", "name": "Living Room", "transport": "virt", "sampleRate": 44100,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "TNOutputGroup::Den", "name": "Den", "transport": "virt", "sampleRate": 44100,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"], "volume": 0.5, "mute": true}},
    {"uid": "B-uid", "name": "B", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "a-uid", "name": "a", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "A-uid", "name": "A", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Mic", "name": "Microphone", "transport": "bltn", "canBeSoundEffects": false,
     "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"input": "Mic", "output": "BuiltInSpeakerDevice", "soundEffects": "BuiltInSpeakerDevice"}
})";

// The route the chain tests build for. It is described with a pan and no volume, so tests can move
// its balance while no gain of its own enters the chain.
constexpr const char* kKitchen = "com.velmora.Relaydock::Kitchen";
// Goes both into the branch builder and into the UIDs that uidOf() expects. The two sides agree
// only while they use the same string.
constexpr const char* kExtra = "x";

// Keeps the order of the part's nodes. Comparing the result with a one-element vector therefore
// checks the kind of node and also that nothing else was built.
std::vector<std::string> classesOf(const WLGraphComponent& component)
{
    std::vector<std::string> names;
    for (const auto& node : component.part()->nodes)
        names.push_back(node->className());
    return names;
}

// Picks nodes by dynamic cast, so a subclass of Node matches too, and keeps their order in the
// part. The returned shared pointers own the nodes, which lets callers pass a temporary component
// and go on using what was found.
template<typename Node> std::vector<std::shared_ptr<Node>> nodesOf(const WLGraphComponent& component)
{
    std::vector<std::shared_ptr<Node>> found;
    for (const auto& node : component.part()->nodes) {
        if (auto typed = std::dynamic_pointer_cast<Node>(node))
            found.push_back(typed);
    }
    return found;
}

// Expected volumes take the same scalar-to-gain conversion as a player's volume. The scalar is
// narrowed to float first, so results carry float rounding.
double gain(double scalar)
{
    return HDXConvertScalarToGain(static_cast<float>(scalar));
}

// Builds branches for one captured application in the world above. "Duo" is the device that scopes
// every node ID here, while the target of a branch varies. The two must be kept apart when reading
// expected UIDs.
class OutputBranchTest : public GraphSourceTest {
protected:
    OutputBranchTest()
        : GraphSourceTest(kBranchWorld)
    {
    }

    // Two devices enter the ID: the local part names the served device and its role, and the outer
    // part names "Duo". A node for the kitchen route in this graph thus mentions both.
    std::string uidOf(const TNModelSource& source, std::string_view role, const std::string& served)
    {
        return nodeIDWithDevice(
            source, *device("Duo"), deviceScopedNodeLocalID(role, *device(served)), kExtra);
    }

    // The route is set before the group enters the shared list, so a reader of the list does not
    // meet the group without it. The list is replaced as a whole: its groups are copied, the new
    // one is appended, and the result is set. Nothing here removes a group with the same UID, so
    // tests that loop over rows reset the list first.
    std::shared_ptr<TNOutputGroup> addGroup(const std::string& uid, TNOutputGroupRoute route)
    {
        auto group = TNOutputGroup::make(device(uid));
        group->setRoute(std::move(route));
        std::vector<std::shared_ptr<TNOutputGroup>> groups = TNOutputGroupList::shared()->groups();
        groups.push_back(group);
        TNOutputGroupList::shared()->setGroups(groups);
        return group;
    }

    // The callback stands in for the daemon. One default-made player in its answer means the
    // daemon hosts players, and an empty vector means it does not. It gives the same answer for
    // whichever device it is asked about. The 2 is the channel count that the mapping test also
    // hands to playerChannelMappings().
    WLGraphComponent branch(
        const TNModelSource& source, const std::string& target, bool daemonHostsPlayers = false)
    {
        return outputBranch(source, device(target), *device("Duo"), kExtra, 2, [&](const HDXDevice&) {
            return daemonHostsPlayers ? std::vector<HDXPlayer> {HDXPlayer()} : std::vector<HDXPlayer>();
        });
    }

    // The delay the ledger gives a group's network members when a local member is in use.
    double ledgerDelay(const std::string& groupUID, TNOutputGroupLocalRoute route)
    {
        // Rate and frame count come from the group's device, not from a member. The rate has to be
        // set first because the frame count is derived from it. Workgroup drafting stays at the
        // ledger's default.
        TNOutputRouteLatencyLedger ledger;
        ledger.sampleRate = device(groupUID)->sampleRate();
        ledger.frameCount = TNAudio::shared()->framesForRate(ledger.sampleRate);
        ledger.includesLocalOutput = true;
        ledger.localRoute = route;
        return ledger.estimatedLatency();
    }

    // Checks the nodes of one network output: sync, optional balance, optional gain, then two
    // senders. An empty optional means the node must be absent, not that its value goes unchecked.
    // The ASSERT lines return from this helper only, so the calling test carries on after a
    // failure here.
    void expectRouteChain(const WLGraphComponent& component, const std::string& target, double delaySeconds,
        std::optional<double> balance, std::optional<double> routeGain)
    {
        auto syncs = nodesOf<WLSyncNode>(component);
        // The counts are asserted before the lists are indexed, since reading element 0 of an
        // empty vector would be undefined. The sync node is required even when the delay is 0.
        ASSERT_EQ(syncs.size(), 1u);
        EXPECT_EQ(syncs[0]->uid(), uidOf(*source, "playerSync", target));
        // Delays are passed in seconds: 0.020 here must show as 20 on the node.
        EXPECT_NEAR(syncs[0]->delay(), delaySeconds * 1000, 1e-9) << "the delay node counts milliseconds";
        auto balances = nodesOf<WLBalanceNode>(component);
        ASSERT_EQ(balances.size(), balance ? 1u : 0u) << "a centred balance is left out";
        if (balance) {
            EXPECT_FLOAT_EQ(balances[0]->balance(), *balance);
        }
        auto gains = nodesOf<WLVolumeNode>(component);
        ASSERT_EQ(gains.size(), routeGain ? 1u : 0u) << "a unity gain is left out";
        if (routeGain) {
            EXPECT_FLOAT_EQ(gains[0]->gain(), *routeGain);
        }
        auto senders = nodesOf<WLSenderNode>(component);
        // The order matters: the audio sender comes first and the activity sender second. The
        // second address also depends on the daemon client's process ID, so it is computed at run
        // time.
        ASSERT_EQ(senders.size(), 2u);
        EXPECT_EQ(senders[0]->uid(), uidOf(*source, "rlySender", target));
        EXPECT_EQ(senders[0]->address(), RLYMirrorGraph::receiverAddress(*device(target), false));
        EXPECT_EQ(senders[1]->uid(), uidOf(*source, "rlyActivity", target));
        EXPECT_EQ(senders[1]->address(),
            RLYMirrorGraph::activityReceiverAddress(
                *device(target), KSAudiodClient::sharedClient()->processID()));
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list of problems.
        EXPECT_TRUE(component.problems().empty()) << component.problems().front();
    }

    // Initialized after the base class constructor has run, so the device world already exists
    // when the application is created.
    std::shared_ptr<CapturedAppSource> source = application("com.example.player");
};

TEST_F(OutputBranchTest, AnOrdinaryDeviceGetsOnePlayer)
{
    // The source is sent to a device other than the branch's target. With "Duo" selected the run
    // mode would be HDXRunModeAlways, and the check below could not tell the target from the
    // selection.
    select(*source, "BTPlain");
    WLGraphComponent component = branch(*source, "Duo");
    ASSERT_EQ(classesOf(component), std::vector<std::string> {"WLPlayerNode"});
    const auto player = nodesOf<WLPlayerNode>(component).front();
    const std::string uid = uidOf(*source, "player", "Duo");
    EXPECT_EQ(player->uid(), uid);
    // The node and the player inside it carry the same UID.
    EXPECT_EQ(player->player().uid(), uid);
    // The name " My/Speaker " loses its outer spaces and its slash becomes a hyphen, giving
    // "My-Speaker". Searching backwards from position 0 tests for a prefix, so whatever follows
    // the last hyphen is left open.
    EXPECT_EQ(deviceScopedNodeLocalID("player", *device("Duo")).rfind("player-My-Speaker-", 0), 0u)
        << deviceScopedNodeLocalID("player", *device("Duo"));
    EXPECT_EQ(player->player().deviceReference(), device("Duo")->reference());
    EXPECT_EQ(player->player().runMode(), HDXRunModeWhenDefault) << "not the source's own selection";
    EXPECT_DOUBLE_EQ(player->player().volume(), gain(virtualVolume(*device("Duo"))));
    EXPECT_EQ(player->player().syncOffset(), 0);
    const auto expected = playerChannelMappings(2, *device("Duo"));
    ASSERT_EQ(player->player().channelMappings().size(), expected.size());
    // The mappings are reached through pointers and the expected ones are built separately, so
    // their descriptions are compared, not their identities.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(player->player().channelMappings()[i]->description(), expected[i]->description()) << i;
}

TEST_F(OutputBranchTest, ANetworkRouteIsPlayedByTheDaemonWhenItHostsPlayersAndOtherwiseGetsTheRouteChain)
{
    // The same route collapses to a single player as soon as the callback returns one. The rows
    // below take the other path, with an empty answer.
    WLGraphComponent hosted = branch(*source, kKitchen, true);
    ASSERT_EQ(classesOf(hosted), std::vector<std::string> {"WLPlayerNode"});
    EXPECT_EQ(nodesOf<WLPlayerNode>(hosted).front()->player().runMode(), HDXRunModeWhenDefault);

    struct Row {
        const char* name;
        double balance;
    };
    for (const Row& row : {Row {"centred", 0.0}, Row {"to the right", 0.25}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(device(kKitchen)->setBalance(row.balance));
        // Lets the simulated world deliver the balance change before it is read back and before a
        // branch is built from it.
        devices.world.runUntilIdle();
        // The value read back, not the row's, is the expected one, because setting it may round.
        // Exactly 0 means that no balance node is expected, while 0.25 needs one.
        const double balance = device(kKitchen)->balance();
        ASSERT_NEAR(balance, row.balance, 1e-6);
        WLGraphComponent chain = branch(*source, kKitchen);
        expectRouteChain(
            chain, kKitchen, 0, balance == 0 ? std::nullopt : std::optional<double>(balance), std::nullopt);
        EXPECT_TRUE(nodesOf<WLPlayerNode>(chain).empty());
    }
}

TEST_F(OutputBranchTest, ADirectGroupPlaysItsLocalMembersDirectlyAndDelaysItsNetworkMembersByTheLocalRoute)
{
    struct Row {
        const char* name;
        bool absorbs;
    };
    for (const Row& row :
        {Row {"the ledger's delay added", false}, Row {"the route absorbs the local route", true}}) {
        SCOPED_TRACE(row.name);
        // Both rows add a group with the same UID. Without the reset the second row would leave
        // two of them in the list, with different routes.
        TNOutputGroupList::shared()->reset();
        TNOutputGroupRoute route;
        // Each member is a device, a volume and an offset in seconds. The local member is listed
        // first on purpose, so the final check shows that network outputs lead whatever the member
        // order.
        route.members = {{device("Duo"), 0.5, 0.010}, {device(kKitchen), 0.8, 0.020}};
        route.localRoute = TNOutputGroupLocalRoute::direct;
        route.localLatencyAlignment = 0.005;
        route.absorbsLocalRoute = row.absorbs;
        addGroup("TNOutputGroup::Living", route);

        WLGraphComponent component = branch(*source, "TNOutputGroup::Living");
        // The network member waits for the local output. Its delay is its own 0.020 s plus the
        // ledger's estimate, or 0.020 s alone when the route absorbs the local one. At 44100 Hz
        // and 512 frames the direct estimate is about 0.0681 s, which would make 88.1 ms.
        const double delta
            = row.absorbs ? 0 : ledgerDelay("TNOutputGroup::Living", TNOutputGroupLocalRoute::direct);
        // With an estimate of 0 both rows would expect the same delay and the test would prove
        // nothing.
        ASSERT_GT(ledgerDelay("TNOutputGroup::Living", TNOutputGroupLocalRoute::direct), 0);
        // The route gain multiplies the member's volume by the group device's plain volume(),
        // whereas the local player below uses the converted virtual volume. A product of exactly 1
        // means that no gain node is built.
        const double routeGain = 0.8 * device("TNOutputGroup::Living")->volume();
        expectRouteChain(component, kKitchen, 0.020 + delta, std::nullopt,
            routeGain == 1 ? std::nullopt : std::optional<double>(routeGain));

        auto players = nodesOf<WLPlayerNode>(component);
        ASSERT_EQ(players.size(), 1u);
        const HDXPlayer& player = players[0]->player();
        EXPECT_EQ(player.uid(), uidOf(*source, "player", "Duo"));
        // The same "Duo" gets HDXRunModeWhenDefault when it is the branch's own target and not
        // selected. As a direct group member it has to run regardless.
        EXPECT_EQ(player.runMode(), HDXRunModeAlways);
        // 0.010 + 0.005 = 0.015 in both rows. The alignment goes to the local player only: the
        // delay expected on the network member above does not contain it.
        EXPECT_NEAR(player.syncOffset(), 0.015, 1e-12) << "member offset plus the local alignment";
        EXPECT_NEAR(player.volume(), 0.5 * gain(virtualVolume(*device("TNOutputGroup::Living"))), 1e-6);
        EXPECT_EQ(classesOf(component).back(), "WLPlayerNode") << "network outputs come first";
    }
}

// Two different reasons lead to the same result: a listed group whose route goes through its
// virtual device, and a group device the list does not know. Either way the group is played like
// an ordinary device.
TEST_F(OutputBranchTest, AGroupThroughItsVirtualDeviceOrNotInTheListGetsOnePlayerOnTheGroup)
{
    struct Row {
        const char* name;
        bool listed;
    };
    for (const Row& row : {Row {"routed through its device", true}, Row {"not in the list", false}}) {
        SCOPED_TRACE(row.name);
        TNOutputGroupList::shared()->reset();
        if (row.listed)
            addGroup("TNOutputGroup::Living",
                {{{device("Duo"), 1.0, 0.0}}, TNOutputGroupLocalRoute::virtualDevice});
        WLGraphComponent component = branch(*source, "TNOutputGroup::Living");
        ASSERT_EQ(classesOf(component), std::vector<std::string> {"WLPlayerNode"});
        const HDXPlayer& player = nodesOf<WLPlayerNode>(component).front()->player();
        // The UID names the group although "Duo" is a member in the first row, so members are not
        // expanded here.
        EXPECT_EQ(player.uid(), uidOf(*source, "player", "TNOutputGroup::Living"));
        EXPECT_EQ(player.runMode(), HDXRunModeWhenDefault);
    }
}

TEST_F(OutputBranchTest, AMutedGroupSilencesItsDirectPlayersOnlyWhenItHasAVolume)
{
    struct Row {
        const char* name;
        const char* group;
        double expected;
    };
    // These preconditions pin the world the rows rely on. If a group gained or lost its volume
    // there, the rows would check something else without saying so.
    ASSERT_TRUE(device("TNOutputGroup::Den")->hasVolume());
    ASSERT_TRUE(device("TNOutputGroup::Den")->isMuted());
    ASSERT_FALSE(device("TNOutputGroup::Living")->hasVolume());
    // The expected figure is a factor on the group's gain. A factor of 0 demands silence whatever
    // that gain is, and 0.5 is the member's volume passing through unchanged.
    for (const Row& row : {Row {"muted, with volume", "TNOutputGroup::Den", 0.0},
             Row {"no volume: its mute is ignored", "TNOutputGroup::Living", 0.5}}) {
        SCOPED_TRACE(row.name);
        TNOutputGroupList::shared()->reset();
        TNOutputGroupRoute route;
        route.members = {{device("Duo"), 0.5, 0.0}};
        route.localRoute = TNOutputGroupLocalRoute::direct;
        addGroup(row.group, route);
        auto players = nodesOf<WLPlayerNode>(branch(*source, row.group));
        ASSERT_EQ(players.size(), 1u);
        EXPECT_NEAR(
            players[0]->player().volume(), row.expected * gain(virtualVolume(*device(row.group))), 1e-6);
    }
}

TEST_F(OutputBranchTest, RunModes)
{
    struct Row {
        const char* name;
        bool soundEffects;
        const char* selected;
        const char* target;
        std::string_view expected;
    };
    // The rows show which rule wins when several could apply. Sound effects win even on a group, a
    // group ignores being selected, and a Bluetooth device with its own volume gives
    // HDXRunModeWhenActive although selected. Only after these does selection decide between
    // HDXRunModeAlways and HDXRunModeWhenDefault.
    const Row rows[] = {
        {"sound effects anywhere", true, nullptr, "Duo", HDXRunModeWhenActive},
        {"sound effects on a group", true, nullptr, "TNOutputGroup::Living", HDXRunModeWhenActive},
        {"a group, even when selected", false, "TNOutputGroup::Living", "TNOutputGroup::Living",
            HDXRunModeWhenDefault},
        {"a network route", false, nullptr, kKitchen, HDXRunModeWhenDefault},
        {"Bluetooth with its own volume", false, "BTVolume", "BTVolume", HDXRunModeWhenActive},
        {"Bluetooth without a volume, selected", false, "BTPlain", "BTPlain", HDXRunModeAlways},
        {"the selected device", false, "Duo", "Duo", HDXRunModeAlways},
        {"another device", false, "Duo", "a-uid", HDXRunModeWhenDefault},
        {"no redirect", false, nullptr, "Duo", HDXRunModeWhenDefault},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<TNModelSource> subject = row.soundEffects ? TNModelSource::soundEffects() : source;
        // The selection is written for each application row, so none inherits the previous one. A
        // row without a redirect sets a list holding one null device, not an empty list.
        if (!row.soundEffects)
            source->deviceSelection()->setSelectedDevices({row.selected ? device(row.selected) : nullptr});
        EXPECT_EQ(playerRunMode(*subject, *device(row.target)), row.expected);
    }
}

TEST_F(OutputBranchTest, PlayedDevicesSortByUIDWithoutCaseThenKeepTheirOrder)
{
    SourceOptionsRegistry::setFallbackCaptureMode(true, source->uid());
    // A byte-wise sort would give A-uid, B-uid, a-uid, with B in the middle. Ignoring case puts it
    // last, so its place alone tells the two sorts apart.
    playOn(*source, {"B-uid", "a-uid", "A-uid"});
    std::vector<std::string> uids;
    for (const auto& played : playedOutputDevices(*source))
        uids.push_back(played->deviceUID().value_or(""));
    // The two UIDs equal without case keep their relative order, whatever the process listed first.
    ASSERT_EQ(uids.size(), 3u);
    EXPECT_EQ(uids[2], "B-uid");
    // The first two are compared as a set, because their order relative to each other is not fixed
    // by this test.
    const std::set<std::string> first(uids.begin(), uids.begin() + 2);
    EXPECT_EQ(first, (std::set<std::string> {"a-uid", "A-uid"}));
}

TEST_F(OutputBranchTest, TheGroupListAndARouteChangedOnAnotherThreadWhileBranchesAreBuilt)
{
    TNOutputGroupRoute route;
    route.members = {{device("Duo"), 0.5, 0.0}, {device(kKitchen), 1.0, 0.01}};
    route.localRoute = TNOutputGroupLocalRoute::direct;
    std::shared_ptr<TNOutputGroup> group = addGroup("TNOutputGroup::Living", route);
    std::atomic<bool> done {false};
    // The writer swaps the route and the list while the main thread keeps building from them. Each
    // pass starts from a fresh copy of the route and gives the local member a volume from 0.0 to
    // 0.9: pass 7 sets 0.7, pass 10 starts again at 0.0.
    std::thread writer([&] {
        for (int i = 0; i < 500; ++i) {
            TNOutputGroupRoute changed = route;
            changed.members[0].volume = (i % 10) / 10.0;
            group->setRoute(changed);
            // The list's lock held across a route change, as the group model does when it edits a group.
            std::lock_guard lock(TNOutputGroupList::shared()->lock());
            // This thread already holds the list's lock here, so setGroups() must stay callable in
            // that state. The same single group is put back, so a reader should find it at any
            // moment.
            TNOutputGroupList::shared()->setGroups({group});
        }
        done = true;
    });
    int built = 0;
    // The second condition guarantees at least one build even if the writer finishes before this
    // loop starts.
    while (!done || built == 0) {
        auto players = nodesOf<WLPlayerNode>(branch(*source, "TNOutputGroup::Living"));
        ASSERT_EQ(players.size(), 1u);
        // The member starts at 0.5 and the writer goes no higher than 9 / 10, so a larger volume
        // could not come from any route that was set.
        EXPECT_LE(players[0]->player().volume(), 0.9);
        ++built;
    }
    // The thread uses the group, the route and the flag by reference, so it has to end before they
    // are destroyed.
    writer.join();
}

TEST(OutputRouteLatencyLedger, EstimatesTheLocalRouteFromTheMeasuredPoint)
{
    struct Row {
        const char* name;
        double rate;
        uint32_t frames;
        bool local;
        TNOutputGroupLocalRoute route;
        bool drafts;
        double estimate;
        // Expected separately from the estimate because the two can differ in kind: without a
        // local output the estimate is 0 while drafting still has a value.
        double drafting;
    };
    using enum TNOutputGroupLocalRoute;
    // Times are in seconds. At 44100 Hz, 512 frames add 2 * 512 / 44100 = 0.02322 to the estimate
    // and a quarter of one buffer, 0.00290, to drafting, giving 0.00206 + 0.00290 = 0.00496.
    // Drafting is taken off the estimate through the device: 0.09291 - 0.00496 = 0.08795. A direct
    // route has no drafting part, so the flag changes nothing there.
    const Row rows[] = {
        {"no local output", 44100, 512, false, virtualDevice, true, 0, 0.004962494331065761},
        {"through the group's device", 44100, 512, true, virtualDevice, false, 0.09291496598639455, 0},
        {"direct", 44100, 512, true, direct, false, 0.06813296598639455, 0},
        {"drafting through the device", 44100, 512, true, virtualDevice, true, 0.0879524716553288,
            0.004962494331065761},
        {"direct never drafts", 44100, 512, true, direct, true, 0.06813296598639455, 0},
        {"48 kHz", 48000, 512, true, virtualDevice, false, 0.08937755102040817, 0},
        {"50 kHz takes the 48 kHz row", 50000, 512, true, direct, false, 0.06475655102040816, 0},
        {"96 kHz, 1024 frames, drafting", 96000, 1024, true, virtualDevice, true, 0.07534655102040817,
            0.004697666666666666},
        {"no frames, drafting", 44100, 0, true, virtualDevice, true, 0.06763501133786848, 0.00206},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TNOutputRouteLatencyLedger ledger;
        ledger.sampleRate = row.rate;
        ledger.frameCount = row.frames;
        ledger.includesLocalOutput = row.local;
        ledger.localRoute = row.route;
        ledger.draftsWorkgroup = row.drafts;
        EXPECT_NEAR(ledger.estimatedLatency(), row.estimate, 1e-12);
        EXPECT_NEAR(ledger.workgroupDraftingLatency(), row.drafting, 1e-12);
        // Set only after the first checks, on the same ledger. A latency of half a second would be
        // far outside the tolerance if it leaked into the estimate.
        ledger.viaSystemOutput = true;
        ledger.systemOutputEffectsLatency = 0.5;
        EXPECT_NEAR(ledger.estimatedLatency(), row.estimate, 1e-12) << "the system output plays no part";
    }
}

TEST_F(OutputBranchTest, OnlyAReachableLocalMemberCountsAsLocalOutput)
{
    struct Row {
        const char* name;
        std::vector<std::string> members;
        bool expected;
    };
    // The last row puts the network member first, so a search that looked only at the first member
    // would fail.
    const Row rows[] = {
        {"none", {}, false},
        {"a network member only", {kKitchen}, false},
        {"a connected local member after a network one", {kKitchen, "Duo"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The route is asked on its own, without a group or the shared list, so the answer depends
        // on its members alone.
        TNOutputGroupRoute route;
        for (const auto& uid : row.members)
            route.members.push_back({device(uid), 1.0, 0.0});
        EXPECT_EQ(route.hasReachableLocalMember(), row.expected);
    }
}

TEST_F(OutputBranchTest, TheGroupSuffixMarksANode)
{
    WLGraphComponent component = branch(*source, "Duo");
    auto node = nodesOf<WLPlayerNode>(component).front();
    // The UID is copied before the call because appendGroupSuffix() changes the node in place.
    const std::string before = node->uid();
    appendGroupSuffix(*node);
    EXPECT_EQ(node->uid(), before + "-group");
}

} // namespace
