// ApplicationPoliciesTests: the shared policies of the class the application controller names, the help menu's
// items and the usage summary.
#include "MWAppController.h"
#include "MWApplicationInfo.h"
#include "MWApplicationPolicies.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

using platform::foundation::Value;

namespace {

// Checks how MWApplicationPolicies picks its shared object, which help items it hands out and what
// its usage summary holds. The application's delegate names the class of the shared object, so
// NamingController answers with a chosen name and NamedPolicies is the subclass that name can lead
// to. Each choice is tried in a child process, because the first call settles the object that
// later calls return.
class NamedPolicies : public MWApplicationPolicies { };

class NamingController : public MWAppController {
public:
    explicit NamingController(std::optional<std::string> name) : m_name(std::move(name)) { }
    std::optional<std::string> policiesClass() const override { return m_name; }

private:
    const std::optional<std::string> m_name;
};

// Passes when the child process exits with 0. The parent does not see an EXPECT that fails in the
// child, so the child turns HasFailure into exit code 1. In the threadsafe style the child runs
// the test again from its start up to this call.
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

} // namespace

TEST(ApplicationPoliciesShared, IsOneObjectOfTheClassTheControllerNames)
{
    struct Row {
        const char* name;
        std::optional<std::string> named;
        bool subclass;
    };
    const Row rows[] = {
        {"a registered subclass", "NamedPolicies", true},
        {"an unregistered class", "MissingPolicies", false},
        {"no class", std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        inAFreshProcess([&] {
            // Registered in every row, so "MissingPolicies" falls back because of its name and not
            // because the registry is empty. It has to come before the first appPolicy() call.
            platform::runtime::ClassRegistry::declareClass("NamedPolicies", MWApplicationPolicies::kClassName)
                ->setMaker([] { return std::make_shared<NamedPolicies>(); });
            platform::appkit::Application::shared().setDelegate(std::make_shared<NamingController>(row.named));
            const auto policies = MWApplicationPolicies::appPolicy();
            EXPECT_EQ(dynamic_cast<NamedPolicies*>(policies.get()) != nullptr, row.subclass);
            EXPECT_EQ(MWApplicationPolicies::appPolicy(), policies);
        });
    }
}

TEST(ApplicationPolicies, HelpItemsCarryTheirActionsAndKeyEquivalents)
{
    const auto items = MWApplicationPolicies().helpMenuItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->action, "showHelp:");
    EXPECT_EQ(items[0]->keyEquivalent, "?");
    EXPECT_EQ(items[1]->action, "showReleaseNotes:");
    EXPECT_EQ(items[1]->keyEquivalent, "");
    EXPECT_NE(MWApplicationPolicies().helpMenuItems()[0], items[0]) << "a caller may change the items it was given";
}

TEST(ApplicationPolicies, UsageSummaryHoldsTheVersionAndLaunchCount)
{
    platform::defaults::testing::ScratchDirectory settings;
    auto* info = MWApplicationInfo::applicationInfo();
    ASSERT_TRUE(info->preferences()->setLaunchCount(3));
    const auto summary = MWApplicationPolicies().userSurveyInfo();
    ASSERT_EQ(summary.size(), 2u);
    // A missing key gives a null pointer from find, which is compared as an empty Value so that
    // the check fails instead of dereferencing null.
    EXPECT_EQ(summary.find("Version") ? *summary.find("Version") : Value(), Value(info->version()));
    EXPECT_EQ(summary.find("Launch Count") ? *summary.find("Launch Count") : Value(), Value(3));
}
