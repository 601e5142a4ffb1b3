// The real orbinstaller, as root, into a scratch system root: the engine submits the tool's job, the launcher starts the tool on the first connection, the tool checks in over XPC, does the disk work and reports; the escrow agent it leaves refuses a caller that is not the maker's; and a tool nobody contacts ends by itself.
#include "InstallerTestSupport.h"
#include "KSInstallLayout.h"
#include "KSInstallerExecutor.h"
#include "MakerSigning.h"
#include "ScratchDirectory.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/System/Launcher.h"
#include "platform/System/SystemRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sys = platform::system;

namespace {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
    std::chrono::steady_clock::duration took {};
};

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "the install tool runs as root";
        m_root.makeDirectory("Library/Audio/Plug-Ins/HAL");
        m_root.makeDirectory("Library/Preferences/Audio");
        m_root.write("etc/tonara/code-signing/anchors/maker.pem", m_signing.publicKeyPEM());
        m_root.write("System/Library/CoreServices/SystemVersion.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>ProductVersion</key><string>15.1</string></dict></plist>\n");
        m_report = m_root.path("orbconfig.log");

        const std::string payload = writeDriverPayload(m_root, m_report);
        m_tool = m_root.path("opt/orbinstaller");
        m_root.makeDirectory("opt");
        const std::string command = "objcopy --add-section __ksdriver=" + payload + " " ORBINSTALLER_EXECUTABLE " " + m_tool;
        ASSERT_EQ(std::system(command.c_str()), 0);
        m_signing.sign(m_tool, "orbinstaller", KS_DEVELOPER_TEAM_ID);

        // What this process reads of the launcher and the layout is what the tool sees.
        sys::SystemRoot::setCurrent(m_root.path());
        sys::Launcher::system().reset();
    }
    void TearDown() override
    {
        sys::Launcher::system().reset();
        sys::SystemRoot::setCurrent(std::nullopt);
    }

    // Runs `program` with the scratch root and this test's name service as its whole environment.
    ProgramRun run(const std::string& program, const std::vector<std::string>& arguments)
    {
        const std::string out = m_root.path("run.out"), err = m_root.path("run.err");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> argv {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment {"TONARA_SYSTEM_ROOT=" + m_root.path(), "TONARA_BOOTSTRAP_DIR=" + m_bootstrap.path(),
            "PATH=/usr/bin:/bin"};
        auto argvPointers = nullTerminatedPointers(argv);
        auto environmentPointers = nullTerminatedPointers(environment);
        ProgramRun result;
        const auto start = std::chrono::steady_clock::now();
        pid_t process = 0;
        EXPECT_EQ(posix_spawn(&process, program.c_str(), &actions, nullptr, argvPointers.data(), environmentPointers.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        EXPECT_EQ(waitpid(process, &status, 0), process);
        result.took = std::chrono::steady_clock::now() - start;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    RootsTraceRingCleanup m_rootsTraceRing;
    RemoteTestSupport::Directory m_bootstrap;
    ScratchDirectory m_root;
    MakerSigning m_signing;
    std::string m_tool;
    std::string m_report;
};

TEST_F(EndToEndTest, InstallAndUninstallThroughTheLauncherAndTheToolAsRoot)
{
    auto installed = run(m_tool, {"install"});
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.err, "");
    expectDriverInstalledAsRoot(m_tool);
    EXPECT_EQ(readFile(m_report), "install\n");
    EXPECT_FALSE(sys::Launcher::system().job(KSInstallToolLabel)) << "the tool removed its own job from the shared domain";

    // The agent left behind answers only its own two commands, and only to the maker's callers.
    const struct {
        std::vector<std::string> arguments;
        std::string out, err;
    } agentCases[] = {
        {{"probe"}, "", "executablePath == nil\n"},
        {{"execute"}, "", ""},
        {{"install"}, "", ""},
        {{}, "", ""},
    };
    for (const auto& row : agentCases) {
        SCOPED_TRACE(row.arguments.empty() ? "no argument" : row.arguments.front());
        auto answer = run(KSEscrowAgentExecutablePath(), row.arguments);
        EXPECT_EQ(answer.status, 1);
        EXPECT_EQ(answer.out, row.out);
        EXPECT_EQ(answer.err, row.err);
    }
    EXPECT_FALSE(sys::Launcher::system().job(KSInstallToolLabel)) << "a refused execute submits nothing";

    auto removed = run(m_tool, {"uninstall"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(readFile(m_report), "install\nremove\n");
    for (const auto& path : {KSDriverBundlePath(), KSEscrowAgentExecutablePath(), KSEscrowAgentLaunchdPListPath()})
        EXPECT_FALSE(pathExists(path)) << path;
    EXPECT_FALSE(sys::Launcher::system().job(KSInstallToolLabel));

    auto again = run(m_tool, {"uninstall"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "ORB could not be uninstalled, it is not installed. \n") << "without a suggestion the separator still follows";
}

TEST_F(EndToEndTest, AToolThatNobodyContactsRemovesItsJobAndEnds)
{
    ASSERT_TRUE(sys::Launcher::system().submit(KSInstallToolJob(m_tool), nullptr));
    auto idle = run(m_tool, {" "});
    EXPECT_EQ(idle.status, 0);
    EXPECT_GE(idle.took, std::chrono::seconds(15));
    EXPECT_LT(idle.took, std::chrono::seconds(25));
    EXPECT_FALSE(sys::Launcher::system().job(KSInstallToolLabel));
}

} // namespace
