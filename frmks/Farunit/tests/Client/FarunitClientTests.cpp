// The client itself: the application around a framework as its bundle, the frontmost host keeping the application
// active, the accent colour pushed to connected hosts, and the prune of the daemon's services at start-up.
#include "ClientTestSupport.h"
#include "FarunitClient.h"
#include "VLAUAccentColor.h"
#include "VLAUDaemonDetection.h"
#include "VLAUXPCProtocols.h"

#include "HDXAudioPolicies.h"
#include "KSAudiodClient+Services.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/RunningApplicationsList.h"
#include "platform/XPC/XPCListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using ClientTestSupport::launcherBelow;
using ClientTestSupport::RegisteredClass;
using ClientTestSupport::ScratchFolder;
using platform::foundation::Dictionary;
using platform::foundation::Value;
namespace fs = std::filesystem;

namespace {

// A host service directory with its Info.plist and executable below `root`.
std::string hostBelow(const ScratchFolder& folder, const fs::path& root)
{
    const fs::path service = root / "FarunitHost.xpc";
    folder.bundle(fs::relative(service, folder.path()).string(), Dictionary {{"CFBundleExecutable", Value("FarunitHost")}});
    return ScratchFolder::file(service / "Contents/MacOS/FarunitHost");
}

TEST(ClientBundleChoiceTest, TheClientOfAFrameworkIsTheApplicationAroundItsHost)
{
    ScratchFolder folder;
    const Dictionary info {{"CFBundleIdentifier", Value("com.velmora.tonara")}};
    const std::string app = folder.bundle("Applications/Tonara.app", info);
    const std::string host = hostBelow(folder, fs::path(app) / "Contents/Frameworks/Farunit.framework/XPCServices");
    const std::string framework = app + "/Contents/Frameworks/Farunit.framework";
    const std::string lonely = folder.bundle("Elsewhere/Plain.bundle", info);

    auto fromApp = VLAUBundle::bundleWithPath(app);
    EXPECT_EQ(FarunitClient::hostExecutableURL(*fromApp), host);
    const struct {
        const char* name;
        std::string given;
        std::optional<std::string> parent;
    } rows[] = {
        {"the application", app, app},
        {"its framework", framework, app},
        {"a bundle without a host", lonely, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto bundle = VLAUBundle::bundleWithPath(row.given);
        ASSERT_TRUE(bundle);
        auto parent = FarunitClient::parentBundle(*bundle);
        EXPECT_EQ(parent ? std::optional(parent->resolvedPath()) : std::nullopt,
            row.parent ? std::optional(VLAUResolvedPath(*row.parent)) : std::nullopt);
        // Without a parent the client keeps the bundle it was given.
        auto client = FarunitClient::initWithBundle(bundle);
        EXPECT_EQ(client->bundle()->resolvedPath(), VLAUResolvedPath(row.parent.value_or(row.given)));
    }
}

TEST(ClientBundleChoiceTest, TheHostWalkPrefersAFrameworkAndKeepsDevelopmentHostsToDevelopmentClients)
{
    ScratchFolder folder;
    const Dictionary info {{"CFBundleIdentifier", Value("com.velmora.tonara")}};
    const std::string app = folder.bundle("Applications/Tonara.app", info);
    const std::string other = hostBelow(folder, fs::path(app) / "Contents/A/XPCServices");
    const std::string framework = hostBelow(folder, fs::path(app) / "Contents/Z/Farunit.framework/XPCServices");
    EXPECT_EQ(FarunitClient::hostExecutableURL(*VLAUBundle::bundleWithPath(app)), framework);
    fs::remove_all(fs::path(app) / "Contents/Z");
    EXPECT_EQ(FarunitClient::hostExecutableURL(*VLAUBundle::bundleWithPath(app)), other);

    const std::string installed = folder.bundle("Applications/Installed.app", info);
    hostBelow(folder, fs::path(installed) / "Contents/DerivedData/XPCServices");
    EXPECT_FALSE(FarunitClient::hostExecutableURL(*VLAUBundle::bundleWithPath(installed)));
    const std::string development = folder.bundle("DerivedData/Build/Dev.app", info);
    const std::string developmentHost = hostBelow(folder, fs::path(development) / "Contents/DerivedData/XPCServices");
    EXPECT_EQ(FarunitClient::hostExecutableURL(*VLAUBundle::bundleWithPath(development)), developmentHost);
}

TEST(ClientActivityTest, AFrontmostHostOfThisSystemKeepsTheApplicationActive)
{
    platform::testing::World world;
    auto& application = platform::appkit::Application::shared();
    // The shared client subscribes on its first main-queue turn.
    const auto& client = FarunitClient::shared();
    world.runUntilIdle();
    int becameActive = 0;
    auto token = platform::observation::NotificationCenter::defaultCenter().addObserver(
        "NSApplicationDidBecomeActiveNotification", &application, nullptr,
        [&](const platform::observation::Notification&) { ++becameActive; });

    application.deactivate();
    auto& workspace = platform::appkit::Workspace::shared();
    const struct {
        const char* name;
        const char* bundleIdentifier;
        bool hostActive;
        int notices;
    } rows[] = {
        {"a host", "com.velmora.FarunitHost.x86", true, 1},
        {"another application", "com.example.editor", false, 1},
        {"a host again", "com.velmora.FarunitHost", true, 2},
        {"an application without identifier", "", false, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        workspace.postDidActivateApplication(platform::system::RunningApplication {4242, row.bundleIdentifier});
        world.runUntilIdle();
        EXPECT_EQ(client->remoteHostIsActive(), row.hostActive);
        EXPECT_EQ(application.isActive(), row.hostActive);
        EXPECT_EQ(NSApplication_vlIsActive(application), row.hostActive);
        EXPECT_EQ(becameActive, row.notices);
    }
    // An active application answers so on its own.
    application.activateIgnoringOtherApps(true);
    EXPECT_TRUE(application.isActive());
    application.deactivate();
}

TEST(ClientSharedTest, OneClientUnderConcurrentFirstUse)
{
    std::vector<const FarunitClient*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = FarunitClient::shared().get(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](const FarunitClient* client) { return client == seen[0]; }));
}

class ThemeTest : public ::testing::Test {
protected:
    // A host that records each accent colour it is sent.
    std::shared_ptr<platform::xpc::Listener> host()
    {
        auto listener = platform::xpc::Listener::anonymous();
        listener->setDelegate([this](const std::shared_ptr<platform::xpc::Connection>& connection) {
            connection->setExportedInterface(FarunitHostXPCInterface());
            connection->setExportedObject({{"hostAppThemeChangedWithAccentColor:",
                [this](platform::xpc::Arguments arguments, platform::xpc::ReplyHandler) {
                    auto archive = VLAUArchiveOf(arguments.at(0));
                    {
                        std::lock_guard lock(m_mutex);
                        m_colors.push_back(archive ? VLAUAccentColorFromArchive(*archive) : std::nullopt);
                    }
                    m_arrived.signal();
                }}});
            connection->resume();
            return true;
        });
        listener->resume();
        return listener;
    }

    std::shared_ptr<platform::xpc::Connection> connect(const std::shared_ptr<platform::xpc::Listener>& listener)
    {
        auto connection = platform::xpc::Connection::withListenerEndpoint(listener->endpoint());
        connection->setRemoteObjectInterface(FarunitHostXPCInterface());
        connection->setExportedInterface(FarunitClientXPCInterface());
        connection->setExportedObject({});
        connection->resume();
        return connection;
    }

    RemoteTestSupport::Directory m_directory;
    std::mutex m_mutex;
    std::vector<std::optional<platform::graphics::Color>> m_colors; // Guarded by m_mutex.
    platform::dispatch::Semaphore m_arrived;
};

TEST_F(ThemeTest, TheAccentColourGoesToEveryConnectedHostButNeverFromTheDaemon)
{
    auto client = FarunitClient::initWithBundle(nullptr);
    // No connection: nothing to do.
    client->hostAppThemeChanged();

    auto first = host();
    auto second = host();
    auto one = connect(first);
    auto two = connect(second);
    client->storeConnectionForTesting({"a", 0, VLAUHostArchitecture::currentProcess}, one);
    client->storeConnectionForTesting({"b", 0, VLAUHostArchitecture::currentProcess}, two);
    const platform::graphics::Color accent {0.9, 0.2, 0.1, 1};
    FarunitClient::setControlAccentColorSource([&] { return std::optional(accent); });
    client->hostAppThemeChanged();
    ASSERT_TRUE(m_arrived.wait(std::chrono::seconds(10)));
    ASSERT_TRUE(m_arrived.wait(std::chrono::seconds(10)));
    // Without a system colour: plain blue.
    FarunitClient::setControlAccentColorSource(nullptr);
    {
        RegisteredClass daemon("KSAudiodApplication");
        client->hostAppThemeChanged();
    }
    client->hostAppThemeChanged();
    ASSERT_TRUE(m_arrived.wait(std::chrono::seconds(10)));
    ASSERT_TRUE(m_arrived.wait(std::chrono::seconds(10)));
    one->queue()->sync([] { });
    two->queue()->sync([] { });
    std::lock_guard lock(m_mutex);
    ASSERT_EQ(m_colors.size(), 4u);
    EXPECT_EQ(m_colors[0], accent);
    EXPECT_EQ(m_colors[1], accent);
    EXPECT_EQ(m_colors[2], (platform::graphics::Color {0, 0, 1, 1}));
    EXPECT_EQ(m_colors[3], (platform::graphics::Color {0, 0, 1, 1}));
    one->invalidate();
    two->invalidate();
}

// The daemon stand-in in this process, daemon services in use, and a client bundle with its launcher.
class PruneTest : public KSAudiodClientTestSupport::DaemonInProcessTest {
protected:
    void SetUp() override
    {
        DaemonInProcessTest::SetUp();
        m_enabled = HDXAudioPolicies::policies()->isAudiodEnabled();
        HDXAudioPolicies::policies()->setAudiodEnabled(true);
        m_app = m_folder.bundle("Applications/Tonara.app", Dictionary {
            {"CFBundleIdentifier", Value("com.velmora.tonara")}, {"CFBundleName", Value("Tonara")}});
        ScratchFolder::file(launcherBelow(fs::path(m_app) / "Contents/Frameworks/Farunit.framework/XPCServices"));
    }
    void TearDown() override
    {
        HDXAudioPolicies::policies()->setAudiodEnabled(m_enabled);
        DaemonInProcessTest::TearDown();
    }

    std::shared_ptr<FarunitClient> client()
    {
        auto made = FarunitClient::initWithBundle(VLAUBundle::bundleWithPath(m_app));
        made->setDaemonClient(m_client);
        // The start-up prune had nothing to do: the daemon's services are not in use without the graph framework.
        made->registrationQueue()->sync([] { });
        return made;
    }

    void load(KSAudiodServiceConfig config) { ASSERT_TRUE(KSAudiodLoadService(*m_client, &config).ok()); }

    KSAudiodServiceConfig withLabel(KSAudiodServiceConfig config, const std::string& label)
    {
        config.setLabel(label);
        return config;
    }

    KSAudiodServiceConfig withContext(KSAudiodServiceConfig config, const VLAUHostLaunchContext& context)
    {
        config.setProgramArguments(context.programArguments());
        return config;
    }

    std::vector<std::string> labels() { return KSAudiodServiceLabels(*m_client); }

    ScratchFolder m_folder;
    std::string m_app;
    bool m_enabled = false;
};

TEST_F(PruneTest, StaleServicesAndThoseOfInstallationsNoLongerRunningAreUnloaded)
{
    auto farunit = client();
    const FarunitClient::HostServiceKey key {"aufx.TnTs.gain", 0, VLAUHostArchitecture::x86_64};
    auto current = farunit->hostServiceConfig(key);
    ASSERT_TRUE(current);
    const std::string hash = farunit->clientPathHash();
    const std::string prefix = "com.velmora.tonara:FarunitHostLauncher:x86_64:uid:";
    auto context = farunit->launchContext(key);
    auto renamed = context;
    renamed.hostAppName = "Tonara Old";
    auto nameless = context;
    nameless.hostAppName.reset();
    auto moved = context;
    moved.bundlePath = "/Applications/Gone/Tonara.app";
    // Another copy of the client, installed elsewhere and running.
    auto running = context;
    running.bundlePath = m_folder.bundle("Elsewhere/Tonara.app", Dictionary {{"CFBundleIdentifier", Value("com.velmora.tonara")}});
    auto previous = platform::system::RunningApplications::shared();
    platform::system::RunningApplications::setShared(platform::system::RunningApplicationsList::create({
        platform::system::RunningApplication {4242, "com.velmora.tonara", platform::foundation::URL::fileURL(running.bundlePath)},
        platform::system::RunningApplication {4243, "com.example.other", platform::foundation::URL::fileURL(moved.bundlePath)},
    }));

    const struct {
        const char* name;
        KSAudiodServiceConfig config;
        bool kept;
    } rows[] = {
        {"this installation, as built now", *current, true},
        {"this installation, another host name", withContext(withLabel(*current, prefix + "renamed:" + hash), renamed), false},
        {"this installation, no host name", withContext(withLabel(*current, prefix + "nameless:" + hash), nameless), true},
        {"another installation not running", withContext(withLabel(*current, prefix + "moved:0123456789abcdef"), moved), false},
        {"another installation running", withContext(withLabel(*current, prefix + "running:fedcba9876543210"), running), true},
        {"the older five parts", withLabel(*current, prefix + "older"), false},
        {"another client", withLabel(*current, "com.example.other:FarunitHostLauncher:x86_64:uid:x:" + hash), true},
        {"not a host service", withLabel(*current, "com.velmora.tonara.helper"), true},
    };
    for (const auto& row : rows)
        load(row.config);

    // Without the graph framework nothing is pruned at all.
    farunit->pruneHostServices("connection-invalidated");
    EXPECT_EQ(labels().size(), std::size(rows));

    RegisteredClass graph("WLAudioGraph");
    farunit->pruneHostServices("connection-invalidated");
    const auto left = labels();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std::find(left.begin(), left.end(), row.config.label()) != left.end(), row.kept);
    }
    platform::system::RunningApplications::setShared(previous);
}

TEST_F(PruneTest, ConfigurationSignaturesIgnoreTheExecutablesSignatureAndTheEnvironmentsOrder)
{
    KSAudiodServiceConfig a;
    a.setLabel("x");
    a.setProgram("/p");
    a.setProgramArguments(std::vector<std::string> {"-a", "b"});
    a.setEnvironmentVariables(std::map<std::string, std::string> {{"VL-UUID", "1"}, {"Z", "2"}, {"A", "3"}});
    KSAudiodServiceConfig b = a;
    b.setEnvironmentVariables(std::map<std::string, std::string> {{"A", "3"}, {"Z", "2"}, {"VL-UUID", "other"}});
    EXPECT_EQ(FarunitClient::configurationSignature(a), "/p#-a|b#A=3|Z=2");
    EXPECT_EQ(FarunitClient::configurationSignature(a), FarunitClient::configurationSignature(b));
    auto context = VLAUHostLaunchContext::make("/Applications/Tonara.app", "Tonara", 1, "Acme", true, false, false);
    b.setProgramArguments(context.programArguments());
    EXPECT_EQ(FarunitClient::configurationSignature(b), "/p#" + context.identityKey() + "#A=3|Z=2");
    EXPECT_EQ(FarunitClient::clientIdentifierFromLabel("a:FarunitHostLauncher:b"), "a");
    EXPECT_FALSE(FarunitClient::clientIdentifierFromLabel("a:Other:b"));
    EXPECT_EQ(FarunitClient::hostArchitectureOf(a), VLAUHostArchitecture::currentProcess);
    a.setEnvironmentVariables(std::map<std::string, std::string> {{"VLAU_HOST_ARCH", "X86_64"}});
    EXPECT_EQ(FarunitClient::hostArchitectureOf(a), VLAUHostArchitecture::x86_64);
}

} // namespace
