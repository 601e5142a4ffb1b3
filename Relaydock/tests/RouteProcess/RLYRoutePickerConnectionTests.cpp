// RLYRoutePickerConnection against a stand-in picker service in a process of its own: answers, fallbacks, interruptions, the bound, reconnection.
#include "RLYRoutePickerConnection.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "RoutePickerClientCalls.h"
#include "ZLLogCapture.h"
#include "platform/Concurrency/Concurrency.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/XPC/XPCListener.h"

using namespace platform::concurrency;
using namespace std::chrono_literals;
namespace xpc = platform::xpc;
using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// MARK: - The stand-in service

// `hold`: empty to answer at once, else a file whose appearance releases the answer of hasDevicesNoPermissions.
int runPickerService(const std::string& hold)
{
    // If the name cannot be taken, the role ends with status 2 and does not signal ready.
    auto listener = xpc::Listener::withMachServiceName(kRLYRoutePickerServiceName);
    if (!listener.ok())
        return 2;
    (*listener)->setDelegate([hold](const std::shared_ptr<xpc::Connection>& connection) {
        // Interface and object are set before resume(), because messages may be delivered from
        // then on.
        connection->setExportedInterface(RLYRoutePickerProtocol());
        connection->setExportedObject({
            {"getDeviceNamesWithNames:",
                [](xpc::Arguments, xpc::ReplyHandler reply) { reply({Value(Array{Value("Kitchen"), Value("Den")})}); }},
            {"hasDevicesNoPermissionsWithHasDevices:",
                [hold](xpc::Arguments, xpc::ReplyHandler reply) {
                    if (hold.empty())
                        return reply({Value(true)});
                    // The wait runs on a thread of its own, so the service goes on answering other
                    // calls while this one is held. The tests depend on that: they get the names
                    // while hasDevices is still pending.
                    std::thread([hold, reply] {
                        struct stat status {};
                        while (::stat(hold.c_str(), &status) != 0)
                            std::this_thread::sleep_for(2ms);
                        reply({Value(true)});
                    }).detach();
                }},
            {"startBrowsingWithReady:", [](xpc::Arguments, xpc::ReplyHandler reply) { reply({}); }},
            {"stopBrowsing", [](xpc::Arguments, xpc::ReplyHandler) { }},
        });
        connection->resume();
        return true;
    });
    (*listener)->resume();
    // Signalled only after the listener has resumed, so a test that has seen ready() can connect
    // without racing the service's start.
    RemoteTestSupport::signalReady();
    platform::dispatch::RunLoop::main().run();
    return 0;
}

// Ignores the argument the role was started with, so this role answers at once whatever the test
// passes.
int answering(const std::string&)
{
    return runPickerService("");
}

const RemoteTestSupport::Roles kRoles = {{"picker-service", runPickerService}, {"picker-service-answering", answering}};
// Runs during static initialisation, so a process started for a role serves it before any test
// begins. It must stay below kRoles: objects in one file are initialised in order of declaration,
// and the table has to be filled when this reads it.
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

// MARK: - The client

using namespace route_picker_test;

// Each test decides whether a service exists by starting a peer process or not, while the client
// under test runs here on the virtual clock. The bootstrap directory is declared first so that it
// outlives the world and the log.
class RoutePicker : public ::testing::Test {
protected:
    std::shared_ptr<RLYRoutePickerConnection> make()
    {
        RLYRoutePickerConnection::Options options;
        // Only records the request. A name without a peer therefore stays unserved, which the
        // missing-service test needs.
        options.startService = [this](const std::string& name) { started.push_back(name); };
        auto picker = RLYRoutePickerConnection::create(options);
        picker->connect();
        return picker;
    }
    size_t lines(const std::string& fragment) const
    {
        size_t count = 0;
        // Counts log entries, not occurrences, so an entry holding the fragment twice counts once.
        for (const auto& text : log.texts())
            count += text.find(fragment) != std::string::npos;
        return count;
    }

    RemoteTestSupport::Directory bootstrap;
    platform::testing::World world;
    ZLLogCapture log;
    std::vector<std::string> started;
};

TEST_F(RoutePicker, WithTheServiceMissingEveryCallGivesItsFallbackAndLogsItsFailureOnce)
{
    auto picker = make();
    EXPECT_EQ(started, std::vector<std::string>{kRLYRoutePickerServiceName}) << "the service is started on demand";
    // Nobody serves the name: the connection is invalidated, and calls on it fail.
    world.runUntil([&] { return lines("RLYRoutePicker XPC connection invalidated, cancelling tasks & recreating...") == 1; });
    // The invalidation has already been logged, so these calls start on a dead connection instead
    // of being cancelled midway.
    auto names = runTask(namesOf, picker);
    auto hasDevices = runTask(hasDevicesOf, picker);
    auto start = runTask(startOf, picker);
    auto stop = runTask(stopOf, picker);
    world.runUntil([&] { return names.isFinished() && hasDevices.isFinished() && start.isFinished() && stop.isFinished(); });
    EXPECT_TRUE(names.result().empty());
    EXPECT_FALSE(hasDevices.result());
    // The failure of stopBrowsing may be logged after its task has finished, so it gets a wait of
    // its own before the lines are counted.
    world.runUntil([&] { return lines("RLYRoutePicker stopBrowsing failed") == 1; });
    for (const char* selector : {"getDeviceNamesWithNames:", "hasDevicesNoPermissionsWithHasDevices:", "startBrowsingWithReady:",
             "stopBrowsing"}) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(lines(std::string("RLYRoutePicker ") + selector + " failed"), 1u);
    }
    EXPECT_EQ(picker->pendingTaskCount(), 0u);
    // A new connection follows the invalidation a second later.
    const size_t connections = picker->connectionCount();
    // The two steps pin the delay to the millisecond: no new connection at 999 ms, exactly one
    // more at 1000 ms.
    world.advance(999ms);
    EXPECT_EQ(picker->connectionCount(), connections);
    world.advance(1ms);
    EXPECT_EQ(picker->connectionCount(), connections + 1);
    world.runUntil([&] { return lines("RLYRoutePicker XPC connection invalidated") == 2; });
    // The second invalidation has its own reconnection due a second later. Advancing 2 s with the
    // picker gone lets that moment pass while the world still exists.
    picker.reset();
    world.advance(2s);
}

TEST_F(RoutePicker, TheServicesAnswersAreHandedOn)
{
    RemoteTestSupport::Peer service("picker-service-answering", "");
    ASSERT_TRUE(service.ready());
    auto picker = make();
    auto names = runTask(namesOf, picker);
    auto hasDevices = runTask(hasDevicesOf, picker);
    auto start = runTask(startOf, picker);
    auto stop = runTask(stopOf, picker);
    world.runUntil([&] { return names.isFinished() && hasDevices.isFinished() && start.isFinished() && stop.isFinished(); });
    // These values differ from the fallbacks, an empty list and false, so they can only have come
    // from the service.
    EXPECT_EQ(names.result(), (std::vector<std::string>{"Kitchen", "Den"}));
    EXPECT_TRUE(hasDevices.result());
    EXPECT_EQ(picker->pendingTaskCount(), 0u);
    EXPECT_EQ(lines("failed"), 0u);
}

TEST_F(RoutePicker, AnInterruptionMidCallGivesTheFallbackAndAReconnectASecondLater)
{
    // The file is not created in this test, so the call stays unanswered until the process is
    // killed.
    RemoteTestSupport::Peer service("picker-service", bootstrap.path() + "/never");
    ASSERT_TRUE(service.ready());
    auto picker = make();
    auto hasDevices = runTask(hasDevicesOf, picker);
    world.runUntil([&] { return picker->pendingTaskCount() == 1; });
    // Let the call reach the service before it goes.
    auto names = runTask(namesOf, picker);
    world.runUntil([&] { return names.isFinished(); });
    service.kill();
    world.runUntil([&] { return hasDevices.isFinished(); });
    EXPECT_FALSE(hasDevices.result()) << "the fallback";
    EXPECT_EQ(picker->pendingTaskCount(), 0u);
    world.runUntil([&] { return lines("RLYRoutePicker XPC connection interrupted, cancelling tasks & reconnecting...") == 1; });
    // Taken after the interruption is logged and before time moves on, so the count does not yet
    // include the reconnection.
    const size_t connections = picker->connectionCount();
    world.advance(999ms);
    EXPECT_EQ(picker->connectionCount(), connections);
    world.advance(1ms);
    EXPECT_EQ(picker->connectionCount(), connections + 1) << "a new connection a second after the interruption";
    picker.reset();
    world.advance(2s);
}

TEST_F(RoutePicker, ACallTheServiceNeverAnswersEndsWithItsFallbackAtTheBoundAndItsLateAnswerIsDropped)
{
    const std::string release = bootstrap.path() + "/release";
    RemoteTestSupport::Peer service("picker-service", release);
    ASSERT_TRUE(service.ready());
    auto picker = make();
    auto hasDevices = runTask(hasDevicesOf, picker);
    auto names = runTask(namesOf, picker);
    world.runUntil([&] { return names.isFinished(); });
    ASSERT_EQ(picker->pendingTaskCount(), 1u);
    // The limit runs from the moment of the call. The test therefore relies on the waits above not
    // moving the virtual clock, and checks 1 ms before the limit and then at it.
    world.advance(kRLYRoutePickerCallLimit - 1ms);
    EXPECT_FALSE(hasDevices.isFinished());
    world.advance(1ms);
    world.runUntil([&] { return hasDevices.isFinished(); });
    EXPECT_FALSE(hasDevices.result()) << "the fallback at the bound";
    EXPECT_EQ(picker->pendingTaskCount(), 0u);
    EXPECT_EQ(lines("hasDevicesNoPermissionsWithHasDevices: got no answer in time"), 1u);

    // The answer that comes later finds its call finished, and the next call is answered.
    std::ofstream(release) << "go\n";
    auto again = runTask(hasDevicesOf, picker);
    // The release file stays in place, so this call is let through on the service's first look.
    // Its true answer cannot be the fallback, and the pending count of 0 shows that the late reply
    // to the first call did not upset the bookkeeping.
    world.runUntil([&] { return again.isFinished(); });
    EXPECT_TRUE(again.result());
    EXPECT_EQ(picker->pendingTaskCount(), 0u);
}

} // namespace
