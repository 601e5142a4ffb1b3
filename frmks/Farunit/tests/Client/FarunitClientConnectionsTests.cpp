// Host connections: one per key under concurrency, the launch context and theme sent on resume, loss handling
// with its retries released once, the debugger attach once per host process; and the daemon-side decisions of
// loading and replacing a service.
#include "ClientTestSupport.h"
#include "LauncherServiceHost.h"
#include "FarunitClient.h"
#include "VLAUAccentColor.h"
#include "VLAUDescriptor.h"
#include "VLAUXPCProtocols.h"

#include "HDXAudioPolicies.h"
#include "KSAudiodClient+Services.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/XPC/XPCListener.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

using ClientTestSupport::launcherBelow;
using ClientTestSupport::RegisteredClass;
using ClientTestSupport::ScratchFolder;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using Key = FarunitClient::HostServiceKey;
namespace fs = std::filesystem;

namespace {

constexpr auto kPatience = std::chrono::seconds(10);

// Daemon services not in use: the client reaches the launcher's service by name, which this test serves.
class ConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_client = FarunitClient::initWithBundle(VLAUBundle::bundleWithPath(m_host.appPath()));
        m_client->registrationQueue()->sync([] { });
    }
    void TearDown() override
    {
        for (const auto& key : {m_key, m_other})
            if (auto stored = m_client->storedConnection(key))
                m_client->invalidateConnection(key, nullptr);
        m_client->registrationQueue()->sync([] { });
        m_host.stop();
    }

    size_t accepted() { return m_host.acceptedCount(); }
    // Waits, at most kPatience, for what another thread brings about.
    static void eventually(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::mutex m_mutex;
    std::vector<std::string> m_contexts; // Guarded by m_mutex.
    std::atomic<int> m_themes {0};
    platform::dispatch::Semaphore m_calls;
    ClientTestSupport::LauncherServiceHost m_host {{
        {"applyLaunchContextWithEncodedLaunchContext:",
            [this](platform::xpc::Arguments arguments, platform::xpc::ReplyHandler) {
                const Value text = platform::xpc::valueAt(arguments, 0);
                std::lock_guard lock(m_mutex);
                m_contexts.push_back(text.string() ? *text.string() : std::string());
                m_calls.signal();
            }},
        {"hostAppThemeChangedWithAccentColor:",
            [this](platform::xpc::Arguments, platform::xpc::ReplyHandler) {
                ++m_themes;
                m_calls.signal();
            }},
    }};
    std::string m_app = m_host.appPath();
    std::shared_ptr<FarunitClient> m_client;
    const Key m_key {"aufx.TnTs.gain", 0, VLAUHostArchitecture::x86_64};
    const Key m_other {"aufx.TnTs.pul2", 0, VLAUHostArchitecture::x86_64};
};

TEST_F(ConnectionsTest, ManyCallersForOneKeyGetOneConnectionAnnouncedOnce)
{
    const std::string label = m_client->hostServiceConfig(m_key)->label();
    std::vector<std::thread> callers;
    std::atomic<int> answered {0};
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] {
            if (m_client->hostAsyncProxy(label, m_key))
                ++answered;
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(answered.load(), 8);
    auto stored = m_client->storedConnection(m_key);
    ASSERT_TRUE(stored);
    // The launch context, then the theme from the main queue (run by hand: no main loop here).
    ASSERT_TRUE(m_calls.wait(kPatience));
    EXPECT_EQ(accepted(), 1u);
    std::lock_guard lock(m_mutex);
    ASSERT_EQ(m_contexts.size(), 1u);
    EXPECT_EQ(VLAUHostLaunchContext::fromEncodedValue(m_contexts[0]), m_client->launchContext(m_key));
}

TEST_F(ConnectionsTest, WithoutAConfigurationEveryCallerFailsAndTheNextRequestTriesAgain)
{
    const fs::path launcher = launcherBelow(fs::path(m_app) / "Contents/Frameworks/Farunit.framework/XPCServices");
    fs::remove(launcher);
    EXPECT_FALSE(m_client->hostAsyncProxy("x", m_key));
    EXPECT_FALSE(m_client->storedConnection(m_key));
    // The synchronous form without a label asks for nothing.
    ScratchFolder::file(launcher);
    EXPECT_FALSE(m_client->hostProxy(m_key, std::nullopt, nullptr));
    EXPECT_EQ(accepted(), 0u);
    int resumed = 0;
    EXPECT_TRUE(m_client->hostProxy(m_key, std::string("label"), [&](const FarunitClient::Proxy&) { ++resumed; }));
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(m_client->storedConnection(m_key));
}

TEST_F(ConnectionsTest, ALostConnectionIsDroppedAndReleasesItsKeysRetriesOnce)
{
    // One after the other, so that the host's first connection is the key's.
    ASSERT_TRUE(m_client->hostAsyncProxy("label", m_key));
    eventually([&] { return accepted() >= 1; });
    ASSERT_EQ(accepted(), 1u);
    ASSERT_TRUE(m_client->hostAsyncProxy("label", m_other));
    std::atomic<int> mine {0};
    std::atomic<int> others {0};
    m_client->addRegistrationRetryHandler(m_key, "u-1", [&] { ++mine; });
    m_client->addRegistrationRetryHandler(m_key, "u-2", [&] { ++mine; });
    m_client->addRegistrationRetryHandler(m_other, "u-3", [&] { ++others; });

    // Another connection than the stored one changes nothing.
    m_client->invalidateConnection(m_key, m_client->storedConnection(m_other));
    EXPECT_TRUE(m_client->storedConnection(m_key));

    // The host ends the connection: the client's handler drops it.
    auto stored = m_client->storedConnection(m_key);
    m_host.accepted(0)->invalidate();
    stored->queue()->sync([] { });
    // The drop is delivered on a queue of its own, and the thread that drops the connection queues the
    // retries only after it has: on a loaded machine either can take seconds.
    eventually([&] { return !m_client->storedConnection(m_key) && mine.load() == 2; });
    EXPECT_FALSE(m_client->storedConnection(m_key));
    m_client->registrationQueue()->sync([] { });
    EXPECT_EQ(mine.load(), 2);
    EXPECT_EQ(others.load(), 0);
    // Released once: a second loss has nothing left to call.
    m_client->invalidateConnection(m_key, nullptr);
    m_client->registrationQueue()->sync([] { });
    EXPECT_EQ(mine.load(), 2);
    EXPECT_TRUE(m_client->storedConnection(m_other));
    // A new request connects again.
    EXPECT_TRUE(m_client->hostAsyncProxy("label", m_key));
    EXPECT_TRUE(m_client->storedConnection(m_key));
    // The other key's retry waited for its own key's loss.
    m_client->invalidateConnection(m_other, nullptr);
    m_client->registrationQueue()->sync([] { });
    EXPECT_EQ(others.load(), 1);
}

TEST_F(ConnectionsTest, TheDebuggerIsAskedOncePerHostProcessAndOnlyWhenRequested)
{
    const std::string log = m_host.folder() + "/tool.log";
    const std::string tool = ScratchFolder::file(fs::path(m_host.folder()) / "osascript",
        "#!/bin/sh\necho \"$1\" >> '" + log + "'\n");
    ::chmod(tool.c_str(), 0755);
    FarunitClient::setDebuggerScriptToolForTesting(tool);
    auto lines = [&] {
        std::ifstream in(log);
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line == "-e";
        return count;
    };

    ::unsetenv("VL_ATTACH_XCODE_ON_RESUME");
    ASSERT_TRUE(m_client->hostAsyncProxy("label", m_key));
    EXPECT_EQ(lines(), 0);
    ::setenv("VL_ATTACH_XCODE_ON_RESUME", "YES", 1);
    ASSERT_TRUE(m_client->hostAsyncProxy("label", m_other));
    EXPECT_EQ(lines(), 1);
    // The same host process (this one serves both) is not asked for again.
    m_client->invalidateConnection(m_other, nullptr);
    ASSERT_TRUE(m_client->hostAsyncProxy("label", m_other));
    EXPECT_EQ(lines(), 1);
    ::unsetenv("VL_ATTACH_XCODE_ON_RESUME");
    FarunitClient::setDebuggerScriptToolForTesting("/usr/bin/osascript");
}

// The daemon stand-in in this process with its services in use.
class ServiceLoadingTest : public KSAudiodClientTestSupport::DaemonInProcessTest {
protected:
    void SetUp() override
    {
        DaemonInProcessTest::SetUp();
        m_enabled = HDXAudioPolicies::policies()->isAudiodEnabled();
        HDXAudioPolicies::policies()->setAudiodEnabled(true);
        m_app = m_folder.bundle("Applications/Tonara.app", Dictionary {{"CFBundleIdentifier", Value("com.velmora.tonara")}});
        ScratchFolder::file(launcherBelow(fs::path(m_app) / "Contents/Frameworks/Farunit.framework/XPCServices"));
        m_farunit = FarunitClient::initWithBundle(VLAUBundle::bundleWithPath(m_app));
        m_farunit->setDaemonClient(m_client);
        m_farunit->registrationQueue()->sync([] { });
    }
    void TearDown() override
    {
        HDXAudioPolicies::policies()->setAudiodEnabled(m_enabled);
        DaemonInProcessTest::TearDown();
    }

    std::vector<std::string> labels() { return KSAudiodServiceLabels(*m_client); }
    std::optional<KSAudiodServiceConfig> loaded(const std::string& label)
    {
        auto config = KSAudiodServiceForLabel(*m_client, &label);
        return config.ok() ? std::optional(config.value()) : std::nullopt;
    }

    ScratchFolder m_folder;
    std::string m_app;
    bool m_enabled = false;
    std::shared_ptr<FarunitClient> m_farunit;
};

TEST_F(ServiceLoadingTest, AConfigurationIsLoadedOnceReloadedWhenItChangesAndItsDormantDuplicatesGo)
{
    RegisteredClass graph("WLAudioGraph");
    auto config = *m_farunit->hostServiceConfig({"aufx.TnTs.gain", 0, VLAUHostArchitecture::x86_64});
    // A duplicate under another label of this client, and one of another client.
    KSAudiodServiceConfig dormant = config;
    dormant.setLabel("com.velmora.tonara:FarunitHostLauncher:x86_64:uid:old:0");
    KSAudiodServiceConfig foreign = config;
    foreign.setLabel("com.example.other:FarunitHostLauncher:x86_64:uid:old:0");
    ASSERT_TRUE(KSAudiodLoadService(*m_client, &dormant).ok());
    ASSERT_TRUE(KSAudiodLoadService(*m_client, &foreign).ok());

    m_farunit->loadHostService(config);
    auto now = labels();
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, (std::vector<std::string> {foreign.label(), config.label()}));
    EXPECT_EQ(loaded(config.label())->signature(), config.signature());

    // Loaded again unchanged: it stays; changed: replaced.
    m_farunit->loadHostService(config);
    EXPECT_EQ(loaded(config.label())->signature(), config.signature());
    KSAudiodServiceConfig changed = config;
    changed.setProgramArguments(std::vector<std::string> {"--other"});
    m_farunit->loadHostService(changed);
    EXPECT_EQ(loaded(config.label())->programArguments(), (std::vector<std::string> {"--other"}));

    // Without the daemon's services in use nothing is asked.
    HDXAudioPolicies::policies()->setAudiodEnabled(false);
    m_farunit->loadHostService(config);
    EXPECT_EQ(loaded(config.label())->programArguments(), (std::vector<std::string> {"--other"}));
}

TEST_F(ServiceLoadingTest, AMissingProgramGivesNoConnectionAndAnotherExecutableReplacesTheLoadedService)
{
    RegisteredClass graph("WLAudioGraph");
    auto config = *m_farunit->hostServiceConfig({"aufx.TnTs.gain", 0, VLAUHostArchitecture::x86_64});
    KSAudiodServiceConfig missing = config;
    missing.setProgram(m_folder.path() + "/nowhere");
    EXPECT_FALSE(m_farunit->connection(missing, true));
    EXPECT_TRUE(labels().empty());

    // Equal in their signature, different in the executable's: the loaded one is replaced.
    KSAudiodServiceConfig older = config;
    auto environment = config.environmentVariables();
    environment["VL-UUID"] = "00000000-00000000-00000000-00000001";
    older.setEnvironmentVariables(environment);
    EXPECT_EQ(FarunitClient::configurationSignature(older), FarunitClient::configurationSignature(config));
    ASSERT_TRUE(KSAudiodLoadService(*m_client, &older).ok());
    // No host checks in from this launcher, so no connection comes of it.
    EXPECT_FALSE(m_farunit->connection(config, false));
    EXPECT_EQ(loaded(config.label())->environmentVariables().at("VL-UUID"), "00000000-00000000-00000000-00000001");
    (void)m_farunit->connection(config, true);
    EXPECT_EQ(loaded(config.label())->environmentVariables().at("VL-UUID"), config.environmentVariables().at("VL-UUID"));
}

} // namespace

namespace {

TEST_F(ServiceLoadingTest, AWaiterOnAConnectionInFlightGivesUpAfterTheTimeOutAndFailsAsTheAttemptDoes)
{
    RegisteredClass graph("WLAudioGraph");
    const double timeout = VLAUDescriptor::instantiationTimeout();
    VLAUDescriptor::setInstantiationTimeout(0.3);
    const Key key {"aufx.TnTs.gain", 0, VLAUHostArchitecture::x86_64};
    const std::string label = m_farunit->hostServiceConfig(key)->label();
    // No host ever checks in for this launcher: the attempt asks the daemon 17 times over some 1.5 s, then gives up.
    std::atomic<int> order {0};
    std::atomic<int> establisherDone {0};
    std::atomic<int> waiterDone {0};
    std::optional<FarunitClient::Proxy> establisherProxy;
    std::optional<FarunitClient::Proxy> waiterProxy;
    std::thread establisher([&] {
        establisherProxy = m_farunit->hostAsyncProxy(label, key);
        establisherDone = ++order;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread waiter([&] {
        waiterProxy = m_farunit->hostAsyncProxy(label, key);
        waiterDone = ++order;
    });
    waiter.join();
    establisher.join();
    EXPECT_FALSE(waiterProxy);
    EXPECT_FALSE(establisherProxy);
    // The waiter did not wait for the whole attempt.
    EXPECT_EQ(waiterDone.load(), 1);
    EXPECT_EQ(establisherDone.load(), 2);
    EXPECT_FALSE(m_farunit->storedConnection(key));
    VLAUDescriptor::setInstantiationTimeout(timeout);
}

} // namespace
