// Launcher: submitting and removing jobs, their start on the first connection, job files and launchctl's verbs.
#include "platform/System/Launcher.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/testing/OtherUsers.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/System/SystemRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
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

// Another user B against root's table, root's environment cleared as the
// escrow agent clears it: B's umask makes nothing of root's writable by B;
// a parent B can write makes root refuse; and root's folder swapped for a
// link to B's (with a job of B's offering root's service) while root works on
// its table leaves B's table as it was, and root refuses the link afterwards.
class RootsTableAgainstAnotherUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto why = platform::mach::testing::whyNoOtherUsers(); !why.empty())
            GTEST_SKIP() << why;
        struct stat session {};
        if (lstat("/run/user/0", &session) == 0 && S_ISDIR(session.st_mode))
            GTEST_SKIP() << "root has a session directory here (/run/user/0), which comes before the system root";
        m_user = platform::mach::testing::scratchUsers().b;
        ASSERT_EQ(chmod(m_root.path().c_str(), 0755), 0);
    }

    // As root with the environment cleared and `umask`, `body` on the system domain of m_root.
    std::string asRoot(mode_t mask, const std::function<std::string()>& body)
    {
        return platform::mach::testing::runAsUser(0, {}, [&] {
            clearenv();
            umask(mask);
            SystemRoot::setCurrent(m_root.path());
            Authorization::setRealUser(0);
            return body();
        });
    }

    RemoteTestSupport::Directory m_root;
    uid_t m_user = 0;
};

TEST_F(RootsTableAgainstAnotherUser, NeitherItsUmaskNorItsFoldersNorASwapGetsBsJobIntoRootsTable)
{
    const std::string runs = m_root.path() + "/var/run";
    const std::string place = runs + "/tonara-bootstrap";
    const LaunchJob rootsJob {"com.example.rooted", false, {"com.example.rooted"}, false, {"/bin/true"}};

    // A caller's umask 0: every folder made below the root is closed to writing by others.
    EXPECT_EQ(asRoot(0, [&]() -> std::string {
        if (auto submitted = Launcher::system().submit(rootsJob, nullptr); !submitted)
            return submitted.error().message;
        std::string problems;
        for (const std::string& folder : {m_root.path() + "/var", runs, place}) {
            struct stat status {};
            if (lstat(folder.c_str(), &status) != 0 || status.st_uid != 0 || (status.st_mode & 022) != 0)
                problems += folder + " is open to others; ";
        }
        return problems;
    }),
        "");

    // B's folder, with a table of B's whose job offers root's service.
    const std::string bs = m_root.path() + "/b";
    ASSERT_EQ(mkdir(bs.c_str(), 0700), 0);
    LaunchTable forged;
    forged.jobs.emplace("com.example.forged",
        LaunchTableEntry {LaunchJob {"com.example.forged", false, {"com.example.rooted"}, false, {"/tmp/b-runs-this"}}, {}, false});
    const auto forgedBytes = forged.data().value();
    const std::string forgedText(reinterpret_cast<const char*>(forgedBytes.begin()), forgedBytes.size());
    std::ofstream(bs + "/.launchd-system.plist") << forgedText;
    for (const std::string& path : {bs, bs + "/.launchd-system.plist"})
        ASSERT_EQ(chown(path.c_str(), m_user, m_user), 0);

    // Root's folder swapped for a link to B's while root starts its job and before it writes the table back.
    EXPECT_EQ(asRoot(022, [&]() -> std::string {
        Launcher& domain = Launcher::system();
        domain.setSpawner([&](const LaunchJob&) -> platform::Result<pid_t> {
            if (rename(place.c_str(), (place + ".moved").c_str()) != 0 || symlink(bs.c_str(), place.c_str()) != 0)
                return platform::Error {"test", 1, std::string("cannot swap: ") + std::strerror(errno)};
            const pid_t ended = fork();
            if (ended == 0)
                _exit(0);
            waitpid(ended, nullptr, 0);
            return ended;
        });
        std::string problems;
        if (auto connected = domain.connect("com.example.rooted"); !connected)
            problems += "the connection failed: " + connected.error().message + "; ";
        std::stringstream moved;
        moved << std::ifstream(place + ".moved/.launchd-system.plist").rdbuf();
        if (moved.str().find("com.example.rooted") == std::string::npos || moved.str().find("<key>Process</key>") == std::string::npos)
            problems += "the table root worked on was not written back where it was read; ";
        // Root now meets a link at its folder's name: it refuses it, and never offers B's job.
        if (domain.job("com.example.forged") || domain.job("com.example.rooted"))
            problems += "root read a table through the link; ";
        if (domain.connect("com.example.rooted"))
            problems += "root connected through the link; ";
        return problems;
    }),
        "");
    std::stringstream bsTable;
    bsTable << std::ifstream(bs + "/.launchd-system.plist").rdbuf();
    EXPECT_EQ(bsTable.str(), forgedText) << "root wrote into B's folder";

    // A parent B may write to: root refuses its folder, saying which and why.
    ASSERT_EQ(unlink(place.c_str()), 0);
    ASSERT_EQ(rename((place + ".moved").c_str(), place.c_str()), 0);
    ASSERT_EQ(chmod(runs.c_str(), 0777), 0);
    EXPECT_EQ(asRoot(022, [&]() -> std::string {
        auto directory = platform::mach::checkedBootstrapDirectory();
        if (directory)
            return "root took " + *directory + " below a folder anyone may write to";
        if (directory.error().message.find("its parent " + runs + " can be written by others (mode 0777)") == std::string::npos)
            return "the refusal does not say why: " + directory.error().message;
        if (Launcher::system().job("com.example.rooted"))
            return "root read its table below a folder anyone may write to";
        return {};
    }),
        "");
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
