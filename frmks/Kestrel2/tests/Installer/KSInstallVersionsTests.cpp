// KSInstallVersionsTests: the installer's version rules, which component counts as installed, and the system version, from a scratch system root.
#include "KSInstallVersions.h"
#include "KSVersionStringCompare.h"
#include "ScratchSystem.h"
#include "platform/System/OperatingSystemVersion.h"

TEST(KSInstallVersions, ComparesAndPacksAsTheInstallerReadsVersions)
{
    struct Row {
        const char* first;
        const char* second;
        int expected;
    };
    const Row rows[] = {
        {"13.6.0", "13.6.0f2", 1},
        {"13.6", "13.6.0", 0},
        {"12.0.0d8", "12.0.0a1", -1},
        {"1.0.0c3", "1.0.0", 0},
        {"300.1.0", "44.1.0", 0},
        {"12.0.0a1", "12.0.0b3", -1},
        {"12.0.0f1", "12.0.0", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.first) + " vs " + row.second);
        EXPECT_EQ(KSVersionStringCompare(row.first, row.second), row.expected);
    }
    EXPECT_EQ(KSPackedVersion("14.5"), 0x0E0500u);
    EXPECT_EQ(KSPackedVersion("300.1.2b4"), 0x2C0102u);
}

TEST_F(ScratchSystem, PlugInCountsAsInstalledOnlyWhenViable)
{
    struct Row {
        const char* name;
        std::optional<std::string> driver;
        bool driverExempt;
        std::optional<std::string> plugIn;
        bool plugInExempt;
        bool viable;
    };
    const Row rows[] = {
        {"newer plug-in over a recent driver", "13.0.0", false, "13.1.0", false, true},
        {"driver 12.0.0d7 is too old for any plug-in", "12.0.0d7", false, "99.0.0", false, false},
        {"driver exactly 12.0.0d8", "12.0.0d8", false, "12.0.0d9", false, true},
        {"equal versions", "13.0.0", false, "13.0.0", false, false},
        {"equal versions, driver build-exempt", "13.0.0", true, "13.0.0", false, true},
        {"build-exempt plug-in", "13.0.0", false, "13.1.0", true, false},
        {"older plug-in", "13.1.0", false, "13.0.0", false, false},
        {"no plug-in version", "13.0.0", false, std::nullopt, false, false},
        {"no driver version", std::nullopt, false, "13.0.0", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        installDriver(row.driver, "d-build", row.driverExempt);
        installPlugIn(row.plugIn, "p-build", row.plugInExempt);
        EXPECT_EQ(isKSPlugInViable(), row.viable);
        EXPECT_EQ(KSInstalledVersionString(), row.viable ? row.plugIn : row.driver);
        EXPECT_EQ(KSInstalledBuildVersionString(), row.viable ? "p-build" : "d-build");
    }
}

TEST_F(ScratchSystem, BundleVersionsNeedADictionaryInformationList)
{
    EXPECT_FALSE(KSDriverVersionString());
    writeSystemFile("/Library/Audio/Plug-Ins/HAL/ORB.driver/Contents/Info.plist", "<plist><array/></plist>");
    EXPECT_FALSE(KSDriverVersionString());
    installDriver("13.2.1", "7");
    EXPECT_EQ(KSDriverVersionString(), "13.2.1");
    EXPECT_EQ(KSDriverBuildVersionString(), "7");
    EXPECT_FALSE(KSPlugInBuildVersionString());
}

TEST_F(ScratchSystem, SystemVersionComesFromTheRootsVersionFileElseThePlatform)
{
    platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion {15, 1, 0});
    EXPECT_EQ(KSSystemVersion(), 0x0F0100u) << "a root without the file";
    useFreshRoot();
    setSystemVersion("14.6.1");
    EXPECT_EQ(KSSystemVersion(), 0x0E0601u);
    useFreshRoot();
    writeSystemFile("/System/Library/CoreServices/SystemVersion.plist", "not a property list");
    EXPECT_EQ(KSSystemVersion(), 0u);
}

TEST_F(ScratchSystem, InstallerAndEscrowAgentVersionsAreEmbeddedInTheirExecutables)
{
    KSSetInstallerToolPath(toolWithInfo("13.5.0b2", "3"));
    EXPECT_EQ(KSInstallerVersionString(), "13.5.0b2");
    EXPECT_EQ(KSInstallerBuildVersionString(), "3");
    EXPECT_FALSE(KSEscrowAgentVersionString());
    KSSetInstallerToolPath(std::nullopt);
    EXPECT_FALSE(KSInstallerVersionString()) << "the test executable embeds no information list";
}
