// SimulatedNetworkTests: browsers find and lose receivers on the main queue; resolves and TXT updates reach services on their queues.
#include "platform/Network/SimulatedNetwork.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Network/ServiceBrowser.h"

using platform::dispatch::Queue;
using namespace platform::network;

namespace {

// Runs browsers and a service object against the shared simulated network and compares the events
// they record as text. The network outlives each test, so every test resets it at both ends. Work
// is queued first and delivered by running the World until idle, after which the recorded lists
// are read. Recorder is the delegate that turns each service callback into one string.
struct Recorder : NetServiceDelegate {
    void netServiceDidResolveAddress(const std::shared_ptr<NetService>&) override { events.push_back("resolved"); }
    void netServiceDidNotResolve(const std::shared_ptr<NetService>&, const NetServiceErrorDictionary& error) override
    {
        events.push_back("failed " + std::to_string(error.at(NetServicesErrorCode)));
    }
    void netServiceDidUpdateTXTRecordData(const std::shared_ptr<NetService>&, const std::vector<uint8_t>& data) override
    {
        events.push_back("txt " + std::to_string(data.size()));
    }
    std::vector<std::string> events;   // Written on the service's queue, read once it is idle.
};

SimulatedReceiver kitchen()
{
    // The domain keeps its default, "local.", which the tests must repeat to form the same key.
    SimulatedReceiver receiver;
    receiver.type = "_airplay._tcp.";
    receiver.name = "Kitchen";
    receiver.hostName = "kitchen.local.";
    receiver.port = 7001;
    receiver.addresses = {"192.0.2.10", "fe80::1%lo"};
    // The leading 5 is the length of the single string "a=bcd".
    receiver.txt = std::vector<uint8_t>{5, 'a', '=', 'b', 'c', 'd'};
    return receiver;
}

} // namespace

TEST(SimulatedNetwork, BrowsersReportAnnouncementsAndWithdrawalsOfTheirTypeOnTheMainQueue)
{
    platform::testing::World world;
    SimulatedNetwork::shared().reset();
    // Announced before any browser exists, so the find below can only come from the receivers that
    // addBrowser() copies on start.
    SimulatedNetwork::shared().announce(kitchen());
    auto browser = ServiceBrowser::create("_airplay._tcp");
    auto other = ServiceBrowser::create("_raop._tcp");
    std::vector<std::string> heard;
    const auto handler = [&](const char* what) {
        // `what` is captured by value because it is a parameter of the outer lambda and is gone
        // when the handler runs.
        return [&heard, what](const std::shared_ptr<ServiceBrowser>& from, const std::shared_ptr<NetService>& service) {
            heard.push_back(std::string(what) + " " + from->type() + " " + service->name());
        };
    };
    browser->setHandlers(handler("find"), handler("remove"));
    // The second browser shares the same list, so a report for the wrong type would show up in the
    // final comparison.
    other->setHandlers(handler("find"), handler("remove"));
    browser->start();
    other->start();
    world.runUntilIdle();
    EXPECT_EQ(browser->netServices().size(), 1u);
    SimulatedNetwork::shared().withdraw("local.", "_airplay._tcp.", "Kitchen");
    world.runUntilIdle();
    EXPECT_TRUE(browser->netServices().empty());
    browser->stop();
    // The stopped browser is still in the network's list and is called, but returns early; no
    // second find may appear.
    SimulatedNetwork::shared().announce(kitchen());
    world.runUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::string>{"find _airplay._tcp Kitchen", "remove _airplay._tcp Kitchen"}));
    SimulatedNetwork::shared().reset();
}

TEST(SimulatedNetwork, ResolveAnswersOnTheScheduledQueueAndStopDropsTheAnswer)
{
    platform::testing::World world;
    SimulatedNetwork::shared().reset();
    SimulatedNetwork::shared().announce(kitchen());
    auto queue = Queue::createSerial("service-thread");
    auto recorder = std::make_shared<Recorder>();
    auto service = NetService::create("local.", "_airplay._tcp.", "Kitchen");
    service->setDelegate(recorder);
    service->resolveWithTimeout(0);   // Not scheduled: no answer.
    service->scheduleOnQueue(queue);
    // This block occupies the serial queue, so the answer queued by resolveWithTimeout() cannot
    // run before stop(). When it does run, the resolve generation no longer matches and nothing is
    // delivered.
    queue->sync([&] {
        service->resolveWithTimeout(0);
        service->stop();
    });
    world.runUntilIdle();
    EXPECT_TRUE(recorder->events.empty());
    // The same object resolves again, which shows that stop() drops only the pending answer.
    service->resolveWithTimeout(0);
    world.runUntilIdle();
    EXPECT_EQ(service->hostName(), "kitchen.local.");
    EXPECT_EQ(service->port(), 7001);
    ASSERT_TRUE(service->addresses());
    // The second address is checked to show that the order of the texts and the scope are both
    // kept.
    EXPECT_EQ(numericHostText(service->addresses()->at(1)), "fe80::1%lo");
    // The service hears of this without asking, because a successful resolve starts monitoring.
    SimulatedNetwork::shared().updateTXT("local.", "_airplay._tcp.", "Kitchen", {3, 'x', '=', 'y'});
    world.runUntilIdle();
    EXPECT_EQ(service->TXTRecordData(), (std::vector<uint8_t>{3, 'x', '=', 'y'}));
    SimulatedNetwork::shared().withdraw("local.", "_airplay._tcp.", "Kitchen");
    // A withdrawal sends the service object nothing; only this new resolve finds the receiver
    // missing.
    service->resolveWithTimeout(0);
    world.runUntilIdle();
    // "txt 4" counts the length byte plus the three bytes of "x=y". The single "resolved" confirms
    // that the unscheduled and the stopped attempts gave no answer.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"resolved", "txt 4", "failed -72002"}));
    SimulatedNetwork::shared().reset();
}
