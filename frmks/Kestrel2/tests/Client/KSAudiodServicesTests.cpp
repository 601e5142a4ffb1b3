// KSAudiodServicesTests: service control through the daemon, and the XPC look-up and check-in of a service it started.
#include "KSAudiodClient+Services.h"
#include "KSAudiodClientRequest.h"
#include "KSAudiodClientTestSupport.h"

#include "ZLLogCapture.h"

#include "platform/Dispatch/Semaphore.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace KSAudiodClientTestSupport;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::Interface;

namespace {

constexpr const char* kHostLabel = "com.velmora.test.host";

Interface echoInterface()
{
    Interface interface("TestHostInterface");
    interface.addMethod("echo:reply:", {{"NSString"}}, std::vector<Interface::ClassList> {{"NSString"}});
    return interface;
}

// A service host as the daemon starts it: checks its listener in and answers echo.
int runServiceHost(const std::string&)
{
    auto client = KSAudiodClient::create();
    auto listener = KSAudiodServiceListener(*client);
    if (!listener)
        return 3;
    listener->setDelegate([](const std::shared_ptr<platform::xpc::Connection>& connection) {
        connection->setExportedInterface(echoInterface());
        connection->setExportedObject({{"echo:reply:", [](Arguments arguments, platform::xpc::ReplyHandler reply) {
            reply({Value("host " + std::to_string(getpid()) + ": " + *platform::xpc::valueAt(arguments, 0).string())});
        }}});
        connection->resume();
        return true;
    });
    listener->resume();
    platform::dispatch::Semaphore untilUnloaded;
    (void)untilUnloaded.wait(std::chrono::seconds(20));
    return 0;
}

const RemoteTestSupport::Roles kRoles = {{"service-host", runServiceHost}};
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

KSAudiodServiceConfig hostConfig(const std::string& label, bool runAtLoad)
{
    KSAudiodServiceConfig config;
    config.setLabel(label);
    config.setProgram(std::filesystem::read_symlink("/proc/self/exe").string());
    config.setProgramArguments({"--gtest_filter=-*"});
    config.setEnvironmentVariables({{RemoteTestSupport::kRoleVariable, "service-host"}});
    config.setRunAtLoad(runAtLoad);
    return config;
}

class KSAudiodServices : public DaemonInProcessTest {
protected:
    void SetUp() override
    {
        (void)kRolesInstalled;
        DaemonInProcessTest::SetUp();
    }
};

} // namespace

TEST_F(KSAudiodServices, LoadListAndUnloadThroughTheDaemon)
{
    KSAudiodServiceConfig config = hostConfig("com.velmora.test.idle", false);
    ASSERT_TRUE(KSAudiodLoadService(*m_client, &config));
    EXPECT_EQ(KSAudiodLoadService(*m_client, &config).error().message, "service already loaded");
    EXPECT_EQ(KSAudiodServiceLabels(*m_client), std::vector<std::string> {"com.velmora.test.idle"});
    const std::string label = "com.velmora.test.idle";
    auto stored = KSAudiodServiceForLabel(*m_client, &label);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->signature(), config.signature());
    ASSERT_TRUE(KSAudiodUnloadService(*m_client, &label));
    EXPECT_TRUE(KSAudiodServiceLabels(*m_client).empty());

    struct Row {
        const char* what;
        platform::Result<void> result;
        const char* error;
    };
    const std::string unknown = "com.velmora.test.unknown";
    const Row rows[] = {
        {"load without a config", KSAudiodLoadService(*m_client, nullptr), "config not valid"},
        {"unload without a label", KSAudiodUnloadService(*m_client, nullptr), "label not valid"},
        {"unload of an unknown label", KSAudiodUnloadService(*m_client, &unknown), "service not found"},
        {"look-up of an unknown label", KSAudiodSucceeded(KSAudiodServiceForLabel(*m_client, &unknown)),
            "service not found"},
        {"look-up without a label", KSAudiodSucceeded(KSAudiodServiceForLabel(*m_client, nullptr)),
            "label not valid"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_FALSE(row.result);
        EXPECT_EQ(row.result.error().message, row.error);
    }
}

TEST_F(KSAudiodServices, AnUnreachableDaemonGivesNoLabelsAndNoConnection)
{
    m_daemon->stop();
    ASSERT_TRUE(eventually([&] {
        m_client->_audiodStatusDidChange();
        return !m_client->isConnected();
    }));
    ZLLogCapture capture;
    EXPECT_TRUE(KSAudiodServiceLabels(*m_client).empty());
    EXPECT_TRUE(capture.contains("serviceLabels: ORB not available"));
    Value label(kHostLabel);
    auto connection = KSAudiodConnectionForService(*m_client, &label);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().message, "ORB not available");
    EXPECT_TRUE(capture.contains("connectionForService: ORB not available"));
}

TEST_F(KSAudiodServices, LookUpAndCheckInRefusals)
{
    ZLLogCapture capture;
    Value empty("");
    EXPECT_EQ(KSAudiodConnectionForService(*m_client, &empty).error().message, "label not valid");
    EXPECT_EQ(KSAudiodConnectionForService(*m_client, nullptr).error().message, "label not valid");
    Value unknown("com.velmora.test.unknown");
    EXPECT_EQ(KSAudiodConnectionForService(*m_client, &unknown).error().message, "service not found");
    EXPECT_TRUE(capture.contains("connectionForService: service not found"));

    unsetenv(KSAudiodServiceLabelVariable);
    EXPECT_EQ(KSAudiodServiceListener(*m_client), nullptr);

    // A loaded service that this process was not started as may not check in under its label.
    KSAudiodServiceConfig config = hostConfig("com.velmora.test.claimed", false);
    // Its own process, started by the look-up below, ends without checking in.
    config.setProgram("/bin/true");
    ASSERT_TRUE(KSAudiodLoadService(*m_client, &config));
    Value claimed("com.velmora.test.claimed");
    setenv(KSAudiodServiceLabelVariable, "com.velmora.test.claimed", 1);
    EXPECT_EQ(KSAudiodServiceListener(*m_client), nullptr);
    EXPECT_TRUE(capture.contains("checkin: "));
    EXPECT_TRUE(capture.contains("checkin not permitted"));
    EXPECT_EQ(KSAudiodConnectionForService(*m_client, &claimed).error().message, "service not checked in");
    unsetenv(KSAudiodServiceLabelVariable);
}

TEST_F(KSAudiodServices, AStartedServiceChecksInAndAnswersThroughItsEndpoint)
{
    KSAudiodServiceConfig config = hostConfig(kHostLabel, true);
    ASSERT_TRUE(KSAudiodLoadService(*m_client, &config));
    Value label(kHostLabel);
    std::shared_ptr<platform::xpc::Connection> connection;
    ASSERT_TRUE(eventually([&] {
        auto found = KSAudiodConnectionForService(*m_client, &label);
        if (found)
            connection = found.value();
        return bool(found);
    }));
    EXPECT_FALSE(connection->isResumed());
    connection->setRemoteObjectInterface(echoInterface());
    connection->resume();
    std::string answer;
    connection->synchronousRemoteObjectProxyWithErrorHandler([](const platform::xpc::ErrorValue&) { })
        .call("echo:reply:", {Value("hi")}, [&](Arguments arguments) {
            answer = *platform::xpc::valueAt(arguments, 0).string();
        });
    const int32_t host = connection->processIdentifier();
    EXPECT_NE(host, getpid());
    EXPECT_EQ(answer, "host " + std::to_string(host) + ": hi");
    connection->invalidate();
    const std::string text = kHostLabel;
    EXPECT_TRUE(KSAudiodUnloadService(*m_client, &text));
}

TEST_F(KSAudiodServices, AServiceThatDoesNotRunIsStartedByItsFirstLookUp)
{
    KSAudiodServiceConfig config = hostConfig("com.velmora.test.ondemand", false);
    ASSERT_TRUE(KSAudiodLoadService(*m_client, &config));
    Value label("com.velmora.test.ondemand");
    auto connection = KSAudiodConnectionForService(*m_client, &label);
    ASSERT_TRUE(connection) << connection.error().message;
    (*connection)->setRemoteObjectInterface(echoInterface());
    (*connection)->resume();
    std::string answer;
    (*connection)->synchronousRemoteObjectProxyWithErrorHandler([](const platform::xpc::ErrorValue&) { })
        .call("echo:reply:", {Value("on demand")}, [&](Arguments arguments) { answer = *platform::xpc::valueAt(arguments, 0).string(); });
    EXPECT_TRUE(answer.ends_with(": on demand")) << answer;
    (*connection)->invalidate();
    const std::string text = "com.velmora.test.ondemand";
    EXPECT_TRUE(KSAudiodUnloadService(*m_client, &text));
}
