// HDXAudioPoliciesTests: the class the application names, and capture and microphone authorisation with and
// without the daemon.
#include "HDXAudioPolicies.h"

#include "ClassRegistry.h"
#include "MWAppController.h"

#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/Privacy.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::system::OperatingSystemVersion;
using platform::system::Privacy;

namespace {

// Its one override makes the initial state differ from the base class's, so isAudiodEnabled()
// shows whether that state was applied, and a dynamic_cast to this type tells the named class from
// the fallback.
class AppPolicies : public HDXAudioPolicies {
public:
    bool isAudioEnabled() const override { return true; }
};

// Adds nothing to the base. The fixture holds one by value, so its cases work on an object of
// their own and leave the one behind HDXAudioPolicies::policies() unmade.
struct TestPolicies : HDXAudioPolicies { };

class PoliciesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Decisions, held prompts and the current user live in one process-wide object, so they
        // are cleared before a case as well as after it. Otherwise a leftover grant would decide
        // the next case.
        Privacy::shared().reset();
        // Version 15.0.0 lies above the 14.3 boundary that the capture cases use, so the system's
        // capture is there unless a case sets an older version or takes the privacy functions
        // away.
        OperatingSystemVersion::setCurrent(OperatingSystemVersion {15, 0, 0});
    }
    void TearDown() override
    {
        Privacy::shared().reset();
        OperatingSystemVersion::setCurrent(std::nullopt);
    }
    TestPolicies policies;
};

// The process makes its policies object once, on first use, so each case that
// reads it runs in a child process of its own: alike under ctest and by hand.
template<class Body> void inAFreshProcess(Body body)
{
    // In this style the child starts the test program again instead of going on from a fork, so it
    // does not inherit a policies object that an earlier case in the parent made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expectations that fail in the child do not reach the parent's result, so they travel as the
    // exit code: 1 if something failed, 0 if not. A failed ASSERT in the body leaves just the
    // lambda, so the exit line still runs.
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

TEST(HDXAudioPoliciesShared, MakesTheClassTheApplicationControllerNamesAndReadsItsInitialState)
{
    inAFreshProcess([] {
        ASSERT_TRUE(HDXAudioPolicies::registerPoliciesClass(
            "AppPolicies", [] { return std::make_shared<AppPolicies>(); }));
        // A name can be registered once. The second attempt returns false, and the first factory
        // stays in use.
        EXPECT_FALSE(HDXAudioPolicies::registerPoliciesClass(
            "AppPolicies", [] { return std::make_shared<AppPolicies>(); }));
        // The name has to be set before the first call of policies(): the object is made there
        // once, and a name set later would come too late.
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
        // This child registers no class, so the name finds nothing and the base class, with the
        // daemon off, is what remains.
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
        // The class is registered and named as in the first case, so the framework flag alone
        // accounts for the fallback. It needs to be off just while policies() makes its object;
        // turning it on again afterwards does not change the object already made.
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
        // The static query and the object's own answer are compared with the same row, because
        // with the daemon off the object should report exactly what the system says.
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
    // Each row removes one condition and keeps the other: 14.2.0 has the functions but is too old,
    // 15.0.0 is new enough but lacks them.
    const Row rows[] = {
        {"before 14.3", {14, 2, 0}, true},
        {"the privacy functions missing", {15, 0, 0}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OperatingSystemVersion::setCurrent(row.version);
        Privacy::shared().setFunctionsPresent(row.functions);
        // The decision is Granted on purpose, so a Denied status can come only from the missing
        // support and not from the stored answer.
        Privacy::shared().setDecision("kTCCServiceAudioCapture", Privacy::Decision::Granted);
        EXPECT_EQ(policies.authorizationStatusForAudioCapture(), HDXAuthorizationStatusDenied);
        std::optional<bool> granted;
        // The returned true means that the request was taken, not that access was given. The
        // answer is already in `granted` when the call returns, and no prompt was shown to get it.
        EXPECT_TRUE(policies.requestAccessForAudioCapture([&](bool answer) { granted = answer; }));
        EXPECT_EQ(granted, false);
        EXPECT_EQ(Privacy::shared().promptCount(), 0u);
    }
}

TEST_F(PoliciesTest, APromptAnsweredLateIsStoredForTheUserWhoWasAsked)
{
    // While prompts are held, a request returns without calling its completion;
    // answerPendingPrompts() delivers the answer later and returns how many prompts it answered.
    Privacy::shared().setPromptsHeld(true);
    Privacy::shared().setPromptAnswer("kTCCServiceAudioCapture", true);
    std::optional<bool> granted;
    EXPECT_TRUE(policies.requestAccessForAudioCapture([&](bool answer) { granted = answer; }));
    // This tests that the optional is still empty. A delivered "no" would also have to be told
    // apart from it, which is why the later check compares with true.
    EXPECT_FALSE(granted) << "the prompt waits";
    EXPECT_EQ(policies.authorizationStatusForAudioCapture(), HDXAuthorizationStatusUnknown);
    EXPECT_EQ(Privacy::shared().answerPendingPrompts(), 1u);
    EXPECT_EQ(granted, true);
    EXPECT_EQ(policies.authorizationStatusForAudioCapture(), HDXAuthorizationStatusAuthorized);

    // Decisions are kept per user, so the grant just stored does not count for user 4242 and the
    // status goes back from authorized to unknown.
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
    // Four decisions fold into three statuses: Restricted and Denied both read as denied.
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
    // The loop's last row left the decision at Denied. It has to be Undecided again, or the
    // request would have nothing to ask and the prompt's answer would not be used.
    Privacy::shared().setDecision("soun", Privacy::Decision::Undecided);
    Privacy::shared().setPromptAnswer("soun", false);
    std::optional<bool> granted;
    EXPECT_TRUE(policies.requestAccessForMicrophone([&](bool answer) { granted = answer; }));
    EXPECT_EQ(granted, false);
    // The status now comes from the refused prompt, which shows that the answer was stored and not
    // just passed to the completion.
    EXPECT_EQ(policies.authorizationStatusForMicrophone(), HDXAuthorizationStatusDenied);
}

TEST_F(PoliciesTest, WithTheDaemonEnabledAndNotConnectedBothStatusesAreUnavailable)
{
    // The grant would give "authorized" without the daemon, so an unavailable status shows that
    // the missing connection goes before the stored decision.
    Privacy::shared().setDecision("kTCCServiceAudioCapture", Privacy::Decision::Granted);
    policies.setAudiodEnabled(true);
    EXPECT_EQ(policies.authorizationStatusForAudioCapture(), HDXAuthorizationStatusUnavailable);
    EXPECT_EQ(policies.authorizationStatusForMicrophone(), HDXAuthorizationStatusUnavailable);
    EXPECT_EQ(policies.installPolicy(), "device");
    EXPECT_FALSE(policies.isAudiodAvailable());
    // The status change is handed in directly, so no daemon has to run. The connection flag
    // follows the Boolean under this key in both directions: true connects, false disconnects.
    policies._audiodStatusDidChange(
        {{platform::foundation::Value("KSAudiodStatusConnected"), platform::foundation::Value(true)}});
    EXPECT_TRUE(policies.isAudiodConnected());
    policies._audiodStatusDidChange(
        {{platform::foundation::Value("KSAudiodStatusConnected"), platform::foundation::Value(false)}});
    EXPECT_FALSE(policies.isAudiodConnected());
}

TEST_F(PoliciesTest, WithoutTheDaemonRestartFailsWithORBNotEnabled)
{
    std::optional<platform::Error> error;
    EXPECT_FALSE(policies.restart(&error));
    // The check stops the case here if no error was written, because the next line dereferences
    // the optional.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "ORB not enabled");
    EXPECT_EQ(policies.installPolicy(), "none");
    EXPECT_FALSE(policies.isAudiodAvailable());
}
