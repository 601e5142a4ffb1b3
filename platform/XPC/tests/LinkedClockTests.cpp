// LinkedClockTests: a test's virtual clock leads the clocks of the processes it starts, through their XPC calls.
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/ClockLink.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCListener.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::xpc;
using namespace std::chrono_literals;
using platform::testing::ClockLink;
using platform::testing::World;

namespace {

// later: answers after the given milliseconds of its own clock, with when the
// call arrived and when it answered (its virtual nanoseconds).
Interface followerInterface()
{
    Interface interface("LinkedClockFollower");
    interface.addMethod("later:reply:", {{"NSNumber"}}, std::vector<Interface::ClassList> {{"NSNumber"}, {"NSNumber"}});
    interface.addMethod("linked:", {}, std::vector<Interface::ClassList> {{"NSNumber"}});
    return interface;
}

int64_t nanosecondsNow()
{
    return dispatch::MonotonicClock::now().time_since_epoch().count();
}

int serveOnTheTestsClock(const std::string& name)
{
    World world;
    std::unique_ptr<ClockLink> follower = ClockLink::follow(world);
    auto listener = Listener::withMachServiceName(name);
    if (!listener)
        return 2;
    (*listener)->setDelegate([linked = follower != nullptr](const std::shared_ptr<Connection>& connection) {
        connection->setExportedInterface(followerInterface());
        connection->setExportedObject({
            {"later:reply:", [](Arguments arguments, ReplyHandler reply) {
                 const int64_t arrived = nanosecondsNow();
                 const auto delay = std::chrono::milliseconds(valueAt(arguments, 0).integerValue().value_or(0));
                 dispatch::Queue::main()->after(delay, [arrived, reply = std::move(reply)] {
                     reply({Value(arrived), Value(nanosecondsNow())});
                 });
             }},
            {"linked:", [linked](Arguments, ReplyHandler reply) { reply({Value(int64_t(linked))}); }},
        });
        connection->resume();
        return true;
    });
    (*listener)->resume();
    RemoteTestSupport::signalReady();
    if (follower) {
        follower->run();
        return 0;
    }
    // Unlinked, it keeps a clock of its own that nothing moves: serve until killed.
    world.runUntil([] { return false; });
    return 0;
}

const RemoteTestSupport::Roles kRoles = {{"clock-follower", serveOnTheTestsClock}};
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

// One call of later:, and what came back.
struct Later {
    std::optional<int64_t> arrived;
    std::optional<int64_t> answered;
    bool failed = false;

    void ask(const std::shared_ptr<Connection>& connection, std::chrono::milliseconds delay)
    {
        // The error, like the answer, is handed to the test's main loop, which reads both.
        connection
            ->remoteObjectProxyWithErrorHandler(
                [this](const ErrorValue&) { dispatch::Queue::main()->async([this] { failed = true; }); })
            .call("later:reply:", {Value(int64_t(delay.count()))}, [this](Arguments arguments) {
                // On the connection's queue: hand it to the test's main loop.
                const int64_t at = valueAt(arguments, 0).integerValue().value_or(-1);
                const int64_t by = valueAt(arguments, 1).integerValue().value_or(-1);
                dispatch::Queue::main()->async([this, at, by] {
                    arrived = at;
                    answered = by;
                });
            });
    }
};

class LinkedClock : public ::testing::Test {
protected:
    std::shared_ptr<Connection> connect(const std::string& name)
    {
        auto connection = Connection::withMachServiceName(name);
        connection->setRemoteObjectInterface(followerInterface());
        connection->resume();
        m_connections.push_back(connection);
        return connection;
    }

    void TearDown() override
    {
        for (const auto& connection : m_connections) {
            connection->invalidate();
            connection->queue()->sync([] { });
        }
    }

    RemoteTestSupport::Directory m_directory;
    World world;
    std::vector<std::shared_ptr<Connection>> m_connections;
};

TEST_F(LinkedClock, AFollowersTimerFiresAtTheLeadersVirtualTimeCountedFromTheCallsArrival)
{
    (void)kRolesInstalled;
    ClockLink link(world);
    RemoteTestSupport::Peer peer("clock-follower", "com.velmora.test.clock.one");
    ASSERT_TRUE(peer.ready());
    auto connection = connect("com.velmora.test.clock.one");

    struct Row {
        std::chrono::milliseconds delay;
    };
    for (const Row& row : {Row {0ms}, Row {1ms}, Row {250ms}, Row {3s}}) {
        SCOPED_TRACE(row.delay.count());
        const int64_t sent = nanosecondsNow();
        Later later;
        later.ask(connection, row.delay);
        // The leader has no deadline of its own: it can only stop where the follower's timer is.
        ASSERT_TRUE(world.advanceUntil([&] { return later.answered.has_value(); }, 10s));
        // Time never moved while the call was on its way, so the follower took it at the moment it left.
        EXPECT_EQ(*later.arrived, sent);
        EXPECT_EQ(*later.answered, sent + std::chrono::nanoseconds(row.delay).count());
        EXPECT_EQ(nanosecondsNow(), *later.answered) << "the leader stopped at the follower's deadline";
    }
}

TEST_F(LinkedClock, AnAnswerDueLaterThanAStepIsNotThereBeforeItsTime)
{
    ClockLink link(world);
    RemoteTestSupport::Peer peer("clock-follower", "com.velmora.test.clock.steps");
    ASSERT_TRUE(peer.ready());
    auto connection = connect("com.velmora.test.clock.steps");

    Later later;
    later.ask(connection, 500ms);
    world.advance(499ms);
    EXPECT_FALSE(later.answered) << "a millisecond early";
    world.advance(1ms);
    EXPECT_TRUE(later.answered);
}

TEST_F(LinkedClock, TwoFollowersAnswerInTheOrderOfTheirDeadlinesOnOneClock)
{
    ClockLink link(world);
    RemoteTestSupport::Peer first("clock-follower", "com.velmora.test.clock.first");
    RemoteTestSupport::Peer second("clock-follower", "com.velmora.test.clock.second");
    ASSERT_TRUE(first.ready());
    ASSERT_TRUE(second.ready());
    EXPECT_EQ(link.followers(), 2);
    auto toFirst = connect("com.velmora.test.clock.first");
    auto toSecond = connect("com.velmora.test.clock.second");

    const int64_t start = nanosecondsNow();
    Later slow;
    Later quick;
    slow.ask(toFirst, 700ms);
    quick.ask(toSecond, 200ms);
    std::vector<std::string> order;
    dispatch::Queue::main()->after(400ms, [&] { order.push_back("the test's own"); });
    ASSERT_TRUE(world.advanceUntil([&] {
        if (quick.answered && order.empty())
            order.push_back("quick");
        if (slow.answered && order.size() == 2)
            order.push_back("slow");
        return slow.answered.has_value();
    }, 5s));
    EXPECT_EQ(order, (std::vector<std::string> {"quick", "the test's own", "slow"}));
    EXPECT_EQ(*quick.answered - start, std::chrono::nanoseconds(200ms).count());
    EXPECT_EQ(*slow.answered - start, std::chrono::nanoseconds(700ms).count());
}

TEST_F(LinkedClock, AKilledFollowerLeavesTheLinkAndTheLeaderMovesOn)
{
    ClockLink link(world);
    RemoteTestSupport::Peer peer("clock-follower", "com.velmora.test.clock.killed");
    ASSERT_TRUE(peer.ready());
    auto connection = connect("com.velmora.test.clock.killed");
    Later later;
    later.ask(connection, 1s);
    world.advance(100ms);
    peer.kill();
    world.advance(5s);
    EXPECT_EQ(link.followers(), 0);
    EXPECT_FALSE(later.answered);
    // The interruption is a real event.
    world.runUntil([&] { return later.failed; });
}

TEST_F(LinkedClock, AProcessStartedWithoutALinkKeepsAClockOfItsOwn)
{
    RemoteTestSupport::Peer peer("clock-follower", "com.velmora.test.clock.alone");
    ASSERT_TRUE(peer.ready());
    ClockLink link(world);
    EXPECT_EQ(link.followers(), 0) << "the link is offered only to processes started after it";
    auto connection = connect("com.velmora.test.clock.alone");
    std::optional<int64_t> linked;
    connection->remoteObjectProxy().call("linked:", {}, [&](Arguments arguments) {
        const int64_t answer = valueAt(arguments, 0).integerValue().value_or(-1);
        dispatch::Queue::main()->async([&linked, answer] { linked = answer; });
    });
    world.runUntil([&] { return linked.has_value(); });
    EXPECT_EQ(*linked, 0);
}

} // namespace
