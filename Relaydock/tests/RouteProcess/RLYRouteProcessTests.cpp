// RLYRouteProcess against the route service stand-in as a real child: launch and link, the wait, the child's end, stopping it.
#include "RLYRouteProcess.h"

#include <gtest/gtest.h>

#include <csignal>

#include "HDXVirtualDeviceConfig.h"
#include "RLYMirrorGraph.h"
#include "RouteProcessTestSupport.h"
#include "VLAUBundle.h"
#include "platform/Concurrency/Concurrency.h"

using namespace route_process_test;
using namespace platform::concurrency;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

struct Heard {
    std::vector<int32_t> disconnects;
    std::vector<RLYServiceToAppMessage::Kind> messages;
};

Async<void> heardDisconnect(std::shared_ptr<Heard> heard, int32_t code)
{
    heard->disconnects.push_back(code);
    co_return;
}

Async<std::optional<std::string>> heardMessage(std::shared_ptr<Heard> heard, RLYServiceToAppMessage message)
{
    heard->messages.push_back(message.kind);
    co_return std::nullopt;
}

Async<void> launchOf(std::shared_ptr<RLYRouteProcess> process)
{
    co_await process->launch();
}

Async<std::shared_ptr<HDXDevice>> waitOf(std::shared_ptr<RLYRouteProcess> process, double timeout)
{
    co_return co_await process->waitForConnection(timeout);
}

Async<void> stopOf(std::shared_ptr<RLYRouteProcess> process)
{
    co_await process->stop();
}

// "com.velmroa.RLYEnabler." and an upper-case UUID in groups of 8-4-4-4-12.
bool isPortName(const std::string& name)
{
    const std::string prefix = "com.velmroa.RLYEnabler.";
    if (name.rfind(prefix, 0) != 0 || name.size() != prefix.size() + 36)
        return false;
    for (size_t i = 0; i < 36; ++i) {
        const char c = name[prefix.size() + i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

template<typename T>
std::string failureOf(const Task<T>& task)
{
    // Its result would stop the whole executable: a failed wait before says why.
    if (!task.isFinished())
        return "unfinished";
    try {
        (void)task.result();
        return "none";
    } catch (const RLYRouteProcessError& error) {
        return error.what();
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
}

class RouteProcessLink : public RouteProcessTest {
protected:
    std::shared_ptr<RLYRouteProcess> make()
    {
        auto heard = this->heard;
        return RLYRouteProcess::create(
            device, [heard](int32_t code) { return heardDisconnect(heard, code); },
            [heard](RLYServiceToAppMessage message) { return heardMessage(heard, std::move(message)); });
    }
    // A launched and linked process; the stand-in plays `steps` first.
    std::shared_ptr<RLYRouteProcess> linked(const json& steps, json options = json::object())
    {
        script(steps, std::move(options));
        auto process = make();
        auto launch = runTask(launchOf, process);
        link(process, launch);
        EXPECT_EQ(failureOf(launch), "none");
        return process;
    }
    void stop(const std::shared_ptr<RLYRouteProcess>& process)
    {
        auto stopping = runTask(stopOf, process);
        world.runUntil([&] { return stopping.isFinished(); });
    }

    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

TEST_F(RouteProcessLink, ALaunchHandsTheConfigurationAsItsOneArgumentUnderTwoNewPortNames)
{
    auto process = linked(json::array({{{"link", true}}, {{"note", path("noted")}}}));
    ASSERT_TRUE(process->messagePort() && process->messagePort()->hasRemotePort());
    EXPECT_TRUE(log.contains("Relaydock.RLYRouteProcess initialized"));
    world.runUntil([&] { return exists(path("noted")); });
    std::ifstream noted(path("noted"));
    pid_t pid = 0;
    std::string argument;
    noted >> pid >> argument;
    const auto& config = *process->launchConfig();
    EXPECT_EQ(pid, process->routeProcess()->processIdentifier());
    EXPECT_EQ(argument, config.argument()) << "the service gets the configuration as its only argument";
    EXPECT_EQ(process->routeProcess()->arguments(), std::vector<std::string>{config.argument()});
    EXPECT_EQ(process->routeProcess()->launchPath(), RLY_STUB_ROUTE_SERVICE);

    auto decoded = RLYRouteServiceLaunchConfig::fromArgument(argument);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().pid, ::getpid());
    EXPECT_EQ(decoded.value().clockUID, HDXVirtualDeviceConfig::clockDeviceUIDForSampleRate(44100));
    EXPECT_EQ(decoded.value().graphUID, RLYMirrorGraph::graphUID(*device, false));
    EXPECT_EQ(decoded.value().device.name, std::optional<std::string>("Kitchen")) << "the process's suffix is dropped";
    EXPECT_TRUE(isPortName(config.localPort)) << config.localPort;
    EXPECT_TRUE(isPortName(config.remotePort)) << config.remotePort;
    EXPECT_NE(config.localPort, config.remotePort);

    // A launch while the child runs makes nothing new.
    const auto child = process->routeProcess();
    auto again = runTask(launchOf, process);
    world.runUntil([&] { return again.isFinished(); });
    EXPECT_EQ(failureOf(again), "none");
    EXPECT_EQ(process->routeProcess(), child);
    EXPECT_EQ(process->launchConfig()->localPort, config.localPort);

    // Each launch after an end makes two new names.
    const RLYRouteServiceLaunchConfig first = config;
    stop(process);
    EXPECT_FALSE(child->isRunning());
    EXPECT_FALSE(process->messagePort());
    auto relaunch = runTask(launchOf, process);
    link(process, relaunch);
    EXPECT_EQ(failureOf(relaunch), "none");
    const auto& second = *process->launchConfig();
    for (const auto& used : {first.localPort, first.remotePort}) {
        EXPECT_NE(second.localPort, used);
        EXPECT_NE(second.remotePort, used);
    }
    stop(process);
    EXPECT_TRUE(heard->disconnects.empty()) << "a stopped process reports no end: " << ::testing::PrintToString(heard->disconnects);
}

TEST_F(RouteProcessLink, TheWaitEndsWithTheReportedDeviceAndEveryMessageReachesTheOwner)
{
    auto process = linked(json::array({{{"link", true}}, {{"awaitFile", path("first")}}, {{"send", "deviceConnected"}},
        {{"awaitFile", path("second")}}, {{"send", "deviceConnecting"}}, {{"send", "deviceConnected"}}}));
    release("first");
    world.runUntil([&] { return heard->messages.size() == 1; });
    EXPECT_FALSE(process->isWaitingForConnection()) << "a report while nobody waits only reaches the owner";

    auto wait = runTask(waitOf, process, 120.0);
    world.runUntilIdle();
    ASSERT_TRUE(process->isWaitingForConnection());
    auto second = runTask(waitOf, process, 120.0);
    world.runUntil([&] { return second.isFinished(); });
    EXPECT_EQ(failureOf(second), "RLYRouteProcessError.noConnection");
    EXPECT_FALSE(wait.isFinished()) << "the first wait goes on";

    release("second");
    world.runUntil([&] { return wait.isFinished(); });
    ASSERT_EQ(failureOf(wait), "none");
    EXPECT_EQ(wait.result()->deviceUID(), device->deviceUID());
    world.runUntil([&] { return heard->messages.size() == 3; });
    // Each message is handled in a task of its own, so their order is not kept.
    std::sort(heard->messages.begin(), heard->messages.end());
    EXPECT_EQ(heard->messages, (std::vector{RLYServiceToAppMessage::Kind::deviceConnected,
        RLYServiceToAppMessage::Kind::deviceConnected, RLYServiceToAppMessage::Kind::deviceConnecting}));
    EXPECT_FALSE(process->isWaitingForConnection());
    stop(process);
}

TEST_F(RouteProcessLink, AWaitWithoutAReportTimesOutAndKeepsTheService)
{
    auto process = linked(json::array({{{"link", true}}}));
    auto wait = runTask(waitOf, process, 120.0);
    world.advance(119900ms);
    EXPECT_FALSE(wait.isFinished());
    world.advance(100ms);
    ASSERT_TRUE(wait.isFinished());
    EXPECT_EQ(failureOf(wait), "RLYRouteProcessError.timeout");
    EXPECT_FALSE(process->isWaitingForConnection());
    EXPECT_TRUE(process->routeProcess()->isRunning());

    // The next wait is taken; stop() ends it as cancelled.
    auto next = runTask(waitOf, process, 120.0);
    world.runUntilIdle();
    EXPECT_TRUE(process->isWaitingForConnection());
    stop(process);
    world.runUntil([&] { return next.isFinished(); });
    EXPECT_EQ(failureOf(next), "cancelled");
    EXPECT_TRUE(heard->disconnects.empty());
}

TEST_F(RouteProcessLink, ALinkedServiceThatEndsFailsTheWaitAndReportsItsCodeNeverASignalAsAnExitCode)
{
    struct Case {
        const char* name;
        json end;
        int32_t code;
    };
    const Case cases[] = {
        {"exit 3", {{"exit", 3}}, 3},
        {"exit 0", {{"exit", 0}}, 0},
        {"exit 105", {{"exit", 105}}, 105},
        {"SIGHUP", {{"raise", SIGHUP}}, -SIGHUP},
        {"SIGINT", {{"raise", SIGINT}}, -SIGINT},
        {"SIGQUIT", {{"raise", SIGQUIT}}, -SIGQUIT},
        {"SIGKILL", {{"raise", SIGKILL}}, -SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard->disconnects.clear();
        auto process = linked(json::array({{{"link", true}}, {{"awaitFile", path(c.name)}}, c.end}));
        auto wait = runTask(waitOf, process, 120.0);
        world.runUntilIdle();
        release(c.name);
        world.runUntil([&] { return wait.isFinished(); });
        EXPECT_EQ(failureOf(wait), RLYRouteProcessError::terminated(c.code).what());
        EXPECT_FALSE(process->messagePort()) << "the port is dropped";
        world.runUntil([&] { return std::count(heard->disconnects.begin(), heard->disconnects.end(), c.code) > 0; });
        for (int32_t code : heard->disconnects)
            EXPECT_TRUE(code == c.code || code == 0) << "only the port's own loss may also be told, as 0";
    }
}

TEST_F(RouteProcessLink, AServiceThatEndsBeforeItsPortEndsTheLaunchQuietly)
{
    script(json::array({{{"exit", 7}}}));
    auto process = make();
    auto launch = runTask(launchOf, process);
    link(process, launch);
    EXPECT_EQ(failureOf(launch), "none");
    EXPECT_FALSE(process->routeProcess()->isRunning());
    EXPECT_FALSE(log.contains("Unhandled error"));
    world.runUntilIdle();
    EXPECT_TRUE(heard->disconnects.empty()) << "nobody hears of an end before the link";
}

TEST_F(RouteProcessLink, AnOverlappingLaunchWaitsInTenMillisecondStepsAlsoForOneThatFails)
{
    struct Case {
        const char* name;
        json steps;   // Of the stand-in.
        std::string first;   // How the first launch ends.
    };
    const Case cases[] = {
        // Held until the second launch waits: a stand-in that linked at once could end the
        // first launch at its first look, before the second one had begun.
        {"linked", json::array({{{"awaitFile", path("linked")}}, {{"link", true}}}), "none"},
        {"never linked", json::array(), "other: operationTimedOut(operation: \"setupRemotePort()\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        script(c.steps);
        auto process = make();
        auto first = runTask(launchOf, process);
        world.runUntil([&] { return process->launchConfig().has_value(); });
        auto second = runTask(launchOf, process);
        world.runUntilIdle();
        EXPECT_TRUE(log.contains("RLYProcess is initializing, waiting for it to complete"));
        world.advance(10ms);
        EXPECT_FALSE(second.isFinished());
        if (c.first == "none") {
            release("linked");
            link(process, first);
        }
        else {
            // The port's 30 s, then the stand-in's end on SIGTERM, which is a real event.
            world.advance(30s);
            world.runUntil([&] { return first.isFinished(); });
        }
        EXPECT_EQ(failureOf(first), c.first);
        // The waiting launch sees the end at its next 10 ms look.
        world.advance(10ms);
        world.runUntil([&] { return second.isFinished(); });
        EXPECT_EQ(failureOf(second), "none");
        stop(process);
    }
}

TEST_F(RouteProcessLink, StoppingWaitsForTheEndAndKillsAServiceThatIgnoresTerminate)
{
    auto polite = linked(json::array({{{"link", true}}}), {{"terminateStatus", 42}});
    const auto politeChild = polite->routeProcess();
    stop(polite);
    EXPECT_EQ(politeChild->terminationStatus(), 42) << "ended by SIGTERM, without virtual time passing";

    auto stubborn = linked(json::array({{{"link", true}}}), {{"ignoreTerminate", true}});
    const auto child = stubborn->routeProcess();
    auto stopping = runTask(stopOf, stubborn);
    world.runUntilIdle();
    world.advance(kRLYRouteServiceStopPatience - 1ms);
    EXPECT_FALSE(stopping.isFinished());
    EXPECT_TRUE(child->isRunning());
    world.advance(1ms);
    world.runUntil([&] { return stopping.isFinished(); });
    EXPECT_EQ(child->terminationReason(), platform::system::ProcessTask::TerminationReason::uncaughtSignal);
    EXPECT_EQ(child->terminationStatus(), SIGKILL);
    EXPECT_TRUE(log.contains("did not end within 5 s of SIGTERM; killing it"));

    // A later launch is not held up by the killed child.
    script(json::array({{{"link", true}}}));
    auto relaunch = runTask(launchOf, stubborn);
    link(stubborn, relaunch);
    EXPECT_EQ(failureOf(relaunch), "none");
    stop(stubborn);
}

TEST_F(RouteProcessLink, DestructionTerminatesARunningServiceWithoutWaiting)
{
    auto process = linked(json::array({{{"link", true}}}), {{"terminateStatus", 42}});
    const auto child = process->routeProcess();
    process.reset();
    EXPECT_TRUE(log.contains("Relaydock.RLYRouteProcess deinit"));
    ASSERT_TRUE(child->waitForExit(10s));
    EXPECT_EQ(child->terminationStatus(), 42) << "SIGTERM reached it";
    world.runUntilIdle();
    EXPECT_TRUE(heard->disconnects.empty());
}

TEST_F(RouteProcessLink, AStoppedProcessStaysStoppedAndReportsNoLaterEnd)
{
    auto process = make();
    stop(process);
    EXPECT_FALSE(process->routeProcess()->isLaunched());
    script(json::array({{{"link", true}}, {{"awaitFile", path("end")}}, {{"exit", 2}}}));
    auto launch = runTask(launchOf, process);
    link(process, launch);
    EXPECT_EQ(failureOf(launch), "none");
    const auto child = process->routeProcess();
    release("end");
    world.runUntil([&] { return !child->isRunning(); });
    world.runUntilIdle();
    EXPECT_TRUE(heard->disconnects.empty()) << "after stop() no end is reported";
    stop(process);
}

TEST_F(RouteProcessLink, ACancelledLaunchStopsItsServiceAndReturns)
{
    script(json::array());
    auto process = make();
    auto launch = runTask(launchOf, process);
    world.runUntil([&] { return process->routeProcess()->isRunning(); });
    launch.cancel();
    world.runUntil([&] { return launch.isFinished(); });
    EXPECT_EQ(failureOf(launch), "none");
    EXPECT_FALSE(process->routeProcess()->isRunning());
}

TEST_F(RouteProcessLink, ALaunchThatCannotStartLeavesNoChild)
{
    struct Case {
        const char* name;
        bool trusted;
        std::optional<std::string> executable;
        std::string failure;
    };
    const Case cases[] = {
        {"not trusted", false, RLY_STAGED_ROUTE_SERVICE, "other: accessibilityProcessNotTrusted"},
        {"no such executable", true, "/nonexistent/RLYRouteService", "other: RLYRouteService could not be launched"},
        {"no bundle", true, std::nullopt, "other: RLYRouteService could not be launched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::system::AccessibilityTrust::shared().setTrusted(c.trusted);
        rly_testing::resetAccessibilityTrustFlag();
        rly_testing::setRouteServiceExecutable(c.executable);
        auto process = make();
        auto launch = runTask(launchOf, process);
        world.runUntil([&] { return launch.isFinished(); });
        EXPECT_EQ(failureOf(launch).substr(0, c.failure.size()), c.failure) << failureOf(launch);
        EXPECT_FALSE(process->routeProcess()->isLaunched());
        EXPECT_FALSE(process->messagePort());
    }
}

TEST(RouteProcessCodes, ConnectionErrorsFromCodesSignalNamesAndTheStagedService)
{
    const HDXDeviceCodable carrier{{1, 2, 3}, "Kitchen"};
    using Code = RLYDeviceConnectionError::Code;
    struct Case {
        int32_t code;
        Code expected;
        bool carriesDevice;
        bool carriesPair;
    };
    const Case cases[] = {
        {1, Code::alreadyConnecting, false, false},
        {2, Code::timedOutWaitingForPicker, false, false},
        {3, Code::timeoutWaitingForDevice, true, false},
        {5, Code::expectedDeviceMismatch, false, true},
        {9, Code::sliderNotFound, false, false},
        {14, Code::expectedDeviceNotFound, true, false},
        {17, Code::passwordRequired, true, false},
        {18, Code::incompleteTXTRecord, true, false},
        {0, Code::expectedDeviceNotFound, true, false},
        {19, Code::expectedDeviceNotFound, true, false},
        {-1, Code::expectedDeviceNotFound, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto error = RLYDeviceConnectionErrorForCode(c.code, carrier);
        EXPECT_EQ(error.code, c.expected);
        EXPECT_EQ(error.device.has_value(), c.carriesDevice);
        EXPECT_EQ(error.expected.has_value(), c.carriesPair);
        EXPECT_EQ(error.got.has_value(), c.carriesPair);
        if (c.carriesPair) {
            EXPECT_EQ(error.expected, error.got);
        }
        if (c.code >= 1 && c.code <= 18) {
            EXPECT_EQ(error.errorCode(), c.code) << "the inverse of the error's code";
        }
    }
    EXPECT_EQ(RLYSignalName(SIGHUP), "SIGHUP");
    EXPECT_EQ(RLYSignalName(SIGKILL), "SIGKILL");

    rly_testing::setRouteServiceExecutable(std::nullopt);
    VLAUBundle::setMainBundlePath(RLY_STAGED_APP_BUNDLE);
    EXPECT_EQ(RLYRouteServiceExecutablePath(), std::optional<std::string>(RLY_STAGED_ROUTE_SERVICE));
    EXPECT_TRUE(std::filesystem::is_regular_file(RLY_STAGED_ROUTE_SERVICE)) << "the build stages the service there";
    VLAUBundle::setMainBundlePath(std::nullopt);
}

} // namespace
