// KSInstaller: the blocking rules of each application of the product family, the own-capture retry on the virtual clock, and the order in which the hooks reach the delegate and the policy object.
#include "KSInstaller.h"

#include "InstallerTestSupport.h"
#include "ZLLogCapture.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/Authorization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <unistd.h>

using namespace std::chrono_literals;
namespace dispatch = platform::dispatch;

namespace {

// Which processes run which virtual device: (device UID, pid, application name).
struct Runner {
    std::string deviceUID;
    pid_t pid;
    std::string name;
};

class Recorder : public KSInstallerDelegate, public KSInstallerPolicyHooks {
public:
    explicit Recorder(std::string who) : m_who(std::move(who)) { }

    std::optional<bool> prepareForAction(KSInstallerEngine&, KSInstallerAction, std::optional<KSInstallerError>& error) override
    {
        log("prepare");
        if (refusePrepare)
            error = KSInstallerError::failed("not now");
        return implemented ? std::optional(!refusePrepare) : std::nullopt;
    }
    std::optional<bool> willStartAction(KSInstallerEngine&, KSInstallerAction, std::optional<KSInstallerError>&) override
    {
        log("willStart");
        return implemented ? std::optional(!refuseStart) : std::nullopt;
    }
    std::optional<bool> willInterruptWithAction(KSInstallerEngine&, KSInstallerAction, std::optional<KSInstallerError>&) override
    {
        log("willInterrupt");
        return implemented ? std::optional(true) : std::nullopt;
    }
    bool didEndAction(KSInstallerEngine&, KSInstallerAction) override
    {
        log("didEnd");
        return implemented;
    }

    KSInstallerDelegate* installerDelegate() override { return delegateForFacades; }
    void installerWillStartAction(KSInstallerEngine&, KSInstallerAction) override { log("willStart"); }
    void installerWillInterruptWithAction(KSInstallerEngine&, KSInstallerAction) override { log("willInterrupt"); }
    void installerDidEndAction(KSInstallerEngine&, KSInstallerAction) override { log("didEnd"); }

    bool implemented = true;
    bool refusePrepare = false;
    bool refuseStart = false;
    KSInstallerDelegate* delegateForFacades = nullptr;
    std::vector<std::string>* calls = nullptr;

private:
    void log(const std::string& what)
    {
        if (calls)
            calls->push_back(m_who + " " + what);
    }
    std::string m_who;
};

class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::system::Authorization::setRealUser(501);
        resetInstallerSettings();
        policy.calls = delegate.calls = &calls;
    }
    void TearDown() override { platform::system::Authorization::setRealUser(std::nullopt); }

    std::vector<std::string> dependencies(const KSInstallerEngine::DependencyFilter& filter)
    {
        ++dependencyQueries;
        std::vector<std::string> names;
        for (const auto& runner : runners) {
            if (!filter || filter(runner.deviceUID, runner.pid))
                names.push_back(runner.name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The driver is installed and loaded and nothing else blocks: the dry
    // run reaches every hook without a tool.
    KSInstallerEngine::Services engineServices()
    {
        KSInstallerEngine::Services services;
        services.isDriverInstalled = services.isPlugInInstalled = services.isDriverLoaded = [] { return true; };
        services.isSystemVersionSupported = [] { return true; };
        services.currentSystemVersion = [] { return 0x0F0100u; };
        services.installedVersion = [] { return std::optional<std::string>("1.0.0"); };
        services.installerVersion = [] { return std::optional<std::string>("2.0.0"); };
        services.isInstallHotSwappable = [] { return false; };
        services.warnAboutClientNames = [] { return std::vector<std::string> {}; };
        services.dependencies = [](const KSInstallerEngine::DependencyFilter&) { return std::vector<std::string> {}; };
        services.removeClientRegistry = services.startTool = [] { };
        services.preflight = [](KSInstallerAction) { };
        services.postflight = [](KSInstallerAction, bool, bool) { };
        services.pause = [](dispatch::Duration) { };
        services.makeExecutor = [] {
            KSInstallerExecutor::Services executor;
            executor.isEscrowAgentViable = executor.escrowAgentExecute = executor.applicationIsSigned = [] { return true; };
            executor.installerPath = executor.processName = [] { return std::string("unused"); };
            return std::make_unique<KSInstallerExecutor>(executor);
        };
        services.toolServiceName = "com.velmora.test.unused";
        return services;
    }

    KSInstaller::Services services()
    {
        KSInstaller::Services services;
        services.mainBundleIdentifier = [this] { return bundleIdentifier; };
        services.dependencies = [this](const KSInstallerEngine::DependencyFilter& filter) { return dependencies(filter); };
        services.runningApplicationNames = [this](const std::string& identifier) {
            std::vector<std::string> names;
            for (const auto& [runningIdentifier, name] : running) {
                if (runningIdentifier == identifier)
                    names.push_back(name);
            }
            return names;
        };
        services.policyHooks = [this]() -> KSInstallerPolicyHooks* { return &policy; };
        services.logStateCheck = [this] { calls.push_back("state"); };
        services.engineServices = [this] { return engineServices(); };
        return services;
    }

    std::optional<std::string> bundleIdentifier = std::string("com.velmora.tonara");
    std::vector<Runner> runners;
    std::vector<std::pair<std::string, std::string>> running;   // (bundle identifier, name)
    std::vector<std::string> calls;
    int dependencyQueries = 0;
    Recorder policy {"policy"};
    Recorder delegate {"delegate"};
};

TEST_F(FacadeTest, BlockerTextsDependOnTheRunningApplication)
{
    const pid_t self = getpid();
    const Runner ownCapture {"com.velmora.Orbit:1", self, "Orbit"};
    const Runner wirefoldInMixer {"com.velmora.Wirefold:7", self + 1, "Mixer"};
    const Runner wirefoldInPlayer {"com.velmora.Wirefold:8", self + 2, "Player"};
    const Runner otherDevice {"com.velmora.Orbit:2", self + 3, "Streamer"};
    const std::pair<std::string, std::string> wirefoldApp {"com.velmora.Wirefold", "Wirefold"};
    const std::pair<std::string, std::string> tonaraApp {"com.velmora.tonara", "Tonara"};
    const struct {
        const char* name;
        const char* bundleIdentifier;
        KSInstallerAction action;
        std::vector<Runner> runners;
        std::vector<std::pair<std::string, std::string>> running;
        const char* suggestion;   // Null: nothing blocks.
        const char* blocker;
    } cases[] = {
        {"nothing in use, no sibling", "com.velmora.tonara", KSInstallerActionUninstall, {}, {}, nullptr, nullptr},
        {"another application's own capture fails at once", "com.velmora.Orbit", KSInstallerActionUninstall, {ownCapture}, {},
            "Orbit is currently using ORB, so it could not be uninstalled.\n\nPlease end all audio capture within Orbit, then attempt to "
            "uninstall again.",
            "Orbit"},
        {"the named applications skip their own captures", "COM.VELMORA.TONARA", KSInstallerActionReinstall, {ownCapture}, {},
            "ORB could not be reinstalled, because it's currently in use by Orbit.\n\nPlease quit Orbit, then attempt to reinstall again.",
            "Orbit"},
        {"Wirefold devices in two applications", "com.velmora.tonara", KSInstallerActionUpdate, {wirefoldInPlayer, wirefoldInMixer}, {},
            "ORB could not be updated, because Wirefold is being used with Mixer and Player.\n\nPlease quit those applications, then attempt "
            "to update again.",
            "Mixer and Player"},
        {"a running sibling blocks an uninstall", "com.velmora.tonara", KSInstallerActionUninstall, {}, {wirefoldApp, tonaraApp},
            "ORB could not be uninstalled, because Wirefold is using it.\n\nPlease quit Wirefold, then attempt to uninstall again.", "Wirefold"},
        {"but not an update", "com.velmora.tonara", KSInstallerActionUpdate, {}, {wirefoldApp}, nullptr, nullptr},
        {"the sibling of the sibling", "com.velmora.Wirefold", KSInstallerActionInstall, {}, {wirefoldApp, tonaraApp},
            "ORB could not be installed, because Tonara is using it.\n\nPlease quit Tonara, then attempt to install again.", "Tonara"},
        {"any other user of the driver", "com.velmora.tonara", KSInstallerActionUninstall, {otherDevice}, {},
            "ORB could not be uninstalled, because it's currently in use by Streamer.\n\nPlease quit Streamer, then attempt to uninstall again.",
            "Streamer"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        bundleIdentifier = row.bundleIdentifier;
        runners = row.runners;
        running = row.running;
        KSInstaller installer(services());
        auto error = installer.blockerForAction(row.action);
        if (!row.suggestion) {
            EXPECT_EQ(error, std::nullopt);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, KSErrorBlocked);
        EXPECT_EQ(error->description, "ORB could not be " + KSInstallerBase::verbPastParticipleForAction(row.action));
        EXPECT_TRUE(error->displayAsIs);
        EXPECT_EQ(error->recoverySuggestion, row.suggestion);
        EXPECT_EQ(error->blockerDescription, row.blocker);
    }
}

TEST_F(FacadeTest, TrilloWaitsFiveSecondsForItsOwnCapturesToEnd)
{
    const struct {
        const char* name;
        std::optional<int> captureEndsAfterQueries;   // Nothing: the capture never ends.
        bool blocked;
        dispatch::Duration took;
        size_t retryLines;
    } cases[] = {
        {"a capture that goes on", std::nullopt, true, 5s, 5},
        {"a capture that ends after two seconds", 3, false, 2s, 2},
    };
    bundleIdentifier = "com.velmora.Trillo";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        ZLLogCapture log;
        runners = {{"com.velmora.Trillo:1", getpid(), "Trillo"}};
        dependencyQueries = 0;
        auto base = services();
        base.dependencies = [&](const KSInstallerEngine::DependencyFilter& filter) {
            if (row.captureEndsAfterQueries && dependencyQueries + 1 >= *row.captureEndsAfterQueries)
                runners.clear();
            return dependencies(filter);
        };
        KSInstaller installer(base);
        std::optional<KSInstallerError> error;
        std::atomic<bool> done {false};
        const auto start = world.now();
        auto thread = dispatch::Thread::start("facade", [&] {
            error = installer.blockerForAction(KSInstallerActionUninstall);
            done = true;
        });
        EXPECT_TRUE(world.advanceUntil([&] { return done.load(); }, 30s));
        thread->join();
        EXPECT_EQ(world.now() - start, row.took);
        EXPECT_EQ(error.has_value(), row.blocked);
        auto texts = log.texts();
        EXPECT_EQ(size_t(std::count(texts.begin(), texts.end(), "Uninstall blocked by Trillo (will retry in 1s)\n")), row.retryLines);
        if (row.blocked) {
            EXPECT_EQ(texts.back(), "Uninstall blocked by Trillo\n");
        }
    }
}

TEST_F(FacadeTest, HooksReachTheDelegateAndThePolicyObjectInOrder)
{
    const struct {
        const char* name;
        bool withDelegate, delegateImplements, refusePrepare, refuseStart;
        std::vector<std::string> expected;
        bool succeeds;
    } cases[] = {
        {"policy object only", false, false, false, false,
            {"state", "policy willStart", "policy willInterrupt", "policy didEnd", "state"}, true},
        {"a delegate that implements nothing", true, false, false, false,
            {"state", "delegate prepare", "delegate willStart", "policy willStart", "delegate willInterrupt", "policy willInterrupt",
                "delegate didEnd", "policy didEnd", "state"},
            true},
        {"the delegate's interrupt answer silences the policy object", true, true, false, false,
            {"state", "delegate prepare", "delegate willStart", "policy willStart", "delegate willInterrupt", "delegate didEnd", "policy didEnd",
                "state"},
            true},
        {"a refused preparation skips the facade's rules", true, true, true, false, {"state", "delegate prepare", "state"}, false},
        {"a refused start tells the policy object nothing", true, true, false, true, {"state", "delegate prepare", "delegate willStart", "state"},
            false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        calls.clear();
        dependencyQueries = 0;
        delegate.implemented = row.delegateImplements;
        delegate.refusePrepare = row.refusePrepare;
        delegate.refuseStart = row.refuseStart;
        policy.delegateForFacades = row.withDelegate ? &delegate : nullptr;
        KSInstaller installer(services());
        EXPECT_EQ(installer.delegate(), policy.delegateForFacades) << "the delegate comes from the policy object";
        std::optional<KSInstallerError> error;
        EXPECT_EQ(installer.performAction(KSInstallerActionUninstallDryRun, error), row.succeeds);
        EXPECT_EQ(calls, row.expected);
        EXPECT_EQ(dependencyQueries, row.refusePrepare ? 0 : 2) << "Wirefold devices, then every user";
        if (row.refusePrepare) {
            EXPECT_EQ(error, KSInstallerError::failed("not now")) << "the delegate's error comes back unchanged";
        }
        if (row.refuseStart) {
            EXPECT_EQ(error, KSInstallerError::cancelled());
        }
    }
}

} // namespace
