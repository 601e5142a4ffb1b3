// RLYMirrorGraphTests: FNV-1a digests and every graph UID and address of a receiver.
#include "RLYMirrorGraph.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "RLYNetworkDevice.h"
#include "RoutesTestWorld.h"

// Pins the exact text RLYMirrorGraph builds, since two sides agree on a graph only if they spell
// its UID alike. The first test fixes RLYDeviceHash, and the second uses one of those digests as
// the tail of the graph, node and address strings. Expected strings are spelled out by hand, then
// the overloads taking a device are compared with those taking a UID and a process id.
TEST(RLYMirrorGraph, DigestIsFNV1aInSixteenLowerCaseDigits)
{
    // The empty row yields the 64-bit FNV-1a offset basis, because no byte is mixed in.
    const std::pair<const char*, const char*> rows[] = {
        {"", "cbf29ce484222325"},
        {"a", "af63dc4c8601ec8c"},
        {"com.velmora.Relaydock::26800", "00cc82740f86fad2"},   // Leading zeros are kept.
        {"com.velmora.Relaydock::AA:BB:CC:DD:EE:FF", "4fff4964f6c5815e"},
    };
    for (const auto& [uid, digest] : rows) {
        SCOPED_TRACE(uid);
        EXPECT_EQ(RLYDeviceHash(uid), digest);
    }
    // Letter case reaches the digest, so a UID must keep its spelling wherever it is hashed.
    EXPECT_NE(RLYDeviceHash("com.velmora.Relaydock::aa"), RLYDeviceHash("com.velmora.Relaydock::AA"));
}

TEST(RLYMirrorGraph, NamesAndAddressesJoinTheirPartsForEachProcess)
{
    const std::string uid = "com.velmora.Relaydock::26800";
    const std::string h = "00cc82740f86fad2";
    EXPECT_EQ(RLYMirrorGraph::graphUID(uid, false, 4242), "WLGraph:RLYMirror::4242::" + h);
    EXPECT_EQ(RLYMirrorGraph::graphUID(uid, true, 4242), "WLGraph:RLYMirrorActivity::4242::" + h);
    EXPECT_EQ(RLYMirrorGraph::activityGraphUID(uid, 77, 4242), "WLGraph:RLYMirrorActivity::4242::77::" + h);
    EXPECT_EQ(RLYMirrorGraph::receiverNodeUID(uid, false, 4242), "WLNode:RLYMirrorReceiver" + h + "::4242");
    EXPECT_EQ(RLYMirrorGraph::receiverNodeUID(uid, true, 4242), "WLNode:RLYMirrorReceiverActivity" + h + "::4242");
    EXPECT_EQ(RLYMirrorGraph::receiverAddress(uid, false, 4242),
        "graph://WLGraph:RLYMirror::4242::" + h + "/WLNode:RLYMirrorReceiver" + h + "::4242");
    EXPECT_EQ(RLYMirrorGraph::activityReceiverAddress(uid, 77, 4242),
        "graph://WLGraph:RLYMirrorActivity::4242::77::" + h + "/WLNode:RLYMirrorReceiverActivity" + h + "::4242");
    // The same receiver addressed from two processes: each embeds its own id twice.
    EXPECT_NE(RLYMirrorGraph::receiverAddress(uid, false, 4242), RLYMirrorGraph::receiverAddress(uid, false, 4343));

    routes_test::RoutesTestWorld test;
    auto device = RLYCreateDevice("Kitchen", uid, false);
    ASSERT_TRUE(device);
    // The device overloads take no process id and use the caller's own, so the expected side needs
    // getpid().
    const int32_t self = static_cast<int32_t>(::getpid());
    EXPECT_EQ(RLYMirrorGraph::graphUID(*device, false), RLYMirrorGraph::graphUID(uid, false, self));
    EXPECT_EQ(RLYMirrorGraph::receiverAddress(*device, true), RLYMirrorGraph::receiverAddress(uid, true, self));
    EXPECT_EQ(RLYMirrorGraph::activityReceiverAddress(*device, 77), RLYMirrorGraph::activityReceiverAddress(uid, 77, self));
    // Sink, source and meter UIDs hold the digest but no process id.
    EXPECT_EQ(RLYMirrorGraph::sinkNodeUID(*device), "WLNode:RLYMirrorSink" + h);
    EXPECT_EQ(RLYMirrorGraph::activitySourceNodeUID(*device), "WLNode:RLYMirrorActivitySource" + h);
    EXPECT_EQ(RLYMirrorGraph::activityMeterNodeUID(*device), "WLNode:RLYMirrorActivityMeter" + h);
}
