// KSInstallTool: the idle exit, the check-in's outcomes and their texts, refused connections; and the tool's disk work, as root, in a scratch system root: extraction that fails half way, the agent's copy over what is already there, the settings clean-up.
#include "KSInstallTool.h"

#include "InstallerTestSupport.h"
#include "KSInstallLayout.h"
#include "KSInstallToolDisk.h"
#include "KSInstallToolInterface.h"
#include "KSInstallerError.h"
#include "KSPayloadArchive.h"
#include "PayloadArchiveWriter.h"
#include "ScratchDirectory.h"
#include "ZLLogCapture.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/System/SystemRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
namespace xpc = platform::xpc;

namespace {

class ToolModeTest : public ::testing::Test {
protected:
    KSInstallTool::Services services()
    {
        KSInstallTool::Services services;
        services.callerIsSigned = [this](pid_t caller) { return callerSigned && caller == getpid(); };
        services.realUser = [this] { return realUser; };
        services.anythingInstalled = [this] { return anythingInstalled; };
        services.install = [this] { return installFailure; };
        services.uninstall = [this] { return uninstallFailure; };
        services.resetAudioSystem = [this] { ++resets; };
        services.terminate = [this] { ++terminations; };
        return services;
    }

    // Checks in as the engine does and gives what the tool reports: nothing yet, success (null) or an error.
    std::optional<xpc::Value> checkIn(const std::string& word, bool hotswap)
    {
        auto callbacks = xpc::Listener::anonymous();
        std::shared_ptr<xpc::Connection> fromTool;
        std::optional<xpc::Value> report;
        callbacks->setDelegate([&](const std::shared_ptr<xpc::Connection>& connection) {
            fromTool = connection;
            connection->setExportedInterface(KSInstallClientInterface());
            connection->setExportedObject({{"complete:", [&](xpc::Arguments arguments, xpc::ReplyHandler) { report = xpc::valueAt(arguments, 0); }}});
            connection->resume();
            return true;
        });
        callbacks->resume();
        auto toTool = connectToTool();
        toTool->remoteObjectProxy().call("checkin:action:hotswap:", {callbacks->endpoint(), xpc::Value(word), xpc::Value(hotswap)});
        m_world.advanceUntil([&] { return report.has_value() || terminations > 0; }, 1s);
        m_world.advanceUntil([&] { return report.has_value(); }, 1s);
        toTool->invalidate();
        if (fromTool)
            fromTool->invalidate();
        callbacks->invalidate();
        return report;
    }

    std::shared_ptr<xpc::Connection> connectToTool()
    {
        auto connection = xpc::Connection::withMachServiceName(m_name);
        connection->setRemoteObjectInterface(KSInstallServerInterface());
        connection->resume();
        return connection;
    }

    static bool servedAt(const std::string& socket)
    {
        struct stat status {};
        return !socket.empty() && lstat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
    }

    static std::string description(const std::optional<xpc::Value>& report)
    {
        if (!report || !report->error())
            return report ? "success" : "no report";
        auto error = KSInstallerError::fromErrorValue(*report->error());
        EXPECT_TRUE(error.displayAsIs);
        EXPECT_TRUE(report->error()->userInfo()->contains(KSDisplayErrorAsIsKey)) << "written with the engine's spelling";
        return error.description;
    }

    platform::testing::World m_world;
    RemoteTestSupport::Directory m_bootstrap;
    std::string m_name = "com.velmora.test.orbinstaller.tool." + std::to_string(getpid());
    bool callerSigned = true;
    uid_t realUser = 0;
    bool anythingInstalled = true;
    std::optional<std::string> installFailure;
    std::optional<std::string> uninstallFailure;
    std::atomic<int> resets {0};
    std::atomic<int> terminations {0};
};

TEST_F(ToolModeTest, AToolThatNobodyContactsForFifteenSecondsEnds)
{
    KSInstallTool tool(services());
    ASSERT_TRUE(tool.run(m_name));
    const std::string socket = platform::mach::bootstrapSocketPath(m_name);
    m_world.advance(14s);
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(servedAt(socket));
    m_world.advance(1s);
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(servedAt(socket)) << "the name's socket goes before the tool ends";
}

TEST_F(ToolModeTest, CheckInOutcomes)
{
    const struct {
        const char* name;
        std::string word;
        bool hotswap;
        uid_t realUser;
        bool anythingInstalled;
        std::optional<std::string> installFailure, uninstallFailure;
        std::string expected;
        int resets;
    } cases[] = {
        {"install", "install", false, 0, false, {}, {}, "success", 1},
        {"hot-swap update", "update", true, 0, true, {}, {}, "success", 0},
        {"not root", "reinstall", false, 501, true, {}, {}, "ORB could not be reinstalled, permission denied", 0},
        {"missing payload", "update", false, 0, true, "No installer package data found!", {},
            "ORB could not be updated, No installer package data found!", 0},
        {"uninstall of nothing", "uninstall", false, 0, false, {}, {}, "ORB could not be uninstalled, it is not installed", 0},
        {"failed removal", "uninstall", false, 0, true, {}, "/Library/Audio/Plug-Ins/HAL/ORB.driver could not be removed",
            "ORB could not be uninstalled, /Library/Audio/Plug-Ins/HAL/ORB.driver could not be removed", 0},
        {"unknown word", "frobnicate", false, 0, true, {}, {}, "ORB installer operation failed, unknown action: frobnicate", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        realUser = row.realUser;
        anythingInstalled = row.anythingInstalled;
        installFailure = row.installFailure;
        uninstallFailure = row.uninstallFailure;
        resets = terminations = 0;
        KSInstallTool tool(services());
        ASSERT_TRUE(tool.run(m_name));
        EXPECT_EQ(description(checkIn(row.word, row.hotswap)), row.expected);
        EXPECT_EQ(resets, row.resets);
        m_world.advanceUntil([&] { return terminations > 0; }, 3s);
        EXPECT_EQ(terminations, 1);
        EXPECT_FALSE(servedAt(platform::mach::bootstrapSocketPath(m_name))) << "the name's socket goes before the tool ends";
        m_world.advance(20s);
        EXPECT_EQ(terminations, 1) << "the check-in stopped the idle timer";
    }
}

TEST_F(ToolModeTest, ACallerThatIsNotTheMakersApplicationIsRefused)
{
    callerSigned = false;
    KSInstallTool tool(services());
    ASSERT_TRUE(tool.run(m_name));
    EXPECT_EQ(checkIn("install", false), std::nullopt);
    EXPECT_EQ(resets, 0);
}

// The tool as launchd runs it, stopped as launchd stops a job: each way it
// ends takes its served name's socket with it.
TEST(ToolModeProcess, AStoppedToolLeavesNoSocket)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        RemoteTestSupport::Directory bootstrap;
        const std::string socket = bootstrap.path() + "/" + KSInstallToolServiceName;
        std::vector<std::string> argv {ORBINSTALLER_EXECUTABLE, " "};
        std::vector<std::string> environment {"TONARA_BOOTSTRAP_DIR=" + bootstrap.path(), "HDX_LOG_RING=off",
            "TONARA_SYSTEM_ROOT=" + bootstrap.path()};
        auto argvPointers = nullTerminatedPointers(argv);
        auto environmentPointers = nullTerminatedPointers(environment);
        const pid_t tool = fork();
        if (tool == 0) {
            const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
            dup2(quiet, STDERR_FILENO);
            execve(argv[0].c_str(), argvPointers.data(), environmentPointers.data());
            _exit(127);
        }
        ASSERT_GT(tool, 0);
        // Serving its name is a real event of another process: wait for it, bounded.
        struct stat status {};
        for (int tries = 0; tries < 1000 && lstat(socket.c_str(), &status) != 0; ++tries)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(S_ISSOCK(status.st_mode)) << "the tool serves " << socket;
        kill(tool, signal);
        int exit = 0;
        ASSERT_EQ(waitpid(tool, &exit, 0), tool);
        EXPECT_TRUE(WIFEXITED(exit)) << "it ended by itself, not by the signal";
        EXPECT_NE(lstat(socket.c_str(), &status), 0) << "the socket outlived the tool";
    }
}

mode_t modeOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
}

// The real disk work, as root, below a scratch system root.
class ToolDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "the tool's disk work runs as root";
        platform::system::SystemRoot::setCurrent(m_root.path());
        m_root.makeDirectory("Library/Audio/Plug-Ins/HAL");
        m_root.makeDirectory("Library/Preferences/Audio");
        m_report = m_root.path("orbconfig.log");
    }
    void TearDown() override { platform::system::SystemRoot::setCurrent(std::nullopt); }

    // A copy of /bin/true that carries the driver's payload as its __ksdriver section.
    std::string toolWithPayload()
    {
        const std::string payload = writeDriverPayload(m_root, m_report);
        const std::string tool = m_root.path("orbinstaller");
        const std::string command = "objcopy --add-section __ksdriver=" + payload + " /bin/true " + tool;
        EXPECT_EQ(std::system(command.c_str()), 0);
        return tool;
    }
    // A copy of /bin/true with these archives as its sections.
    std::string toolWithSections(const std::vector<std::pair<std::string, PayloadArchiveWriter>>& sections)
    {
        std::string command = "objcopy";
        for (const auto& [section, writer] : sections) {
            const std::string payload = m_root.path(section + ".xz");
            const std::vector<uint8_t> archive = writer.archive();
            std::ofstream(payload, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
            command += " --add-section " + section + "=" + payload;
        }
        const std::string tool = m_root.path("orbinstaller-sections");
        command += " /bin/true " + tool;
        EXPECT_EQ(std::system(command.c_str()), 0);
        return tool;
    }

    ScratchDirectory m_root;
    std::string m_report;
};

TEST_F(ToolDiskTest, InstallPutsTheBundleAndTheAgentInPlaceAndUninstallTakesThemAway)
{
    const std::string tool = toolWithPayload();
    ZLLogCapture log;
    ASSERT_EQ(KSInstallToolInstall(tool), std::nullopt);
    expectDriverInstalledAsRoot(tool);
    EXPECT_EQ(readFile(m_report), "install\n");
    EXPECT_TRUE(log.contains("Owning by root:wheel, in process and without following links: " + KSDriverBundlePath() + "\n"));
    EXPECT_FALSE(log.contains("Running: /usr/sbin/chown")) << "no program of that name runs";

    ASSERT_EQ(KSInstallToolUninstall(), std::nullopt);
    EXPECT_EQ(readFile(m_report), "install\nremove\n");
    EXPECT_FALSE(pathExists(KSDriverBundlePath()));
    EXPECT_FALSE(pathExists(KSEscrowAgentExecutablePath()));
}

TEST_F(ToolDiskTest, WithoutAPayloadNothingIsExtracted)
{
    EXPECT_EQ(KSInstallToolInstall("/bin/true"), "No installer package data found!");
    EXPECT_FALSE(pathExists(KSDriverBundlePath()));
    EXPECT_FALSE(pathExists(KSEscrowAgentExecutablePath()));
}

TEST_F(ToolDiskTest, TheLegacyDriverIsRemovedOnlyOnTheSystemsThatReplaceIt)
{
    const std::string legacyPlugIn = "Library/Preferences/Audio/.com.velmora.HLX.plugin";
    const std::string legacyDriver = "Library/Audio/Plug-Ins/HAL/HLX.driver";
    auto info = [](const char* version) {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>")
            + version + "</string></dict></plist>\n";
    };
    const struct {
        const char* name;
        const char* system;
        const char* plugIn;   // Null: not there.
        const char* driver;
        bool toolRuns, removed;
    } cases[] = {
        {"a plug-in newer than its driver", "15.1", "2.0", "1.0", true, true},
        {"a driver newer than its plug-in", "15.1", "1.0", "2.0", true, true},
        {"a plug-in alone", "15.1", "2.0", nullptr, false, true},
        {"a system before the replacement", "14.6", "2.0", "1.0", false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScratchDirectory root;
        platform::system::SystemRoot::setCurrent(root.path());
        root.write("System/Library/CoreServices/SystemVersion.plist",
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>ProductVersion</key><string>") + row.system
                + "</string></dict></plist>\n");
        const std::string report = root.path("hlxtool.log");
        root.write(legacyPlugIn + "/Contents/Info.plist", info(row.plugIn));
        const std::string tool = root.write(legacyPlugIn + "/Contents/Resources/hlxtool", "#!/bin/sh\necho \"$1\" >> " + report + "\n");
        chmod(tool.c_str(), 0755);
        if (row.driver)
            root.write(legacyDriver + "/Contents/Info.plist", info(row.driver));
        KSInstallToolRemoveLegacyDriver();
        EXPECT_EQ(readFile(report), row.toolRuns ? "remove\n" : "");
        EXPECT_EQ(pathExists(root.path(legacyPlugIn)), !row.removed);
        EXPECT_FALSE(pathExists(root.path(legacyDriver)) && row.removed);
    }
}

TEST_F(ToolDiskTest, AnExtractionThatFailsLeavesNoHalfExtractedBundleAndRunsNothing)
{
    // A record of a type the format does not have, after some of the bundle was written.
    const std::vector<uint8_t> unknownRecord {0x00, 0x03, 0x01, 0xED};
    auto goodDriver = [&] {
        PayloadArchiveWriter driver;
        driver.enter("ORB.driver").enter("Contents").file("Info.plist", "<plist/>").enter("Resources")
            .file("orbconfig", "#!/bin/sh\necho \"$1\" >> " + m_report + "\n", 0755).leave().leave().leave();
        return driver;
    };
    auto broken = [&](const char* bundle) {
        PayloadArchiveWriter archive;
        archive.enter(bundle).enter("Contents").file("Info.plist", "<plist/>").raw(unknownRecord).leave().leave();
        return archive;
    };
    const struct {
        const char* name;
        std::vector<std::pair<std::string, PayloadArchiveWriter>> sections;
        bool driverStays;
    } cases[] = {
        {"the driver's archive breaks", {{"__ksdriver", broken("ORB.driver")}}, false},
        {"the plug-in's archive breaks", {{"__ksdriver", goodDriver()}, {"__ksplugin", broken(".com.velmora.ORB.plugin")}}, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        (void)ArchiveDelete(KSDriverBundlePath().c_str());
        (void)ArchiveDelete(KSPlugInBundlePath().c_str());
        const std::string tool = toolWithSections(row.sections);
        EXPECT_EQ(KSInstallToolInstall(tool), std::string(std::strerror(ENOSYS)));
        EXPECT_FALSE(pathExists(row.driverStays ? KSPlugInBundlePath() : KSDriverBundlePath())) << "a bundle half on disk would pass for installed";
        EXPECT_EQ(pathExists(KSDriverBundlePath() + "/Contents/Resources/orbconfig"), row.driverStays);
        EXPECT_FALSE(pathExists(KSEscrowAgentExecutablePath()));
        EXPECT_EQ(readFile(m_report), "") << "no configuration tool runs after a failed extraction";
    }
}

TEST_F(ToolDiskTest, TheAgentsCopyNeverWritesOverAFileOrThroughALinkAtItsPath)
{
    const std::string tool = toolWithPayload();
    const std::string agent = KSEscrowAgentExecutablePath();
    const std::string outside = m_root.write("outside/victim", "not the agent");
    chmod(outside.c_str(), 0644);
    const struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"an older file", [&] { m_root.write("Library/Preferences/Audio/.com.velmora.orbescrowagent", "an older agent"); }},
        {"a link to a file elsewhere", [&] { ASSERT_EQ(symlink(outside.c_str(), agent.c_str()), 0); }},
        {"a link to nothing yet", [&] { ASSERT_EQ(symlink(m_root.path("outside/made-by-root").c_str(), agent.c_str()), 0); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        (void)unlink(agent.c_str());
        row.plant();
        struct stat before {};
        ASSERT_EQ(lstat(agent.c_str(), &before), 0);
        ZLLogCapture log;
        EXPECT_EQ(KSInstallToolInstall(tool), std::nullopt) << "a failed copy of the agent does not fail the install";
        EXPECT_TRUE(log.contains(std::string("Extraction failed: ") + std::strerror(EEXIST) + "\n"));
        struct stat after {};
        ASSERT_EQ(lstat(agent.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "what was there stays";
        EXPECT_EQ(after.st_mode, before.st_mode) << "and is made neither set-user-id nor root's";
        EXPECT_EQ(readFile(outside), "not the agent");
        EXPECT_EQ(modeOf(outside), mode_t(S_IFREG | 0644));
        EXPECT_FALSE(pathExists(m_root.path("outside/made-by-root")));
    }
}

TEST_F(ToolDiskTest, TheSettingsCleanUpReplacesTheFileWholeWithItsModeAndFollowsNoLink)
{
    const std::string settings = m_root.write("Library/Preferences/Audio/com.apple.audio.SystemSettings.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>device.com.velmora.ORBDevice:1</key><dict/>"
        "<key>device.com.velmora.ORBClockDevice:1</key><dict/>"
        "<key>device.BuiltInSpeakers</key><dict/>"
        "</dict></plist>\n");
    chmod(settings.c_str(), 0640);
    // Where the clean-up once wrote its temporary file: a link planted there must lead nowhere.
    const std::string victim = m_root.write("victim", "root's other file");
    ASSERT_EQ(symlink(victim.c_str(), (settings + ".tmp").c_str()), 0);
    ZLLogCapture log;
    KSInstallToolCleanDeviceSettings();
    EXPECT_TRUE(log.contains("Removing device settings for device.com.velmora.ORBDevice:1\n"));
    const std::string cleaned = readFile(settings);
    EXPECT_EQ(cleaned.find("ORBDevice:1"), std::string::npos);
    EXPECT_NE(cleaned.find("ORBClockDevice:1"), std::string::npos);
    EXPECT_NE(cleaned.find("device.BuiltInSpeakers"), std::string::npos);
    EXPECT_EQ(modeOf(settings), mode_t(S_IFREG | 0640));
    EXPECT_EQ(readFile(victim), "root's other file");

    // A link in the settings file's place: what it names is neither read nor rewritten.
    const std::string elsewhere = m_root.write("elsewhere.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>device.com.velmora.ORBDevice:2</key><dict/></dict></plist>\n");
    const std::string before = readFile(elsewhere);
    ASSERT_EQ(unlink(settings.c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), settings.c_str()), 0);
    KSInstallToolCleanDeviceSettings();
    EXPECT_EQ(readFile(elsewhere), before);
    EXPECT_TRUE(S_ISLNK(modeOf(settings)));
}

TEST_F(ToolDiskTest, ASettingsCleanUpWhoseWriteFailsLeavesTheOldFileWholeAndNoTemporaryFile)
{
    const std::string folder = m_root.path("Library/Preferences/Audio");
    std::string old = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (int device = 0; device < 64; ++device)
        old += "<key>device.com.velmora.ORBDevice:" + std::to_string(device) + "</key><dict/><key>device.Speakers:" + std::to_string(device) + "</key><dict/>";
    old += "</dict></plist>\n";
    const std::string settings = m_root.write("Library/Preferences/Audio/com.apple.audio.SystemSettings.plist", old);
    // In a child whose files may not grow past 256 bytes, as on a full disk:
    // the cleaned settings are longer than that, so their write fails part way.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {256, 256};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
        KSInstallToolCleanDeviceSettings();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(settings), old);
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename(), "com.apple.audio.SystemSettings.plist");
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "no temporary file is left";
}

} // namespace
