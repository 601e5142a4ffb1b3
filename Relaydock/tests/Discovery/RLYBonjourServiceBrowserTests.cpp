// RLYBonjourServiceBrowserTests: finds, duplicates, removals, resolve outcomes, TXT updates and revalidation on the simulated network.
#include "RLYBonjourServiceBrowser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "ZLDebug.h"
#include "ZLLogCapture.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Network/SimulatedNetwork.h"
#include "platform/Network/TXTRecord.h"

using namespace std::chrono_literals;
using platform::network::SimulatedNetwork;
using platform::network::SimulatedReceiver;

namespace {

// Stands in for the owner of the browser. The two sets decide which devices count as connected,
// and so which services are spared from pruning; refreshed records the services whose device the
// browser asked to refresh, in call order.
struct FakeHost : RLYBonjourBrowserHost {
    bool hasConnectedDeviceForUID(const std::string& uid) override { return connectedUIDs.contains(uid); }
    bool hasConnectedDeviceForMac(const std::string& mac) override { return connectedMacs.contains(mac); }
    void refreshDevice(const RLYServicePtr& service) override { refreshed.push_back(service); }
    bool legacyAirPlay() override { return legacy; }

    std::set<std::string> connectedUIDs;
    std::set<std::string> connectedMacs;
    std::vector<RLYServicePtr> refreshed;
    bool legacy = false;
};

// Encodes a record as the bytes a receiver would send, so that the tests pass through the
// browser's own parsing instead of handing it a finished record.
std::vector<uint8_t> txtBytes(const RLYTxtRecord& record)
{
    platform::network::TXTDictionary dictionary;
    for (const auto& [key, value] : record)
        dictionary.emplace(key, platform::network::TXTValue(value.begin(), value.end()));
    return platform::network::dataFromTXTRecordDictionary(dictionary).value();
}

// Runs a real browser against the simulated network under a controlled clock. Tests announce or
// withdraw receivers, let the world run until idle or advance it, and then look at the browser's
// lists and at the captured log lines.
class RLYBonjourServiceBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some of the expected lines are logged at debug level, such as the one for a transient
        // resolve failure.
        ZLSetLog(ZLLogLevelDebug);
        // The simulated network is shared by the whole process, so receivers of an earlier test
        // would be found here too.
        SimulatedNetwork::shared().reset();
        browser = RLYBonjourServiceBrowser::create();
        browser->setHost(host);
        // Notes the length of each list the observer is given; the last entry is the current
        // length. The closure refers to the fixture, so it may be called only while the fixture
        // lives.
        browser->setServicesObserver([this](const std::vector<RLYServicePtr>& services) { assignments.push_back(services.size()); });
    }
    void TearDown() override
    {
        // Browsing ends first so that no new finds come in while the services are removed. The
        // queued work then runs while the fixture's members still exist, and the network is
        // cleared last.
        browser->stopBrowsing();
        browser->removeAllServices();
        world.runUntilIdle();
        SimulatedNetwork::shared().reset();
    }

    // The default address belongs to a range reserved for documentation, so the service is not
    // taken for one of this computer. The default device id is the same for each receiver; tests
    // in which it matters pass their own record.
    static SimulatedReceiver receiver(const std::string& name, RLYTxtRecord txt = {{"deviceid", "AA:BB:CC:DD:EE:01"}},
        std::vector<std::string> addresses = {"192.0.2.10"}, std::string type = "_airplay._tcp.")
    {
        SimulatedReceiver made;
        made.type = std::move(type);
        made.name = name;
        made.hostName = name + ".local.";
        made.addresses = std::move(addresses);
        made.txt = txtBytes(txt);
        return made;
    }

    // Keeps the order of the list, so comparing the result also checks the order of the services.
    std::vector<std::string> keys(const std::vector<RLYServicePtr>& list) const
    {
        std::vector<std::string> result;
        for (const auto& service : list)
            result.push_back(serviceKey(*service));
        return result;
    }

    // Counts lines, not occurrences: a line that contains the fragment twice adds one. A fragment
    // that is the beginning of a longer text matches that as well, so keys and numbers should be
    // given in full where they could be confused.
    size_t linesWith(const std::string& fragment) const
    {
        size_t count = 0;
        for (const std::string& text : capture.texts())
            count += text.find(fragment) != std::string::npos;
        return count;
    }

    // Declared first and therefore destroyed last, after the browser and the host that work in it.
    platform::testing::World world;
    ZLLogCapture capture;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<RLYBonjourServiceBrowser> browser;
    std::vector<size_t> assignments;
};

} // namespace

TEST_F(RLYBonjourServiceBrowserTest, FoundServicesAreResolvedOnceAndRepeatsOnlyRefreshTheirMarks)
{
    SimulatedNetwork::shared().announce(receiver("Kitchen"));
    browser->startBrowsing();
    world.runUntilIdle();
    EXPECT_EQ(keys(browser->services()), std::vector<std::string>{"local.|_airplay._tcp.|Kitchen"});
    EXPECT_TRUE(browser->unresolved().empty());
    // Keeping the pointer lets the checks below tell the same object from a new one with the same
    // key.
    const auto service = browser->services().front();
    EXPECT_EQ(rlyTxtRecord(*service), (RLYTxtRecord{{"deviceid", "AA:BB:CC:DD:EE:01"}}));
    EXPECT_EQ(localServiceFlag(*service), false);
    EXPECT_EQ(linesWith("netServiceDidResolveAddress key=local.|_airplay._tcp.|Kitchen host=Kitchen.local. addresses=1 "
                        "deviceid=AA:BB:CC:DD:EE:01 gid=nil psgid=nil igl=nil"),
        1u);

    // Set by hand so that the repeated find has a mark to clear.
    setValidationMisses(*service, 1);
    SimulatedNetwork::shared().announce(receiver("Kitchen"));
    world.runUntilIdle();
    EXPECT_EQ(linesWith("didFindService duplicate key=local.|_airplay._tcp.|Kitchen unresolved=false resolved=true"), 1u);
    // The comparison is by pointer: the repeat neither replaces the first object nor adds a second
    // one.
    EXPECT_EQ(browser->services(), std::vector<RLYServicePtr>{service});
    EXPECT_EQ(validationMisses(*service), 0);
    // The log has not been cleared since the start, so one line in total means the repeat started
    // no second resolve.
    EXPECT_EQ(linesWith("resolve start key="), 1u);
}

TEST_F(RLYBonjourServiceBrowserTest, RemovalTakesEveryObjectOfTheKeyOnceThenIsStale)
{
    for (const char* name : {"A", "B", "C"})
        SimulatedNetwork::shared().announce(receiver(name));
    browser->startBrowsing();
    world.runUntilIdle();
    ASSERT_EQ(browser->services().size(), 3u);
    // A copy of the pointer, which keeps the service alive after the list has dropped it, so that
    // it can be reported again below.
    auto removed = browser->services()[1];
    SimulatedNetwork::shared().withdraw("local.", "_airplay._tcp.", "B");
    world.runUntilIdle();
    EXPECT_EQ(keys(browser->services()), (std::vector<std::string>{"local.|_airplay._tcp.|A", "local.|_airplay._tcp.|C"}));
    EXPECT_EQ(linesWith("didRemoveService key=local.|_airplay._tcp.|B unresolved 0->0 services 3->2"), 1u);
    // The wrapper of the service has to go with it.
    EXPECT_EQ(browser->existingWrapper(*removed), nullptr);

    // The browser passed here is a current one, but the key is no longer in either list.
    browser->didRemoveService(browser->browsers().front(), removed);
    EXPECT_EQ(linesWith("ignoring stale didRemoveService key=local.|_airplay._tcp.|B"), 1u);
    // The service is as unknown as before, yet the log names the browser as the reason: whether
    // the browser is current is checked before the key is looked up.
    browser->didRemoveService(platform::network::ServiceBrowser::create("_airplay._tcp"), removed);
    EXPECT_EQ(linesWith("ignoring removal from stale browser"), 1u);
}

TEST_F(RLYBonjourServiceBrowserTest, FailedResolveLeavesUnresolvedWithoutRetryAndLogsByKind)
{
    using platform::network::NetServiceErrorDictionary;
    struct Row {
        const char* name;
        NetServiceErrorDictionary error;
        int32_t level;
    };
    // Only code -72003 together with domain 10 counts as transient and is logged at debug level.
    // Changing the domain, leaving it out or changing the code makes it an error. The outcome for
    // the lists is the same in all four rows.
    const Row rows[] = {
        {"in progress, net-services domain", {{"NSNetServicesErrorCode", -72003}, {"NSNetServicesErrorDomain", 10}}, ZLLogLevelDebug},
        {"in progress, other domain", {{"NSNetServicesErrorCode", -72003}, {"NSNetServicesErrorDomain", 11}}, ZLLogLevelError},
        {"in progress without a domain", {{"NSNetServicesErrorCode", -72003}}, ZLLogLevelError},
        {"not found", {{"NSNetServicesErrorCode", -72002}, {"NSNetServicesErrorDomain", 10}}, ZLLogLevelError},
    };
    browser->startBrowsing();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so the count of one resolve below is that of this row alone.
        capture.clear();
        // The row's name becomes the service name, which gives each row a key of its own and keeps
        // it from being taken for a repeat.
        auto failing = receiver(row.name);
        // Has to be set before the announcement, because the browser is already running and
        // resolves the service as soon as it is found.
        failing.resolveError = row.error;
        SimulatedNetwork::shared().announce(failing);
        world.runUntilIdle();
        EXPECT_TRUE(browser->unresolved().empty());
        EXPECT_TRUE(browser->services().empty());
        EXPECT_EQ(linesWith("resolve start"), 1u);
        // Without this flag the loop would pass even if no failure had been logged at all.
        bool found = false;
        for (const auto& record : capture.records()) {
            if (record.text.find("didNotResolve") != std::string::npos) {
                found = true;
                EXPECT_EQ(record.level, row.level);
                // The word "transient" must appear in the debug line and in no error line.
                EXPECT_EQ(record.text.find("transient") != std::string::npos, row.level == ZLLogLevelDebug);
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(RLYBonjourServiceBrowserTest, LocalServicesStayOutUnlessTheirHostIsAnAPNode)
{
    // Both receivers have a loopback address and would be local by it; they differ in their host
    // names.
    auto own = receiver("Own", {{"deviceid", "AA:BB:CC:DD:EE:02"}}, {"127.0.0.1"});
    auto node = receiver("Node", {{"deviceid", "AA:BB:CC:DD:EE:03"}}, {"127.0.0.1"});
    // Replaces "Node.local.", which receiver() made from the name. The capitals show that the AP
    // node test ignores case.
    node.hostName = "AP-NODE-7.local.";
    SimulatedNetwork::shared().announce(own);
    SimulatedNetwork::shared().announce(node);
    browser->startBrowsing();
    world.runUntilIdle();
    EXPECT_EQ(keys(browser->services()), std::vector<std::string>{"local.|_airplay._tcp.|Node"});
    // A service recognised as local is dropped from the waiting list too, not left there
    // unresolved.
    EXPECT_TRUE(browser->unresolved().empty());
    EXPECT_EQ(linesWith("ignoring local service key=local.|_airplay._tcp.|Own"), 1u);
}

TEST_F(RLYBonjourServiceBrowserTest, TxtUpdateStoresTheRecordForgetsTheUIDAndRefreshesTheDevice)
{
    SimulatedNetwork::shared().announce(receiver("Kitchen"));
    browser->startBrowsing();
    world.runUntilIdle();
    const auto service = browser->services().front();
    // The UID may depend on the record, so a stored one is out of date once the record changes.
    // This value and the miss below are planted to show that the update clears both.
    setRlyDeviceUID(*service, "com.velmora.Relaydock::old");
    setValidationMisses(*service, 1);
    // The new record replaces the old one as a whole; its device id differs and "gid" is new.
    SimulatedNetwork::shared().updateTXT("local.", "_airplay._tcp.", "Kitchen", txtBytes({{"deviceid", "AA"}, {"gid", "G"}}));
    world.runUntilIdle();
    EXPECT_EQ(rlyTxtRecord(*service), (RLYTxtRecord{{"deviceid", "AA"}, {"gid", "G"}}));
    EXPECT_EQ(rlyStoredDeviceUID(*service), std::nullopt);
    EXPECT_EQ(validationMisses(*service), 0);
    // One refresh, with the object that is already in the list.
    EXPECT_EQ(host->refreshed, std::vector<RLYServicePtr>{service});
    EXPECT_EQ(linesWith("txt key=local.|_airplay._tcp.|Kitchen deviceid=AA gid=G psgid=nil igl=nil"), 1u);
}

TEST_F(RLYBonjourServiceBrowserTest, ServicesUnseenInTwoRevalidationsArePrunedUnlessTheirDeviceIsConnected)
{
    for (const char* name : {"Gone", "Spared"})
        SimulatedNetwork::shared().announce(receiver(name));
    browser->startBrowsing();
    world.runUntilIdle();
    ASSERT_EQ(browser->services().size(), 2u);
    const auto spared = browser->services()[1];
    // The stored UID is what ties the service to the connected device of the host.
    setRlyDeviceUID(*spared, "com.velmora.Relaydock::spared");
    host->connectedUIDs.insert("com.velmora.Relaydock::spared");
    // They leave the network while nobody browses: no removal reaches the
    // browser, no new browser finds them and no re-resolve answers.
    browser->stopBrowsing();
    // Lets the stop take effect before the receivers are withdrawn, so that no removal is still
    // delivered.
    world.runUntilIdle();
    for (const char* name : {"Gone", "Spared"})
        SimulatedNetwork::shared().withdraw("local.", "_airplay._tcp.", name);

    // Each start with services in the list begins a revalidation that is judged after four
    // seconds. "Gone" has one miss after the first round and two after the second, which is when
    // it is pruned.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        browser->stopBrowsing();
        browser->startBrowsing();
        // One millisecond before the end nothing may be counted yet; the next step reaches exactly
        // four seconds.
        world.advance(3999ms);
        EXPECT_EQ(linesWith("revalidate miss local.|_airplay._tcp.|Gone misses=" + std::to_string(round)), 0u);
        world.advance(1ms);
        EXPECT_EQ(linesWith("revalidate miss local.|_airplay._tcp.|Gone misses=" + std::to_string(round)), 1u);
        // The log is kept over both rounds, so the total equals the number of the round.
        EXPECT_EQ(linesWith("keeping stale service for connected device uid=com.velmora.Relaydock::spared"), size_t(round));
        // The connected device's service collects no misses, so it does not come any closer to
        // being pruned while the device stays connected.
        EXPECT_EQ(validationMisses(*spared), 0);
    }
    EXPECT_EQ(keys(browser->services()), std::vector<std::string>{"local.|_airplay._tcp.|Spared"});
    EXPECT_EQ(linesWith("pruning stale services: [\"local.|_airplay._tcp.|Gone\"]"), 1u);
}

TEST_F(RLYBonjourServiceBrowserTest, ASecondRevalidationReplacesTheFirstAndNoServicesStartsNone)
{
    // With no services there is nothing to check, so neither a token nor a task is left behind and
    // nothing is logged.
    browser->revalidate(4.0);
    EXPECT_FALSE(browser->activeValidationToken());
    EXPECT_FALSE(browser->hasValidationTask());
    EXPECT_EQ(linesWith("revalidate"), 0u);

    SimulatedNetwork::shared().announce(receiver("Kitchen"));
    browser->startBrowsing();
    world.runUntilIdle();
    // Set only after the first resolve has succeeded, so that the service is in the list and its
    // next resolve, the one made by the revalidation, fails.
    SimulatedNetwork::shared().setResolveError("local.", "_airplay._tcp.", "Kitchen",
        platform::network::NetServiceErrorDictionary{{"NSNetServicesErrorCode", -72002}});
    // Counted from here, the first run would end at 4 s. The second begins at 1 s and ends at 5 s.
    // After 1 s and 3 s nothing has been logged, so the first run was given up; the last second
    // brings the result of the second.
    browser->revalidate(4.0);
    world.advance(1s);
    browser->revalidate(4.0);
    world.advance(3s);
    EXPECT_EQ(linesWith("revalidate stale count="), 0u);
    world.advance(1s);
    EXPECT_EQ(linesWith("revalidate stale count=1"), 1u);
    // One miss, not two: the run that was replaced counted nothing.
    EXPECT_EQ(validationMisses(*browser->services().front()), 1);
}

TEST_F(RLYBonjourServiceBrowserTest, RestartFollowsTheLegacySettingAndKeepsResolvedServices)
{
    SimulatedNetwork::shared().announce(receiver("Kitchen"));
    // Announced from the beginning, but not found as long as the legacy setting is off, since
    // nobody browses for its type.
    SimulatedNetwork::shared().announce(receiver("0011223344AA@Kitchen", {{"deviceid", "x"}}, {"192.0.2.10"}, "_raop._tcp."));
    browser->startBrowsing();
    world.runUntilIdle();
    EXPECT_EQ(browser->browsers().size(), 1u);
    EXPECT_EQ(browser->services().size(), 1u);
    // Starting while already browsing adds no second browser.
    browser->startBrowsing();
    EXPECT_EQ(browser->browsers().size(), 1u);

    // The setting takes effect when browsing starts, so the browser has to be stopped and started
    // again. There is then one browser for each of the two types.
    host->legacy = true;
    browser->stopBrowsing();
    EXPECT_FALSE(browser->isBrowsing());
    browser->startBrowsing();
    world.runUntilIdle();
    EXPECT_EQ(browser->browsers().size(), 2u);
    EXPECT_EQ(keys(browser->services()),
        (std::vector<std::string>{"local.|_airplay._tcp.|Kitchen", "local.|_raop._tcp.|0011223344AA@Kitchen"}));
    // "Kitchen" stayed in the list over the stop, so the new browser's find is a repeat and not a
    // new service.
    EXPECT_EQ(linesWith("didFindService duplicate key=local.|_airplay._tcp.|Kitchen"), 1u);

    browser->removeAllServices();
    world.runUntilIdle();
    EXPECT_TRUE(browser->services().empty());
    // The observer is told about the emptied list as well.
    EXPECT_EQ(assignments.back(), 0u);
}

TEST_F(RLYBonjourServiceBrowserTest, LateCompletionsAndStoppedWrappersChangeNothing)
{
    SimulatedNetwork::shared().announce(receiver("Kitchen"));
    browser->startBrowsing();
    world.runUntilIdle();
    const auto service = browser->services().front();

    // A resolve that completes after its service left both lists.
    auto stranger = platform::network::NetService::create("local.", "_airplay._tcp.", "Stranger");
    // The service was never found by the browser, so it is in neither list, just like one removed
    // while its resolve was still running. It must not be added now.
    browser->completeResolve(stranger);
    EXPECT_EQ(linesWith("ignoring stale resolve completion key=local.|_airplay._tcp.|Stranger"), 1u);
    EXPECT_EQ(browser->services().size(), 1u);

    // A resolve asked of a wrapper that was stopped but not yet forgotten is dropped by the wrapper.
    auto wrapper = browser->wrapper(stranger);
    // markStopping answers true here, the first time the wrapper is stopped.
    ASSERT_TRUE(wrapper->markStopping());
    browser->resolve(stranger, "test");
    world.runUntilIdle();
    // The browser logs the start before the wrapper drops the request, so the line appears all the
    // same.
    EXPECT_EQ(linesWith("resolve start key=local.|_airplay._tcp.|Stranger reason=test"), 1u);
    EXPECT_FALSE(stranger->hostName());

    // A TXT update that makes the service look like this computer's own: its values change, nothing else.
    setLocalServiceFlag(*service, true);
    browser->completeTXTRecordUpdate(service);
    EXPECT_EQ(linesWith("skipping txt update for local service key=local.|_airplay._tcp.|Kitchen"), 1u);
    EXPECT_TRUE(host->refreshed.empty());
    EXPECT_EQ(browser->services().size(), 1u);
}
