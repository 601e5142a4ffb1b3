// Where the user's settings go when the environment says little, and who else can reach them.
#include "platform/Defaults/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Mach/testing/OtherUsers.h"
#include "platform/System/UserDatabaseTable.h"

using platform::defaults::UserDefaults;
using platform::foundation::Value;
using platform::mach::testing::runAsUser;
using platform::mach::testing::scratchUsers;
using platform::mach::testing::whyNoOtherUsers;
using platform::system::UserDatabase;
using platform::system::UserDatabaseTable;
using platform::system::UserRecord;

namespace {

// Sets or removes an environment variable for the life of the object.
class Variable {
public:
    // Only the pointer to the name is kept, so it must outlive the object; the callers pass
    // literals. An empty string sets the variable to empty, which differs from removing it with
    // nothing.
    Variable(const char* name, std::optional<std::string> value) : m_name(name)
    {
        // Copied before the change below, since setenv and unsetenv may invalidate the pointer
        // getenv returned.
        if (const char* previous = std::getenv(name))
            m_previous = previous;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~Variable()
    {
        if (m_previous)
            ::setenv(m_name, m_previous->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* m_name;
    // Nothing when the variable was not set before, in which case the destructor removes it again.
    std::optional<std::string> m_previous;
};

// Gives each test an empty folder and leaves the choice of settings directory to the environment
// and the user database. Tests install their own database table, which TearDown takes away again.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the string must be writable and holds the
        // real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "defaults-test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_scratch = pattern;
        // A directory set explicitly comes before the environment, and would hide the lookup these
        // tests are about.
        UserDefaults::setDirectory(std::nullopt);
    }
    void TearDown() override
    {
        UserDatabase::setShared(nullptr);
        // With an error code, a failed removal is passed over instead of throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_scratch, ignored);
    }

    // Yields the permission bits without the file type. A path that cannot be examined gives
    // mode_t(-1), which no masked mode can equal, so a missing folder fails the comparison. A
    // symbolic link is not followed.
    static mode_t modeOf(const std::filesystem::path& path)
    {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
    }

    std::filesystem::path m_scratch;
};

TEST_F(SettingsFolder, ComesFromTheEnvironmentElseTheUserDatabaseAndNeverAFolderOfAll)
{
    struct Case {
        const char* name;
        std::optional<std::string> config;
        std::optional<std::string> home;
        std::optional<std::string> databaseHome;   // Nothing: the user has no record.
        std::string expected;                      // Relative to the scratch folder; empty for no folder.
    };
    const std::string scratch = m_scratch.string();
    // The homes differ in their first folder ("config", "home", "db"), so a wrong result names the
    // source that was used. In the second row "relative" is passed over and HOME gives
    // "home/.config/tonara/defaults", although the database has a home too.
    const Case cases[] = {
        {"an absolute XDG_CONFIG_HOME comes first", scratch + "/config", scratch + "/home", scratch + "/db",
            "config/tonara/defaults"},
        {"a relative XDG_CONFIG_HOME is passed over", std::string("relative"), scratch + "/home", scratch + "/db",
            "home/.config/tonara/defaults"},
        {"HOME before the database", std::nullopt, scratch + "/home", scratch + "/db", "home/.config/tonara/defaults"},
        {"without HOME, the database's home", std::nullopt, std::nullopt, scratch + "/db", "db/.config/tonara/defaults"},
        {"an empty HOME counts as none", std::nullopt, std::string(), scratch + "/db", "db/.config/tonara/defaults"},
        {"no HOME and no record: no folder", std::nullopt, std::nullopt, std::nullopt, ""},
        {"no HOME and a record without a home: no folder", std::nullopt, std::nullopt, std::string(), ""},
        {"no HOME and a relative home: no folder", std::nullopt, std::nullopt, std::string("db"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto database = std::make_shared<UserDatabaseTable>();
        // Without a record the table stays empty, which is a different case from a record whose
        // home is an empty string. The record is keyed by the effective user.
        if (c.databaseHome)
            database->add(UserRecord {::geteuid(), "someone", *c.databaseHome});
        UserDatabase::setShared(database);
        // Both variables are restored at the end of each round, so no row sees the settings of the
        // one before.
        Variable config("XDG_CONFIG_HOME", c.config);
        Variable home("HOME", c.home);
        // The empty case is handled apart because joining an empty path to m_scratch gives the
        // scratch folder with a trailing slash, not an empty path.
        EXPECT_EQ(UserDefaults::directory(), c.expected.empty() ? std::filesystem::path() : m_scratch / c.expected);
    }
}

TEST_F(SettingsFolder, WithoutAnyHomeWritesAreRefusedAndNothingIsMade)
{
    // An empty table means the user has no record, which closes the last way to a home.
    UserDatabase::setShared(std::make_shared<UserDatabaseTable>());
    Variable config("XDG_CONFIG_HOME", std::nullopt);
    Variable home("HOME", std::nullopt);
    const auto previous = std::filesystem::current_path();
    // Works from the scratch folder so that a file written to a relative path would land there and
    // be caught by the emptiness check at the end.
    std::filesystem::current_path(m_scratch);

    auto suite = UserDefaults::suite("com.example.homeless");
    EXPECT_EQ(suite->objectForKey("key"), std::nullopt);
    auto written = suite->setObject("key", Value(1));
    // Restored before the first assertion that can leave the test, or later tests would run in a
    // folder that TearDown has removed.
    std::filesystem::current_path(previous);

    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find("HOME is not set"), std::string::npos) << written.error().message;
    EXPECT_NE(written.error().message.find("set HOME or XDG_CONFIG_HOME"), std::string::npos) << written.error().message;
    EXPECT_TRUE(std::filesystem::is_empty(m_scratch)) << "nothing written where the process happened to run";
}

TEST_F(SettingsFolder, FoldersItMakesArePrivateWhateverTheUmask)
{
    // Not created here: the home itself has to be made by the first write, and its mode is checked
    // below with the others.
    const auto home = m_scratch / "home";
    auto database = std::make_shared<UserDatabaseTable>();
    database->add(UserRecord {::geteuid(), "someone", home.string()});
    UserDatabase::setShared(database);
    Variable config("XDG_CONFIG_HOME", std::nullopt);
    Variable noHome("HOME", std::nullopt);
    // Under this umask an ordinary mkdir with 0777 would give 0755 and a file opened with 0666
    // would give 0644, so the private modes expected below cannot come from the umask.
    const mode_t previous = ::umask(0022);
    auto written = UserDefaults::suite("com.example.private")->setObject("key", Value(1));
    // Names its directory explicitly, one level below the standard one, to cover folders made by
    // that route as well.
    auto writtenByHost = UserDefaults::suite("com.example.private.host", UserDefaults::directory() / "ByHost")->setObject("key", Value(1));
    ::umask(previous);
    ASSERT_TRUE(written) << written.error().message;
    ASSERT_TRUE(writtenByHost) << writtenByHost.error().message;

    // Every level is checked, from the home down, since one open parent would not show in the mode
    // of the last folder.
    for (const char* folder : {"home", "home/.config", "home/.config/tonara", "home/.config/tonara/defaults",
             "home/.config/tonara/defaults/ByHost"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(modeOf(m_scratch / folder), 0700u);
    }
    EXPECT_EQ(modeOf(home / ".config/tonara/defaults/com.example.private.plist"), 0600u);
}

// The other user B gets at A's settings neither by making A's folder first
// nor by reading it later; and A without HOME never falls back to a folder B
// could have made.
TEST_F(SettingsFolder, AnotherUserCanNeitherPlantNorReadThem)
{
    if (auto why = whyNoOtherUsers(); !why.empty())
        GTEST_SKIP() << why;
    const auto users = scratchUsers();
    // mkdtemp makes the folder 0700. Left so, the other users could not pass through it, and B
    // would be stopped here rather than by the permissions under test.
    ASSERT_EQ(::chmod(m_scratch.c_str(), 0755), 0);
    const auto homeA = m_scratch / "a";
    const auto homeB = m_scratch / "b";
    // Each home belongs to its user and is 0755: others may enter and list it, but only the owner
    // can create anything inside. The chmod makes that mode independent of the umask.
    for (const auto& [home, uid] : {std::pair {homeA, users.a}, std::pair {homeB, users.b}}) {
        ASSERT_TRUE(std::filesystem::create_directory(home));
        ASSERT_EQ(::chown(home.c_str(), uid, uid), 0);
        ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
    }
    // Called inside A's callback, so the table is built and installed where A's lookup takes
    // place.
    auto database = [&] {
        auto table = std::make_shared<UserDatabaseTable>();
        table->add(UserRecord {users.a, "a", homeA.string()});
        table->add(UserRecord {users.b, "b", homeB.string()});
        return table;
    };
    const std::vector<std::string> noHome = {"HOME", "XDG_CONFIG_HOME"};
    const std::string settingsA = (homeA / ".config/tonara/defaults/com.example.shared.plist").string();

    // Each callback returns an empty string for success and otherwise says what went wrong, which
    // the comparison then prints. B tries first, while A has no settings folder yet; creating
    // ".config" needs write permission on A's home.
    EXPECT_EQ(runAsUser(users.b, noHome, [&]() -> std::string {
        std::error_code error;
        std::filesystem::create_directories(homeA / ".config/tonara/defaults", error);
        return error ? std::string() : "B made A's settings folder";
    }), "");

    EXPECT_EQ(runAsUser(users.a, noHome, [&]() -> std::string {
        UserDatabase::setShared(database());
        // Checked before writing, so that a fallback to some other folder is reported by its path.
        if (UserDefaults::directory() != homeA / ".config/tonara/defaults")
            return "A's settings are in " + UserDefaults::directory().string();
        auto written = UserDefaults::suite("com.example.shared")->setObject("secret", Value("A's"));
        return written ? std::string() : written.error().message;
    }), "");

    struct stat status {};
    // Must stop the test on failure: the zeroed status would otherwise be compared as if it
    // described a file.
    ASSERT_EQ(::lstat(settingsA.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, users.a);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // B tries three ways in: opening the file directly, reading through a suite, and writing
    // through one.
    EXPECT_EQ(runAsUser(users.b, noHome, [&]() -> std::string {
        std::ifstream file(settingsA);
        if (file.is_open())
            return "B read A's settings";
        // The directory is given explicitly because the plain suite call would look in B's own
        // settings folder, not A's.
        auto suite = UserDefaults::suite("com.example.shared", homeA / ".config/tonara/defaults");
        if (suite->objectForKey("secret"))
            return "B read A's value";
        // A write has to make or open the lock file in A's folder first, and the folder's mode
        // gives B no access to it.
        if (suite->setObject("secret", Value("B's")))
            return "B replaced A's settings";
        return {};
    }), "");
}

} // namespace
