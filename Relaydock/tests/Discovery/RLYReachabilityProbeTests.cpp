// RLYReachabilityProbeTests: loopback probes, time-outs and races on the virtual clock, endpoints and address order.
#include "RLYReachabilityProbe.h"
#include "ReceiverTestWorld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using platform::dispatch::Queue;
using platform::network::Connection;
using platform::network::ConnectionState;
using receivers_test::LoopbackPort;

namespace {

// A connection that reports the states it is given, each after its delay on
// the virtual clock, and remembers whether it was cancelled.
class ScriptedConnection final : public Connection, public std::enable_shared_from_this<ScriptedConnection> {
public:
    struct Step {
        std::chrono::milliseconds delay;
        ConnectionState state;
    };
    explicit ScriptedConnection(std::vector<Step> steps) : m_steps(std::move(steps)) { }

    void setStateUpdateHandler(StateHandler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    void start(std::shared_ptr<Queue> queue) override
    {
        for (const Step& step : m_steps) {
            queue->after(step.delay, [self = shared_from_this(), state = step.state] {
                StateHandler handler;
                {
                    std::lock_guard lock(self->m_mutex);
                    handler = self->m_handler;
                }
                if (handler)
                    handler(state, 0);
            });
        }
    }
    void cancel() override { cancelled = true; }

    std::atomic<bool> cancelled{false};

private:
    std::vector<Step> m_steps;
    std::mutex m_mutex;
    StateHandler m_handler;
};

struct Outcomes {
    std::mutex mutex;
    std::vector<bool> results;
    std::vector<bool> cancelledBefore;   // Whether the connection was cancelled when each result came.
    size_t count()
    {
        std::lock_guard lock(mutex);
        return results.size();
    }
};

} // namespace

TEST(RLYReachabilityProbe, LoopbackListenerIsReachableAndARefusingPortIsNot)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        LoopbackPort::Listen listen;
        bool reachable;
    };
    const Row rows[] = {
        {"listening", LoopbackPort::Listen::Yes, true},
        {"refusing", LoopbackPort::Listen::No, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackPort port(row.listen);
        auto outcomes = std::make_shared<Outcomes>();
        RLYProbeTCP("127.0.0.1", port.port(), RLYProbeTimeout, [outcomes](bool result) {
            std::lock_guard lock(outcomes->mutex);
            outcomes->results.push_back(result);
        });
        world.runUntil([&] { return outcomes->count() == 1; });
        // The time-out still fires later and must not report again.
        world.advance(2s);
        std::lock_guard lock(outcomes->mutex);
        EXPECT_EQ(outcomes->results, std::vector<bool>{row.reachable});
    }
}

TEST(RLYReachabilityProbe, FirstOfReadinessFailureAndTimeOutIsTheOnlyOutcome)
{
    platform::testing::World world;
    using Step = ScriptedConnection::Step;
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::chrono::milliseconds before;   // Virtual time at which no outcome may have come yet.
        bool result;
    };
    const Row rows[] = {
        {"ready early", {{100ms, ConnectionState::Preparing}, {300ms, ConnectionState::Ready}}, 299ms, true},
        {"waiting until the time-out", {{10ms, ConnectionState::Waiting}}, 1199ms, false},
        {"ready at the same moment as the time-out", {{1200ms, ConnectionState::Ready}}, 1199ms, true},
        {"ready then failed", {{500ms, ConnectionState::Ready}, {500ms, ConnectionState::Failed}}, 499ms, true},
        {"failed then ready", {{500ms, ConnectionState::Failed}, {600ms, ConnectionState::Ready}}, 499ms, false},
        {"ready just after the time-out", {{1201ms, ConnectionState::Ready}}, 1199ms, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto connection = std::make_shared<ScriptedConnection>(row.steps);
        auto outcomes = std::make_shared<Outcomes>();
        RLYProbeTCP(
            "kitchen.local", 7000, RLYProbeTimeout,
            [outcomes, connection](bool result) {
                std::lock_guard lock(outcomes->mutex);
                outcomes->results.push_back(result);
                outcomes->cancelledBefore.push_back(connection->cancelled);
            },
            [connection](const std::string&, uint16_t) { return connection; });
        world.advance(row.before);
        EXPECT_EQ(outcomes->count(), 0u);
        world.advance(2s);
        std::lock_guard lock(outcomes->mutex);
        EXPECT_EQ(outcomes->results, std::vector<bool>{row.result});
        EXPECT_EQ(outcomes->cancelledBefore, std::vector<bool>{true});
    }
}

TEST(RLYReachabilityProbe, PortZeroIsRefusedAtOnceWithoutAConnection)
{
    platform::testing::World world;
    std::vector<bool> results;
    bool made = false;
    RLYProbeTCP("kitchen.local", 0, RLYProbeTimeout, [&](bool result) { results.push_back(result); },
        [&](const std::string&, uint16_t) {
            made = true;
            return std::shared_ptr<Connection>();
        });
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_FALSE(made);
}

TEST(RLYReachabilityProbe, EndpointTakesTheTrimmedHostOrFirstAddressAndDefaultsThePort)
{
    struct Row {
        const char* name;
        std::optional<std::string> host;
        std::vector<std::string> addresses;
        int64_t port;
        std::optional<RLYProbeEndpoint> endpoint;
    };
    const Row rows[] = {
        {"host with final dot", "kitchen.local.", {"192.168.1.20"}, 7001, RLYProbeEndpoint{"kitchen.local", 7001}},
        {"port zero", "kitchen.local", {}, 0, RLYProbeEndpoint{"kitchen.local", 7000}},
        {"negative port", "kitchen.local", {}, -1, RLYProbeEndpoint{"kitchen.local", 7000}},
        {"no host: first address", std::nullopt, {"10.0.0.5", "fe80::1"}, 5000, RLYProbeEndpoint{"10.0.0.5", 5000}},
        {"no host, no address", std::nullopt, {}, 5000, std::nullopt},
        {"host of dots only", "..", {"10.0.0.5"}, 5000, std::nullopt},
        {"empty address", std::nullopt, {""}, 5000, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RLYProbeEndpointFor(row.host, row.addresses, row.port), row.endpoint);
    }
}

TEST(RLYReachabilityProbe, AddressesAreUniqueIPv4FirstThenIPv6InStandardOrder)
{
    EXPECT_EQ(RLYSortedAddressTexts({"192.168.1.20", "fe80::1", "10.0.0.5", "192.168.1.20"}),
        (std::vector<std::string>{"10.0.0.5", "192.168.1.20", "fe80::1"}));
    // Digit runs compare by value, so .9 comes before .10.
    EXPECT_EQ(RLYSortedAddressTexts({"10.0.0.10", "fe80::a", "10.0.0.9", "FE80::1"}),
        (std::vector<std::string>{"10.0.0.9", "10.0.0.10", "FE80::1", "fe80::a"}));
    EXPECT_TRUE(RLYSortedAddressTexts({}).empty());
}
