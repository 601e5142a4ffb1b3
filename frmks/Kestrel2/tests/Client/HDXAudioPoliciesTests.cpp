// HDXAudioPoliciesTests: the class the application names, capture and microphone authorisation with and without the
// daemon, the install policy and client registry through the daemon, and what the policies answer without it.
#include "HDXAudioPolicies.h"

#include "ClassRegistry.h"
#include "KSAudiodClientTestSupport.h"
#include "KSAudiodProcess.h"
#include "MWAppController.h"
#include "ZLLogCapture.h"

#include "platform/AppKit/Application.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/Privacy.h"
#include "platform/System/SystemRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using platform::foundation::Dictionary;
using platform::system::OperatingSystemVersion;
using platform::system::Privacy;

namespace {

class AppPolicies : public HDXAudioPolicies {
public:
    bool isAudioEnabled() const override { return true; }
};

struct TestPolicies : HDXAudioPolicies { };

class PoliciesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Privacy::shared().reset();
        OperatingSystemVersion::setCurrent(OperatingSystemVersion {15, 0, 0});
    }
    void TearDown() override
    {
        Privacy::shared().reset();
        OperatingSystemVersion::setCurrent(std::nullopt);
    }
    // Shared, as the process's instance is: a re-sent policy holds it weakly.
    std::shared_ptr<TestPolicies> m_policies = std::make_shared<TestPolicies>();
    TestPolicies& policies = *m_policies;
};

// The process makes its policies object once, on first use, so each case that
// reads it runs in a child process of its own: alike under ctest and by hand.
template<class Body> void inAFreshProcess(Body body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A directory that stands for the system root while it lives.
class TemporaryRoot {
public:
    TemporaryRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "policies-root.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
        platform::system::SystemRoot::setCurrent(m_path);
    }
    ~TemporaryRoot()
    {
        platform::system::SystemRoot::setCurrent(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryRoot(const TemporaryRoot&) = delete;
    TemporaryRoot& operator=(const TemporaryRoot&) = delete;

private:
    std::string m_path;
};

} // namespace

TEST(HDXAudioPoliciesShared, MakesTheClassTheApplicationControllerNamesAndReadsItsInitialState)
{
    inAFreshProcess([] {
        ASSERT_TRUE(HDXAudioPolicies::registerPoliciesClass(
            "AppPolicies", [] { return std::make_shared<AppPolicies>(); }));
        EXPECT_FALSE(HDXAudioPolicies::registerPoliciesClass(
            "AppPolicies", [] { return std::make_shared<AppPolicies>(); }));
        MWAppController::sharedController()->setAudioPoliciesClass("AppPolicies");
        const auto& made = HDXAudioPolicies::policies();
        EXPECT_NE(dynamic_cast<AppPolicies*>(made.get()), nullptr);
        EXPECT_TRUE(made->isAudiodEnabled()) << "the subclass's initial state is applied";
        EXPECT_EQ(HDXAudioPolicies::policies(), made) << "one instance for the process";
    });
}

TEST(HDXAudioPoliciesShared, FallsBackToTheBaseClassWhenTheControllerNamesNothingKnown)
{
    inAFreshProcess([] {
        MWAppController::sharedController()->setAudioPoliciesClass("Unregistered");
        const auto& made = HDXAudioPolicies::policies();
        EXPECT_EQ(dynamic_cast<AppPolicies*>(made.get()), nullptr);
        EXPECT_FALSE(made->isAudiodEnabled());
    });
}

TEST(HDXAudioPoliciesShared, FallsBackToTheBaseClassWithoutTheFramework)
{
    inAFreshProcess([] {
        HDXAudioPolicies::registerPoliciesClass(
            "AppPolicies", [] { return std::make_shared<AppPolicies>(); });
        MWAppController::sharedController()->setAudioPoliciesClass("AppPolicies");
        marrow::ClassRegistry::setFrameworkLoaded(false);
        const auto& made = HDXAudioPolicies::policies();
        marrow::ClassRegistry::setFrameworkLoaded(true);
        EXPECT_EQ(dynamic_cast<AppPolicies*>(made.get()), nullptr);
    });
}

TEST_F(PoliciesTest, CapturePreflightAnswersMapToStatuses)
{
    struct Row {
        const char* name;
        Privacy::Decision decision;
        const char* status;
    };
    const Row rows[] = {
        {"preflight 0", Privacy::Decision::Granted, HDXAuthorizationStatusAuthorized},
        {"preflight 1", Privacy::Decision::Denied, HDXAuthorizationStatusDenied},
        {"preflight 2", Privacy::Decision::Undecided, HDXAuthorizationStatusUnknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Privacy::shared().setDecision("kTCCServiceAudioCapture", row.decision);
        EXPECT_EQ(policies.authorizationStatusForAudioCapture(), row.status);
        EXPECT_EQ(HDXAudioPolicies::systemAuthorizationStatusForAudioCapture(), row.status);
    }
}

TEST_F(PoliciesTest, WithoutTheSystemsCaptureTheStatusIsDeniedAndARequestCompletesWithNo)
{
    struct Row {
        const char* name;
        OperatingSystemVersion version;
        bool functions;
    };
    const Row rows[] = {
        {"before 14.3", {14, 2, 0}, true},
        {"the privacy functions missing", {15, 0, 0}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OperatingSystemVersion::setCurrent(row.version);
        Privacy::shared().setFunctionsPresent(row.functions);
        Privacy::shared().setDecision("kTCCServiceAudioCapture", Privacy::Decision::Granted);
        EXPECT_EQ(policies.authorizationStatusForAudioCapture(), HDXAuthorizationStatusDenied);
        std::optional<bool> granted;
        EXPECT_TRUE(policies.requestAccessForAudioCapture([&](bool answer) { granted = answer; }));
        EXPECT_EQ(granted, false);
        EXPECT_EQ(Privacy::shared().promptCount(), 0u);
    }
}

TEST_F(PoliciesTest, APromptAnsweredLateIsStoredForTheUserWhoWasAsked)
{
    Privacy::shared().setPromptsHeld(true);
    Privacy::shared().setPromptAnswer("kTCCServiceAudioCapture", true);
    std::optional<bool> granted;
    EXPECT_TRUE(policies.requestAccessForAudioCapture([&](bool answer) { granted = answer; }));
    EXPECT_FALSE(granted) << "the prompt waits";
    EXPECT_EQ(policies.authorizationStatusForAudioCapture(), HDXAuthorizationStatusUnknown);
    EXPECT_EQ(Privacy::shared().answerPendingPrompts(), 1u);
    EXPECT_EQ(granted, true);
    EXPECT_EQ(policies.authorizationStatusForAudioCapture(), HDXAuthorizationStatusAuthorized);

    Privacy::shared().setCurrentUser(4242);
    EXPECT_EQ(policies.authorizationStatusForAudioCapture(), HDXAuthorizationStatusUnknown)
        << "another user decides anew";
}

TEST_F(PoliciesTest, MicrophoneFollowsTheCaptureDeviceAuthorisation)
{
    struct Row {
        const char* name;
        Privacy::Decision decision;
        const char* status;
    };
    const Row rows[] = {
        {"not determined", Privacy::Decision::Undecided, HDXAuthorizationStatusUnknown},
        {"authorised", Privacy::Decision::Granted, HDXAuthorizationStatusAuthorized},
        {"restricted", Privacy::Decision::Restricted, HDXAuthorizationStatusDenied},
        {"denied", Privacy::Decision::Denied, HDXAuthorizationStatusDenied},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Privacy::shared().setDecision("soun", row.decision);
        EXPECT_EQ(policies.authorizationStatusForMicrophone(), row.status);
    }
    Privacy::shared().setDecision("soun", Privacy::Decision::Undecided);
    Privacy::shared().setPromptAnswer("soun", false);
    std::optional<bool> granted;
    EXPECT_TRUE(policies.requestAccessForMicrophone([&](bool answer) { granted = answer; }));
    EXPECT_EQ(granted, false);
    EXPECT_EQ(policies.authorizationStatusForMicrophone(), HDXAuthorizationStatusDenied);
}

// Enabling the daemon makes the process's one daemon client, which would go on
// hearing every later test's daemons: these cases run in a child process.
TEST_F(PoliciesTest, WithTheDaemonEnabledAndNotConnectedBothStatusesAreUnavailable)
{
    inAFreshProcess([&] {
        Privacy::shared().setDecision("kTCCServiceAudioCapture", Privacy::Decision::Granted);
        policies.setAudiodEnabled(true);
        EXPECT_EQ(policies.authorizationStatusForAudioCapture(), HDXAuthorizationStatusUnavailable);
        EXPECT_EQ(policies.authorizationStatusForMicrophone(), HDXAuthorizationStatusUnavailable);
        EXPECT_EQ(policies.installPolicy(), "device");
        EXPECT_FALSE(policies.isAudiodAvailable());
        policies._audiodStatusDidChange(
            {{platform::foundation::Value("KSAudiodStatusConnected"), platform::foundation::Value(true)}});
        EXPECT_TRUE(policies.isAudiodConnected());
        policies._audiodStatusDidChange(
            {{platform::foundation::Value("KSAudiodStatusConnected"), platform::foundation::Value(false)}});
        EXPECT_FALSE(policies.isAudiodConnected());
    });
}

TEST_F(PoliciesTest, WithoutTheDaemonRestartFailsWithORBNotEnabled)
{
    std::optional<platform::Error> error;
    EXPECT_FALSE(policies.restart(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "ORB not enabled");
    EXPECT_EQ(policies.installPolicy(), "none");
    EXPECT_FALSE(policies.isAudiodAvailable());
}

TEST_F(PoliciesTest, WithoutTheDaemonTheRegistryHintsAndSurveyAnswerNothing)
{
    EXPECT_FALSE(policies.isAudiodSupported());
    EXPECT_TRUE(policies.warnAboutClientNamesForAction(0).empty());
    EXPECT_TRUE(policies.warnAboutClientURLsForAction(0).empty());
    EXPECT_TRUE(policies.supportHints().empty());
    EXPECT_FALSE(policies.userSurveyInfo().has_value());
    EXPECT_EQ(policies.installerDelegate(), nullptr);
}

TEST_F(PoliciesTest, WithTheDaemonEnabledAndNotConnectedSupportIsTheInstallersSystemVersionTest)
{
    inAFreshProcess([&] {
        policies.setAudiodEnabled(true);
        struct Row {
            const char* name;
            OperatingSystemVersion version;
            bool supported;
        };
        const Row rows[] = {{"a supported system", {15, 0, 0}, true}, {"too old a system", {13, 0, 0}, false}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            TemporaryRoot root;   // The installer reads the system's version once per root.
            OperatingSystemVersion::setCurrent(row.version);
            EXPECT_EQ(policies.isAudiodSupported(), row.supported);
            const auto hints = policies.supportHints();
            if (row.supported) {
                ASSERT_EQ(hints.size(), 1u);
                EXPECT_EQ(*hints.find("hint.ORB.installed.version")->string(), "(Not Installed)");
                ASSERT_TRUE(policies.userSurveyInfo());
                EXPECT_EQ(*policies.userSurveyInfo()->find("ORB.installed.version")->string(), "(Not Installed)");
            } else {
                EXPECT_TRUE(hints.empty());
                EXPECT_FALSE(policies.userSurveyInfo());
            }
        }
    });
}

#ifdef KESTREL2_TEST_ORBAUDIOD

namespace {

using namespace KSAudiodClientTestSupport;

// In a child process of its own (the daemon client is made once per process):
// a bootstrap directory, the daemon stand-in serving it, this process as the
// application the registry knows, and a status tool below a system root of its own.
template<class Body> void againstTheDaemon(Body body)
{
    auto run = [&] {
        RemoteTestSupport::Directory directory;
        TemporaryRoot root;
        const std::string tool = platform::system::SystemRoot::path("/usr/bin/csrutil");
        std::filesystem::create_directories(std::filesystem::path(tool).parent_path());
        {
            std::ofstream script(tool);
            script << "#!/bin/sh\necho \"System Integrity Protection status: enabled.\"\necho second line\n";
        }
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        KSAudiodSetMainBundle({"com.velmora.tonara", "Tonara", "/Applications/Tonara.app"});
        StatusRecorder statuses;
        DaemonProcess daemon;
        ASSERT_TRUE(daemon.ready());
        ASSERT_TRUE(KSAudiodClient::sharedClient()->isConnected());
        auto policies = std::make_shared<TestPolicies>();
        body(*policies);
        // The client answers the daemon's end by trying to connect again, on
        // a thread of its own, and finding the bootstrap directory reads the
        // environment: the directory's end writes it. Its disconnected status
        // is posted only once that attempt is over (and the connected one
        // first, so that it cannot be taken for it).
        auto lastPosted = [&] {
            auto posted = statuses.posted();
            return posted.empty() ? platform::foundation::Dictionary {} : posted.back();
        };
        EXPECT_TRUE(eventually([&] { return lastPosted() == connectedStatus(daemon.pid(), "13.1.5"); }));
        daemon.kill();
        EXPECT_TRUE(eventually([&] { return lastPosted() == disconnectedStatus(); }));
        KSAudiodSetMainBundle({});
    };
    inAFreshProcess(run);
}

} // namespace

TEST(HDXAudioPoliciesDaemon, EnablingRegistersThisApplicationOnceWithTheDaemonsPolicy)
{
    againstTheDaemon([](TestPolicies& policies) {
        EXPECT_EQ(policies.installPolicy(), "none") << "nothing is asked of a daemon not enabled";
        policies.setAudiodEnabled(true);
        EXPECT_EQ(policies.installPolicy(), "device");
        EXPECT_EQ(policies.warnAboutClientNamesForAction(0), std::vector<std::string>{"Tonara"}) << "registered by enabling";
        EXPECT_EQ(policies.warnAboutClientURLsForAction(0), std::vector<std::string>{"file:///Applications/Tonara.app/"});
        EXPECT_TRUE(policies.isAudiodSupported());
        EXPECT_TRUE(policies.isAudiodAvailable());

        policies.setInstallPolicy("application");
        EXPECT_EQ(policies.installPolicy(), "application");
        policies.removeClientRegistry();
        EXPECT_EQ(policies.installPolicy(), "device");
        policies.setAudiodEnabled(true);
        EXPECT_TRUE(policies.warnAboutClientNamesForAction(0).empty()) << "enabling again sends nothing";

        // The first connected notice after a disconnection sends the policy again, once.
        const Dictionary connected {{"KSAudiodStatusConnected", true}};
        policies._audiodStatusDidChange(connected);
        EXPECT_TRUE(eventually([&] { return !policies.warnAboutClientNamesForAction(0).empty(); }));
        policies.removeClientRegistry();
        policies._audiodStatusDidChange(connected);
        EXPECT_FALSE(eventually([&] { return !policies.warnAboutClientNamesForAction(0).empty(); }, 300ms))
            << "a repeated connected notice does nothing";
        policies._audiodStatusDidChange(Dictionary {{"KSAudiodStatusConnected", false}});
        policies._audiodStatusDidChange(connected);
        EXPECT_TRUE(eventually([&] { return !policies.warnAboutClientNamesForAction(0).empty(); }));
        policies.resetClientRegistry();
        policies.setAudiodEnabled(false);
        EXPECT_EQ(policies.installPolicy(), "none");
    });
}

TEST(HDXAudioPoliciesDaemon, AuthorisationGoesToTheDaemonAndTheAnswerFollowsTheSystemIntegrityLine)
{
    againstTheDaemon([](TestPolicies& policies) {
        policies.setAudiodEnabled(true);
        struct Row {
            const char* label;
            std::function<HDXAuthorizationStatus()> status;
            std::function<bool(HDXAudioPolicies::Completion)> request;
        };
        const Row rows[] = {
            {"Audio Capture", [&] { return policies.authorizationStatusForAudioCapture(); },
                [&](HDXAudioPolicies::Completion completion) { return policies.requestAccessForAudioCapture(std::move(completion)); }},
            {"Microphone", [&] { return policies.authorizationStatusForMicrophone(); },
                [&](HDXAudioPolicies::Completion completion) { return policies.requestAccessForMicrophone(std::move(completion)); }},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.label);
            EXPECT_EQ(row.status(), HDXAuthorizationStatusUnknown) << "the daemon's answer, not the system's";
            ZLLogCapture log;
            std::atomic<int> calls {0};
            std::atomic<bool> granted {false};
            std::atomic<bool> lineFirst {false};
            const std::string line = std::string("SIP Status for ") + row.label
                + " permission: System Integrity Protection status: enabled.";
            ASSERT_TRUE(row.request([&](bool answer) {
                lineFirst = log.contains(line);
                granted = answer;
                ++calls;
            }));
            ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
            EXPECT_TRUE(granted);
            EXPECT_TRUE(lineFirst) << "the line is written before the caller hears";
            EXPECT_EQ(row.status(), HDXAuthorizationStatusAuthorized);
        }
    });
}

#endif

namespace {

// Counts the daemon hooks, in the order they came.
class HookPolicies : public HDXAudioPolicies {
public:
    void audiodWillUninstall() override { heard("will uninstall"); }
    void audiodDidUninstall() override { heard("did uninstall"); }
    void audiodWillUpdate() override { heard("will update"); }
    void audiodDidUpdate() override { heard("did update"); }
    std::vector<std::string> hooks() const
    {
        std::lock_guard lock(m_mutex);
        return m_hooks;
    }

private:
    void heard(std::string hook)
    {
        std::lock_guard lock(m_mutex);
        m_hooks.push_back(std::move(hook));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_hooks;
};

} // namespace

TEST(HDXAudioPoliciesShared, TheSharedInstanceFollowsTheDaemonClientsNotices)
{
    inAFreshProcess([] {
        HDXAudioPolicies::registerPoliciesClass("HookPolicies", [] { return std::make_shared<HookPolicies>(); });
        MWAppController::sharedController()->setAudioPoliciesClass("HookPolicies");
        auto* made = dynamic_cast<HookPolicies*>(HDXAudioPolicies::policies().get());
        ASSERT_NE(made, nullptr);
        auto& center = platform::observation::NotificationCenter::defaultCenter();
        for (const char* name : {"KSAudiodWillForceUninstallNotification", "KSAudiodDidUninstallNotification",
                 "KSAudiodWillUpdateNotification", "KSAudiodDidUpdateNotification"})
            center.post(name, nullptr, platform::foundation::Value());
        EXPECT_EQ(made->hooks(), (std::vector<std::string>{"will uninstall", "did uninstall", "will update", "did update"}));
        center.post("KSAudiodStatusDidChangeNotification", nullptr, platform::foundation::Value(Dictionary{{"KSAudiodStatusConnected", true}}));
        EXPECT_TRUE(made->isAudiodConnected());
        center.post("KSAudiodStatusDidChangeNotification", nullptr, platform::foundation::Value(Dictionary{{"KSAudiodStatusConnected", false}}));
        EXPECT_FALSE(made->isAudiodConnected());
    });
}

TEST(HDXAudioPolicies, AnUnsolicitedRemovalShowsTheCriticalQuitAlertAndLeavesQuittingToTheCaller)
{
    using platform::appkit::Application;
    Application::shared().reset();
    Application::shared().setLocalizedName("Tonara");
    Application::shared().setTerminateHook([] { });
    TestPolicies policies;
    EXPECT_TRUE(policies.audiodDidUnsolicitedUninstall());
    const std::vector<platform::appkit::AlertRecord> expected = {{"critical", "Tonara Must Quit Immediately",
        "This Mac\u2019s audio system is behaving unreliably, likely due to malfunctioning by another audio app. Tonara must now "
        "quit, and a system restart is recommended. If problems persist after restarting, please contact Vel Mora Support.",
        {"Quit"}, false}};
    EXPECT_EQ(Application::shared().alerts(), expected);
    EXPECT_EQ(Application::shared().terminateCount(), 0);
    Application::shared().reset();
}
