// KSEscrowAgentCommands: the caller's validation and its refusals, and the job that "execute" writes and bootstraps, which runs a root-owned copy of exactly what was verified.
#include "KSEscrowAgentCommands.h"

#include "KSInstallLayout.h"
#include "KSInstallerExecutor.h"
#include "MakerSigning.h"
#include "ScratchDirectory.h"
#include "ZLLogCapture.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/System/Launcher.h"
#include "platform/System/SystemRoot.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sys = platform::system;

namespace {

constexpr pid_t kCaller = 4242;

class EscrowAgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "the agent's copy of the tool is made root's";
        sys::SystemRoot::setCurrent(m_root.path());
        m_root.makeDirectory("Library/Preferences/Audio");
        m_application = m_root.write("Applications/Orbit.app/Contents/MacOS/Orbit", "application");
        m_tool = m_root.write("Applications/Orbit.app/Contents/Resources/orbinstaller", "the install tool");
        chmod(m_tool.c_str(), 0755);
        m_signing.sign(m_tool, "orbinstaller", KS_DEVELOPER_TEAM_ID);
        sys::Authorization::setRealUser(0);
    }
    void TearDown() override
    {
        sys::Authorization::setRealUser(std::nullopt);
        sys::SystemRoot::setCurrent(std::nullopt);
    }

    KSEscrowAgentServices services()
    {
        KSEscrowAgentServices services;
        services.caller = [] { return kCaller; };
        services.callerUnchanged = [this](pid_t pid) {
            if (beforeCopy)
                beforeCopy();
            return pid == kCaller && callerUnchanged;
        };
        services.processPath = [this](pid_t) { return callerPath; };
        services.processBundleID = [this](pid_t) { return callerBundleID; };
        services.processIsMakersApplication = [this](pid_t) { return applicationSigned; };
        services.inAgentContext = [this] { return inAgentContext; };
        services.realUser = [this] { return realUser; };
        services.becomeRoot = [this] { realUser = 0; };
        services.launchctl = [this](const std::vector<std::string>& arguments) { return m_launcher.launchctl(arguments); };
        return services;
    }

    ScratchDirectory m_root;
    MakerSigning m_signing;
    sys::Launcher m_launcher;
    std::string m_application;
    std::string m_tool;
    std::string callerPath;
    std::string callerBundleID = "com.velmora.Orbit";
    bool applicationSigned = true;
    bool callerUnchanged = true;
    bool inAgentContext = true;
    uid_t realUser = 501;
    std::function<void()> beforeCopy;
};

TEST_F(EscrowAgentTest, ValidationRefusesEveryCallerThatIsNotTheMakersToolOrApplication)
{
    const std::string stranger = m_root.write("bin/orbinstaller-stranger", "someone else's tool");
    chmod(stranger.c_str(), 0755);
    m_signing.signByStranger(stranger, "orbinstaller", KS_DEVELOPER_TEAM_ID);
    const std::string private_ = m_root.write("bin/orbinstaller-private", "tool");
    chmod(private_.c_str(), 0700);
    m_signing.sign(private_, "orbinstaller", KS_DEVELOPER_TEAM_ID);
    const std::string elsewhere = m_root.write("Applications/Loose/Orbit", "application");
    const struct {
        const char* name;
        std::string path;
        std::string bundleID;
        bool applicationSigned;
        bool callerUnchanged;
        std::string logged;   // The refusal's line begins so.
    } cases[] = {
        {"no path", "", "com.velmora.Orbit", true, true, "_validatedInstallerPath: processPathFromPID[4242]"},
        {"a bare executable of another name", m_application, "", true, true, "_validatedInstallerPath: [path hasPrefix], "},
        {"a bundle of another maker", m_application, "com.example.Orbit", true, true, "_validatedInstallerPath: [bundleID hasPrefix], com.example"},
        {"the maker's identifier, not the maker's signature", m_application, "com.velmora.Orbit", false, true,
            "_validatedInstallerPath: !KSProcessSatisfiesRequirement, 4242"},
        {"an application outside Contents/MacOS", elsewhere, "com.velmora.Orbit", true, true, "_validatedInstallerPath: [path hasSuffix], "},
        {"a tool that is not there", m_root.path("bin/orbinstaller-missing"), "", true, true, "_validatedInstallerPath: stat, "},
        {"a tool closed to others", private_, "", true, true, "_validatedInstallerPath: st_mode, "},
        {"a tool signed by a stranger", stranger, "", true, true, "_validatedInstallerPath: !KSPathSatisfiesRequirement, "},
        {"a caller that changed meanwhile", m_application, "com.velmora.Orbit", true, false, "_validatedInstallerPath: caller changed, 4242"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        callerPath = row.path;
        callerBundleID = row.bundleID;
        applicationSigned = row.applicationSigned;
        callerUnchanged = row.callerUnchanged;
        ZLLogCapture log;
        std::ostringstream out, err;
        EXPECT_EQ(KSEscrowAgentRunProbe(services(), out, err), 1);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "executablePath == nil\n");
        bool refusalLogged = false;
        for (const auto& text : log.texts())
            refusalLogged = refusalLogged || text.starts_with(row.logged);
        EXPECT_TRUE(refusalLogged) << row.logged;
        std::ostringstream executed;
        EXPECT_EQ(KSEscrowAgentRunExecute(services(), executed), 1);
        EXPECT_EQ(executed.str(), "") << "a refused execute says nothing";
        EXPECT_FALSE(m_launcher.job(KSInstallToolLabel));
    }
}

TEST_F(EscrowAgentTest, ProbeAnswersOKOnlyInsideTheAgent)
{
    callerPath = m_application;
    std::ostringstream out, err;
    EXPECT_EQ(KSEscrowAgentRunProbe(services(), out, err), 0);
    EXPECT_EQ(out.str(), "OK\n");
    EXPECT_EQ(err.str(), "");
    inAgentContext = false;
    std::ostringstream outside, complaint;
    EXPECT_EQ(KSEscrowAgentRunProbe(services(), outside, complaint), 1);
    EXPECT_EQ(complaint.str(), "!isKSEscrowAgentContext()\n");
    EXPECT_FALSE(pathExists(KSEscrowAgentToolPath())) << "a probe copies nothing";
}

TEST_F(EscrowAgentTest, ExecuteBootstrapsAJobThatRunsARootOwnedCopyOfTheVerifiedTool)
{
    callerPath = m_application;
    // A job of an earlier execute is booted out first.
    ASSERT_TRUE(m_launcher.submit(KSInstallToolJob("/old/orbinstaller"), nullptr));
    auto old = platform::foundation::PropertyList::write(KSInstallToolJob("/old/orbinstaller").propertyList(),
        platform::foundation::PropertyListFormat::XML);
    m_root.write("Library/Preferences/Audio/.com.velmora.orbescrowagent.plist", std::string(old->asStringView()));

    std::ostringstream out;
    ASSERT_EQ(KSEscrowAgentRunExecute(services(), out), 0);
    EXPECT_EQ(out.str(), "OK\n");
    EXPECT_EQ(realUser, 0u) << "the real user became root";
    const std::string copy = KSEscrowAgentToolPath();
    EXPECT_EQ(m_launcher.job(KSInstallToolLabel), KSInstallToolJob(copy));
    EXPECT_EQ(sys::LaunchJob::fromPropertyListFile(KSEscrowAgentLaunchdPListPath()).value(), KSInstallToolJob(copy));
    struct stat status {};
    ASSERT_EQ(lstat(copy.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_gid, 0u);
    EXPECT_EQ(status.st_mode, mode_t(S_IFREG | 0755));
    EXPECT_EQ(readFile(copy), "the install tool");
}

TEST_F(EscrowAgentTest, AToolSwappedAfterItsCheckNeverBecomesTheJob)
{
    callerPath = m_application;
    // Between the checks and the copy, the caller's bundle gets another tool.
    beforeCopy = [this] { m_root.write("Applications/Orbit.app/Contents/Resources/orbinstaller", "something else"); };
    ZLLogCapture log;
    std::ostringstream out;
    EXPECT_EQ(KSEscrowAgentRunExecute(services(), out), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(m_launcher.job(KSInstallToolLabel));
    EXPECT_FALSE(pathExists(KSEscrowAgentToolPath()));
    EXPECT_FALSE(pathExists(KSEscrowAgentLaunchdPListPath()));
    EXPECT_TRUE(log.contains("Escrow copy failed: "));
}

} // namespace
