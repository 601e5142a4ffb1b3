// KSInstallerBaseTests: installed and installable versions, system support, hot swap, broken installs and the daemon's grace period, from a scratch system root.
#include "KSInstallLayout.h"
#include "KSPayloadArchive.h"
#include "KSInstallVersions.h"
#include "KSInstallerBase.h"
#include "ScratchSystem.h"

#include <unistd.h>

TEST_F(ScratchSystem, GraceRunsForTwoMinutesAfterTheLaterOfLoginAndDaemonStart)
{
    struct Row {
        const char* name;
        bool connected;
        std::optional<double> loginAgo;
        std::optional<double> daemonAgo;
        double grace;
    };
    const Row rows[] = {
        {"daemon connected", true, 30, std::nullopt, 0},
        {"login 30 s ago, no daemon", false, 30, std::nullopt, 90},
        {"login 300 s ago, daemon 200 s ago", false, 300, 200, 0},
        {"login 300 s ago, daemon 50 s ago", false, 300, 50, 70},
        {"daemon 10 s ago, no login known", false, std::nullopt, 10, 110},
        {"neither known", false, std::nullopt, std::nullopt, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_logins->clear();
        m_processes->remove(300);
        m_daemon->connected = row.connected;
        if (row.loginAgo)
            addConsoleLogin("tester", *row.loginAgo);
        if (row.daemonAgo)
            addProcess(300, "orbaudiod", getuid(), *row.daemonAgo);
        EXPECT_DOUBLE_EQ(KSInstallerBase::audiodStartupGraceRemaining(), row.grace);
    }
}

TEST_F(ScratchSystem, SystemSupportRunsFrom14_5Below255UnlessTheMarkerTurnsItOff)
{
    struct Row {
        const char* version;
        bool supported;
    };
    const Row rows[] = {{"14.4.9", false}, {"14.5", true}, {"26.0.1", true}, {"254.255.255", true}, {"255.0", false}};
    for (bool marker : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.version) + (marker ? " with the marker" : ""));
            useFreshRoot();
            if (marker)
                writeSystemFile("/Library/Preferences/Audio/.com.velmora.osversion-ignored", "");
            setSystemVersion(row.version);
            EXPECT_EQ(KSInstallerBase::_isSystemVersionSupportEnabled(), !marker);
            EXPECT_EQ(KSInstallerBase::maximumButNotSupportedSystemVersion(), marker ? "99.99.99" : "255.0");
            EXPECT_EQ(KSInstallerBase::isSystemVersionSupported(), marker || row.supported);
        }
    }
}

TEST_F(ScratchSystem, InstalledVersionPrefersTheBundleAndFallsBackToTheLoadedOne)
{
    struct Row {
        const char* name;
        std::optional<std::string> driver;   // nothing: no bundle at all
        bool bundleWithoutVersion;
        std::optional<std::string> loaded;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"no bundle, nothing loaded", std::nullopt, false, std::nullopt, std::nullopt},
        {"bundle only", "13.1.0", false, std::nullopt, "13.1.0"},
        {"bundle and a mismatching loaded version", "13.1.0", false, "13.0.9", "13.1.0"},
        {"bundle without a version", std::nullopt, true, "13.0.9", std::nullopt},
        {"only the loaded version", std::nullopt, false, "13.0.9", "13.0.9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        useFreshRoot();
        if (row.driver || row.bundleWithoutVersion)
            installDriver(row.driver);
        m_daemon->connected = row.loaded.has_value();
        m_daemon->daemonVersion = row.loaded;
        EXPECT_EQ(KSInstallerBase::installedVersion(), row.expected);
    }
}

TEST_F(ScratchSystem, InstallableVersionMustBeNewerUnlessTheInstalledOneIsIgnored)
{
    KSSetInstallerToolPath(toolWithInfo("13.2.0", "3"));
    setSystemVersion("15.0");
    struct Row {
        const char* name;
        std::optional<std::string> installed;
        bool ignoreInstalled;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"nothing installed", std::nullopt, false, "13.2.0"},
        {"older installed", "13.1.9", false, "13.2.0"},
        {"same installed", "13.2.0", false, std::nullopt},
        {"newer installed", "13.2.1d1", false, std::nullopt},
        {"newer installed, ignored", "13.2.1d1", true, "13.2.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ArchiveDelete(KSDriverBundlePath().c_str());
        if (row.installed)
            installDriver(row.installed);
        EXPECT_EQ(KSInstallerBase::installableVersionIgnoringInstalledVersion(row.ignoreInstalled), row.expected);
    }
    useFreshRoot();
    setSystemVersion("14.4");
    EXPECT_FALSE(KSInstallerBase::installableVersion()) << "nothing is installable on an unsupported system";
}

TEST_F(ScratchSystem, HotSwapNeedsTheAgentASupportedSystemEqualBuildsAndIdleVirtualDevices)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a root-owned agent needs root";
    struct Row {
        const char* name;
        bool agentViable;
        const char* system;
        std::string installedBuild;
        bool devicePlaying;
        bool hotSwappable;
    };
    const Row rows[] = {
        {"everything in place", true, "15.0", "3", false, true},
        {"agent not viable", false, "15.0", "3", false, false},
        {"unsupported system", true, "14.0", "3", false, false},
        {"other build installed", true, "15.0", "4", false, false},
        {"a process runs a virtual device, versions and builds equal", true, "15.0", "3", true, false},
    };
    KSSetInstallerToolPath(toolWithInfo("13.2.0", "3"));
    m_daemon->wirefoldUIDs = {"com.velmora.Wirefold:one", "com.velmora.Wirefold:two"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        useFreshRoot();
        installEscrowAgent(row.agentViable ? "OK\\n" : "busy\\n");
        setSystemVersion(row.system);
        installDriver("13.2.0", row.installedBuild);
        m_daemon->runners.clear();
        if (row.devicePlaying)
            m_daemon->runners["com.velmora.Wirefold:two"] = {4321};
        EXPECT_EQ(KSInstallerBase::isInstallHotSwappable(), row.hotSwappable);
    }
}

TEST_F(ScratchSystem, BrokenInstallsAreToldApartByTheirCause)
{
    struct Row {
        const char* name;
        bool driver;
        bool driverVersion;
        bool published;
        bool daemonConnected;
        bool brokenMarker;
        bool coreAudioRunning;
        bool audiodRunning;
        std::optional<double> loginAgo;
        long loginItemStatus;
        bool common;
        bool missingAudiod;
        bool broken;
    };
    const Row rows[] = {
        {"not installed", false, false, false, true, false, true, true, std::nullopt, 0, false, false, false},
        // Without a connection the driver does not count as loaded: the common test fails too.
        {"bundle without a version", true, false, true, true, false, true, true, std::nullopt, 0, true, false, true},
        {"loaded and healthy", true, true, true, true, false, true, true, std::nullopt, 0, false, false, false},
        {"loaded with the broken marker", true, true, true, true, true, true, true, std::nullopt, 0, true, false, true},
        {"not loaded, audio server down", true, true, false, false, false, false, true, std::nullopt, 0, false, true, true},
        {"not loaded, audio server up", true, true, false, false, false, true, true, std::nullopt, 0, true, true, true},
        {"daemon missing, no grace", true, true, true, false, false, true, false, std::nullopt, 0, true, true, true},
        {"daemon missing within the grace", true, true, true, false, false, true, false, 30, 0, false, false, false},
        {"daemon runs but no client connection", true, true, true, false, false, true, true, std::nullopt, 0, true, true, true},
        {"login item waits for approval", true, true, true, true, false, true, true, std::nullopt, 2, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        useFreshRoot();
        m_hal = platform::coreaudio::HAL::create();
        platform::coreaudio::HAL::setCurrent(m_hal);
        m_processes->remove(100);
        m_processes->remove(300);
        m_logins->clear();
        if (row.driver)
            installDriver(row.driverVersion ? std::optional<std::string>("13.2.0") : std::nullopt);
        if (row.published)
            publishDriverPlugIn();
        m_daemon->connected = row.daemonConnected;
        m_daemon->daemonVersion = "13.2.0";
        if (row.brokenMarker)
            writeSystemFile("/Library/Preferences/Audio/.com.velmora.ORB.broken", "");
        if (row.coreAudioRunning)
            addProcess(100, "coreaudiod", 202, 3600);
        if (row.audiodRunning)
            addProcess(300, "orbaudiod", getuid(), 3600);
        if (row.loginAgo)
            addConsoleLogin("tester", *row.loginAgo);
        std::string askedFor;
        KSInstallerBase::setLoginItemStatusLookup([&](const std::string& plist) {
            askedFor = plist;
            return row.loginItemStatus;
        });
        EXPECT_EQ(KSInstallerBase::_isInstallBrokenCommon(), row.common);
        EXPECT_EQ(KSInstallerBase::_isInstallBrokenDueToMissingAudiod(), row.missingAudiod);
        EXPECT_EQ(KSInstallerBase::isInstallBrokenDueToLoginItems(), row.loginItemStatus == 2);
        EXPECT_EQ(askedFor, KSLaunchAgentPListPath("orbaudiod"));
        EXPECT_EQ(KSInstallerBase::isInstallBroken(), row.broken);
    }
    KSInstallerBase::setLoginItemStatusLookup(nullptr);
    EXPECT_FALSE(KSInstallerBase::_isInstallBrokenDueToDisabledSMAppService()) << "no login-item service on this system";
}

TEST(KSInstallerBase, ActionsHaveTheirWords)
{
    struct Row {
        KSInstallerAction action;
        const char* noun;
        const char* past;
        const char* present;
    };
    const Row rows[] = {
        {KSInstallerActionUninstall, "uninstall", "uninstalled", "uninstalling"},
        {KSInstallerActionUninstallDryRun, "uninstall", "uninstalled", "uninstalling"},
        {KSInstallerActionInstall, "install", "installed", "installing"},
        {KSInstallerActionUpdate, "update", "updated", "updating"},
        {KSInstallerActionReinstall, "reinstall", "reinstalled", "reinstalling"},
        {5, "", "", ""},
        {-1, "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        EXPECT_EQ(KSInstallerBase::nounForAction(row.action), row.noun);
        EXPECT_EQ(KSInstallerBase::verbPastParticipleForAction(row.action), row.past);
        EXPECT_EQ(KSInstallerBase::verbPresentParticipleForAction(row.action), row.present);
    }
}
