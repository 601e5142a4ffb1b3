// RLYRouteServiceTests: the route service run in the test process: its ends and their codes, the first cause winning,
// bad arguments, the port's set-up bound, the connection's outcomes and the render-device configuration.
#include "RouteServiceTestSupport.h"

#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "AVOutputContextProtocol.h"
#include "RLYManager.h"
#include "VLAUBundle.h"
#include "platform/MessagePort/MessagePort.h"
#include "platform/Observation/NotificationCenter.h"

using namespace route_service_test;
using namespace std::chrono_literals;
using platform::appkit::TerminateReply;

namespace {

// An empty subclass, so this file's tests get a suite name of their own while their state comes
// from RouteServiceTest. GoogleTest builds a new fixture for each TEST_F, so only tests that loop
// over rows have to clear the recorders themselves.
class RouteService : public RouteServiceTest { };

// Another process of the user serving a port name first, as one that read it in a launch's arguments could: a
// child that binds the name's socket and takes its connections until the test lets it go.
class Squatter {
public:
    // Returns once the child has reported that it listens, has failed, or 5 s have passed. Nothing
    // is thrown, so a test has to check ready() before it relies on the name being taken.
    explicit Squatter(const std::string& name)
        : m_path(platform::messageport::portDirectory() + "/" + name)
    {
        // The ready pipe carries one byte from the child once it listens. The hold pipe carries no
        // data: closing its write end is what tells the child to stop.
        int ready[2], hold[2];
        // After an early return m_pid and m_hold are still -1 and m_ready is false, so the
        // destructor has no child to wait for.
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0)
            return;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The structure was zeroed and one byte less than its size is copied, so the path always
        // ends in a zero byte.
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        // The path and both pipes are prepared before the fork. Another thread may hold the
        // allocator's lock at that moment, and a child that allocated memory could then wait for
        // it forever.
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls from here: the test process has other threads.
            ::close(hold[1]);
            const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
            // When one of these fails, the child exits without writing its byte. The parent's poll
            // then wakes on the closed pipe and its read returns 0, so ready() is false without
            // the full 5 s wait.
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
                ::_exit(1);
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            // It takes every connection, as a server of the name would, until its input ends.
            for (;;) {
                // There is no time limit. The child closed its own copy of the hold pipe's write
                // end above; with that copy open it would not see the pipe end when the parent
                // closes its side.
                pollfd waiting[2] = {{fd, POLLIN, 0}, {hold[0], POLLIN, 0}};
                // A closed write end shows up as a hang-up, which poll reports without being
                // asked, so any event on the second entry ends the child. _exit skips the exit
                // handlers and buffered output copied from the test process.
                if (::poll(waiting, 2, -1) < 0 || waiting[1].revents)
                    ::_exit(0);
                // The connection is accepted and closed at once, so a client does reach a server
                // under this name but gets no answer from it.
                const int connection = ::accept(fd, nullptr, nullptr);
                if (connection >= 0)
                    ::close(connection);
            }
        }
        ::close(ready[1]);
        ::close(hold[0]);
        // The child lives as long as this descriptor is open. Should the test process die, the
        // system closes it and the child ends too.
        m_hold = hold[1];
        pollfd waiting {ready[0], POLLIN, 0};
        char byte = 0;
        // The tests run from left to right: a failed fork skips the wait, and the read happens
        // only when poll says it will not block. A read of 0 bytes means that the child ended
        // early.
        m_ready = m_pid > 0 && ::poll(&waiting, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~Squatter()
    {
        // The pipe has to be closed before the wait below, because the child ends only when it
        // sees the pipe close; in the other order waitpid would not return. The socket's file
        // outlives its process, so it is removed last.
        if (m_hold >= 0)
            ::close(m_hold);
        // The check matters beyond a failed fork: waitpid with -1 would wait for any child of the
        // test process.
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        ::unlink(m_path.c_str());
    }
    bool ready() const { return m_ready; }
    pid_t pid() const { return m_pid; }

private:
    std::string m_path;
    pid_t m_pid = -1;
    int m_hold = -1;
    bool m_ready = false;
};

// The port is taken by value, so the coroutine's frame shares ownership of it while it is
// suspended. A reference could outlive the caller's pointer.
platform::concurrency::Async<void> setUpRemote(std::shared_ptr<RLYMessagePort<RLYServiceToAppMessage>> port)
{
    co_await port->setupRemotePort();
}

// Each row starts a linked service, applies one cause, then tries three later ones. The exit code
// and the mirror's tear-down reason must both come from the first cause, and each must be recorded
// once.
TEST_F(RouteService, EachCauseEndsTheServiceOnceWithItsCodeAndTearsTheMirrorDownWithItsReason)
{
    struct Case {
        const char* name;
        // Gets both ends of the link, since a cause may come from the service itself or from the
        // application's port.
        std::function<void(RLYRouteService& service, AppPort& appPort)> cause;
        int32_t code;
        std::string reason;
    };
    // A signal's reason carries its number, for example 15 for SIGTERM, and 0 stands for the
    // parent's exit. Ends that were asked for give code 0, a stalled renderer 3 and a lost
    // receiver 2.
    const Case cases[] = {
        {"SIGTERM", [](RLYRouteService& service, AppPort&) { service.receivedSignal(SIGTERM); }, 0, "received signal 15"},
        {"SIGINT", [](RLYRouteService& service, AppPort&) { service.receivedSignal(SIGINT); }, 0, "received signal 2"},
        {"SIGHUP", [](RLYRouteService& service, AppPort&) { service.receivedSignal(SIGHUP); }, 0, "received signal 1"},
        {"the parent's exit", [](RLYRouteService& service, AppPort&) { service.receivedSignal(0); }, 0, "received signal 0"},
        {"the parent's port gone", [](RLYRouteService&, AppPort& port) { port.invalidate(); }, 0, "parent process disconnected"},
        {"should terminate", [](RLYRouteService&, AppPort&) { platform::appkit::Application::shared().terminate(); }, 0,
            "applicationShouldTerminate"},
        {"renderer stalled", [](RLYRouteService& service, AppPort&) { service.rendererNeedsRecovery("no data for 2 s"); }, 3,
            "renderer stalled: no data for 2 s"},
        {"receiver lost", [](RLYRouteService& service, AppPort&) { service.terminate(2, "target device disconnected"); }, 2,
            "target device disconnected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so the recorders are emptied before each start. An exit left
        // from the row before would satisfy the wait below at once.
        exits->codes.clear();
        mirrors->clear();
        windows->clear();
        log.clear();
        startLinked();
        ASSERT_TRUE(exits->all().empty()) << "the picker holds the connection open";
        c.cause(*service, *appPort);
        // Some causes, such as the port's invalidation, may reach the service through queued work,
        // so the world runs until an exit is recorded.
        world.runUntil([&] { return !exits->all().empty(); });
        // Every later cause is ignored, whichever comes.
        service->receivedSignal(SIGTERM);
        service->terminate(5, "later");
        // Cancel holds even though the service is already ending: the application object must not
        // end the process by a second path.
        EXPECT_EQ(service->applicationShouldTerminate(), TerminateReply::Cancel);
        world.runUntilIdle();
        // Comparing whole vectors checks the value and the count together: a second exit with the
        // same code would fail as well.
        EXPECT_EQ(exits->all(), std::vector<int32_t>({c.code}));
        EXPECT_EQ(reasons(), std::vector<std::string>({c.reason}));
        EXPECT_TRUE(log.contains("Terminating RLYRouteService: " + c.reason));
        EXPECT_FALSE(log.contains("Terminating RLYRouteService: later"));
        // Invalidating the port is itself a cause, as the fifth row shows, so it comes after the
        // checks. The last run lets queued work finish before the next row starts.
        appPort->invalidate();
        service.reset();
        world.runUntilIdle();
    }
}

// Eight threads race to end one service. Which of them wins is open, so the test checks only that
// there is one winner and that the code and the reason belong to the same call.
TEST_F(RouteService, CausesArrivingTogetherFromManyThreadsEndTheServiceExactlyOnce)
{
    startLinked();
    std::vector<std::thread> threads;
    // Each code has a reason that contains it, so the two can be matched afterwards: if 5 was
    // recorded as the exit, the tear-down reason has to be "cause 5".
    for (int32_t code = 1; code <= 8; ++code)
        threads.emplace_back([this, code] { service->terminate(code, "cause " + std::to_string(code)); });
    for (auto& thread : threads)
        thread.join();
    // The world is not run between the joins and this read, so terminate has to record the exit
    // and tear the mirror down before it returns.
    const auto codes = exits->all();
    // This has to stop the test, because front() on an empty vector is undefined.
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(reasons(), std::vector<std::string>({"cause " + std::to_string(codes.front())})) << "the winner's reason, once";
    appPort->invalidate();
    world.runUntilIdle();
}

TEST_F(RouteService, AMissingOrUndecodableArgumentEndsWithSetupFailedAndALogLine)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string line;
    };
    // The first entry of each list is the program's name, so the first row has no configuration at
    // all. The others fail while the argument is decoded and share one log line.
    const Case cases[] = {
        {"no argument", {"RLYRouteService"}, "Missing launch configuration argument"},
        {"no Base64", {"RLYRouteService", "%%%"}, "Undecodable launch configuration"},
        {"Base64 of no configuration", {"RLYRouteService", "e30="}, "Undecodable launch configuration"},
        {"Base64 of no JSON", {"RLYRouteService", "bm90IGpzb24="}, "Undecodable launch configuration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exits->codes.clear();
        mirrors->clear();
        log.clear();
        start(c.arguments);
        EXPECT_EQ(exits->all(), std::vector<int32_t>({1}));
        EXPECT_TRUE(log.contains(c.line));
        // Decoding comes before anything is built, so a failed launch leaves neither a mirror nor
        // a message port behind.
        EXPECT_TRUE(mirrors->empty());
        EXPECT_FALSE(service->messagePort());
        service.reset();
    }
}

TEST_F(RouteService, AParentPortThatNeverAppearsEndsWithSetupFailedAfterThirtySeconds)
{
    start({"RLYRouteService", argument(false)});
    // The two waits on the virtual clock enclose the limit: nothing may end within 29.9 s, and the
    // end has to come by 30.1 s.
    EXPECT_FALSE(world.advanceUntil([&] { return !exits->all().empty(); }, 29900ms));
    EXPECT_TRUE(world.advanceUntil([&] { return !exits->all().empty(); }, 200ms));
    EXPECT_EQ(exits->all(), std::vector<int32_t>({1}));
    // Only the start of the line is compared, since the text after the equals sign depends on the
    // error.
    EXPECT_TRUE(log.contains("RLYRouteService - Failed to set up remote port error="));
    EXPECT_EQ(reasons(), std::vector<std::string>({"failed to set up remote port"}));
    // A window may already exist by then, but no device may have been selected in it, because
    // connecting has to wait for the parent's port.
    EXPECT_TRUE(windows->empty() || windows->front()->calls().selects == 0) << "no connection without the parent";
}

TEST_F(RouteService, APortNameAnotherProcessTookEndsTheLaunchAtOnceAndIsNeverLinkedTo)
{
    giveMAC();
    const std::string launch = argument();
    // The service's own name, which the application will look for.
    Squatter squatter(config->remotePort);
    // The child must be listening before the service starts, or the service could bind the name
    // first and the test would show nothing.
    ASSERT_TRUE(squatter.ready());
    // Both sides are expected to name the holder by its process ID in their log lines, so the text
    // is built once here.
    const std::string holder = "process " + std::to_string(squatter.pid());

    start({"RLYRouteService", launch});
    // One second is far below the 30 s that the service waits for a port that does not appear, so
    // an end within it shows that the wait was not entered.
    EXPECT_TRUE(world.advanceUntil([&] { return !exits->all().empty(); }, 1s)) << "at once, not after the set-up's wait";
    EXPECT_EQ(exits->all(), std::vector<int32_t>({1}));
    EXPECT_TRUE(log.contains("is held by " + holder));
    EXPECT_TRUE(windows->empty()) << "no picker for a launch that cannot be linked";

    // The application's side finds the other process serving the name, and does not link to it.
    auto setUp = platform::concurrency::runTask(setUpRemote, appPort);
    // The application's side does wait for its full limit, since the right peer might still
    // appear; 31 s leaves room for that.
    EXPECT_TRUE(world.advanceUntil([&] { return setUp.isFinished(); }, 31s));
    // The error is kept in the task and thrown again by result(). The link must also be left
    // unset, as the next check shows.
    EXPECT_THROW(setUp.result(), OperationTimeout);
    EXPECT_FALSE(appPort->hasRemotePort());
    EXPECT_TRUE(log.contains("served by " + holder + ", not by this link's peer"));
}

TEST_F(RouteService, TheConnectionsOutcomeGivesTheExitCode)
{
    struct Case {
        const char* name;
        std::string outcome;
        bool withMAC;
        std::optional<int32_t> code;   // None: connected, the service stays.
        // The kinds the application should have heard by the end of the row, compared without
        // regard to order.
        std::vector<RLYServiceToAppMessage::Kind> messages;
    };
    using Kind = RLYServiceToAppMessage::Kind;
    // A connection error's code is added to 100, so error 9 ends with 109 and error 18 with 118. A
    // time-out gives 100 itself. Without a MAC the attempt ends before deviceConnecting is sent,
    // hence the empty list.
    const Case cases[] = {
        {"no MAC", "routed", false, 118, {}},
        {"connection error 9", "error:9", true, 109, {Kind::deviceConnecting}},
        {"connection error 18", "error:18", true, 118, {Kind::deviceConnecting}},
        {"time-out", "timeout", true, 100, {Kind::deviceConnecting}},
        {"no output device selected", "none", true, 116, {Kind::deviceConnecting}},
        {"connected", "routed", true, std::nullopt, {Kind::deviceConnecting, Kind::deviceConnected}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exits->codes.clear();
        windows->clear();
        heard->clear();
        log.clear();
        *outcome = RLYPickerOutcome::parse(c.outcome).value();
        // The command centre is shared by the whole process, so commands enabled by an earlier
        // connection would otherwise show up in the checks below.
        platform::mediaplayer::RemoteCommandCenter::shared().reset();
        platform::routing::OutputContextClass::shared().auxiliaryOutputContext()->setOutputDevices(
            {std::make_shared<platform::routing::OutputDevice>(platform::routing::OutputDeviceDescription {.name = "Kitchen", .ID = "AA:BB:CC:DD:EE:FF"})});
        // A receiver without a MAC is one that never had one.
        auto receiver = c.withMAC ? device : RLYCreateDevice(RLYDecoratedDeviceName("Hall"), "com.velmora.Relaydock::BB", false);
        if (c.withMAC)
            giveMAC();
        start({"RLYRouteService", argument(true, receiver)});
        // Either an exit or a completed connection ends this wait, so a row with the wrong outcome
        // fails in the checks below instead of hanging here.
        world.runUntil([&] { return !exits->all().empty() || service->hasCompletedInitialConnect(); });
        // Messages may arrive after the outcome is known, so the expected number is awaited first.
        // Running until idle afterwards brings in any message too many, which the comparison then
        // catches.
        world.runUntil([&] { return heard->messages().size() >= c.messages.size(); });
        world.runUntilIdle();
        if (c.code) {
            EXPECT_EQ(exits->all(), std::vector<int32_t>({*c.code}));
            EXPECT_TRUE(log.contains("RLYRouteService - Failed to connect: "));
            EXPECT_FALSE(service->hasCompletedInitialConnect());
        } else {
            EXPECT_TRUE(exits->all().empty());
            EXPECT_TRUE(service->hasCompletedInitialConnect());
            ASSERT_TRUE(service->targetConnection());
            EXPECT_TRUE(service->targetConnection()->hasCompletedInitialConnect());
            EXPECT_TRUE(service->targetConnection()->connectedOutputDevice());
            using platform::mediaplayer::RemoteCommand;
            auto& commands = platform::mediaplayer::RemoteCommandCenter::shared();
            // Of the five commands checked, only the toggle is enabled by a connection; the other
            // four have to be off.
            EXPECT_TRUE(commands.command(RemoteCommand::TogglePlayPause).isEnabled());
            for (auto command : {RemoteCommand::Play, RemoteCommand::Pause, RemoteCommand::NextTrack, RemoteCommand::ChangePlaybackPosition})
                EXPECT_FALSE(commands.command(command).isEnabled());
        }
        // Each message reaches the application on a task of its own, so only which arrived is certain, not their order.
        auto heardKinds = heard->messages();
        // A copy, because the row is const and sorting works in place.
        auto expectedKinds = c.messages;
        std::sort(heardKinds.begin(), heardKinds.end());
        std::sort(expectedKinds.begin(), expectedKinds.end());
        EXPECT_EQ(heardKinds, expectedKinds);
        // The picker is checked only for rows with a MAC. Even when selecting fails or times out,
        // the window has to be closed once and its browsing stopped once.
        if (c.withMAC) {
            ASSERT_EQ(windows->size(), 1u);
            const auto calls = windows->front()->calls();
            EXPECT_EQ(calls.selects, 1);
            EXPECT_EQ(calls.closes, 1) << "closed whatever the outcome";
            EXPECT_EQ(calls.stopBrowsings, 1);
        }
        appPort->invalidate();
        service.reset();
        world.runUntilIdle();
    }
}

TEST_F(RouteService, AReceiverLostAfterTheConnectionEndsTheServiceWithTwoOnceTheNoticesSettle)
{
    auto aux = platform::routing::OutputContextClass::shared().auxiliaryOutputContext();
    aux->setOutputDevices(
        {std::make_shared<platform::routing::OutputDevice>(platform::routing::OutputDeviceDescription {.name = "Kitchen", .ID = "AA:BB:CC:DD:EE:FF"})});
    *outcome = RLYPickerOutcome::parse("routed").value();
    giveMAC();
    start({"RLYRouteService", argument()});
    world.runUntil([&] { return service->hasCompletedInitialConnect() || !exits->all().empty(); });
    ASSERT_TRUE(service->hasCompletedInitialConnect());
    // Waits for both deviceConnecting and deviceConnected, so the connection's own messages have
    // arrived before the receiver is taken away.
    world.runUntil([&] { return heard->messages().size() >= 2; });

    // Emptying the list stands for the loss of the receiver; the service is not told of it in any
    // other way.
    aux->setOutputDevices({});
    // The context's notices are taken 100 ms after the last one.
    world.advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(exits->all().empty());
    // This step reaches 100 ms exactly. The timer may only start further work, which the next line
    // runs to its end.
    world.advance(std::chrono::milliseconds(1));
    world.runUntil([&] { return !exits->all().empty(); });
    EXPECT_EQ(exits->all(), std::vector<int32_t>({2}));
    EXPECT_EQ(reasons(), std::vector<std::string>({"target device disconnected"}));
    appPort->invalidate();
    world.runUntilIdle();
}

TEST_F(RouteService, TheFirstConfigurationNoticeIsSkippedALatencyChangeReplacesTheMirrorAndAnIdenticalOneOnlyLogs)
{
    const auto& manager = RLYManager::shared();
    // The manager is shared by the process, so its latency is remembered here and put back at the
    // end of the test.
    const double latency = manager->renderLatency();
    startLinked();
    ASSERT_EQ(mirrors->size(), 1u);
    // The test process plays the application as well, so the expected process ID is its own.
    const RLYMirrorDeviceSettings expected {::getpid(), "graph-uid", "clock-uid", 44100.0, latency, RLYManager::fixedRenderChunkSize};
    EXPECT_EQ(mirrors->front()->settings(), expected);
    // Running until idle after each post makes sure one notice has been handled before the next is
    // sent, so the three steps below stay apart.
    auto post = [&] {
        platform::observation::NotificationCenter::defaultCenter().post(RLYConfigurationDidChange);
        world.runUntilIdle();
    };

    log.clear();
    post();
    EXPECT_EQ(mirrors->size(), 1u);
    EXPECT_FALSE(log.contains("Render device configuration unchanged")) << "the first notice is not acted on";

    // The second notice is acted on: the settings are compared, found equal, and the mirror stays.
    // Only the log line tells this case from the skipped first notice.
    post();
    EXPECT_EQ(mirrors->size(), 1u);
    EXPECT_TRUE(log.contains("Render device configuration unchanged"));

    manager->setRenderLatency(latency + 0.25);
    post();
    // The list keeps replaced mirrors too, so front() is the old one, torn down with a reason of
    // its own, and back() is the one the service now holds.
    ASSERT_EQ(mirrors->size(), 2u);
    EXPECT_EQ(mirrors->front()->tearDownReasons(), std::vector<std::string>({"mirror replacement"}));
    EXPECT_EQ(mirrors->back()->settings().latency, latency + 0.25);
    EXPECT_EQ(service->mirrorDevice(), mirrors->back());
    EXPECT_EQ(mirrors->back()->outputDeviceChanges(), 0) << "no routed output yet";

    service->terminate(0, "done");
    EXPECT_EQ(mirrors->back()->tearDownReasons(), std::vector<std::string>({"done"})) << "the current mirror is torn down";
    manager->setRenderLatency(latency);
    appPort->invalidate();
    world.runUntilIdle();
}

TEST_F(RouteService, TheLaunchMakesTheProcessBackgroundOnlyAndTheApplicationsBundleItsOwn)
{
    startLinked();
    EXPECT_EQ(platform::appkit::Application::shared().activationPolicy(), platform::appkit::ActivationPolicy::Prohibited);
    ASSERT_TRUE(service->context());
    // The application and the service share one process here, so the application's process ID is
    // the test's own.
    EXPECT_EQ(service->context()->applicationProcessID(), ::getpid());
    EXPECT_EQ(service->contextDevice(), service->targetDevice());
    ASSERT_TRUE(VLAUBundle::mainBundle());
    EXPECT_EQ(VLAUBundle::mainBundle()->path(), bundlePath());
    EXPECT_TRUE(log.contains("Service launched with config: "));
    // The main bundle path belongs to the process and not to the fixture, so it is unset for the
    // tests that follow.
    VLAUBundle::setMainBundlePath(std::nullopt);
    appPort->invalidate();
    world.runUntilIdle();
}

TEST(RouteServiceFlags, AFlagIsOnForTheUsualWordsInAnyCaseAndSpacing)
{
    struct Case {
        const char* value;   // nullptr: unset
        bool on;
    };
    // The whole word has to match once outer white space is gone and case is ignored. So "truthy"
    // is off although it begins like "true", and "2" is off although it is not zero.
    const Case cases[] = {
        {nullptr, false}, {"", false}, {"1", true}, {"true", true}, {" YES\n", true}, {"On", true},
        {"0", false}, {"no", false}, {"truthy", false}, {"2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // setenv must not be given a null value, so the unset row removes the variable instead.
        // The 1 lets a row overwrite the value of the row before.
        if (c.value)
            ::setenv("RLY_TEST_FLAG", c.value, 1);
        else
            ::unsetenv("RLY_TEST_FLAG");
        EXPECT_EQ(RLYEnvironmentFlag("RLY_TEST_FLAG"), c.on);
    }
    ::unsetenv("RLY_TEST_FLAG");
}

TEST(RouteServicePickerOutcome, OnlyTheFourFormsAreRead)
{
    struct Case {
        const char* text;
        bool ok;
        RLYPickerOutcome::Kind kind;
        int32_t code;
    };
    using Kind = RLYPickerOutcome::Kind;
    // Error codes run from 1 to 18, with 0 and 19 as the refused neighbours. Signs, leading zeros,
    // spaces and trailing letters are refused, and so is another case. In refused rows the kind
    // and code are fillers that are not compared.
    const Case cases[] = {
        {"hold", true, Kind::hold, 0},
        {"none", true, Kind::selectNone, 0},
        {"routed", true, Kind::selectRouted, 0},
        {"timeout", true, Kind::timeout, 0},
        {"error:1", true, Kind::connectionError, 1},
        {"error:18", true, Kind::connectionError, 18},
        {"error:0", false, Kind::hold, 0},
        {"error:19", false, Kind::hold, 0},
        {"error:-3", false, Kind::hold, 0},
        {"error:9x", false, Kind::hold, 0},
        {"error:018", false, Kind::hold, 0},
        {"error: 9", false, Kind::hold, 0},
        {"error:", false, Kind::hold, 0},
        {"Hold", false, Kind::hold, 0},
        {"", false, Kind::hold, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto outcome = RLYPickerOutcome::parse(c.text);
        // Stops the test on a mismatch, since a refused text has no value to read below.
        ASSERT_EQ(outcome.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(outcome.value().kind, c.kind);
            EXPECT_EQ(outcome.value().errorCode, c.code);
        }
    }
}

} // namespace

TEST_F(RouteService, AGrandmasterChangeReachesTheMirrorDeviceUnlessItIsEnding)
{
    startLinked();
    ASSERT_EQ(mirrors->size(), 1u);
    service->grandmasterDidChange();
    EXPECT_EQ(mirrors->front()->grandmasterChanges(), 1);
    // The mirror is torn down directly, without telling the service. The service still holds it
    // and has to find out from the mirror's own state that it is ending.
    mirrors->front()->tearDown("ending");
    service->grandmasterDidChange();
    EXPECT_EQ(mirrors->front()->grandmasterChanges(), 1) << "a device tearing down is left alone";
    service->terminate(0, "done");
    appPort->invalidate();
    world.runUntilIdle();
}
