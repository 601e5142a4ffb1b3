// GroupRouteTests: a route filled from a table of members (hidden, Bluetooth, network, unreachable ones), the local
// route and drafting chosen from the engine and graph control, the reported latency in its bounds and written only
// past its threshold, the alignment with the network members and the absorption of the local route.
#include "TNOutputGroupRoute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Facts = TNOutputRouteMemberFacts;
using Route = TNOutputGroupLocalRoute;

// Latencies and offsets are in seconds. The arguments follow the order of the table below, and a
// member left at the defaults has full volume and is visible.
Facts member(bool network, bool reachable, bool bluetooth, double latency, double syncOffset, double volume = 1,
    bool hidden = false)
{
    Facts facts;
    facts.network = network;
    facts.reachable = reachable;
    facts.bluetooth = bluetooth;
    facts.latency = latency;
    facts.syncOffset = syncOffset;
    facts.volume = volume;
    facts.hiddenFromUI = hidden;
    return facts;
}

// Speakers, Bluetooth earbuds, a network receiver, an unreachable desk speaker, and a hidden device slower than all.
const std::vector<Facts> kMembers = {
    member(false, true, false, 0.010, 0, 0.5),
    member(false, true, true, 0.150, 0),
    member(true, true, false, 2.0, 0.05, 0.25),
    member(false, false, false, 0.5, 0.3),
    member(false, true, false, 3.0, 0, 1, true),
};

// 48 kHz, 512 frames, taps usable: the route drafts the workgroup through the virtual device.
TNOutputRouteSettings drafting()
{
    // Settings not assigned here keep their defaults, so a test changes just the ones it is about.
    TNOutputRouteSettings settings;
    settings.sampleRate = 48000;
    settings.frames = 512;
    settings.framesForRate = 512;
    settings.tapCaptureAvailable = true;
    settings.workgroupsEnabled = true;
    return settings;
}

// The two numbers serve different sums. This estimate is taken off the local players when a
// network member leaves room for it, while the terms below are added to the reported latency when
// none does.
constexpr double kEstimate = 0.0846968843537415;   // 48 kHz, 512 frames, drafting.
constexpr double kLocalTerms = 0.0573413333333333; // The terms of the same route.

TEST(GroupRoute, AVisibleMemberTableAlignsOnTheLatestReachableMember)
{
    // The hidden member has the largest latency, 3.0 s. If it were counted, the report further
    // down would come out above 2.1 s.
    const TNOutputRouteFilling filling = fillOutputGroupRoute(kMembers, drafting());
    const TNOutputGroupRoute& route = filling.route;

    ASSERT_EQ(route.members.size(), 4u) << "the hidden member is left out, the unreachable one kept";
    struct Expected {
        const char* name;
        double volume;
        double syncOffset;
    };
    // The Bluetooth earbuds sound 0.1 s late, so everyone else waits for them; the unreachable member's own
    // offset is later still but does not count.
    const Expected expected[] = {
        {"speakers", 0.5, 0.1}, {"earbuds", 1, 0}, {"receiver", 0.25, 0.05}, {"unreachable", 1, 0}};
    // Each offset is the latest reachable one minus the member's own, and not below 0. The
    // earbuds' 0.1 s is the latest: speakers 0.1 - 0, earbuds 0.1 - 0.1, receiver 0.1 - 0.05, and
    // the unreachable one's 0.1 - 0.3 becomes 0.
    for (size_t i = 0; i < route.members.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_DOUBLE_EQ(route.members[i].volume, expected[i].volume);
        EXPECT_NEAR(route.members[i].syncOffset, expected[i].syncOffset, 1e-12);
    }
    EXPECT_EQ(route.localRoute, Route::virtualDevice);
    EXPECT_TRUE(route.draftsWorkgroup);

    // The receiver's 2 s leave room for the local route's estimate, which is taken off the local players.
    EXPECT_TRUE(route.absorbsLocalRoute);
    EXPECT_NEAR(filling.estimatedLatency, kEstimate, 1e-12);
    // The slowest network member less the slowest reachable local one and the estimate: 2.0 -
    // 0.150 - 0.0847 is about 1.765 s left to align.
    EXPECT_NEAR(route.localLatencyAlignment, 2.0 - 0.150 - kEstimate, 1e-12);
    // The speakers wait 0.1 s, of which the local route already takes 0.0847, so about 0.0153 s
    // remain for the player.
    EXPECT_NEAR(filling.playerSyncOffset(route.members[0], false), 0.1 - kEstimate, 1e-12);
    EXPECT_NEAR(filling.playerSyncOffset(route.members[2], true), 0.05, 1e-12) << "never for a network member";
    // The latest offset plus the slowest reachable member, 2.1 s in all.
    EXPECT_NEAR(filling.reportedLatency, 0.1 + 2.0, 1e-12) << "an absorbed local route adds nothing";
}

TEST(GroupRoute, WithoutNetworkMembersTheLocalRouteIsReportedNotAbsorbed)
{
    // The first two members, speakers and earbuds, which are both local and reachable.
    const std::vector<Facts> local(kMembers.begin(), kMembers.begin() + 2);
    const TNOutputRouteFilling filling = fillOutputGroupRoute(local, drafting());
    EXPECT_FALSE(filling.route.absorbsLocalRoute);
    // The local terms now come on top: 0.1 + 0.150 + 0.0573 is about 0.307 s.
    EXPECT_NEAR(filling.reportedLatency, 0.1 + 0.150 + kLocalTerms, 1e-12);
    EXPECT_EQ(filling.route.localLatencyAlignment, 0);
    // Nothing was absorbed, so the player keeps the full 0.1 s.
    EXPECT_NEAR(filling.playerSyncOffset(filling.route.members[0], false), 0.1, 1e-12);
}

TEST(GroupRoute, NoMembersLeaveAnEmptyRouteReportingNothing)
{
    // A group with nothing but a hidden member must behave like one without members, even though
    // that member is reachable and has 1 s of latency.
    for (const auto& members : {std::vector<Facts>{}, std::vector<Facts>{member(false, true, false, 1, 0, 1, true)}}) {
        const TNOutputRouteFilling filling = fillOutputGroupRoute(members, drafting());
        EXPECT_TRUE(filling.route.members.empty());
        // Exactly 0: the local route's own terms are not reported when there is nobody to play to.
        EXPECT_EQ(filling.reportedLatency, 0);
        EXPECT_FALSE(filling.route.absorbsLocalRoute);
    }
}

TEST(GroupRoute, ALoneBluetoothMemberWaitsForNobody)
{
    const TNOutputRouteFilling filling = fillOutputGroupRoute({member(false, true, true, 0.2, 0)}, drafting());
    ASSERT_EQ(filling.route.members.size(), 1u);
    // The earbuds are themselves the latest member, so 0.1 - 0.1 leaves no wait.
    EXPECT_EQ(filling.route.members[0].syncOffset, 0);
}

TEST(GroupRoute, TheLocalRouteFollowsFanOutCaptureAndTheGroupsIgnoredState)
{
    // The four flags overwrite the ones from drafting(), so each row stands by itself.
    struct Row {
        const char* name;
        bool fanout;
        bool capture;
        bool ignored;
        bool workgroups;
        Route route;
        bool drafts;
    };
    // Fan-out goes direct when capture is available and the group is not ignored. Drafting needs
    // capture and workgroups, no fan-out and a group that is not ignored, which holds in the
    // fourth row alone.
    const Row rows[] = {
        {"fan-out with capture goes direct", true, true, false, true, Route::direct, false},
        {"fan-out without capture", true, false, false, true, Route::virtualDevice, false},
        {"an ignored group", true, true, true, true, Route::virtualDevice, false},
        {"capture drafts the workgroup", false, true, false, true, Route::virtualDevice, true},
        {"workgroups switched off", false, true, false, false, Route::virtualDevice, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TNOutputRouteSettings settings = drafting();
        settings.directFanout = row.fanout;
        settings.tapCaptureAvailable = row.capture;
        settings.groupIgnored = row.ignored;
        settings.workgroupsEnabled = row.workgroups;
        const TNOutputRouteFilling filling = fillOutputGroupRoute(kMembers, settings);
        EXPECT_EQ(filling.route.localRoute, row.route);
        EXPECT_EQ(filling.route.draftsWorkgroup, row.drafts);
        EXPECT_EQ(filling.route.members.size(), 4u) << "the route lists the members however they are reached";
    }
}

TEST(GroupRoute, TheReportedLatencyStaysInItsBoundsAndIsWrittenOnlyPastItsThreshold)
{
    const TNOutputRouteFilling slow = fillOutputGroupRoute({member(true, true, false, 3.5, 0)}, drafting());
    // The member alone would give 3.5 s, so the result is the upper bound itself and can be
    // compared exactly.
    EXPECT_EQ(slow.reportedLatency, 2.8);

    struct Row {
        const char* name;
        double current;
        bool writes;
    };
    // The value is taken from the same members and settings, 2.1 s, so the rows can sit just
    // inside and just outside the threshold around it.
    const double reported = fillOutputGroupRoute(kMembers, drafting()).reportedLatency;
    // The difference counts in either direction: 0.0009 s below is left alone, 0.0011 s above is
    // written.
    const Row rows[] = {
        {"unchanged", reported, false},
        {"within a millisecond", reported - 0.0009, false},
        {"past a millisecond", reported + 0.0011, true},
        {"never written", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TNOutputRouteSettings settings = drafting();
        // This is the latency reported so far, which the filling compares with its new one to
        // decide whether to write.
        settings.reportedLatency = row.current;
        EXPECT_EQ(fillOutputGroupRoute(kMembers, settings).writesReportedLatency, row.writes);
    }
}

TEST(GroupRoute, TheSystemOutputsEffectsCountInTheReportedRouteOnly)
{
    const std::vector<Facts> local(kMembers.begin(), kMembers.begin() + 2);
    TNOutputRouteSettings settings = drafting();
    settings.viaSystemOutput = true;
    // Added once to the report, which becomes about 0.507 s. The estimate stays as it was, so the
    // effects do not shift the players against each other.
    settings.systemOutputEffectsLatency = 0.2;
    const TNOutputRouteFilling filling = fillOutputGroupRoute(local, settings);
    EXPECT_NEAR(filling.reportedLatency, 0.1 + 0.150 + kLocalTerms + 0.2, 1e-12);
    EXPECT_NEAR(filling.estimatedLatency, kEstimate, 1e-12);
}

TEST(GroupRoute, TheEmptyRouteIsEveryGroupsFirst)
{
    // These values are what a group has before its first filling: the virtual device, no drafting
    // and nothing to align.
    const TNOutputGroupRoute& empty = TNOutputGroupRoute::empty();
    EXPECT_TRUE(empty.members.empty());
    EXPECT_EQ(empty.localRoute, Route::virtualDevice);
    EXPECT_FALSE(empty.draftsWorkgroup);
    EXPECT_EQ(empty.localLatencyAlignment, 0);
    EXPECT_FALSE(empty.absorbsLocalRoute);
    EXPECT_FALSE(empty.hasReachableLocalMember());
}

} // namespace
