// RLYRouteServiceConnection against the route service stand-in as a real child: shared attempts, exit codes, time-outs, lost ports, cancellation and the alert.
#include "RLYRouteServiceConnection.h"

#include <gtest/gtest.h>

#include <csignal>

#include "RouteProcessTestSupport.h"
#include "platform/Concurrency/Concurrency.h"
#include "platform/System/AccessibilityTree.h"

using namespace route_process_test;
using namespace platform::concurrency;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// What the connection asked of the world around it.
struct Outside {
    int activations = 0;
    std::optional<std::string> activationFails;   // The activation throws this.
    bool reachable = true;
    std::vector<double> scans;
    std::vector<platform::dispatch::TimePoint> alertLooks;
    size_t buttonAtLook = 0;   // 0: the alert never shows.
    AXUIElementRef button;
};

Async<void> activate(std::shared_ptr<Outside> outside, std::shared_ptr<HDXDevice>)
{
    ++outside->activations;
    if (outside->activationFails)
        throw std::runtime_error(*outside->activationFails);
    co_return;
}

Async<AXUIElementRef> lookForAlert(std::shared_ptr<Outside> outside, std::shared_ptr<HDXDevice>)
{
    outside->alertLooks.push_back(platform::dispatch::MonotonicClock::now());
    if (outside->buttonAtLook && outside->alertLooks.size() >= outside->buttonAtLook)
        co_return outside->button;
    co_return nullptr;
}

Async<std::shared_ptr<HDXDevice>> connectOf(std::shared_ptr<RLYRouteServiceConnection> connection)
{
    co_return co_await connection->connect();
}

Async<void> invalidateOf(std::shared_ptr<RLYRouteServiceConnection> connection)
{
    co_await connection->invalidate();
}

using Attempt = Task<std::shared_ptr<HDXDevice>>;

// The attempt's error as text: its kind and, for a connection error, its case and carrier's name.
std::string failureOf(const Attempt& attempt)
{
    try {
        (void)attempt.result();
        return "none";
    } catch (const RLYDeviceConnectionError& error) {
        return "connection error " + std::to_string(error.errorCode()) + " for "
            + (error.device ? error.device->name.value_or("?") : error.expected ? error.expected->name.value_or("?") : "-");
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const std::exception& error) {
        return error.what();
    }
}

class RouteConnection : public RouteProcessTest {
protected:
    std::shared_ptr<RLYRouteServiceConnection> make()
    {
        auto outside = this->outside;
        RLYRouteServiceEnvironment environment{
            [outside](std::shared_ptr<HDXDevice> d) { return activate(outside, std::move(d)); },
            [outside](const HDXDevice&) { return outside->reachable; },
            [outside](double seconds) { outside->scans.push_back(seconds); },
            [outside](std::shared_ptr<HDXDevice> d) { return lookForAlert(outside, std::move(d)); },
        };
        return RLYRouteServiceConnection::create(device, environment);
    }
    // Runs the attempt's launch through its link (see RouteProcessTest::link).
    void linkUp(const std::shared_ptr<RLYRouteServiceConnection>& connection)
    {
        world.runUntil([&] { return connection->routeProcess() && connection->routeProcess()->launchConfig(); });
        const auto process = connection->routeProcess();
        const std::string remote = process->launchConfig()->remotePort;
        world.runUntil([&] {
            const auto child = process->routeProcess();
            return serves(remote) || (child->isLaunched() && !child->isRunning());
        });
        world.advance(100ms);
        world.runUntilIdle();
    }
    void invalidate(const std::shared_ptr<RLYRouteServiceConnection>& connection)
    {
        auto ending = runTask(invalidateOf, connection);
        world.runUntil([&] { return ending.isFinished(); });
    }

    std::shared_ptr<Outside> outside = std::make_shared<Outside>();
};

const json kConnects = json::array({{{"link", true}}, {{"awaitFile", "GO"}}, {{"send", "deviceConnected"}}});

json steps(json list, const std::string& go)
{
    for (auto& step : list) {
        if (step.contains("awaitFile") && step["awaitFile"] == "GO")
            step["awaitFile"] = go;
    }
    return list;
}

TEST_F(RouteConnection, ConcurrentConnectsShareOneLaunchAndOneResult)
{
    script(steps(kConnects, path("go")));
    auto connection = make();
    auto first = runTask(connectOf, connection);
    auto second = runTask(connectOf, connection);
    linkUp(connection);
    EXPECT_TRUE(connection->hasOngoingConnect());
    const auto process = connection->routeProcess();
    release("go");
    world.runUntil([&] { return first.isFinished() && second.isFinished(); });
    ASSERT_EQ(failureOf(first), "none");
    ASSERT_EQ(failureOf(second), "none");
    EXPECT_EQ(first.result(), second.result()) << "one attempt, one device";
    EXPECT_EQ(first.result()->deviceUID(), device->deviceUID());
    EXPECT_EQ(connection->routeProcess(), process) << "one service";
    EXPECT_EQ(outside->activations, 1) << "the receiver's hidden device is activated once, by the one attempt";
    EXPECT_TRUE(connection->isConnected());
    EXPECT_FALSE(connection->lastDisconnectExitCode());
    EXPECT_FALSE(connection->hasOngoingConnect());
    EXPECT_TRUE(log.contains("Finished device connection with "));
    invalidate(connection);
    EXPECT_FALSE(process->routeProcess()->isRunning());
}

TEST_F(RouteConnection, CancellingOneCallerCancelsBothStopsTheServiceAndDismissesTheAlert)
{
    script(json::array({{{"link", true}}}));
    auto connection = make();
    auto first = runTask(connectOf, connection);
    auto second = runTask(connectOf, connection);
    linkUp(connection);
    const auto child = connection->routeProcess()->routeProcess();
    first.cancel();
    world.runUntil([&] { return first.isFinished() && second.isFinished(); });
    const auto cancelledAt = world.now();
    EXPECT_EQ(failureOf(first), "cancelled");
    EXPECT_EQ(failureOf(second), "cancelled");
    EXPECT_FALSE(child->isRunning()) << "the service is stopped";
    EXPECT_FALSE(connection->routeProcess());
    EXPECT_FALSE(connection->isConnected());
    EXPECT_TRUE(log.contains("Task was cancelled during device connection"));

    world.advance(31s);
    ASSERT_FALSE(outside->alertLooks.empty());
    EXPECT_EQ(outside->alertLooks.front() - cancelledAt, 20ms) << "the first look comes 20 ms later";
    EXPECT_LT(outside->alertLooks.back() - cancelledAt, 30s) << "the last before 30 s have passed";
    EXPECT_GE(outside->alertLooks.back() - cancelledAt, 30s - 20ms);
}

TEST_F(RouteConnection, TheAlertFoundByTheDismissalIsPressedOnce)
{
    auto tree = std::make_shared<platform::system::AccessibilityTree>();
    const auto ok = tree->addChild(platform::system::AccessibilityTree::kApplication, "OK");
    const pid_t agent = 424242;
    platform::system::AccessibilityTree::install(agent, tree);
    AXAttributeValue children;
    ASSERT_EQ(AXUIElementCopyAttributeValue(AXUIElementCreateApplication(agent), kAXChildrenAttribute, children), kAXErrorSuccess);
    outside->button = std::get<std::vector<AXUIElementRef>>(children).at(0);
    outside->buttonAtLook = 3;

    script(json::array({{{"link", true}}}));
    auto connection = make();
    auto attempt = runTask(connectOf, connection);
    linkUp(connection);
    attempt.cancel();
    world.runUntil([&] { return attempt.isFinished(); });
    world.advance(31s);
    EXPECT_EQ(outside->alertLooks.size(), 3u) << "no look after the press";
    EXPECT_EQ(tree->pressCount(ok), 1u);
    platform::system::AccessibilityTree::uninstall(agent);
}

TEST_F(RouteConnection, TheServicesExitCodesBecomeErrorsAndASignalIsNeverReadAsAnExitCode)
{
    struct Case {
        const char* name;
        json end;
        int32_t code;
        std::string thrown;
    };
    const Case cases[] = {
        {"0", {{"exit", 0}}, 0, "cancelled"},
        {"1", {{"exit", 1}}, 1, "RLYRouteProcessError.remoteMessagePortInvalid"},
        {"2", {{"exit", 2}}, 2, "connection error 16 for Kitchen"},
        {"3", {{"exit", 3}}, 3, "RLYRouteProcessError.rendererFailed"},
        {"100", {{"exit", 100}}, 100, "connection error 14 for Kitchen"},
        {"105", {{"exit", 105}}, 105, "connection error 5 for Kitchen"},
        {"117", {{"exit", 117}}, 117, "connection error 17 for Kitchen"},
        {"119", {{"exit", 119}}, 119, "connection error 14 for Kitchen"},
        {"SIGHUP (-1)", {{"raise", SIGHUP}}, -SIGHUP, "connection error 14 for Kitchen"},
        {"SIGINT (-2)", {{"raise", SIGINT}}, -SIGINT, "connection error 14 for Kitchen"},
        {"SIGQUIT (-3)", {{"raise", SIGQUIT}}, -SIGQUIT, "connection error 14 for Kitchen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        script(json::array({{{"link", true}}, {{"awaitFile", path(c.name)}}, c.end}));
        auto connection = make();
        auto attempt = runTask(connectOf, connection);
        linkUp(connection);
        release(c.name);
        world.runUntil([&] { return attempt.isFinished() && !connection->routeProcess(); });
        EXPECT_EQ(failureOf(attempt), c.thrown);
        EXPECT_EQ(connection->lastDisconnectExitCode(), std::optional<int32_t>(c.code));
        EXPECT_FALSE(connection->isConnected());
        EXPECT_TRUE(log.contains("RLYRouteProcess disconnected exitCode=" + std::to_string(c.code)));
        if (c.code < 0) {
            EXPECT_TRUE(log.contains("(killed by " + RLYSignalName(-c.code) + ")"));
        }
        invalidate(connection);
    }
}

TEST_F(RouteConnection, ATimeOutKeepsTheServiceForTheNextConnect)
{
    script(steps(kConnects, path("go")));
    auto connection = make();
    auto attempt = runTask(connectOf, connection);
    linkUp(connection);
    const auto process = connection->routeProcess();
    world.advance(120s);
    world.runUntil([&] { return attempt.isFinished(); });
    EXPECT_EQ(failureOf(attempt), "RLYRouteProcessError.timeout");
    EXPECT_FALSE(connection->isConnected());
    EXPECT_EQ(connection->routeProcess(), process) << "kept";
    EXPECT_TRUE(process->routeProcess()->isRunning());

    auto again = runTask(connectOf, connection);
    world.runUntilIdle();
    EXPECT_EQ(connection->routeProcess(), process) << "the running service is waited on again";
    release("go");
    world.runUntil([&] { return again.isFinished(); });
    EXPECT_EQ(failureOf(again), "none");
    EXPECT_TRUE(connection->isConnected());
    invalidate(connection);
}

TEST_F(RouteConnection, ALostPortReportsZeroAndTheNextConnectLaunchesAnewWhileAReceiverReportMerelyDisconnects)
{
    script(json::array({{{"link", true}}, {{"awaitFile", path("go")}}, {{"send", "deviceConnected"}}, {{"awaitFile", path("away")}},
        {{"send", "deviceWasDisconnected"}}, {{"awaitFile", path("drop")}}, {{"dropPort", true}}}));
    auto connection = make();
    auto attempt = runTask(connectOf, connection);
    linkUp(connection);
    release("go");
    world.runUntil([&] { return attempt.isFinished(); });
    ASSERT_EQ(failureOf(attempt), "none");
    ASSERT_TRUE(connection->isConnected());
    const auto process = connection->routeProcess();

    release("away");
    world.runUntil([&] { return !connection->isConnected(); });
    EXPECT_FALSE(connection->lastDisconnectExitCode());
    EXPECT_EQ(connection->routeProcess(), process) << "the service stays";

    release("drop");
    world.runUntil([&] { return !connection->routeProcess(); });
    EXPECT_EQ(connection->lastDisconnectExitCode(), std::optional<int32_t>(0));
    EXPECT_FALSE(connection->isConnected());

    script(steps(kConnects, path("go2")));
    const std::string oldName = process->launchConfig()->localPort;
    auto next = runTask(connectOf, connection);
    linkUp(connection);
    EXPECT_NE(connection->routeProcess(), process);
    EXPECT_NE(connection->routeProcess()->launchConfig()->localPort, oldName);
    release("go2");
    world.runUntil([&] { return next.isFinished(); });
    EXPECT_EQ(failureOf(next), "none");
    invalidate(connection);
}

TEST_F(RouteConnection, AnUnreachableConnectedDeviceAsksForAScan)
{
    struct Case {
        const char* name;
        bool reachable;
        std::vector<double> scans;
    };
    for (const Case& c : {Case{"reachable", true, {}}, Case{"unreachable", false, {30.0}}}) {
        SCOPED_TRACE(c.name);
        outside->reachable = c.reachable;
        outside->scans.clear();
        script(json::array({{{"link", true}}, {{"awaitFile", path(c.name)}}, {{"send", "deviceConnecting"}},
            {{"send", "deviceConnected"}}}));
        auto connection = make();
        auto attempt = runTask(connectOf, connection);
        linkUp(connection);
        release(c.name);
        world.runUntil([&] { return attempt.isFinished() && log.contains("Devices connecting [Kitchen]"); });
        EXPECT_EQ(failureOf(attempt), "none");
        EXPECT_TRUE(log.contains("Device was connected: "));
        EXPECT_EQ(outside->scans, c.scans);
        invalidate(connection);
        log.clear();
    }
}

TEST_F(RouteConnection, InvalidationEndsAWaitingCallerAndEveryLaterConnect)
{
    script(json::array({{{"link", true}}}));
    auto connection = make();
    auto attempt = runTask(connectOf, connection);
    linkUp(connection);
    const auto child = connection->routeProcess()->routeProcess();
    invalidate(connection);
    world.runUntil([&] { return attempt.isFinished(); });
    EXPECT_EQ(failureOf(attempt), "cancelled");
    EXPECT_FALSE(child->isRunning());
    EXPECT_FALSE(connection->routeProcess());
    EXPECT_FALSE(connection->hasOngoingConnect());

    const int activations = outside->activations;
    auto later = runTask(connectOf, connection);
    world.runUntil([&] { return later.isFinished(); });
    EXPECT_EQ(failureOf(later), "cancelled");
    EXPECT_EQ(outside->activations, activations) << "nothing is started";
    EXPECT_FALSE(connection->routeProcess());
    // The cancelled attempt left an alert dismissal looking for its 30 s: it ends here,
    // not dropped unfinished with the world's pending deadlines.
    world.advance(kRLYAlertDismissalLimit + 1s);
}

TEST_F(RouteConnection, AFailedActivationIsThrownUnchangedAndLaunchesNothing)
{
    outside->activationFails = "the daemon refused";
    auto connection = make();
    auto attempt = runTask(connectOf, connection);
    world.runUntil([&] { return attempt.isFinished(); });
    EXPECT_EQ(failureOf(attempt), "the daemon refused");
    EXPECT_FALSE(connection->routeProcess());
    EXPECT_FALSE(connection->isConnected());
    EXPECT_FALSE(connection->hasOngoingConnect());
}

TEST_F(RouteConnection, TheFactoryMakesServiceConnectionsEnteredInTheTable)
{
    auto previous = RLYRouteProcessConnection::setFactory(nullptr);
    RLYInstallRouteServiceConnections();
    auto made = RLYRouteProcessConnection::make(device);
    EXPECT_TRUE(std::dynamic_pointer_cast<RLYRouteServiceConnection>(made));
    EXPECT_EQ(RLYRouteProcessConnection::liveConnection(device), made);
    made.reset();
    EXPECT_FALSE(RLYRouteProcessConnection::liveConnection(device)) << "a destroyed connection leaves the table";
    RLYRouteProcessConnection::setFactory(previous);
}

} // namespace
