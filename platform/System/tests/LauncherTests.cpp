// Launcher: submitting and removing jobs, their start on the first connection, job files and launchctl's verbs.
#include "platform/System/Launcher.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/System/SystemRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::system;
using platform::foundation::Dictionary;
using platform::foundation::PropertyList;
using platform::foundation::PropertyListFormat;
using platform::foundation::Value;

namespace {

LaunchJob toolJob(std::vector<std::string> arguments = {"/opt/orbinstaller", " "})
{
    return LaunchJob {"com.example.tool", true, {"com.example.tool"}, false, std::move(arguments)};
}

std::optional<Authorization> grantedAdmin()
{
    Authorization::setRealUser(501);
    Authorization::setPrompt([](const AuthorizationRequest&) { return kAuthorizationSuccess; });
    std::optional<Authorization> authorization;
    (void)Authorization::create(AuthorizationRequest {{kAuthorizationRightAdmin}, std::nullopt, kAuthorizationFlagInteractionAllowed}, authorization);
    Authorization::setPrompt(nullptr);
    return authorization;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_directory = std::filesystem::temp_directory_path() / ("launcher-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_directory);
        m_launcher.setSpawner([this](const LaunchJob& job) -> platform::Result<pid_t> {
            m_started.push_back(job.programArguments);
            return pid_t(4000 + int(m_started.size()));
        });
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_directory);
        Authorization::setRealUser(std::nullopt);
    }

    std::string writeJobFile(const std::string& name, const std::string& contents)
    {
        const auto path = (m_directory / name).string();
        std::ofstream(path) << contents;
        return path;
    }
    std::string writePropertyList(const std::string& name, const Value& plist)
    {
        auto bytes = PropertyList::write(plist, PropertyListFormat::XML);
        return writeJobFile(name, std::string(bytes->asStringView()));
    }

    const Authorization* admin() const { return m_admin ? &*m_admin : nullptr; }

    std::filesystem::path m_directory;
    Launcher m_launcher;
    std::vector<std::vector<std::string>> m_started;
    // A user other than root, with the admin right.
    std::optional<Authorization> m_admin = grantedAdmin();
};

TEST_F(LauncherTest, ChangingTheDomainNeedsRootOrTheAdminRight)
{
    auto refused = m_launcher.submit(toolJob(), nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, kLauncherNotAuthorized);
    ASSERT_TRUE(m_launcher.submit(toolJob(), &*m_admin));
    EXPECT_FALSE(m_launcher.remove("com.example.tool", nullptr));
    m_admin->free();
    EXPECT_FALSE(m_launcher.remove("com.example.tool", &*m_admin)) << "a freed authorisation grants nothing";
    EXPECT_TRUE(m_launcher.job("com.example.tool"));
}

TEST_F(LauncherTest, AJobStartsOnItsFirstConnectionAndARunOnceJobNeverAgain)
{
    ASSERT_TRUE(m_launcher.submit(toolJob(), admin()));
    EXPECT_TRUE(m_started.empty()) << "not run at load";
    auto first = m_launcher.connect("com.example.tool");
    auto second = m_launcher.connect("com.example.tool");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second) << "the running process takes every connection";
    EXPECT_EQ(m_started, (std::vector<std::vector<std::string>> {{"/opt/orbinstaller", " "}}));
    EXPECT_EQ(m_launcher.connect("com.example.other").error().code, kLauncherNoSuchService);

    ASSERT_TRUE(m_launcher.remove("com.example.tool", admin()));
    EXPECT_FALSE(m_launcher.connect("com.example.tool"));
    EXPECT_FALSE(m_launcher.remove("com.example.tool", admin()));
}

TEST_F(LauncherTest, JobFilesRoundTripAndBootstrapAndBootoutThem)
{
    const auto path = writePropertyList("job.plist", toolJob().propertyList());
    EXPECT_EQ(LaunchJob::fromPropertyListFile(path).value(), toolJob());
    ASSERT_TRUE(m_launcher.bootstrap(path, admin()));
    EXPECT_EQ(m_launcher.job("com.example.tool"), toolJob());
    EXPECT_FALSE(m_launcher.bootstrap(path, admin())) << "the label is taken";
    ASSERT_TRUE(m_launcher.bootout(path, admin()));
    EXPECT_FALSE(m_launcher.job("com.example.tool"));
    EXPECT_FALSE(m_launcher.bootout(path, admin()));
}

TEST_F(LauncherTest, LaunchctlTakesOnlyTheSystemDomainsTwoVerbs)
{
    const auto path = writePropertyList("job.plist", toolJob().propertyList());
    for (const auto& arguments : std::vector<std::vector<std::string>> {
             {"bootstrap", "gui/501", path}, {"load", "system", path}, {"bootstrap", "system"}, {}}) {
        EXPECT_EQ(m_launcher.launchctl(arguments), (std::vector<std::string> {"Usage: launchctl bootstrap|bootout system <plist>"}));
    }
    EXPECT_EQ(m_launcher.launchctl({"bootstrap", "system", path}), (std::vector<std::string> {"bootstrap failed: not authorized"}));
    Authorization::setRealUser(0);
    EXPECT_TRUE(m_launcher.launchctl({"bootstrap", "system", path}).empty());
}

TEST_F(LauncherTest, JobDescriptionsThatAreNoneAreRefused)
{
    const Dictionary good = *toolJob().propertyList().dictionary();
    auto with = [&](const char* key, Value value) {
        Dictionary changed = good;
        changed.set(key, std::move(value));
        return Value(changed);
    };
    const struct {
        const char* name;
        Value plist;
    } cases[] = {
        {"not a dictionary", Value("job")},
        {"empty label", with("Label", "")},
        {"label too long", with("Label", std::string(LaunchJob::kMaxName + 1, 'a'))},
        {"numeric flag", with("RunAtLoad", 1)},
        {"relative program", with("ProgramArguments", platform::foundation::Array {"orbinstaller", " "})},
        {"no arguments", with("ProgramArguments", platform::foundation::Array {})},
        {"non-string argument", with("ProgramArguments", platform::foundation::Array {"/bin/x", 3})},
        {"services not a dictionary", with("MachServices", "com.example.tool")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto job = LaunchJob::fromPropertyList(row.plist);
        ASSERT_FALSE(job);
        EXPECT_EQ(job.error().code, kLauncherBadJob);
    }
    EXPECT_FALSE(LaunchJob::fromPropertyListFile(writeJobFile("garbage.plist", "<plist><dict><key>")));
    EXPECT_FALSE(LaunchJob::fromPropertyListFile(writeJobFile("huge.plist", std::string(LaunchJob::kMaxFileSize + 1, ' '))));
    EXPECT_FALSE(LaunchJob::fromPropertyListFile((m_directory / "missing.plist").string()));
}

TEST_F(LauncherTest, TheProgramRunsFromTheRootDirectoryWithOnlyTheSystemRootInItsEnvironment)
{
    SystemRoot::setCurrent(m_directory.string());
    const auto report = (m_directory / "report").string();
    LaunchJob job = toolJob({"/bin/sh", "-c", "pwd > " + report + "; env | grep -v '^PWD=\\|^SHLVL=\\|^_=\\|^TONARA_BOOTSTRAP_DIR=' >> " + report});
    auto process = Launcher::spawnProgram(job);
    SystemRoot::setCurrent(std::nullopt);
    ASSERT_TRUE(process);
    int status = 0;
    ASSERT_EQ(waitpid(*process, &status, 0), *process);
    std::stringstream contents;
    contents << std::ifstream(report).rdbuf();
    EXPECT_EQ(contents.str(), "/\nTONARA_SYSTEM_ROOT=" + m_directory.string() + "\n");
    EXPECT_FALSE(Launcher::spawnProgram(toolJob({"/nonexistent/tool", " "})));
}

TEST_F(LauncherTest, LoginItemStatusIsKeptPerPropertyList)
{
    EXPECT_EQ(m_launcher.loginItemStatus("/Library/LaunchAgents/a.plist"), 0);
    m_launcher.setLoginItemStatus("/Library/LaunchAgents/a.plist", 2);
    EXPECT_EQ(m_launcher.loginItemStatus("/Library/LaunchAgents/a.plist"), 2);
    EXPECT_EQ(m_launcher.loginItemStatus("/Library/LaunchAgents/b.plist"), 0);
}

// The system domain is one table for every process of the name service.
TEST(SharedLauncher, AJobSubmittedByOneProcessIsStartedOnceAndRemovedByAnother)
{
    RemoteTestSupport::Directory bootstrap;
    Authorization::setRealUser(0);
    Launcher& domain = Launcher::system();
    domain.reset();
    const std::string report = bootstrap.path() + "/started";
    LaunchJob job {"com.example.shared", true, {"com.example.shared"}, false, {"/bin/sh", "-c", "echo ran >> " + report}};
    ASSERT_TRUE(domain.submit(job, nullptr));

    auto inAnotherProcess = [](const std::function<bool()>& body) {
        pid_t child = fork();
        if (child == 0)
            _exit(body() ? 0 : 1);
        int status = -1;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(inAnotherProcess([&] { return bool(Launcher::system().connect("com.example.shared")); }));
    std::stringstream ran;
    ran << std::ifstream(report).rdbuf();
    EXPECT_EQ(ran.str(), "ran\n");
    auto again = domain.connect("com.example.shared");
    ASSERT_FALSE(again) << "the other process's start counts here";
    EXPECT_EQ(again.error().code, kLauncherAlreadyRan);

    EXPECT_TRUE(inAnotherProcess([&] { return bool(Launcher::system().remove("com.example.shared", nullptr)); }));
    EXPECT_FALSE(domain.job("com.example.shared"));
    domain.reset();
    Authorization::setRealUser(std::nullopt);
}

// The table lies in a folder of the user's alone, yet a link found where it
// or its old temporary name go is replaced, never written through.
TEST(SharedLauncher, TheTableReplacesALinkRatherThanWritingThroughIt)
{
    RemoteTestSupport::Directory bootstrap;
    Authorization::setRealUser(0);
    Launcher& domain = Launcher::system();
    domain.reset();
    const std::string table = Launcher::sharedTablePath();
    // The victim reads as an empty table, so that the link at the table's own
    // name is read through and then has to be replaced.
    auto empty = LaunchTable {}.data();
    ASSERT_TRUE(empty);
    const std::string kept(reinterpret_cast<const char*>(empty->begin()), empty->size());
    for (const std::string& planted : {table + ".new", table}) {
        SCOPED_TRACE(planted);
        const std::string victim = bootstrap.path() + "/victim";
        std::ofstream(victim) << kept;
        std::filesystem::remove(planted);
        std::filesystem::create_symlink(victim, planted);
        ASSERT_TRUE(domain.submit(LaunchJob {"com.example.linked", false, {}, false, {"/bin/true"}}, nullptr));
        ASSERT_TRUE(domain.remove("com.example.linked", nullptr));
        std::stringstream contents;
        contents << std::ifstream(victim).rdbuf();
        EXPECT_EQ(contents.str(), kept);
        EXPECT_FALSE(std::filesystem::is_symlink(table));
        struct stat status {};
        ASSERT_EQ(lstat(table.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
    domain.reset();
    Authorization::setRealUser(std::nullopt);
}

// Root with its environment cleared, as the escrow agent runs and without a
// runtime directory: the system domain's table lies in root's own place
// below its system root, never under /tmp where anyone could make it first.
TEST(SharedLauncher, RootWithAClearedEnvironmentKeepsTheTableBelowItsSystemRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the table's place for root is root's alone";
    struct stat session {};
    if (lstat("/run/user/0", &session) == 0 && S_ISDIR(session.st_mode))
        GTEST_SKIP() << "root has a session directory here (/run/user/0), which comes before the system root";
    RemoteTestSupport::Directory root;
    const pid_t child = fork();
    if (child == 0) {
        clearenv();
        SystemRoot::setCurrent(root.path());
        Authorization::setRealUser(0);
        const std::string table = Launcher::sharedTablePath();
        bool written = bool(Launcher::system().submit(LaunchJob {"com.example.rooted", false, {}, false, {"/bin/true"}}, nullptr));
        struct stat place {};
        const std::string folder = root.path() + "/var/run/tonara-bootstrap";
        _exit(table == folder + "/.launchd-system.plist" && written && lstat(folder.c_str(), &place) == 0 && place.st_uid == 0
                && (place.st_mode & 07777) == 0700 && lstat(table.c_str(), &place) == 0
                ? 0
                : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the table is not in " << root.path() << "/var/run/tonara-bootstrap";
}

TEST(LaunchTableDecoding, RoundTripsAndRefusesWhatIsNoTable)
{
    LaunchTable table;
    table.jobs.emplace("com.example.tool", LaunchTableEntry {toolJob(), pid_t(321), true});
    table.jobs.emplace("com.example.idle", LaunchTableEntry {LaunchJob {"com.example.idle", false, {}, false, {"/bin/true"}}, std::nullopt, false});
    auto bytes = table.data();
    ASSERT_TRUE(bytes);
    auto decoded = LaunchTable::fromData(std::span(bytes->begin(), bytes->size()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->jobs, table.jobs);

    const Dictionary entry = *toolJob().propertyList().dictionary();
    auto tableWith = [&](const char* label, const char* key, Value value) {
        Dictionary changed = entry;
        if (key)
            changed.set(key, std::move(value));
        return PropertyList::write(Value(Dictionary {{label, changed}}), PropertyListFormat::XML).value();
    };
    Dictionary crowded;
    for (size_t index = 0; index <= LaunchTable::kMaxJobs; ++index) {
        Dictionary job = entry;
        job.set("Label", "job." + std::to_string(index));
        crowded.set("job." + std::to_string(index), job);
    }
    const struct {
        const char* name;
        platform::foundation::Data bytes;
    } cases[] = {
        {"not a property list", platform::foundation::Data {'<', 'p'}},
        {"not a dictionary", PropertyList::write(Value("jobs"), PropertyListFormat::XML).value()},
        {"a label that is not the job's", tableWith("com.example.other", nullptr, Value())},
        {"a process that is no pid", tableWith("com.example.tool", "Process", -4)},
        {"a ran flag that is no flag", tableWith("com.example.tool", "Ran", "yes")},
        {"a job that is none", tableWith("com.example.tool", "ProgramArguments", platform::foundation::Array {})},
        {"too many jobs", PropertyList::write(Value(crowded), PropertyListFormat::XML).value()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto refused = LaunchTable::fromData(std::span(row.bytes.begin(), row.bytes.size()));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, kLauncherBadJob);
    }
}

} // namespace
