// HDXGraphTransportTests: registration, coalescing, mirrors through the daemon stand-in's registrar, the registrar
// refusing a state, and a receiver mirror that drops buffers when its receiver falls behind.
#include "HDXGraphEndpoints.h"
#include "HDXGraphRegistry.h"

#include "HDXAudioBuffer.h"
#include "HDXDispatchQueue.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"

#include "platform/Dispatch/Semaphore.h"
#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace KSAudiodClientTestSupport;
using platform::foundation::Dictionary;
using platform::foundation::Value;
namespace mach = platform::mach;

namespace {

// A receiver server published through `registry`, counting what reaches it.
struct ServedReceiver {
    // The counters are atomic because the server is handed a queue of its own, while the test
    // reads them from its own thread.
    std::atomic<int> buffers {0};
    std::atomic<HDXGraphSenderID> lastSender {0};
    std::atomic<int> senderStateUpdates {0};
    std::shared_ptr<HDXGraphReceiverServer> server;

    // The callbacks keep a bare pointer to this struct, so it must stay where it is and outlive
    // the server's use of them. The atomic members already rule out copying and moving. Tests that
    // register the server with a fixture's registry unregister it before the struct leaves scope.
    ServedReceiver(const std::shared_ptr<HDXGraphRegistry>& registry, const std::string& uid, const std::string& address)
    {
        HDXGraphReceiverCallbacks callbacks;
        callbacks.senderConfigOverride = [] { return Dictionary {{"rate", 48000}}; };
        callbacks.senderConfigOverrideSignature = [] { return std::string("override-1"); };
        callbacks.senderStateDidUpdate = [this] { ++senderStateUpdates; };
        callbacks.processSenderIOBuffer
            = [this](const std::shared_ptr<HDXAudioBuffer>&, HDXGraphSenderID sender) {
                  // The sender is stored before the count goes up. A test that has waited for the
                  // count to reach 1 can then read lastSender without a second wait.
                  lastSender = sender;
                  ++buffers;
              };
        // The server's callback must not keep the registry alive, so it holds a weak reference.
        // Once the registry is gone, a check-in does nothing.
        std::weak_ptr<HDXGraphRegistry> weak = registry;
        callbacks.checkInServerPort = [weak](mach::PortName port, const std::string& at) {
            if (auto self = weak.lock())
                self->checkInRegistryPort(port, at);
        };
        server = HDXGraphReceiverServer::create(uid, address, HDXDispatchQueue::initWithName("receiver"), &callbacks);
    }
};

// The registry's queue may still ask a sender whether it runs after the test
// has returned, so the flag is shared with the callback rather than borrowed.
using RunningFlag = std::shared_ptr<std::atomic<bool>>;

// Senders made with the same flag start and stop together, since each one reads the shared value
// whenever it is asked.
std::shared_ptr<HDXGraphSender> sender(const std::string& uid, const std::string& address, RunningFlag running)
{
    HDXGraphSenderCallbacks callbacks;
    callbacks.isRunning = [running] { return running->load(); };
    return std::make_shared<HDXGraphSender>(uid, address, &callbacks);
}

// An empty synchronous block returns once the blocks queued ahead of it have run. Work that those
// blocks queue in turn lands behind it and needs another drain. Calling this from the registry's
// own queue would wait for itself.
void drain(const std::shared_ptr<HDXGraphRegistry>& registry)
{
    registry->queue()->dispatchSync([] { });
}

} // namespace

TEST(HDXGraphRegistry, RefusesASecondEndpointAtATakenAddressOrUID)
{
    // With no client behind it, this registry is purely local, so what follows tests its own
    // bookkeeping and nothing that travels through a daemon.
    auto registry = HDXGraphRegistry::create(nullptr);
    // Each later receiver clashes with the first in exactly one key: r2 takes the address graph:a
    // again, and the second r1 takes the UID again at the free address graph:b. That way each
    // check is reached separately.
    ServedReceiver first(registry, "r1", "graph:a");
    ServedReceiver sameAddress(registry, "r2", "graph:a");
    ServedReceiver sameUID(registry, "r1", "graph:b");
    auto running = std::make_shared<std::atomic<bool>>(false);
    auto feeding = sender("s1", "graph:a", running);
    auto sameSenderUID = sender("s1", "graph:b", running);

    // The capture has to exist before the registrations, because a refusal shows up as a logged
    // check failure and the test carries on past it.
    ZLLogCapture capture;
    registry->registerReceiver(first.server);
    registry->registerReceiver(sameAddress.server);
    registry->registerReceiver(sameUID.server);
    registry->registerSender(feeding);
    // Several senders may feed one address, so a shared address is no ground for refusal. What is
    // refused is the same object twice at one address, and then a different object under the taken
    // UID s1.
    registry->registerSender(feeding);
    registry->registerSender(sameSenderUID);
    EXPECT_TRUE(capture.contains("Check failed: [_addressToReceiverMap objectForKey:address] == nil"));
    EXPECT_TRUE(capture.contains("Check failed: [_uidToReceiverMap objectForKey:uid] == nil"));
    EXPECT_TRUE(capture.contains("Check failed: ![senders containsObject:sender]"));
    EXPECT_TRUE(capture.contains("Check failed: [_uidToSenderMap objectForKey:uid] == nil"));
    EXPECT_EQ(registry->receiverWithAddress("graph:a"), first.server);
    EXPECT_EQ(registry->receivers().size(), 1u);
    EXPECT_EQ(registry->sendersWithAddress("graph:a").size(), 1u);
    // The sender refused for its UID must not linger in the address list either, so graph:b stays
    // empty.
    EXPECT_TRUE(registry->sendersWithAddress("graph:b").empty());

    // A receiver registered where a sender runs hears of it at once.
    *running = true;
    ServedReceiver late(registry, "r3", "graph:a2");
    registry->registerSender(sender("s2", "graph:a2", running));
    registry->registerReceiver(late.server);
    // The count is read without a drain, so the notification has to arrive before registerReceiver
    // returns.
    EXPECT_EQ(late.senderStateUpdates, 1);

    Dictionary state = registry->clientRegistryState();
    Value stateValue(state);
    EXPECT_TRUE(HDXGraphRegistry::isRegistryStateValid(&stateValue));
    // The two entries are r1 at graph:a and r3 at graph:a2. The refused receivers must not leak
    // into the state that is published.
    EXPECT_EQ(state.find("receivers")->array()->size(), 2u);
    // A receivers entry of the wrong type spoils a state, while a state that has none at all is
    // still valid.
    Value noArray(Dictionary {{"signature", "s"}, {"receivers", "x"}});
    Value bare(Dictionary {{"signature", "s"}});
    EXPECT_FALSE(HDXGraphRegistry::isRegistryStateValid(&noArray));
    EXPECT_TRUE(HDXGraphRegistry::isRegistryStateValid(&bare));
}

// The first run is held open while a hundred requests arrive. They have to fold into a single
// further run: not be lost, and not run a hundred times.
TEST(HDXGraphRegistry, AHundredUpdatesDuringOneRunLeadToOneMoreRun)
{
    auto registry = HDXGraphRegistry::create(nullptr);
    platform::dispatch::Semaphore entered;
    platform::dispatch::Semaphore release;
    std::atomic<int> runs {0};
    registry->setClientRegistryDidUpdateCallBack([&] {
        // The first run alone blocks. A later one passes straight through, so the count can settle
        // without another signal.
        if (++runs == 1) {
            entered.signal();
            release.wait();
        }
    });
    registry->clientRegistryDidUpdate();
    // The requests must arrive while a run is in progress. Without this wait they could be merged
    // into the first run before it began, and the count would end at 1.
    ASSERT_TRUE(entered.wait(std::chrono::seconds(5)));
    for (int i = 0; i < 100; ++i)
        registry->clientRegistryDidUpdate();
    release.signal();
    // The first drain lets the held run finish, and the second covers a run that was queued behind
    // it. The total is then 1 held run plus 1 for the hundred requests, which makes 2.
    drain(registry);
    drain(registry);
    EXPECT_EQ(runs, 2);
}

// Two registries with a client each stand for two processes that share one daemon. By convention
// m_serving publishes receivers and m_feeding sees them as mirrors.
class HDXGraphRegistryThroughTheDaemon : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    // Kept apart from SetUp so that a test can tear down the default daemon and start one with
    // other options.
    void start(orbaudiod::DaemonOptions options)
    {
        m_daemon = startDaemon(std::move(options));
        // This assertion leaves start before the registries are made. TearDown still runs after
        // that, which is why it checks its pointers for null.
        ASSERT_TRUE(m_daemon);
        m_serving = HDXGraphRegistry::create(KSAudiodClient::create());
        m_feeding = HDXGraphRegistry::create(KSAudiodClient::create());
    }
    void TearDown() override
    {
        // Work still queued would run against a daemon already gone, or after the test's end.
        for (const auto& registry : {m_serving, m_feeding})
            if (registry)
                drain(registry);
        m_serving.reset();
        m_feeding.reset();
        if (m_daemon)
            m_daemon->stop();
    }
    // Polls until the first mirror has a usable port, since a mirror can be listed before its port
    // is known. After a timeout the result may be null, or a mirror still without a port. It takes
    // the first mirror it finds, so it suits tests that publish one receiver.
    std::shared_ptr<HDXGraphReceiverClient> mirrorIn(const std::shared_ptr<HDXGraphRegistry>& registry)
    {
        std::shared_ptr<HDXGraphReceiverClient> found;
        (void)eventually([&] {
            // The other side's state arrives asynchronously, so each pass requests a fresh update
            // and lets it run before looking.
            registry->clientRegistryDidUpdate();
            drain(registry);
            auto mirrors = registry->receiversWithClass<HDXGraphReceiverClient>();
            found = mirrors.empty() ? nullptr : mirrors[0];
            return found && mach::isValidName(found->serverPort());
        });
        return found;
    }

    // Declared first and therefore destroyed last, after the daemon and both registries.
    RemoteTestSupport::Directory m_directory;
    std::unique_ptr<orbaudiod::Daemon> m_daemon;
    std::shared_ptr<HDXGraphRegistry> m_serving;
    std::shared_ptr<HDXGraphRegistry> m_feeding;
};

TEST_F(HDXGraphRegistryThroughTheDaemon, AReceiverIsMirroredAndItsSendersStateReachesIt)
{
    ServedReceiver receiver(m_serving, "r1", "graph:mix");
    m_serving->registerReceiver(receiver.server);
    auto mirror = mirrorIn(m_feeding);
    ASSERT_TRUE(mirror);
    EXPECT_EQ(mirror->address(), "graph:mix");
    // These values come from the ServedReceiver callbacks in the serving registry, so they show
    // that the override and its signature both crossed the daemon.
    EXPECT_EQ(mirror->senderConfigOverrideSignature(), "override-1");
    EXPECT_EQ(mirror->senderConfigOverride(), (Dictionary {{"rate", 48000}}));

    // A remote sender that starts running makes the receiver hear it.
    auto running = std::make_shared<std::atomic<bool>>(false);
    auto feeding = sender("s1", "graph:mix", running);
    m_feeding->registerSender(feeding);
    *running = true;
    // Flipping the flag notifies nobody. The registry has to be told to update before it asks the
    // sender again and can publish that it runs.
    m_feeding->clientRegistryDidUpdate();
    EXPECT_TRUE(eventually([&] {
        m_serving->clientRegistryDidUpdate();
        drain(m_serving);
        return receiver.senderStateUpdates > 0;
    }));

    auto buffer = HDXAudioBuffer::create(2, 64, 48000, true, true);
    mirror->processSenderIOBuffer(buffer, feeding->senderID());
    EXPECT_TRUE(eventually([&] { return receiver.buffers == 1; }));
    EXPECT_EQ(receiver.lastSender, 0u) << "by the wire from this process: no peer, and no sender's number";
    // The receiver is a local whose callbacks point into it, so it leaves the registry before the
    // scope ends.
    m_serving->unregisterReceiver(receiver.server);
}

// One graph run in two processes publishes the same endpoint UIDs from both. The other copy's
// entries are refused here; when that copy's endpoints go, or the daemon does, this process's
// own endpoints stay registered and served.
TEST_F(HDXGraphRegistryThroughTheDaemon, AnotherProcessesCopyOfAnEndpointGoingLeavesTheLocalOneInPlace)
{
    auto running = std::make_shared<std::atomic<bool>>(true);
    ServedReceiver local(m_feeding, "r1", "graph:mix");
    auto localSender = sender("s1", "graph:out", running);
    ServedReceiver copy(m_serving, "r1", "graph:mix");
    auto copiedSender = sender("s1", "graph:out", running);
    // Both copies are in place before the serving side mirrors anything, so each side holds its own.
    auto held = std::make_shared<platform::dispatch::Semaphore>();
    auto release = std::make_shared<platform::dispatch::Semaphore>();
    // The block occupies the serving queue, so mirroring work waits behind it while both sides
    // register. The registrations themselves must not wait on that queue, or the test would hang.
    // The semaphores are shared with the block because it may outlive this scope.
    m_serving->queue()->dispatchAsync([held, release] {
        held->signal();
        release->wait();
    });
    ASSERT_TRUE(held->wait(std::chrono::seconds(5)));
    m_feeding->registerReceiver(local.server);
    m_feeding->registerSender(localSender);
    m_serving->registerReceiver(copy.server);
    m_serving->registerSender(copiedSender);

    ZLLogCapture capture;
    // Waits for a log line because a refused copy leaves no mirror to look up. Each pass updates
    // the serving side first, so that the feeding side can pick up its newest state in the same
    // pass.
    const auto seen = [&](const std::string& line) {
        return eventually([&] {
            m_serving->clientRegistryDidUpdate();
            drain(m_serving);
            m_feeding->clientRegistryDidUpdate();
            drain(m_feeding);
            return capture.contains(line);
        });
    };
    // Comparing object identity by UID and by address shows that no mirror took the local
    // receiver's place. The port check catches a server that was invalidated while still listed,
    // and the size of 1 catches a second sender joining the address.
    const auto expectLocalInPlace = [&] {
        EXPECT_EQ(m_feeding->receiverWithUID("r1"), local.server);
        EXPECT_EQ(m_feeding->receiverWithAddress("graph:mix"), local.server);
        EXPECT_TRUE(mach::isValidName(local.server->port())) << "the local receiver was invalidated";
        EXPECT_EQ(m_feeding->senderWithUID("s1"), localSender);
        EXPECT_EQ(m_feeding->sendersWithAddress("graph:out").size(), 1u);
    };
    release->signal();
    ASSERT_TRUE(seen("Add receiver client: graph:mix [r1]"));
    ASSERT_TRUE(seen("Add sender client: [s1]"));
    expectLocalInPlace();

    m_serving->unregisterReceiver(copy.server);
    m_serving->unregisterSender(copiedSender);
    ASSERT_TRUE(seen("Remove receiver client: graph:mix [r1]"));
    ASSERT_TRUE(seen("Remove sender client: [s1]"));
    expectLocalInPlace();

    // A disconnect takes every mirror away, and only the mirrors.
    ServedReceiver again(m_serving, "r1", "graph:mix");
    // The capture still holds the Add line of the first round, which would satisfy the next wait
    // at once.
    capture.clear();
    m_serving->registerReceiver(again.server);
    ASSERT_TRUE(seen("Add receiver client: graph:mix [r1]"));
    // Cleared again so that a Remove line found below can only come from after the stop.
    capture.clear();
    m_daemon->stop();
    // The pass drains but requests no update, so the removal has to be set off by the disconnect
    // itself.
    EXPECT_TRUE(eventually([&] {
        drain(m_feeding);
        return capture.contains("Remove receiver client: graph:mix [r1]");
    }));
    expectLocalInPlace();
    m_serving->unregisterReceiver(again.server);
    m_feeding->unregisterReceiver(local.server);
}

TEST_F(HDXGraphRegistryThroughTheDaemon, AStateTheRegistrarRefusedIsSentAgain)
{
    // SetUp has already started a daemon with default options. It is taken down here so that the
    // next one can be told to refuse a state.
    TearDown();
    orbaudiod::DaemonOptions options;
    options.families.refusedRegistrarStates = 1;
    start(options);
    // Starts before the registration, so that the refusal of the first state is on record for the
    // check at the end.
    ZLLogCapture capture;
    ServedReceiver receiver(m_serving, "r1", "graph:mix");
    m_serving->registerReceiver(receiver.server);
    // Only the serving side changes; without a second send the feeding side would never see it.
    std::shared_ptr<HDXGraphReceiverClient> mirror;
    // The serving registry is merely drained here and never asked to update. If a mirror appears,
    // it has sent its state again by itself.
    EXPECT_TRUE(eventually([&] {
        drain(m_serving);
        m_feeding->clientRegistryDidUpdate();
        drain(m_feeding);
        auto mirrors = m_feeding->receiversWithClass<HDXGraphReceiverClient>();
        return !mirrors.empty();
    }));
    EXPECT_TRUE(capture.contains("_setServerState: state not accepted"));
    m_serving->unregisterReceiver(receiver.server);
}

TEST(HDXGraphReceiverClient, AFullReceiverDropsAndLogsTheFirstAndEveryThousandthDrop)
{
    mach::PortName port = mach::MACH_PORT_NULL;
    // A real port that nobody reads from, so that its queue fills. The send right goes in under
    // the same name because the mirror sends to the very name its lookup returns.
    ASSERT_EQ(mach::allocate(mach::Right::Receive, &port), mach::KERN_SUCCESS);
    ASSERT_EQ(mach::insertRight(port, port, mach::MACH_MSG_TYPE_MAKE_SEND), mach::KERN_SUCCESS);
    HDXGraphReceiverCallbacks callbacks;
    callbacks.lookUpServerPort = [port](const std::string&) { return port; };
    auto mirror = std::make_shared<HDXGraphReceiverClient>(
        Dictionary {{"uid", "r1"}, {"address", "graph:mix"}, {"senderConfigOverride", Value(Dictionary {})},
            {"senderConfigOverrideSignature", "x"}},
        &callbacks);
    auto buffer = HDXAudioBuffer::create(2, 16, 48000, true, true);
    ZLLogCapture capture;
    // Five fit the receiver's queue; the next 1001 are dropped.
    for (int i = 0; i < 5 + 1001; ++i)
        mirror->processSenderIOBuffer(buffer, 1);
    // Of 1006 sends the port takes 5, which is the default Mach queue limit, and the remaining
    // 1001 are counted as dropped.
    EXPECT_EQ(mirror->droppedBufferCount(), 1001u);
    std::vector<std::string> warnings;
    for (const auto& record : capture.records())
        if (record.level == ZLLogLevelWarning)
            warnings.push_back(record.text);
    // Drops 1 and 1001 are logged, a thousand apart, and the 999 in between stay silent. This is
    // an assertion because the lines below index into the list.
    ASSERT_EQ(warnings.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the bracketed rest of the message open.
    EXPECT_EQ(warnings[0].rfind("Receiver behind, dropped 1 buffers [", 0), 0u);
    // The figure is the running total, not the number dropped since the last warning.
    EXPECT_EQ(warnings[1].rfind("Receiver behind, dropped 1001 buffers [", 0), 0u);
    // The mirror is invalidated before the receive right is given up, which destroys the port
    // together with the five messages still queued in it.
    mirror->invalidate();
    (void)mach::modRefs(port, mach::Right::Receive, -1);

    // Without a port nothing is sent and nothing counted.
    HDXGraphReceiverCallbacks none;
    none.lookUpServerPort = [](const std::string&) { return mach::MACH_PORT_NULL; };
    HDXGraphReceiverClient unpublished(Dictionary {{"uid", "r2"}, {"address", "graph:none"}}, &none);
    unpublished.processSenderIOBuffer(buffer, 1);
    EXPECT_EQ(unpublished.droppedBufferCount(), 0u);
}

TEST(HDXGraphReceiverClient, KeepsItsOverrideWhenTheSignatureIsUnchanged)
{
    HDXGraphReceiverClient mirror(Dictionary {{"uid", "r1"}, {"address", "a"}, {"senderConfigOverride", Value(Dictionary {{"k", 1}})},
                                      {"senderConfigOverrideSignature", "s1"}},
        nullptr);
    // The signature decides, not the content. With s1 unchanged, the new override k = 2 is ignored
    // and the update reports no change; with s2 below, k = 3 is taken over.
    EXPECT_FALSE(mirror.updateFromState(Dictionary {{"senderConfigOverride", Value(Dictionary {{"k", 2}})},
        {"senderConfigOverrideSignature", "s1"}}));
    EXPECT_EQ(mirror.senderConfigOverride(), (Dictionary {{"k", 1}}));
    EXPECT_TRUE(mirror.updateFromState(Dictionary {{"senderConfigOverride", Value(Dictionary {{"k", 3}})},
        {"senderConfigOverrideSignature", "s2"}}));
    EXPECT_EQ(mirror.senderConfigOverride(), (Dictionary {{"k", 3}}));

    // Without a bypass block, a bypass buffer goes the ordinary way.
    int delivered = 0;
    HDXGraphReceiverCallbacks callbacks;
    HDXGraphSenderID from = 0;
    // Plain locals are enough, because the buffer has to be delivered on this thread before the
    // call returns. The checks below read them without waiting.
    callbacks.processSenderIOBuffer = [&](const std::shared_ptr<HDXAudioBuffer>&, HDXGraphSenderID sender) {
        from = sender;
        ++delivered;
    };
    HDXGraphReceiver receiver("r", "a", &callbacks);
    receiver.processSenderIOBypass(HDXAudioBuffer::create(1, 1, 48000, true, true), 7);
    EXPECT_EQ(delivered, 1);
    // The sender's number has to survive the detour through the bypass call.
    EXPECT_EQ(from, 7u);
}
