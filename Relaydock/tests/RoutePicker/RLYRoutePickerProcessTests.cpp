// RLYRoutePickerProcessTests: the route picker program as a real child process: the picker client's calls answered
// by it (no fallback taken), and the process ending with status 0 only when its last client has gone.
#include "RLYRoutePickerConnection.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>

#include <chrono>
#include <thread>

#include "VLAUBundle.h"
#include "../RouteProcess/RoutePickerClientCalls.h"
#include "ZLLogCapture.h"
#include "platform/Concurrency/Concurrency.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/System/ChildProcess.h"

using namespace platform::concurrency;
using namespace std::chrono_literals;
namespace xpc = platform::xpc;

namespace {

using namespace route_picker_test;

// A successful look-up hands over a port right, which is released at once so that polling this
// from runUntil does not pile rights up.
bool served(const std::string& name)
{
    platform::mach::PortName right = 0;
    if (platform::mach::bootstrapLookUp(name, &right) != platform::mach::KERN_SUCCESS)
        return false;
    (void)platform::mach::deallocate(right);
    return true;
}

// The child process and the client calls meet in the fixture's own bootstrap directory. That
// directory is declared first and so destroyed last, after the log, the world and the process
// handle that depend on it.
class RoutePickerProcess : public ::testing::Test {
protected:
    // An assertion that fails midway leaves the child running, so it is ended here, with a bounded
    // wait, while the socket directory still exists.
    ~RoutePickerProcess() override
    {
        if (service && service->isRunning()) {
            service->terminate();
            (void)service->waitForExit(5000ms);
        }
    }
    // Starts the program and returns once it serves its name (or has ended).
    void start(const std::string&)
    {
        // The handler holds its own reference to the status instead of `this`, so a report that
        // arrives after the fixture is gone still writes to live memory.
        auto ended = exitStatus;
        auto launched = platform::system::ChildProcess::launch(
            {.executable = RLY_STAGED_ROUTE_PICKER, .terminationHandler = [ended](int waitStatus) { *ended = waitStatus; }});
        ASSERT_TRUE(launched.ok());
        service = std::move(launched).value();
        const std::string socket = bootstrap.path() + "/" + kRLYRoutePickerServiceName;
        struct stat status {};
        // The socket file appearing is the sign that the name is served. The loop also stops when
        // the child ends or after 1000 tries of 10 ms, about 10 s, and reports neither, so callers
        // check isRunning() afterwards.
        for (int tries = 0; tries < 1000 && ::stat(socket.c_str(), &status) != 0 && service->isRunning(); ++tries)
            std::this_thread::sleep_for(10ms);   // a real process's start, not a timing rule
    }
    size_t lines(const std::string& fragment) const
    {
        size_t count = 0;
        for (const auto& text : log.texts())
            count += text.find(fragment) != std::string::npos;
        return count;
    }
    std::shared_ptr<RLYRoutePickerConnection> client()
    {
        RLYRoutePickerConnection::Options options;
        // Launches only when no process handle exists yet, so a client that asks for the service
        // again does not start a second one.
        options.startService = [this](const std::string& name) {
            if (!service)
                start(name);
        };
        auto picker = RLYRoutePickerConnection::create(options);
        picker->connect();
        return picker;
    }

    RemoteTestSupport::Directory bootstrap;
    platform::testing::World world;
    ZLLogCapture log;
    std::shared_ptr<platform::system::ChildProcess> service;
    // Zero could not mark a running child, because a normal exit with status 0 also gives a wait
    // status of 0.
    static constexpr int kRunning = -1;
    std::shared_ptr<std::atomic<int>> exitStatus = std::make_shared<std::atomic<int>>(kRunning);
};

TEST_F(RoutePickerProcess, AnswersThePickerClientWithoutAReceiverAround)
{
    auto picker = client();
    ASSERT_TRUE(service && service->isRunning());
    auto names = runTask(namesOf, picker);
    world.runUntil([&] { return names.isFinished(); });
    // An empty list, like the false expected below, is also what the client falls back to when a
    // call fails. The value alone therefore proves nothing, and the log counts at the end tell a
    // real answer from a fallback.
    EXPECT_TRUE(names.result().empty());
    auto start = runTask(startOf, picker);
    world.runUntil([&] { return start.isFinished(); });
    auto hasDevices = runTask(hasDevicesOf, picker);
    world.runUntil([&] { return hasDevices.isFinished(); });
    EXPECT_FALSE(hasDevices.result());
    auto stop = runTask(stopOf, picker);
    world.runUntil([&] { return stop.isFinished(); });
    // Each came from the service, none from a fallback.
    EXPECT_EQ(lines("failed"), 0u);
    EXPECT_EQ(lines("got no answer in time"), 0u);
    EXPECT_EQ(lines("invalidated"), 0u);
    EXPECT_TRUE(service->isRunning());
}

TEST_F(RoutePickerProcess, EndsWithStatusZeroOnlyOnceItsLastClientHasGone)
{
    start(kRLYRoutePickerServiceName);
    ASSERT_TRUE(service->isRunning());
    auto ask = [](const std::shared_ptr<xpc::Connection>& connection) {
        auto answered = std::make_shared<std::atomic<bool>>(false);
        connection->remoteObjectProxy().call("getDeviceNamesWithNames:", {}, [answered](xpc::Arguments) { *answered = true; });
        return answered;
    };
    std::vector<std::shared_ptr<xpc::Connection>> connections;
    for (int i = 0; i < 2; ++i) {
        auto connection = xpc::Connection::withMachServiceName(kRLYRoutePickerServiceName);
        connection->setRemoteObjectInterface(RLYRoutePickerProtocol());
        connection->resume();
        auto answered = ask(connection);
        // The reply shows that the service has taken this client. Without the wait, the first
        // connection could be dropped before the second was counted, and the service would rightly
        // end too early.
        world.runUntil([&] { return answered->load(); });
        connections.push_back(connection);
    }
    connections.front()->invalidate();
    // The other client is still served.
    auto answered = ask(connections.back());
    world.runUntil([&] { return answered->load(); });
    EXPECT_TRUE(service->isRunning());
    connections.back()->invalidate();
    world.runUntil([&] { return *exitStatus != kRunning; });
    // The handler stores the raw wait status, so death by a signal has to be ruled out before the
    // exit code means anything.
    EXPECT_TRUE(WIFEXITED(exitStatus->load()));
    EXPECT_EQ(WEXITSTATUS(exitStatus->load()), 0);
}

TEST_F(RoutePickerProcess, EachEndingSignalLeavesNoSocketOfItsBehind)
{
    struct Row {
        const char* name;
        int signal;
    };
    const Row rows[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        *exitStatus = kRunning;
        // The status is back at kRunning before each launch, since the previous row's value would
        // satisfy the wait below at once.
        service.reset();
        start(kRLYRoutePickerServiceName);
        ASSERT_TRUE(service->isRunning());
        ASSERT_TRUE(served(kRLYRoutePickerServiceName));
        const pid_t pid = service->pid();
        service->sendSignal(row.signal);
        world.runUntil([&] { return *exitStatus != kRunning; });
        EXPECT_TRUE(WIFEXITED(exitStatus->load()) && WEXITSTATUS(exitStatus->load()) == 0) << "ended as a quit";
        // Its name's socket, and any of its notification sockets ("<pid>-<n>.sock"), go with it.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(bootstrap.path())) {
            const std::string file = entry.path().filename().string();
            // The prefix match is anchored at the start and includes the dash, so for pid 424 the
            // file "424-1.sock" counts, but "4242-1.sock" and "1424-1.sock" do not.
            if (entry.is_socket() && (file == kRLYRoutePickerServiceName || file.rfind(std::to_string(pid) + "-", 0) == 0))
                left.push_back(entry.path().string());
        }
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty vector.
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

TEST_F(RoutePickerProcess, TheFrameworksBundleServiceIsStartedOnDemandAndEndsWithItsClient)
{
    ASSERT_FALSE(served(kRLYRoutePickerServiceName));
    VLAUBundle::setMainBundlePath(RLY_STAGED_APP_BUNDLE);
    EXPECT_EQ(RLYRoutePickerServiceExecutablePath(), std::optional<std::string>(RLY_STAGED_ROUTE_PICKER));
    {
        // The default start: no launcher job for the name, so the bundle's own service.
        auto picker = RLYRoutePickerConnection::create({});
        // With no startService hook the child is not held in `service`, and the fixture's
        // destructor cannot end it. The test must see it go by itself, which is what the last wait
        // is for.
        picker->connect();
        EXPECT_TRUE(served(kRLYRoutePickerServiceName));
        auto names = runTask(namesOf, picker);
        world.runUntil([&] { return names.isFinished(); });
        EXPECT_TRUE(names.result().empty());
        EXPECT_EQ(lines("failed"), 0u);
        EXPECT_EQ(lines("invalidated"), 0u);
    }
    VLAUBundle::setMainBundlePath(std::nullopt);
    // Its one client gone, the service ends and its name with it.
    world.runUntil([] { return !served(kRLYRoutePickerServiceName); });
}

} // namespace
