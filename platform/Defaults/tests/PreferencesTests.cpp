// Tests of the preferences by domain, user and host, and of the standard defaults' persistent domains.
#include "platform/Defaults/Preferences.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/System/SystemRoot.h"

namespace {

using platform::defaults::kGlobalPreferencesDomain;
using platform::defaults::Preferences;
using platform::defaults::PreferencesHost;
using platform::defaults::PreferencesUser;
using platform::defaults::UserDefaults;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::system::SystemRoot;

// The user's suites and the system root, both scratch trees of the test's own.
class PreferencesTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so root() already has a scratch path to build
    // on.
    PreferencesTest() { SystemRoot::setCurrent(root().string()); }
    // Runs before the members are destroyed, so the system root is let go while the scratch tree
    // still exists. The suite directory needs no line here, because ScratchDirectory's destructor
    // resets it.
    ~PreferencesTest() override { SystemRoot::setCurrent(std::nullopt); }

    std::filesystem::path suites() const { return m_scratch.path() / "suites"; }
    std::filesystem::path root() const { return m_scratch.path() / "root"; }

private:
    platform::defaults::testing::ScratchDirectory m_scratch;
    // Must stay declared after m_scratch, whose constructor points the suites at the scratch
    // folder itself. This initialiser then moves them one level down, beside "root" rather than
    // around it. The comma expression yields true just to give the member a value.
    bool m_placed = (UserDefaults::setDirectory(suites()), true);
};

TEST_F(PreferencesTest, EachUserAndHostKeepsItsOwnValueInItsOwnFile)
{
    const std::string host = Preferences::hostIdentifier();
    struct Row {
        const char* name;
        PreferencesUser user;
        PreferencesHost host;
        std::filesystem::path file;
        int value;
    };
    // Each row has its own number, so a value read from the wrong file shows which row it came
    // from.
    const Row rows[] = {
        {"current user, any host", PreferencesUser::Current, PreferencesHost::Any, suites() / "com.example.app.plist", 1},
        {"current user, this host", PreferencesUser::Current, PreferencesHost::Current,
            suites() / "ByHost" / ("com.example.app." + host + ".plist"), 2},
        {"any user, any host", PreferencesUser::Any, PreferencesHost::Any,
            root() / "Library/Preferences/com.example.app.plist", 3},
        {"any user, this host", PreferencesUser::Any, PreferencesHost::Current,
            root() / "Library/Preferences/ByHost" / ("com.example.app." + host + ".plist"), 4},
    };
    // All four writes come before the first read. If the first two rows shared a file, the first
    // would then read 2 instead of 1.
    for (const Row& row : rows)
        ASSERT_TRUE(Preferences::setValue("Level", Value(row.value), "com.example.app", row.user, row.host).ok()) << row.name;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(std::filesystem::exists(row.file));
        EXPECT_EQ(Preferences::copyValue("Level", "com.example.app", row.user, row.host), std::optional(Value(row.value)));
        // The same user and host under another domain must read nothing, so the domain is part of
        // what selects the file.
        EXPECT_EQ(Preferences::copyValue("Level", "com.example.other", row.user, row.host), std::nullopt);
    }
    // Removes the value 2 kept for this host. The read that follows must give nothing although 1
    // is still stored for any host, so a lookup for one host does not fall back to the other file.
    ASSERT_TRUE(Preferences::setValue("Level", std::nullopt, "com.example.app", PreferencesUser::Current, PreferencesHost::Current).ok());
    EXPECT_EQ(Preferences::copyValue("Level", "com.example.app", PreferencesUser::Current, PreferencesHost::Current), std::nullopt);
    EXPECT_EQ(Preferences::copyValue("Level", "com.example.app", PreferencesUser::Current, PreferencesHost::Any), std::optional(Value(1)));
}

TEST_F(PreferencesTest, TheCurrentUsersDomainOnAnyHostIsTheSuiteOfThatName)
{
    // Written through the suite and read back through Preferences, which succeeds when both reach
    // the same file in the suites folder.
    ASSERT_TRUE(UserDefaults::suite("com.example.app")->setObject("Name", Value("suite")).ok());
    EXPECT_EQ(Preferences::copyValue("Name", "com.example.app", PreferencesUser::Current, PreferencesHost::Any),
        std::optional(Value("suite")));
}

TEST_F(PreferencesTest, SynchronizeShowsAWriteAnotherWriterMadeToTheFile)
{
    // Opens the domain while neither its folder nor its file exists, so the later read has to
    // replace an empty result already seen.
    EXPECT_EQ(Preferences::copyValue("Flag", "com.example.app", PreferencesUser::Current, PreferencesHost::Current), std::nullopt);
    // Another process writes the whole file, as a tool would, making the folder that opening the suite did not.
    std::filesystem::path file = suites() / "ByHost" / ("com.example.app." + Preferences::hostIdentifier() + ".plist");
    // An ofstream makes no folders, so without this the write below would fail silently.
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before synchronize reads it.
    std::ofstream(file) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Flag</key><integer>1</integer></dict></plist>)";
    EXPECT_TRUE(Preferences::synchronize("com.example.app", PreferencesUser::Current, PreferencesHost::Current));
    EXPECT_EQ(Preferences::copyValue("Flag", "com.example.app", PreferencesUser::Current, PreferencesHost::Current),
        std::optional(Value(1)));
}

TEST_F(PreferencesTest, APersistentDomainIsReplacedWhole)
{
    // A domain that was never written reads as an empty dictionary.
    EXPECT_TRUE(Preferences::persistentDomain(kGlobalPreferencesDomain).empty());
    ASSERT_TRUE(Preferences::setPersistentDomain(Dictionary{{"a", 1}, {"b", "x"}}, kGlobalPreferencesDomain).ok());
    // Leaves out "a" on purpose: merging would give a=1 and b="y", while replacing leaves just
    // b="y".
    ASSERT_TRUE(Preferences::setPersistentDomain(Dictionary{{"b", "y"}}, kGlobalPreferencesDomain).ok());
    EXPECT_EQ(Value(Preferences::persistentDomain(kGlobalPreferencesDomain)), Value(Dictionary{{"b", "y"}}));
    // The persistent domain is also visible as the current user's domain on any host.
    EXPECT_EQ(Preferences::copyValue("b", kGlobalPreferencesDomain, PreferencesUser::Current, PreferencesHost::Any),
        std::optional(Value("y")));
    EXPECT_TRUE(std::filesystem::exists(suites() / ".GlobalPreferences.plist"));
}

TEST_F(PreferencesTest, APersistentDomainWithAKeyThatIsNoStringIsRefusedAndLosesNothing)
{
    ASSERT_TRUE(Preferences::setPersistentDomain(Dictionary{{"a", 1}}, "com.example.app").ok());
    // The key is the integer 7, while a property list's dictionary keys are strings. The refusal
    // has to come before the stored contents are touched, as the next check shows.
    EXPECT_FALSE(Preferences::setPersistentDomain(Dictionary{{Value(7), 1}}, "com.example.app").ok());
    EXPECT_EQ(Value(Preferences::persistentDomain("com.example.app")), Value(Dictionary{{"a", 1}}));
}

TEST(PreferencesDeathTest, ADomainThatIsNoFileNameIsAProgrammingFault)
{
    // This test has no fixture, so it needs a scratch directory of its own to stay out of the
    // user's settings.
    platform::defaults::testing::ScratchDirectory scratch;
    for (const char* domain : {"", "..", "a/b"}) {
        SCOPED_TRACE(domain);
        // The call dies in a child process, so the loop carries on with the next name. The text is
        // matched against what the child wrote to standard error.
        EXPECT_DEATH(Preferences::copyValue("k", domain, PreferencesUser::Current, PreferencesHost::Current), "one file name");
    }
}

} // namespace
