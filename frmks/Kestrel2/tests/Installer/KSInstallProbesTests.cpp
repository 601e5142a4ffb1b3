// KSInstallProbesTests: presence, loaded state, processes and run times, console logins, the escrow agent, sections and signatures, answered from a scratch system root.
#include "KSCodeSigning.h"
#include "KSEscrowAgent.h"
#include "KSExecutableSections.h"
#include "KSInstallLayout.h"
#include "KSInstallProbes.h"
#include "KSInstallShouldLog.h"
#include "ScratchSystem.h"
#include "platform/System/CodeSigning.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

TEST_F(ScratchSystem, LayoutLiesBelowTheSystemRootAndPresenceFollowsTheFiles)
{
    EXPECT_EQ(KSDriverBundlePath(), m_root.path("Library/Audio/Plug-Ins/HAL/ORB.driver"));
    EXPECT_EQ(KSDriverAudiodExecutablePath(),
        m_root.path("Library/Audio/Plug-Ins/HAL/ORB.driver/Contents/Resources/Open Relay Bus (ORB).app/Contents/MacOS/orbaudiod"));
    EXPECT_EQ(KSPlugInToolExecutablePath(), m_root.path("Library/Preferences/Audio/.com.velmora.ORB.plugin/Contents/Resources/orbconfig"));
    EXPECT_EQ(KSPlugInLibraryPath(), m_root.path("Library/Preferences/Audio/.com.velmora.ORB.plugin/Contents/MacOS/ORB"));
    EXPECT_EQ(KSEscrowAgentLaunchdPListPath(), m_root.path("Library/Preferences/Audio/.com.velmora.orbescrowagent.plist"));

    EXPECT_FALSE(isKSInstalled());
    EXPECT_FALSE(isKSPlugInInstalled());
    EXPECT_FALSE(isKSEscrowAgentInstalled());
    EXPECT_FALSE(isKSEscrowAgentLaunchdPListInstalled());
    installDriver("13.1.0");
    installPlugIn("13.2.0");
    writeSystemFile("/Library/Preferences/Audio/.com.velmora.orbescrowagent", "");
    writeSystemFile("/Library/Preferences/Audio/.com.velmora.orbescrowagent.plist", "");
    EXPECT_TRUE(isKSInstalled());
    EXPECT_TRUE(isKSPlugInInstalled());
    EXPECT_TRUE(isKSEscrowAgentInstalled());
    EXPECT_TRUE(isKSEscrowAgentLaunchdPListInstalled());
    EXPECT_FALSE(isKSPlugInContext());
}

TEST_F(ScratchSystem, ProcessesMatchByShortNameAndUserAndReportTheirRunTime)
{
    const uid_t me = getuid();
    const uid_t someoneElse = me + 1000;
    addProcess(100, "coreaudiod", 202, 12.5);
    addProcess(200, "orbaudiod", someoneElse, 500);
    addProcess(300, "orbaudiod", me, 42.25);
    EXPECT_TRUE(isKSCoreAudioRunning());
    EXPECT_TRUE(isKSAudiodRunning());
    EXPECT_DOUBLE_EQ(KSCoreAudioRuntime(), 12.5);
    EXPECT_DOUBLE_EQ(KSAudiodRuntime(), 42.25) << "the current user's daemon, not another user's";
    EXPECT_EQ(KSProcessWithName("orbaudiod", someoneElse), 200);
    // Names are compared the way the kernel cuts them.
    addProcess(400, "a-very-long-process-name", me, 1);
    EXPECT_EQ(KSProcessWithName("a-very-long-process-name", std::nullopt), 400);

    m_processes->remove(300);
    EXPECT_EQ(KSAudiodRuntime(), -1);
    EXPECT_TRUE(isKSAudiodRunning()) << "another user's daemon still counts as running";
    m_processes->remove(100);
    EXPECT_EQ(KSCoreAudioRuntime(), -1);
    EXPECT_FALSE(isKSCoreAudioRunning());
}

TEST_F(ScratchSystem, ConsoleSessionIsTheCurrentUsersConsoleLogin)
{
    EXPECT_EQ(KSConsoleSessionRuntime(), -1);
    addConsoleLogin("someone", 10);
    addConsoleLogin("tester", 500, "pts/0");
    EXPECT_EQ(KSConsoleSessionRuntime(), -1) << "other users and other lines do not count";
    addConsoleLogin("tester", 30);
    EXPECT_DOUBLE_EQ(KSConsoleSessionRuntime(), 30);
    m_users->remove(getuid());
    EXPECT_EQ(KSConsoleSessionRuntime(), -1) << "a user without an account entry has no session";
}

TEST_F(ScratchSystem, LoadedWhenTheAudioSystemPublishesThePlugInOrHasJustRestartedWithItsHost)
{
    struct Row {
        const char* name;
        bool published;
        std::optional<double> serverAge;
        bool hostRunning;
        bool loaded;
    };
    const Row rows[] = {
        {"published", true, std::nullopt, false, true},
        {"nothing", false, std::nullopt, false, false},
        {"server restarted 10 s ago, host up", false, 10, true, true},
        {"server restarted 10 s ago, no host", false, 10, false, false},
        {"server up 30 s, host up", false, 30, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_hal = platform::coreaudio::HAL::create();
        platform::coreaudio::HAL::setCurrent(m_hal);
        m_processes->remove(100);
        std::filesystem::remove(KSSystemProgramPath("/bin/ps"));
        if (row.published)
            publishDriverPlugIn();
        if (row.serverAge)
            addProcess(100, "coreaudiod", 202, *row.serverAge);
        if (row.hostRunning)
            writeSystemFile("/bin/ps", "#!/bin/sh\necho 'Core Audio Driver (ORB.driver)'\n", 0755);
        EXPECT_EQ(isKSCoreAudioDriverRunning(), row.hostRunning);
        EXPECT_EQ(isKSLoaded(), row.loaded);
    }
}

TEST_F(ScratchSystem, EscrowAgentMustBeRootOwnedSetUserIDAndAnswerOK)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a root-owned agent needs root";
    struct Row {
        const char* name;
        std::string output;
        mode_t mode;
        uid_t owner;
        bool validOnDisk;
        bool viable;
    };
    const Row rows[] = {
        {"valid and answering", "OK\\n", 04755, 0, true, true},
        {"without the set-user-id bit", "OK\\n", 0755, 0, false, false},
        {"owned by another user", "OK\\n", 04755, 1234, false, false},
        {"two lines", "OK\\nOK\\n", 04755, 0, true, false},
        {"another answer", "NO\\n", 04755, 0, true, false},
    };
    EXPECT_FALSE(KSEscrowAgentIsValidOnDisk()) << "no agent at all";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        installEscrowAgent(row.output, row.mode, row.owner);
        EXPECT_EQ(KSEscrowAgentIsValidOnDisk(), row.validOnDisk);
        EXPECT_EQ(isKSEscrowAgentViable(), row.viable);
        EXPECT_EQ(KSEscrowAgentExecute(), row.viable);
        if (!row.validOnDisk && row.owner == 0) {
            // The reason was logged; asking again logs nothing until it changes.
            const std::string line = platform::foundation::format("_isKSEscrowAgentValidOnDisk: %u (from st_mode)\n", unsigned(S_IFREG | row.mode));
            EXPECT_FALSE(KSInstallShouldLog(line, "_isKSEscrowAgentValidOnDisk"));
        }
    }
    EXPECT_FALSE(isKSEscrowAgentContext()) << "this process is not the agent";
}

TEST(KSInstallShouldLog, AnswersOnlyWhenTheValueOfAKeyChanges)
{
    EXPECT_TRUE(KSInstallShouldLog("reason A", "probe %d", 7));
    EXPECT_FALSE(KSInstallShouldLog("reason A", "probe %d", 7));
    EXPECT_TRUE(KSInstallShouldLog("reason B", "probe %d", 7));
    EXPECT_TRUE(KSInstallShouldLog("reason B", "probe %d", 8)) << "another key";
    EXPECT_TRUE(KSInstallShouldLog(platform::foundation::Value(), "probe %d", 7)) << "no value differs from a value";
    EXPECT_FALSE(KSInstallShouldLog(platform::foundation::Value(), "probe %d", 7));
}

TEST_F(ScratchSystem, SectionsAndTheEmbeddedInformationListComeFromTheToolsOwnFile)
{
    const std::string tool = toolWithInfo("13.5.0", "3");
    auto info = KSEmbeddedInfoDictionary(tool);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info->find("CFBundleVersion"), platform::foundation::Value("13.5.0"));
    EXPECT_FALSE(KSSectionDataFromExecutableFile(tool, "__TEXT", "__ksdriver"));
    EXPECT_FALSE(KSEmbeddedInfoDictionary("/bin/true"));
    EXPECT_FALSE(KSSectionDataFromRunningExecutable("__TEXT", "__ksdriver"));
}

TEST_F(ScratchSystem, SignatureChecksPassOnlyForCodeSignedAsRequired)
{
    const std::string tool = toolWithInfo("13.5.0", "3");
    const std::string key = m_root.path("maker.pem");
    const std::string command = "openssl genpkey -algorithm ed25519 -out " + key + " && openssl pkey -in " + key + " -pubout -out " + key + ".pub";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(platform::system::CodeSigning::sign(tool, "orbinstaller", "ABCDE12345", readFile(key)));
    platform::system::CodeSigning::setTrustedKeys(std::vector<std::string> {readFile(key + ".pub")});
    EXPECT_TRUE(KSPathSatisfiesRequirement(tool, "anchor trusted and team \"ABCDE12345\" and identifier \"orbinstaller\""));
    EXPECT_FALSE(KSPathSatisfiesRequirement(tool, "anchor trusted and identifier \"orbaudiod\""));
    platform::system::CodeSigning::setTrustedKeys(std::vector<std::string> {});
    EXPECT_FALSE(KSPathSatisfiesRequirement(tool, "anchor trusted")) << "signed, but by a key nobody trusts";
    platform::system::CodeSigning::setTrustedKeys(std::nullopt);
    std::filesystem::remove(platform::system::CodeSigning::signaturePath(tool));
    EXPECT_FALSE(KSPathSatisfiesRequirement(tool, "anchor trusted"));
    EXPECT_FALSE(KSPathSatisfiesRequirement(tool, "anchor of my own making"));
    EXPECT_FALSE(KSCodeSatisfiesRequirement(KSCodeObject::self(), "anchor trusted"));
    EXPECT_FALSE(KSProcessSatisfiesRequirement(getpid(), "anchor trusted"));
}
