// RLYDeviceListTests: counted browsing, sleep, the path, scans, grace, probes and reachability on the virtual clock.
#include "ReceiverTestWorld.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "RLYOverrideKeys.h"
#include "platform/System/WorkspaceNotifications.h"

using namespace std::chrono_literals;
using namespace receivers_test;
using platform::network::PathStatus;

namespace {

const RLYTxtRecord kKitchenTXT = {{"deviceid", "AA:BB:CC:DD:EE:01"}, {"model", "AudioAccessory5,1"}};

void postWorkspace(const char* name)
{
    platform::system::workspaceNotificationCenter().post(name);
}

} // namespace

TEST(RLYDeviceList, CountedBrowsingKeepsOneLoopUntilTheLastRequestIsReturned)
{
    ReceiverTestWorld test;
    auto& list = *test.list;
    list.setScanningEnabled(true);
    test.world.runUntilIdle();
    test.world.advance(31s);   // The enabling scan is over.
    ASSERT_EQ(list.browsingCount(), 0);
    test.capture.clear();

    list.startBrowsing();
    const uint64_t generation = list.browsingGeneration();
    list.startBrowsing();
    EXPECT_EQ(list.browsingGeneration(), generation);
    test.world.runUntilIdle();
    list.stopBrowsing();
    EXPECT_EQ(list.browsingCount(), 1);
    EXPECT_TRUE(list.isBrowseLoopRunning());
    EXPECT_TRUE(list.bonjourBrowser()->isBrowsing());
    list.stopBrowsing();
    EXPECT_EQ(list.browsingCount(), 0);
    EXPECT_FALSE(list.bonjourBrowser()->isBrowsing());
    list.stopBrowsing();
    EXPECT_EQ(list.browsingCount(), 0);
    test.world.runUntilIdle();
    EXPECT_EQ(test.linesWith("Start browsing..."), 1u);
    EXPECT_EQ(test.linesWith("Stop browsing..."), 1u);
    list.resumeBrowsingIfNeeded();
    EXPECT_FALSE(list.isBrowseLoopRunning());
}

TEST(RLYDeviceList, WithoutAccessibilityTrustRequestsWaitSilentlyUntilScanningIsEnabledAgain)
{
    ReceiverTestWorld test;
    auto& list = *test.list;
    list.setScanningEnabled(true);
    test.world.advance(31s);
    platform::system::AccessibilityTrust::shared().setTrusted(false);
    test.capture.clear();
    list.startBrowsing();
    test.world.runUntilIdle();
    EXPECT_FALSE(list.isBrowseLoopRunning());
    EXPECT_EQ(list.browsingCount(), 1);
    EXPECT_EQ(test.linesWith("browsing..."), 0u);

    platform::system::AccessibilityTrust::shared().setTrusted(true);
    list.setScanningEnabled(true);
    test.world.runUntilIdle();
    EXPECT_TRUE(list.isBrowseLoopRunning());
    EXPECT_EQ(test.linesWith("Start browsing..."), 1u);
    list.stopBrowsing();
    test.world.advance(31s);
}

TEST(RLYDeviceList, SleepEndsScansButKeepsEachCallersOwnRequest)
{
    ReceiverTestWorld test;
    auto& list = *test.list;
    list.setScanningEnabled(true);
    test.world.runUntilIdle();   // The enabling scan holds one count.
    list.startBrowsing();        // A caller's request.
    test.world.runUntilIdle();
    ASSERT_EQ(list.browsingCount(), 2);
    postWorkspace("NSWorkspaceWillSleepNotification");
    test.world.runUntilIdle();
    EXPECT_EQ(list.browsingCount(), 1);
    EXPECT_FALSE(list.isBrowseLoopRunning());
    EXPECT_FALSE(list.bonjourBrowser()->isBrowsing());

    // The scan from before the sleep ends without returning anything.
    test.world.advance(31s);
    EXPECT_EQ(list.browsingCount(), 1);
    // Wake scans; another caller browses and stops; the first caller's request outlives both.
    postWorkspace("NSWorkspaceDidWakeNotification");
    test.world.runUntilIdle();
    EXPECT_TRUE(list.isBrowseLoopRunning());
    list.startBrowsing();
    list.stopBrowsing();
    test.world.advance(31s);
    EXPECT_EQ(list.browsingCount(), 1);
    EXPECT_TRUE(list.isBrowseLoopRunning());
    list.stopBrowsing();
    EXPECT_EQ(list.browsingCount(), 0);
    EXPECT_FALSE(list.bonjourBrowser()->isBrowsing());
}

TEST(RLYDeviceList, ScansHoldBrowsingForTheirTimeAndOverlappingOnesEndWithTheLast)
{
    ReceiverTestWorld test;
    auto& list = *test.list;
    list.performScan(0.25);
    test.world.runUntilIdle();
    EXPECT_EQ(list.browsingCount(), 0);
    EXPECT_EQ(test.linesWith("Performing scan..."), 0u);

    list.setScanningEnabled(true);
    test.world.advance(31s);
    list.performScan(0.25);
    test.world.runUntilIdle();
    list.performScan(1.0);
    test.world.runUntilIdle();
    EXPECT_EQ(list.browsingCount(), 2);
    test.world.advance(249ms);
    EXPECT_EQ(list.browsingCount(), 2);
    test.world.advance(1ms);
    EXPECT_EQ(list.browsingCount(), 1);
    EXPECT_TRUE(list.bonjourBrowser()->isBrowsing());
    test.world.advance(750ms);
    EXPECT_EQ(list.browsingCount(), 0);
    EXPECT_FALSE(list.bonjourBrowser()->isBrowsing());
}

TEST(RLYDeviceList, NetworkGoneForASecondClearsEverythingAndABriefDropNothing)
{
    ReceiverTestWorld test;
    auto& list = *test.list;
    LoopbackPort port(LoopbackPort::Listen::Yes);
    test.announce(ReceiverTestWorld::receiver("Kitchen", kKitchenTXT, port.port()));
    list.setScanningEnabled(true);
    test.world.advance(1s);
    ASSERT_EQ(test.publishedUIDs(), std::vector<std::string>{uidOf("AA:BB:CC:DD:EE:01")});

    platform::network::setSimulatedPathStatus(PathStatus::Unsatisfied);
    test.world.advance(500ms);
    platform::network::setSimulatedPathStatus(PathStatus::Satisfied);
    test.world.advance(2s);
    EXPECT_EQ(test.linesWith("Clearing discovered devices"), 0u);
    EXPECT_EQ(list.availableDevices().size(), 1u);

    platform::network::setSimulatedPathStatus(PathStatus::Unsatisfied);
    test.world.advance(999ms);
    EXPECT_EQ(list.availableDevices().size(), 1u);
    const auto device = *list.availableDevices().begin();
    EXPECT_FALSE(RLYIsReachable(*device));
    test.world.advance(1ms);
    EXPECT_EQ(test.linesWith("Clearing discovered devices. reason=network unavailable for 1.0s"), 1u);
    EXPECT_TRUE(list.availableDevices().empty());
    EXPECT_TRUE(list.serviceDeviceMap().empty());
    EXPECT_TRUE(list.bonjourBrowser()->services().empty());
    platform::network::setSimulatedPathStatus(PathStatus::Satisfied);
    test.world.runUntilIdle();
    test.world.advance(31s);
}

TEST(RLYDeviceList, DroppedReceiversStayForTheGraceIncludingItsLastInstant)
{
    ReceiverTestWorld test;
    auto& list = *test.list;
    test.announce(ReceiverTestWorld::receiver("Kitchen", kKitchenTXT));
    list.setScanningEnabled(true);
    list.startBrowsing();
    test.world.advance(1s);
    ASSERT_EQ(list.availableDevices().size(), 1u);
    const auto device = *list.availableDevices().begin();
    EXPECT_TRUE(RLYIsReachable(*device));
    EXPECT_EQ(test.linesWith("RLYDeviceList updateDevices discovered=1 grace=0 connected=[\"" + uidOf("AA:BB:CC:DD:EE:01")
                  + "\"] disconnected=[]"),
        1u);

    // The update that saw it last ran at whole seconds; it leaves between two of them.
    test.world.advance(300ms);
    platform::network::SimulatedNetwork::shared().withdraw("local.", "_airplay._tcp.", "Kitchen");
    test.world.runUntilIdle();
    EXPECT_TRUE(list.bonjourBrowser()->services().empty());
    const auto lastSeen = platform::dispatch::MonotonicClock::now() - 300ms;
    EXPECT_TRUE(list.isWithinPickerGrace(device, lastSeen + 10s));
    test.world.advance(9700ms);
    EXPECT_EQ(list.availableDevices().size(), 1u);   // Exactly 10 s after the last sighting.
    test.world.advance(1s);
    EXPECT_TRUE(list.availableDevices().empty());
    EXPECT_FALSE(list.isWithinPickerGrace(device, platform::dispatch::MonotonicClock::now()));
    EXPECT_FALSE(RLYIsReachable(*device));
    list.stopBrowsing();
    test.world.advance(31s);
}

TEST(RLYDeviceList, ConnectedReceiverThatDropsOutIsProbedAndStaysOnlyWhileItAnswers)
{
    struct Row {
        const char* name;
        LoopbackPort::Listen listen;
        bool published;
    };
    const Row rows[] = {
        {"answers", LoopbackPort::Listen::Yes, true},
        {"refuses", LoopbackPort::Listen::No, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReceiverTestWorld test;
        auto& list = *test.list;
        LoopbackPort port(row.listen);
        test.announce(ReceiverTestWorld::receiver("Kitchen", kKitchenTXT, port.port()));
        list.setScanningEnabled(true);
        list.startBrowsing();
        test.world.advance(1s);
        ASSERT_EQ(list.availableDevices().size(), 1u);
        test.connected.insert(uidOf("AA:BB:CC:DD:EE:01"));
        // Gone from the browser's list while nobody tells the browser: the
        // service is still resolved, so take it off by hand.
        list.bonjourBrowser()->setServices({});
        test.world.advance(11s);
        test.settleProbes();
        EXPECT_EQ(test.linesWith("Direct reachability probe key=AA:BB:CC:DD:EE:01 connected=true result="
                      + std::string(row.published ? "true" : "false")),
            1u);
        EXPECT_EQ(list.availableDevices().size(), row.published ? 1u : 0u);
        const auto device = list.serviceDeviceMap().begin()->second.second;
        EXPECT_EQ(list.hasFailedProbe(*device), !row.published);
        EXPECT_EQ(RLYIsReachable(*device), row.published);
        list.stopBrowsing();
        test.world.advance(31s);
    }
}

TEST(RLYDeviceList, ListedReceiverWhoseProbeFailedIsWithheldUntilAProbeSucceeds)
{
    ReceiverTestWorld test;
    auto& list = *test.list;
    LoopbackPort refusing(LoopbackPort::Listen::No);
    test.announce(ReceiverTestWorld::receiver("Kitchen", kKitchenTXT, refusing.port()));
    list.setScanningEnabled(true);
    list.startBrowsing();
    test.world.advance(1s);
    const auto device = *list.availableDevices().begin();
    bool answered = false;
    list.checkReachability(device, [&](bool reachable) {
        answered = true;
        EXPECT_FALSE(reachable);
    });
    test.settleProbes();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(list.availableDevices().empty());
    test.world.advance(1s);
    test.settleProbes();
    EXPECT_TRUE(list.availableDevices().empty());
    EXPECT_GE(test.linesWith("Direct reachability probe key=AA:BB:CC:DD:EE:01 connected=false result=false"), 2u);

    // The receiver answers again (now on a port that listens): the next probe publishes it before any update.
    LoopbackPort listening(LoopbackPort::Listen::Yes);
    list.setConnectionFactory([&](const std::string&, uint16_t) {
        return platform::network::Connection::makeTCP("127.0.0.1", listening.port());
    });
    test.world.advance(1s);
    test.settleProbes();
    EXPECT_EQ(list.availableDevices(), RLYDeviceSet{device});
    EXPECT_TRUE(list.hasRecentSuccessfulProbe(*device));
    list.stopBrowsing();
    test.world.advance(12s);
    EXPECT_TRUE(list.hasRecentSuccessfulProbe(*device));
    test.world.advance(1ms);
    EXPECT_FALSE(list.hasRecentSuccessfulProbe(*device));
}

TEST(RLYDeviceList, BoundedScanSucceedsAtOnceTimesOutOrFindsAReceiverAtTheDeadline)
{
    ReceiverTestWorld test;
    auto& list = *test.list;
    std::vector<RLYScanOutcome> outcomes;
    const auto record = [&](RLYScanOutcome outcome) { outcomes.push_back(outcome); };
    list.scan(5, record);   // Scanning disabled.
    test.world.runUntilIdle();
    list.setScanningEnabled(true);
    test.world.advance(31s);
    list.scan(0, record);
    test.world.runUntilIdle();
    EXPECT_EQ(list.browsingCount(), 0);
    EXPECT_EQ(outcomes, (std::vector{RLYScanOutcome::Succeeded, RLYScanOutcome::TimedOut}));

    // The receiver shows up in the update that runs at the scan's deadline.
    outcomes.clear();
    list.scan(1.0, record);
    test.world.advance(999ms);
    test.announce(ReceiverTestWorld::receiver("Kitchen", kKitchenTXT));
    test.world.advance(1ms);
    test.world.advance(200ms);
    EXPECT_EQ(outcomes, std::vector{RLYScanOutcome::Succeeded});
    list.scan(5, record);   // Now one is reachable: at once.
    test.world.runUntilIdle();
    EXPECT_EQ(outcomes, (std::vector{RLYScanOutcome::Succeeded, RLYScanOutcome::Succeeded}));

    // A cancelled wait ends at its next look and returns its request.
    list.clearDiscoveredDevices("test");
    outcomes.clear();
    const int64_t before = list.browsingCount();
    auto handle = list.scan(5, record);
    EXPECT_EQ(list.browsingCount(), before + 1);
    test.world.advance(150ms);
    handle->cancel();
    test.world.advance(60ms);   // The next look, before the clearing's own scan 300 ms after it.
    EXPECT_EQ(outcomes, std::vector{RLYScanOutcome::Cancelled});
    EXPECT_EQ(list.browsingCount(), before);
    test.world.advance(31s);
}

TEST(RLYDeviceList, ReachabilityIsReadFromOtherThreadsWhileTheListPublishes)
{
    ReceiverTestWorld test;
    auto& list = *test.list;
    test.announce(ReceiverTestWorld::receiver("Kitchen", kKitchenTXT));
    list.setScanningEnabled(true);
    list.startBrowsing();
    test.world.advance(1s);
    const auto device = *list.availableDevices().begin();
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            (void)RLYIsReachable(*device);
            ++reads;
        }
    });
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int round = 0; round < 200; ++round) {
        list.clearDiscoveredDevices("test");
        list.updateDevices();
    }
    stop = true;
    reader.join();
    list.stopBrowsing();
    test.world.advance(31s);
}

TEST(RLYDeviceList, ServiceNamesAreLoggedWhenTheyChangeAndPickerAnswersYesForGood)
{
    ReceiverTestWorld test;
    auto& list = *test.list;
    test.announce(ReceiverTestWorld::receiver("A1B2C3D4E5F6@Kitchen (2)", kKitchenTXT));
    list.setScanningEnabled(true);
    list.startBrowsing();
    test.world.advance(3s);
    EXPECT_EQ(test.linesWith("Service names raw: [\"A1B2C3D4E5F6@Kitchen (2)\"]"), 1u);
    EXPECT_EQ(test.linesWith("Service names non-unique: [\"Kitchen\"]"), 1u);
    list.stopBrowsing();
    test.world.advance(31s);

    int asked = 0;
    list.setPickerQuestion([&](std::function<void(bool)> reply) {
        ++asked;
        reply(true);
        reply(false);   // Only the first answer counts.
    });
    std::vector<bool> answers;
    list.devicesAvailableInPickerNoNetworkPermissions([&](bool yes) { answers.push_back(yes); });
    test.world.runUntilIdle();
    list.devicesAvailableInPickerNoNetworkPermissions([&](bool yes) { answers.push_back(yes); });
    test.world.runUntilIdle();
    EXPECT_EQ(answers, (std::vector{true, true}));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(list.pickerHasSeenAirplayDevices());
}
