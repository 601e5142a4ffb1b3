// KSEscrowAgentPrivileges: where an agent's root lies, which folders may hold it, and the set-user-id agent started by another user, who gets neither root's rights nor root's files.
#include "KSEscrowAgentPrivileges.h"

#include "InstallerTestSupport.h"
#include "KSInstallLayout.h"
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <csignal>
#include <chrono>
#include <thread>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct AgentRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The first uid from `from` on that the user database does not know: a user
// of nobody's, so a test makes one without touching the machine's accounts.
uid_t unknownUser(uid_t from)
{
    while (getpwuid(from))
        ++from;
    return from;
}

bool noNewPrivileges()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("NoNewPrivs:", 0) == 0)
            return line.find('1') != std::string::npos;
    }
    return false;
}

} // namespace

TEST(KSEscrowAgentPrivileges, TheAgentsRootIsWhereItLiesInTheLayout)
{
    const struct {
        const char* executable;
        std::optional<std::string> root;
    } cases[] = {
        {"/Library/Preferences/Audio/.com.velmora.orbescrowagent", "/"},
        {"/srv/scratch/Library/Preferences/Audio/.com.velmora.orbescrowagent", "/srv/scratch"},
        {"/usr/local/bin/orbinstaller", std::nullopt},
        {"/srv/Library/Preferences/Audio/.com.velmora.orbescrowagent.old", std::nullopt},
        {"scratch/Library/Preferences/Audio/.com.velmora.orbescrowagent", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.executable);
        EXPECT_EQ(KSEscrowAgentRootOf(row.executable), row.root);
    }
}

TEST(KSEscrowAgentPrivileges, EveryFolderOnTheWayToTheAgentMustBeRootsAlone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the folders are made root's and another user's";
    ScratchDirectory top;
    const std::string agent = std::string(KSEscrowAgentLayoutPath);
    const struct {
        const char* name;
        std::function<void(const ScratchDirectory&)> change;
        std::string refusal;   // empty: trusted
    } cases[] = {
        {"all root's, 0755", [](const ScratchDirectory&) { }, ""},
        {"a folder its group may write", [](const ScratchDirectory& d) { chmod(d.path("Library/Preferences").c_str(), 0775); },
            "/Library/Preferences is writable by others than root"},
        {"a folder anyone may write, sticky or not", [](const ScratchDirectory& d) { chmod(d.path("Library/Preferences/Audio").c_str(), 01777); },
            "/Library/Preferences/Audio is writable by others than root"},
        {"a folder of another user's", [](const ScratchDirectory& d) { (void)chown(d.path("Library").c_str(), unknownUser(4100000), 0); },
            "/Library is not root's"},
        {"a link where a folder should be",
            [](const ScratchDirectory& d) {
                (void)rename(d.path("Library/Preferences").c_str(), d.path("elsewhere").c_str());
                (void)symlink(d.path("elsewhere").c_str(), d.path("Library/Preferences").c_str());
            },
            "/Library/Preferences is not a folder"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScratchDirectory root;
        for (const char* folder : {"Library", "Library/Preferences", "Library/Preferences/Audio"}) {
            root.makeDirectory(folder);
            chmod(root.path(folder).c_str(), 0755);
        }
        root.write(agent.substr(1), "agent");
        row.change(root);
        auto refusal = KSEscrowAgentUntrustedFolder(root.path() + agent, root.path());
        if (row.refusal.empty())
            EXPECT_EQ(refusal, std::nullopt);
        else
            EXPECT_EQ(refusal, root.path() + row.refusal);
    }
    // A scratch tree under the temporary folder is never trusted: anyone may make folders there.
    EXPECT_NE(KSEscrowAgentUntrustedFolder(top.path() + agent), std::nullopt);
}

// The agent installed as root, set-user-id, in a root's scratch root; started
// by another user B against a root of B's own, the way B could start it.
class EscrowAgentStartedByAnotherUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "making the agent root's and set-user-id, and becoming another user, need root";
        if (noNewPrivileges())
            GTEST_SKIP() << "this process may not gain rights (no_new_privs), so no set-user-id bit would take effect";
        m_user = unknownUser(4200000);
        m_group = gid_t(m_user);
        chmod(m_rootsRoot.path().c_str(), 0755);
        m_rootsRoot.makeDirectory("Library/Preferences/Audio");
        m_agent = m_rootsRoot.path(std::string(KSEscrowAgentLayoutPath).substr(1));
        std::ifstream from(ORBINSTALLER_EXECUTABLE, std::ios::binary);
        std::ofstream(m_agent, std::ios::binary) << from.rdbuf();
        ASSERT_EQ(chown(m_agent.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(m_agent.c_str(), 04755), 0);

        // B's root and B's name service: B's to change.
        chmod(m_usersRoot.path().c_str(), 0755);
        ASSERT_EQ(chown(m_usersRoot.path().c_str(), m_user, m_group), 0);
        ASSERT_EQ(chown(m_bootstrap.path().c_str(), m_user, m_group), 0);
        // A file only root may read, linked into B's root where the installed version is read.
        m_secret = m_rootsRoot.write("secret.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key>"
            "<string>9.9.9-root-only</string><key>CFBundleVersion</key><string>9.9.9-root-only</string></dict></plist>\n");
        chmod(m_secret.c_str(), 0600);
        m_usersRoot.makeDirectory("Library/Audio/Plug-Ins/HAL/ORB.driver/Contents");
        ASSERT_EQ(symlink(m_secret.c_str(), m_usersRoot.path("Library/Audio/Plug-Ins/HAL/ORB.driver/Contents/Info.plist").c_str()), 0);
        for (const char* folder : {"Library", "Library/Audio", "Library/Audio/Plug-Ins", "Library/Audio/Plug-Ins/HAL",
                 "Library/Audio/Plug-Ins/HAL/ORB.driver", "Library/Audio/Plug-Ins/HAL/ORB.driver/Contents"})
            (void)chown(m_usersRoot.path(folder).c_str(), m_user, m_group);
    }

    // The agent with `arguments`, as B, with `environment` as its whole environment, its output into the two files.
    pid_t startAsTheOtherUser(const std::vector<std::string>& arguments, std::vector<std::string> environment)
    {
        const int outFile = open(m_rootsRoot.path("run.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int errFile = open(m_rootsRoot.path("run.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<std::string> argv {m_agent};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto argvPointers = nullTerminatedPointers(argv);
        auto environmentPointers = nullTerminatedPointers(environment);
        const pid_t child = fork();
        if (child == 0) {
            if (dup2(outFile, STDOUT_FILENO) < 0 || dup2(errFile, STDERR_FILENO) < 0 || setgroups(0, nullptr) != 0
                || setresgid(m_group, m_group, m_group) != 0 || setresuid(m_user, m_user, m_user) != 0)
                _exit(126);
            execve(m_agent.c_str(), argvPointers.data(), environmentPointers.data());
            _exit(127);
        }
        close(outFile);
        close(errFile);
        return child;
    }
    AgentRun finish(pid_t child)
    {
        AgentRun run;
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = readFile(m_rootsRoot.path("run.out"));
        run.err = readFile(m_rootsRoot.path("run.err"));
        return run;
    }
    AgentRun runAsTheOtherUser(const std::vector<std::string>& arguments, std::vector<std::string> environment)
    {
        return finish(startAsTheOtherUser(arguments, std::move(environment)));
    }

    std::vector<std::string> usersEnvironment() const
    {
        return {"TONARA_SYSTEM_ROOT=" + m_usersRoot.path(), "HOME=" + m_usersRoot.path(), "TONARA_BOOTSTRAP_DIR=" + m_bootstrap.path(),
            "PATH=/usr/bin:/bin", "HDX_LOG_RING=off"};
    }

    ScratchDirectory m_rootsRoot;
    ScratchDirectory m_usersRoot;
    ScratchDirectory m_bootstrap;
    uid_t m_user = 0;
    gid_t m_group = 0;
    std::string m_agent;
    std::string m_secret;
};

TEST_F(EscrowAgentStartedByAnotherUser, AsAPlainToolItRunsNothingAsRootAndReadsNothingOfRoots)
{
    // The install tool's mode waits for its check-in, and would do its disk
    // work as whoever it runs as: while it waits, every id it holds is B's.
    const pid_t tool = startAsTheOtherUser({" "}, usersEnvironment());
    const std::string user = std::to_string(m_user);
    const std::string onlyB = "\t" + user + "\t" + user + "\t" + user + "\t" + user;
    std::string ids;
    auto idsOf = [&] {
        std::ifstream status("/proc/" + std::to_string(tool) + "/status");
        std::string uid, gid;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Uid:", 0) == 0)
                uid = line.substr(4);
            if (line.rfind("Gid:", 0) == 0)
                gid = line.substr(4);
        }
        return uid + "|" + gid;
    };
    // The set-user-id bit gives the new program root's rights until its main() gives them up: a real event to wait for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((ids = idsOf()) != onlyB + "|" + onlyB && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ids, onlyB + "|" + onlyB) << "real, effective, saved and file-system ids";
    kill(tool, SIGKILL);
    (void)finish(tool);

    AgentRun version = runAsTheOtherUser({"version"}, usersEnvironment());
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.find("9.9.9-root-only"), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("Installed: <not installed>\n"), std::string::npos) << "root's file was not read through B's link";
}

TEST_F(EscrowAgentStartedByAnotherUser, AsTheAgentItTakesNothingFromTheCallerAndRefusesFoldersOthersCanChange)
{
    for (const char* command : {"probe", "execute"}) {
        SCOPED_TRACE(command);
        AgentRun run = runAsTheOtherUser({command}, usersEnvironment());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The refusal names the folders it really lies in, not the root the caller's environment named.
        auto untrusted = KSEscrowAgentUntrustedFolder(m_agent);
        ASSERT_NE(untrusted, std::nullopt);
        EXPECT_EQ(run.err, "orbinstaller: the escrow agent refuses to run from folders others can change: " + *untrusted + "\n");
        EXPECT_EQ(run.err.find(m_usersRoot.path()), std::string::npos);
        EXPECT_FALSE(pathExists(m_rootsRoot.path(std::string(KSEscrowAgentLayoutPath).substr(1) + ".plist")));
    }
}
