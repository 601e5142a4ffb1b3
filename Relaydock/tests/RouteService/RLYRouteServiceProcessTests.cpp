// RLYRouteServiceProcessTests: the route service program started by the application's route process link, and on its
// own: every end reaching the application as its exit code, bad arguments, and a parent that is gone.
#include <csignal>

#include "HDXDeviceOverrides.h"
#include "RLYRouteService.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Foundation/URL.h"
#include "platform/System/ProcessTask.h"
#include "outside/netreceiver/testing/NetReceiverProcess.h"

#include <filesystem>

// The link's fixture, launching the real program in place of the stand-in.
#define RLY_STUB_ROUTE_SERVICE RLY_STAGED_ROUTE_SERVICE
#include "../RouteProcess/RouteProcessTestSupport.h"

using namespace platform::concurrency;
using namespace std::chrono_literals;
using route_process_test::failureOf;
using route_process_test::launchOf;
using route_process_test::waitOf;

namespace {

struct Heard {
    std::vector<int32_t> disconnects;
    std::vector<RLYServiceToAppMessage::Kind> messages;
};

class RealRouteService : public route_process_test::RouteProcessTest {
protected:
    // The service reads the device's overrides from the settings folder it finds through $XDG_CONFIG_HOME: the test's own.
    RealRouteService()
    {
        std::filesystem::create_directories(config + "/tonara");
        std::filesystem::create_directory_symlink(settings.path(), config + "/tonara/defaults");
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    ~RealRouteService() override
    {
        ::unsetenv(RLYPickerOutcomeVariable);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("TONARA_RECEIVER_WORLD");
        ::unsetenv("TONARA_RECEIVER_WORLD_PASSWORD");
    }

    std::shared_ptr<RLYRouteProcess> launched(const std::string& outcome, const std::shared_ptr<HDXDevice>& device)
    {
        // No outcome: the hosted picker.
        if (outcome.empty())
            ::unsetenv(RLYPickerOutcomeVariable);
        else
            ::setenv(RLYPickerOutcomeVariable, outcome.c_str(), 1);
        auto heard = this->heard;
        auto process = RLYRouteProcess::create(
            device,
            [heard](int32_t code) -> Async<void> {
                heard->disconnects.push_back(code);
                co_return;
            },
            [heard](RLYServiceToAppMessage message) -> Async<std::optional<std::string>> {
                heard->messages.push_back(message.kind);
                co_return std::nullopt;
            });
        auto launch = runTask(launchOf, process);
        link(process, launch);
        EXPECT_EQ(failureOf(launch), "none");
        return process;
    }

    // The program started directly with `arguments`; its exit status, or -1 when it did not end in time.
    static int runAlone(std::vector<std::string> arguments)
    {
        auto task = platform::system::ProcessTask::create();
        task->setLaunchPath(RLY_STAGED_ROUTE_SERVICE);
        task->setArguments(std::move(arguments));
        if (!task->launch().ok())
            return -2;
        if (!task->waitForExit(20s)) {
            task->sendSignal(SIGKILL);
            task->waitForExit(5s);
            return -1;
        }
        return *task->terminationStatus();
    }
    RLYRouteServiceLaunchConfig configNaming(pid_t parent)
    {
        auto carrier = HDXDeviceCodable::fromDevice(*device);
        EXPECT_TRUE(carrier.ok());
        return RLYRouteServiceLaunchConfig::make(parent, platform::foundation::URL::fileURL(bootstrap.path()), carrier.value(),
            "graph-uid", "clock-uid", RLYNewPortName(), RLYNewPortName());
    }

    // The folder receiver processes announce themselves in, named to the service by $TONARA_RECEIVER_WORLD.
    std::string receiverWorld()
    {
        const std::string folder = bootstrap.path() + "/receivers";
        std::filesystem::create_directories(folder);
        ::setenv("TONARA_RECEIVER_WORLD", folder.c_str(), 1);
        return folder;
    }
    // As discovery leaves a receiver: the service name the picker lists, and the MAC.
    static std::shared_ptr<HDXDevice> discovered(std::shared_ptr<HDXDevice> receiver, const char* serviceName, const char* mac)
    {
        receiver->setOverride(platform::foundation::Value(mac), RLYDeviceID);
        receiver->setOverride(platform::foundation::Value(serviceName), RLYServiceName);
        return receiver;
    }
    // Selected in the hosted picker: connected (no code), or the service's end with `code` as the application hears it.
    void expectHostedPickerEnd(const std::shared_ptr<HDXDevice>& receiver, std::optional<int32_t> code)
    {
        heard->messages.clear();
        auto process = launched("", receiver);
        auto wait = runTask(waitOf, process, 120.0);
        world.runUntil([&] { return wait.isFinished(); });
        if (code) {
            EXPECT_EQ(failureOf(wait), RLYRouteProcessError::terminated(*code).what());
        } else {
            EXPECT_EQ(failureOf(wait), "none");
            ASSERT_FALSE(heard->messages.empty());
            EXPECT_EQ(heard->messages.front(), RLYServiceToAppMessage::Kind::deviceConnecting);
        }
    }

    const std::string config = bootstrap.path() + "/config";
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

TEST_F(RealRouteService, EveryEndReachesTheApplicationAsTheServicesExitCode)
{
    struct Case {
        const char* name;
        const char* outcome;
        bool withMAC;
        std::function<void(const std::shared_ptr<RLYRouteProcess>&)> cause;   // None: the connection ends it.
        int32_t code;
    };
    const Case cases[] = {
        {"no MAC", "hold", false, nullptr, 118},
        {"SIGTERM", "hold", true, [](const auto& p) { p->routeProcess()->sendSignal(SIGTERM); }, 0},
        {"SIGINT", "hold", true, [](const auto& p) { p->routeProcess()->sendSignal(SIGINT); }, 0},
        {"SIGHUP", "hold", true, [](const auto& p) { p->routeProcess()->sendSignal(SIGHUP); }, 0},
        {"the application's port gone", "hold", true, [](const auto& p) { p->messagePort()->invalidate(); }, 0},
        {"connection error 9", "error:9", true, nullptr, 109},
        {"a time-out", "timeout", true, nullptr, 100},
        // The hosted picker lists no receiver: no row to tick within 5 s, a time-out.
        {"the hosted picker without the receiver", "", true, nullptr, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard->disconnects.clear();
        heard->messages.clear();
        if (c.withMAC)
            device->setOverride(platform::foundation::Value("AA:BB:CC:DD:EE:FF"), RLYDeviceID);
        // Written through before the service reads it.
        ASSERT_TRUE(platform::defaults::UserDefaults::suite(std::string(HDXDeviceOverridesSuiteName))->synchronize());
        // A receiver without a MAC is one that never had one: a removal need not reach the service's store first.
        auto receiver = c.withMAC ? device : RLYCreateDevice(RLYDecoratedDeviceName("Hall"), "com.velmora.Relaydock::BB", false);
        auto process = launched(c.outcome, receiver);
        ASSERT_TRUE(process->routeProcess()->isLaunched());
        auto wait = runTask(waitOf, process, 120.0);
        world.runUntilIdle();
        if (c.cause) {
            // The service reached the application's port and is connecting: every end from here on is the route's.
            world.runUntil([&] { return !heard->messages.empty() || wait.isFinished(); });
            EXPECT_EQ(heard->messages, std::vector({RLYServiceToAppMessage::Kind::deviceConnecting}));
            c.cause(process);
        }
        world.runUntil([&] { return wait.isFinished(); });
        EXPECT_EQ(failureOf(wait), RLYRouteProcessError::terminated(c.code).what());
        // The wait carries the code; a service that ends as its link stands may end the launch before its end is told.
        world.runUntilIdle();
        for (int32_t code : heard->disconnects)
            EXPECT_TRUE(code == c.code || code == 0) << "only the port's own loss may also be told, as 0";
        EXPECT_EQ(RLYRouteProcessExitCode(*process->routeProcess()), c.code) << "an exit, never a death by signal";
    }
}

TEST_F(RealRouteService, TheHostedPickerConnectsAReceiverProcessOrHearsItsRefusal)
{
    const std::string folder = receiverWorld();
    netreceiver::testing::NetReceiverProcess kitchen({"--name", "Kitchen", "--announce", folder, "--txt", "deviceid=AA:BB:CC:DD:EE:FF"});
    netreceiver::testing::NetReceiverProcess hall(
        {"--name", "Hall", "--refuse", "busy", "--announce", folder, "--txt", "deviceid=AA:BB:CC:DD:EE:02"});
    ASSERT_TRUE(kitchen.ready() && hall.ready());
    discovered(device, "Kitchen", "AA:BB:CC:DD:EE:FF");
    auto refusing = discovered(RLYCreateDevice(RLYDecoratedDeviceName("Hall"), "com.velmora.Relaydock::BB", false), "Hall",
        "AA:BB:CC:DD:EE:02");
    ASSERT_TRUE(platform::defaults::UserDefaults::suite(std::string(HDXDeviceOverridesSuiteName))->synchronize());
    struct Case {
        const char* name;
        std::shared_ptr<HDXDevice> receiver;
        std::optional<int32_t> code;   // none: connected
    };
    const Case cases[] = {
        {"a receiver that accepts", device, std::nullopt},
        // The agent's alert twice (the first refusal is retried): connectionRejectectedMessage, 100 + 6.
        {"a receiver that refuses", refusing, 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectHostedPickerEnd(c.receiver, c.code);
    }
    kitchen.stop();
    hall.stop();
}

TEST_F(RealRouteService, TheHostedPickerHandsTheUsersPasswordToAReceiverProcessThatAsksForOne)
{
    const std::string folder = receiverWorld();
    netreceiver::testing::NetReceiverProcess study(
        {"--name", "Study", "--password", "open sesame", "--announce", folder, "--txt", "deviceid=AA:BB:CC:DD:EE:03"});
    ASSERT_TRUE(study.ready());
    auto guarded = discovered(RLYCreateDevice(RLYDecoratedDeviceName("Study"), "com.velmora.Relaydock::CC", false), "Study",
        "AA:BB:CC:DD:EE:03");
    ASSERT_TRUE(platform::defaults::UserDefaults::suite(std::string(HDXDeviceOverridesSuiteName))->synchronize());
    struct Case {
        const char* name;
        std::optional<std::string> typed;   // none: the prompt is cancelled
        std::optional<int32_t> code;        // none: connected
    };
    const Case cases[] = {
        // The prompt went without a route: passwordRequired, 100 + 17.
        {"a cancelled prompt", std::nullopt, 117},
        // The receiver's refusal shows the agent's alert, twice with the retry: 100 + 6.
        {"a wrong password", "sesame", 106},
        // Last: the receiver takes one sender at a time, and this one keeps it.
        {"the right password", "open sesame", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.typed)
            ::setenv("TONARA_RECEIVER_WORLD_PASSWORD", c.typed->c_str(), 1);
        else
            ::unsetenv("TONARA_RECEIVER_WORLD_PASSWORD");
        expectHostedPickerEnd(guarded, c.code);
    }
    study.stop();
}

TEST_F(RealRouteService, AWaitBegunAfterTheServiceEndedAnswersItsCodeAtOnceNotATimeOut)
{
    device->setOverride(platform::foundation::Value("AA:BB:CC:DD:EE:FF"), RLYDeviceID);
    ASSERT_TRUE(platform::defaults::UserDefaults::suite(std::string(HDXDeviceOverridesSuiteName))->synchronize());
    auto process = launched("error:9", device);
    ASSERT_TRUE(process->routeProcess()->waitForExit(20s));
    world.runUntilIdle();
    auto wait = runTask(waitOf, process, 120.0);
    world.runUntil([&] { return wait.isFinished(); });
    EXPECT_EQ(failureOf(wait), RLYRouteProcessError::terminated(109).what());
}

TEST_F(RealRouteService, ABadArgumentOrAParentAlreadyGoneEndsTheProgramAtOnce)
{
    // A process that has been and gone: its pid names nobody now.
    auto gone = platform::system::ProcessTask::create();
    gone->setLaunchPath("/bin/true");
    ASSERT_TRUE(gone->launch().ok());
    ASSERT_TRUE(gone->waitForExit(10s));

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {"no argument", {}, 1},
        {"no Base64", {"not a configuration"}, 1},
        {"Base64 of an empty object", {"e30="}, 1},
        {"the configuration's parent gone", {configNaming(gone->processIdentifier()).argument()}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runAlone(c.arguments), c.status);
    }
}

TEST_F(RealRouteService, TheEndOfTheParentTheConfigurationNamesEndsTheProgramWithZero)
{
    // Not the program's own parent: a process that an orphaned service would no longer see through its parent id.
    auto parent = platform::system::ProcessTask::create();
    parent->setLaunchPath("/bin/sleep");
    parent->setArguments({"60"});
    ASSERT_TRUE(parent->launch().ok());

    auto service = platform::system::ProcessTask::create();
    service->setLaunchPath(RLY_STAGED_ROUTE_SERVICE);
    const auto config = configNaming(parent->processIdentifier());
    service->setArguments({config.argument()});
    ASSERT_TRUE(service->launch().ok());
    // Its port is made after its watches, so once it serves, the parent's end is heard as an end, not found at start.
    world.runUntil([&] { return serves(config.remotePort) || !service->isRunning(); });
    ASSERT_TRUE(service->isRunning());
    parent->sendSignal(SIGKILL);
    ASSERT_TRUE(service->waitForExit(20s));
    EXPECT_EQ(service->terminationReason(), platform::system::ProcessTask::TerminationReason::exit);
    EXPECT_EQ(service->terminationStatus(), 0);
}

} // namespace
