// KSInstallerEngine: the action's pre-checks, the warn/safe/force matrix, blocker texts, and the tool's check-in, report, time-outs and lost connection on the virtual clock.
#include "KSInstallerEngine.h"

#include "InstallerTestSupport.h"
#include "KSInstallToolInterface.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/System/Authorization.h"
#include "ZLLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
namespace xpc = platform::xpc;
namespace dispatch = platform::dispatch;

namespace {

// What the stand-in tool does once the engine checks in.
enum class ToolBehaviour { Succeed, Fail, NeverCheckIn, CheckInSilently, DropConnection };

class FakeTool {
public:
    explicit FakeTool(std::string name)
    {
        m_listener = *xpc::Listener::withMachServiceName(name);
        m_listener->setDelegate([this](const std::shared_ptr<xpc::Connection>& connection) {
            m_client = connection;
            connection->setExportedInterface(KSInstallServerInterface());
            connection->setExportedObject({
                {"checkin:action:hotswap:", [this](xpc::Arguments arguments, xpc::ReplyHandler) { checkIn(arguments); }},
                {"terminate", [this](xpc::Arguments, xpc::ReplyHandler) { ++terminated; }},
            });
            connection->resume();
            return true;
        });
        m_listener->resume();
    }
    ~FakeTool()
    {
        if (m_callback)
            m_callback->invalidate();
        m_listener->invalidate();
    }

    ToolBehaviour behaviour = ToolBehaviour::Succeed;
    KSInstallerError failure = KSInstallerError::failed("ORB could not be installed, No installer package data found!");
    std::atomic<int> checkIns {0};
    std::atomic<int> terminated {0};
    std::string word;
    bool hotswap = false;

private:
    void checkIn(const xpc::Arguments& arguments)
    {
        ++checkIns;
        word = *xpc::valueAt(arguments, 1).string();
        hotswap = xpc::valueAt(arguments, 2).boolValue().value_or(false);
        if (behaviour == ToolBehaviour::NeverCheckIn)
            return;
        m_callback = xpc::Connection::withListenerEndpoint(xpc::endpointAt(arguments, 0));
        m_callback->setRemoteObjectInterface(KSInstallClientInterface());
        m_callback->resume();
        if (behaviour == ToolBehaviour::Succeed)
            m_callback->remoteObjectProxy().call("complete:", {xpc::Value()});
        if (behaviour == ToolBehaviour::Fail) {
            // The tool marks its texts with its own spelling of the display key.
            platform::foundation::Dictionary info {{platform::foundation::ErrorValue::kLocalizedDescriptionKey, failure.description},
                {"KSDisplayErrorAsIs", true}};
            m_callback->remoteObjectProxy().call("complete:", {xpc::Value(platform::foundation::ErrorValue(KSErrorDomain, -1, xpc::Value(info)))});
        }
        if (behaviour == ToolBehaviour::DropConnection) {
            // Once the engine has taken the check-in, the tool goes away. The
            // engine's acceptance is a real event: a count of yields may run
            // out before it on a busy machine, so the bound is real time.
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            while (m_callback->processIdentifier() == 0 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            m_callback->invalidate();
        }
    }

    std::shared_ptr<xpc::Listener> m_listener;
    std::shared_ptr<xpc::Connection> m_client;
    std::shared_ptr<xpc::Connection> m_callback;
};

class Confirming : public KSInstallerDelegate {
public:
    std::optional<bool> confirmAction(KSInstallerEngine&, KSInstallerAction, const KSInstallerError&) override { return confirm; }
    bool didEndAction(KSInstallerEngine&, KSInstallerAction) override
    {
        ++ended;
        return true;
    }
    bool confirm = true;
    int ended = 0;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::system::Authorization::setRealUser(501);
        resetInstallerSettings();
    }
    void TearDown() override
    {
        platform::system::Authorization::setRealUser(std::nullopt);
        resetInstallerSettings();
    }

    KSInstallerEngine::Services services()
    {
        KSInstallerEngine::Services services;
        services.isDriverInstalled = [this] { return driverInstalled; };
        services.isPlugInInstalled = [this] { return plugInInstalled; };
        services.isDriverLoaded = [this] { return loaded; };
        services.isSystemVersionSupported = [this] { return systemVersion >= 0x0E0500; };
        services.currentSystemVersion = [this] { return systemVersion; };
        services.installedVersion = [this] { return installed; };
        services.installerVersion = [] { return std::optional<std::string>("2.0.0"); };
        services.isInstallHotSwappable = [] { return false; };
        services.warnAboutClientNames = [this] { return warnNames; };
        services.dependencies = [this](const KSInstallerEngine::DependencyFilter& filter) {
            return filter && filter("com.velmora.Wirefold:1", getpid()) ? ownNames : filter ? std::vector<std::string> {} : allNames;
        };
        services.removeClientRegistry = [this] { ++registryRemovals; };
        services.preflight = [this](KSInstallerAction) { ++preflights; };
        services.postflight = [this](KSInstallerAction, bool taken, bool) { postflights.push_back(taken); };
        services.pause = [](dispatch::Duration) { };
        services.makeExecutor = [] {
            KSInstallerExecutor::Services executor;
            executor.isEscrowAgentViable = [] { return true; };
            executor.escrowAgentExecute = [] { return true; };
            executor.applicationIsSigned = [] { return true; };
            executor.installerPath = [] { return std::string("/nonexistent"); };
            executor.processName = [] { return std::string("Orbit"); };
            return std::make_unique<KSInstallerExecutor>(executor);
        };
        services.startTool = [] { };
        services.toolServiceName = m_toolName;
        return services;
    }

    // Performs the action on a thread of its own while the virtual clock runs; the virtual seconds it took.
    // The tool's messages cross a socket, real events the clock does not wait
    // for: it stands still until `exchanged` holds (by default until the action
    // ends), or it could pass the engine's time-outs while a message is on its way.
    std::optional<KSInstallerError> perform(KSInstallerAction action, dispatch::Duration* took = nullptr,
        const std::function<bool()>& exchanged = nullptr)
    {
        KSInstallerEngine engine(services());
        engine.setDelegate(&delegate);
        std::optional<KSInstallerError> error;
        std::atomic<bool> done {false};
        const auto start = m_world.now();
        auto thread = dispatch::Thread::start("engine", [&] {
            engine.performAction(action, error);
            done = true;
        });
        m_world.runUntil([&] { return done.load() || (exchanged && exchanged()); });
        EXPECT_TRUE(m_world.advanceUntil([&] { return done.load(); }, 60s));
        thread->join();
        if (took)
            *took = m_world.now() - start;
        return error;
    }

    platform::testing::World m_world;
    RemoteTestSupport::Directory m_bootstrap;
    std::string m_toolName = "com.velmora.test.orbinstaller." + std::to_string(getpid());
    bool driverInstalled = true;
    bool plugInInstalled = true;
    bool loaded = true;
    uint32_t systemVersion = 0x0F0100;
    std::optional<std::string> installed = "1.0.0";
    std::vector<std::string> warnNames;
    std::vector<std::string> ownNames;
    std::vector<std::string> allNames;
    int registryRemovals = 0;
    int preflights = 0;
    std::vector<bool> postflights;
    Confirming delegate;
};

TEST_F(EngineTest, PreChecksRefuseBeforeAnythingStarts)
{
    const struct {
        const char* name;
        KSInstallerAction action;
        bool anythingInstalled;
        uint32_t systemVersion;
        std::optional<std::string> installed;
        std::optional<KSInstallerError> expected;
    } cases[] = {
        {"uninstall of nothing", KSInstallerActionUninstall, false, 0x0F0100, std::nullopt,
            KSInstallerError::failed("ORB could not be uninstalled, it is not installed")},
        {"install on 14.4.2", KSInstallerActionInstall, false, 0x0E0402, std::nullopt,
            KSInstallerError {KSErrorDomain, 1, "ORB could not be installed, macOS 14.4.2 is not supported", {}, true, {}}},
        {"update to the same version", KSInstallerActionUpdate, true, 0x0F0100, "2.0.0",
            KSInstallerError::failed("ORB could not be updated, it must be newer than what is currently installed")},
        {"update to an older version", KSInstallerActionUpdate, true, 0x0F0100, "2.1",
            KSInstallerError::failed("ORB could not be updated, it must be newer than what is currently installed")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        driverInstalled = plugInInstalled = loaded = row.anythingInstalled;
        systemVersion = row.systemVersion;
        installed = row.installed;
        EXPECT_EQ(perform(row.action), row.expected);
        EXPECT_EQ(preflights, 0);
        EXPECT_EQ(delegate.ended, 0) << "no end hook before the start";
    }
}

TEST_F(EngineTest, WarnSafeAndForceMatrix)
{
    FakeTool tool(m_toolName);
    warnNames = {"Mixer", "Streamer"};
    allNames = {"Player"};
    KSInstallerError warning = KSInstallerError::failed("Uninstalling will affect other software");
    warning.code = KSErrorWarning;
    warning.blockerDescription = "Mixer and Streamer";
    KSInstallerError blocker = KSInstallerError::failed("ORB could not be uninstalled");
    blocker.code = KSErrorBlocked;
    blocker.recoverySuggestion = "ORB could not be uninstalled, because it's currently in use by Player.\n\nPlease quit Player, then try again.";
    blocker.blockerDescription = "Player";
    const struct {
        bool interactive, confirm, safe, force;
        std::optional<KSInstallerError> expected;
        const char* suggestionEnd;
    } cases[] = {
        {true, true, false, false, blocker, nullptr},
        {true, true, false, true, std::nullopt, nullptr},
        {true, false, false, true, KSInstallerError::cancelled(), nullptr},
        {true, true, true, true, warning, " Are you sure you wish to uninstall?"},
        {false, false, true, false, warning, "Mixer and Streamer."},
        {false, false, false, true, std::nullopt, nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "interactive " << row.interactive << " confirm " << row.confirm << " safe " << row.safe
                                        << " force " << row.force);
        KSInstallerSettings::setInteractive(row.interactive);
        KSInstallerSettings::setSafe(row.safe);
        KSInstallerSettings::setForce(row.force);
        delegate.confirm = row.confirm;
        auto error = perform(KSInstallerActionUninstall);
        if (row.suggestionEnd) {
            ASSERT_TRUE(error && error->recoverySuggestion);
            EXPECT_TRUE(error->recoverySuggestion->starts_with("The Open Relay Bus (ORB) plugin is also used by Mixer and Streamer."));
            EXPECT_TRUE(error->recoverySuggestion->ends_with(row.suggestionEnd));
            error->recoverySuggestion.reset();
        }
        EXPECT_EQ(error, row.expected);
    }
}

TEST_F(EngineTest, BlockerTextsNameTheOwnProcessFirstThenEveryUser)
{
    ownNames = {"Orbit"};
    allNames = {"Mixer", "Orbit", "Player"};
    auto error = perform(KSInstallerActionUninstall);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->recoverySuggestion,
        "Orbit is currently using ORB, so it could not be uninstalled.\n\nPlease end all audio capture within Orbit, then try again.");
    EXPECT_EQ(error->blockerDescription, "Orbit");
    ownNames.clear();
    error = perform(KSInstallerActionReinstall);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, "ORB could not be reinstalled");
    EXPECT_EQ(error->recoverySuggestion,
        "ORB could not be reinstalled, because it's currently in use by Mixer, Orbit and Player.\n\nPlease quit those applications, then try again.");
    EXPECT_EQ(error->blockerDescription, "Mixer, Orbit and Player");
}

TEST_F(EngineTest, NameLists)
{
    EXPECT_EQ(KSInstallerEngine::stringWithNameList({}), "");
    EXPECT_EQ(KSInstallerEngine::stringWithNameList({"A"}), "A");
    EXPECT_EQ(KSInstallerEngine::stringWithNameList({"A", "B"}), "A and B");
    EXPECT_EQ(KSInstallerEngine::stringWithNameList({"A", "B", "C"}), "A, B and C");
}

TEST_F(EngineTest, ToolOutcomesOnTheVirtualClock)
{
    const struct {
        const char* name;
        ToolBehaviour behaviour;
        std::optional<KSInstallerError> expected;
        dispatch::Duration atLeast, atMost;
    } cases[] = {
        {"report of success", ToolBehaviour::Succeed, std::nullopt, 0s, 1s},
        {"report of failure", ToolBehaviour::Fail, KSInstallerError::failed("ORB could not be installed, No installer package data found!"), 0s, 1s},
        {"no check-in", ToolBehaviour::NeverCheckIn, KSInstallerError::failed("ORB could not be reinstalled, install tool failed to check in"),
            9s, 11s},
        {"no report", ToolBehaviour::CheckInSilently, KSInstallerError::failed("ORB could not be reinstalled, install tool timed out"), 19s, 21s},
        {"lost connection", ToolBehaviour::DropConnection, KSInstallerError::failed("ORB could not be reinstalled, install tool failed"), 0s, 1s},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeTool tool(m_toolName);
        tool.behaviour = row.behaviour;
        postflights.clear();
        dispatch::Duration took {};
        ZLLogCapture log;
        std::function<bool()> exchanged;
        if (row.behaviour == ToolBehaviour::NeverCheckIn)
            exchanged = [&] { return tool.checkIns == 1; };
        if (row.behaviour == ToolBehaviour::CheckInSilently)
            exchanged = [&] { return log.contains("Install tool checked in"); };
        auto error = perform(KSInstallerActionReinstall, &took, exchanged);
        if (row.expected && row.behaviour == ToolBehaviour::Fail) {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->displayAsIs) << "the tool's spelling of the display key is read";
            EXPECT_EQ(error->description, row.expected->description);
        } else {
            EXPECT_EQ(error, row.expected);
        }
        EXPECT_GE(took, row.atLeast);
        EXPECT_LE(took, row.atMost);
        EXPECT_EQ(tool.checkIns, 1);
        EXPECT_EQ(tool.word, "reinstall");
        EXPECT_EQ(postflights, std::vector<bool> {true}) << "the settings come back whatever the outcome";
        EXPECT_EQ(delegate.ended, &row - cases + 1);
    }
}

} // namespace
