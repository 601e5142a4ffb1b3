// PreferencesTests: the launch record and what it says about this version, the hidden preferences, and the shared
// preferences of the class the application controller names.
#include "MWAppController.h"
#include "MWApplicationInfo.h"
#include "MWHiddenPreference.h"
#include "MWPreferences.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

using platform::foundation::Value;

namespace {

// Tests preferences against the standard defaults, with a ScratchDirectory in place before the
// store is touched. The tests write raw values through standard() and store(), then read them
// through MWPreferences, MWApplicationInfo or a hidden preference, and check what was written
// back. The shared preferences object is chosen once per process, so the tests of that choice each
// run in a child process.
std::shared_ptr<platform::defaults::UserDefaults> standard()
{
    return platform::defaults::standardUserDefaults();
}

// A nullopt stands for nothing stored under the key. The ASSERT leaves only this helper, so after
// a failed write the calling test still goes on.
void store(const char* key, std::optional<Value> value)
{
    ASSERT_TRUE(standard()->setObject(key, std::move(value)));
}

// Runs the body in a child process through a death test. Failures recorded in the child are not
// seen by the parent, so they are turned into exit code 1, which the expected code 0 then rejects.
// The threadsafe style starts the test program anew for the child, so no shared object made
// earlier is carried over.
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

TEST(Preferences, LaunchRecordReadsWhatIsStoredAndDefaultsOtherwise)
{
    platform::defaults::testing::ScratchDirectory scratch;
    struct Row {
        const char* name;
        std::optional<Value> count;
        std::optional<Value> version;
        int64_t expectedCount;
        std::string expectedVersion;
    };
    // A value of the wrong type reads as if nothing were stored: the text "7" is not converted to
    // 7, nor the number 4 to "4".
    const Row rows[] = {
        {"nothing stored", std::nullopt, std::nullopt, 0, "0"},
        {"stored values", Value(7), Value("4.2.1"), 7, "4.2.1"},
        {"a count that is text, a version that is a number", Value("7"), Value(4), 0, "0"},
        {"an empty version", Value(1), Value(""), 1, "0"},
    };
    // One object serves all rows while the store changes under it, so the getters must read the
    // store on each call and not remember an earlier answer.
    MWPreferences prefs;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store(MWPreferences::kLaunchCountKey, row.count);
        store(MWPreferences::kVersionHighestLaunchedKey, row.version);
        EXPECT_EQ(prefs.launchCount(), row.expectedCount);
        EXPECT_EQ(prefs.versionHighestLaunched(), row.expectedVersion);
    }
    ASSERT_TRUE(prefs.setLaunchCount(0));
    ASSERT_TRUE(prefs.setVersionHighestLaunched("0"));
    // Reads the store directly, because launchCount() would also give 0 if nothing had been
    // written.
    EXPECT_EQ(standard()->objectForKey(MWPreferences::kLaunchCountKey), Value(0));
    EXPECT_EQ(prefs.versionHighestLaunched(), "0");
}

TEST(Preferences, VersionsOrderByTheirNumericComponents)
{
    struct Row {
        const char* left;
        const char* right;
        int order;
    };
    // Components compare as numbers, so 4.9 comes before 4.10, which a text comparison would
    // reverse. Missing components count as 0, and "5b3" ranks as 5. The long number does not fit
    // in 64 bits and must still rank above 1, so it may not wrap.
    const Row rows[] = {
        {"4.9", "4.10", -1},
        {"4.2", "4.2.0", 0},
        {"4.2.1", "4.2", 1},
        {"0", "1", -1},
        {"5b3", "5.0", 0},
        {"", "0", 0},
        {"99999999999999999999999", "1", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.left) + " vs " + row.right);
        const int order = MWCompareVersions(row.left, row.right);
        // Only the sign of the result is compared, since its size carries no promise. Swapping the
        // arguments must swap the sign.
        EXPECT_EQ((order > 0) - (order < 0), row.order);
        const int reverse = MWCompareVersions(row.right, row.left);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -row.order);
    }
}

TEST(ApplicationInfo, NotingALaunchCountsItAndKeepsThePreviousAnswer)
{
    platform::defaults::testing::ScratchDirectory scratch;
    struct Row {
        const char* name;
        std::optional<int64_t> count;
        std::optional<std::string> highest;
        std::string running;
        bool launchedBefore;
        int64_t countAfter;
        std::string highestAfter;
        std::string highestBefore;
    };
    // A version counts as launched before when the launch count is above 0 and the highest version
    // is at least the running one. With 3 launches and highest 4.3, running 4.2 gives true and the
    // record stays at 4.3; running 4.3 over 4.2 gives false and raises it. A count of 0 gives
    // false even if the version is recorded.
    const Row rows[] = {
        {"the first launch", std::nullopt, std::nullopt, "4.2", false, 1, "4.2", "0"},
        {"a known version", 3, "4.2", "4.2", true, 4, "4.2", "4.2"},
        {"a new version", 3, "4.2", "4.3", false, 4, "4.3", "4.2"},
        {"an older version after a newer one", 3, "4.3", "4.2", true, 4, "4.3", "4.3"},
        {"after the record was set back to nothing", 0, "0", "4.2", false, 1, "4.2", "0"},
        {"a version recorded without a counted launch", 0, "4.2", "4.2", false, 1, "4.2", "4.2"},
        {"a new major version after the last", 7, "5.9", "6.0", false, 8, "6.0", "5.9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store(MWPreferences::kLaunchCountKey, row.count ? std::optional<Value>(Value(*row.count)) : std::nullopt);
        store(MWPreferences::kVersionHighestLaunchedKey,
            row.highest ? std::optional<Value>(Value(*row.highest)) : std::nullopt);
        auto prefs = std::make_shared<MWPreferences>();
        // A new object for each row, because it holds on to the answer for one launch.
        MWApplicationInfo info(prefs, row.running);
        EXPECT_EQ(info.hasThisVersionLaunchedBefore(), row.launchedBefore) << "before the launch is noted";
        EXPECT_EQ(info.versionHighestLaunchedBefore(), row.highestBefore) << "before the launch is noted";
        // Changes the stored record, after which a fresh comparison would find this version
        // launched. The object must go on giving the answer from before: in the new version row
        // the store then says 4.3 and the object still 4.2.
        ASSERT_TRUE(info.noteLaunch());
        EXPECT_EQ(info.hasThisVersionLaunchedBefore(), row.launchedBefore) << "the whole launch sees one answer";
        EXPECT_EQ(info.versionHighestLaunchedBefore(), row.highestBefore) << "not the version this launch raised it to";
        EXPECT_EQ(prefs->launchCount(), row.countAfter);
        EXPECT_EQ(prefs->versionHighestLaunched(), row.highestAfter);
    }
}

TEST(HiddenPreferences, TheFrameworkOffersItsMenuIconSwitchReadFromItsDomain)
{
    platform::defaults::testing::ScratchDirectory scratch;
    const auto hidden = MWPreferences().hiddenPreferences();
    ASSERT_TRUE(hidden);
    // Exactly one is expected, so a hidden preference added to the framework has to be counted
    // here.
    ASSERT_EQ(hidden->size(), 1u);
    EXPECT_EQ(hidden->front()->key(), MWPreferencesTahoeMenuIconsAllowedKey);

    struct Row {
        const char* name;
        std::optional<Value> stored;
        bool value;
    };
    // The default is true, so a false can only have come from the store. A stored 0 is not taken
    // for false and leaves the default in force.
    const Row rows[] = {
        {"nothing stored reads the default", std::nullopt, true},
        {"a stored Boolean", Value(false), false},
        {"a stored number is no Boolean", Value(0), true},
    };
    for (const char* domain : {"", "com.example.hidden-prefs"}) {
        const MWHiddenBoolPreference preference("HiddenSwitch", domain, true, "A switch");
        // Picks the store the preference should use, independently of it: the domain's own suite,
        // or the standard defaults when no domain is given.
        const auto suite = *domain ? platform::defaults::UserDefaults::suite(domain) : standard();
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " in domain '" + domain + "'");
            ASSERT_TRUE(suite->setObject("HiddenSwitch", row.stored));
            EXPECT_EQ(preference.value(), row.value);
        }
        ASSERT_TRUE(preference.setValue(false));
        EXPECT_EQ(suite->objectForKey("HiddenSwitch"), Value(false));
    }
}

namespace {

// Adds nothing to its base; it exists so that a dynamic_cast can tell whether the named class was
// made.
class NamedPreferences : public MWPreferences { };

// Answers with a fixed class name, or with none, in place of what an application's own controller
// would give.
class NamingController : public MWAppController {
public:
    explicit NamingController(std::optional<std::string> name) : m_name(std::move(name)) { }
    std::optional<std::string> preferencesClass() const override { return m_name; }

private:
    const std::optional<std::string> m_name;
};

} // namespace

TEST(PreferencesShared, IsOneObjectOfTheClassTheControllerNames)
{
    struct Row {
        const char* name;
        std::optional<std::string> named;
        bool subclass;
    };
    const Row rows[] = {
        {"a registered subclass", "NamedPreferences", true},
        {"a class that is no preferences class", "UnrelatedClass", false},
        {"an unregistered class", "MissingPreferences", false},
        {"no class", std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs its own process, since the first call to sharedPrefs settles the class
        // for all later ones.
        inAFreshProcess([&] {
            platform::runtime::ClassRegistry::declareClass("NamedPreferences", MWPreferences::kClassName)
                ->setMaker([] { return std::make_shared<NamedPreferences>(); });
            // Declared without a superclass, yet its maker returns a NamedPreferences. The row
            // expects no such object, so the choice must rest on the declared class and not on
            // what the maker would produce.
            platform::runtime::ClassRegistry::declareClass("UnrelatedClass")->setMaker([] {
                return std::make_shared<NamedPreferences>();
            });
            // Must come before the first call to sharedPrefs, which takes the class name from this
            // delegate.
            platform::appkit::Application::shared().setDelegate(std::make_shared<NamingController>(row.named));
            const auto prefs = MWPreferences::sharedPrefs();
            EXPECT_EQ(dynamic_cast<NamedPreferences*>(prefs.get()) != nullptr, row.subclass);
            // A second call gives the same object, also in the rows where the named class was not
            // used.
            EXPECT_EQ(MWPreferences::sharedPrefs(), prefs);
        });
    }
}
