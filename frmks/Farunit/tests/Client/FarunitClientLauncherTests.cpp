// The launcher look-up inside a client bundle: the fixed places, the walk and what it prefers or skips, the
// development-folder rule and the cache that follows the file.
#include "ClientTestSupport.h"
#include "FarunitClient.h"

#include <gtest/gtest.h>

#include <filesystem>

using ClientTestSupport::launcherBelow;
using ClientTestSupport::ScratchFolder;
using platform::foundation::Dictionary;
using platform::foundation::Value;
namespace fs = std::filesystem;

namespace {

class LauncherLookupTest : public ::testing::Test {
protected:
    std::shared_ptr<VLAUBundle> bundle(const std::string& relative)
    {
        const std::string path = m_folder.bundle(relative, Dictionary {{"CFBundleIdentifier", Value("com.velmora.tonara")}});
        return VLAUBundle::bundleWithPath(path);
    }

    ScratchFolder m_folder;
    std::shared_ptr<FarunitClient> m_client = FarunitClient::initWithBundle(nullptr);
};

TEST_F(LauncherLookupTest, TheFrameworkInPrivateFrameworksComesFirstAndIsKeptWhileItsFileStays)
{
    auto app = bundle("Tonara.app");
    const fs::path root(app->path());
    const std::string fixed = ScratchFolder::file(launcherBelow(root / "Contents/Frameworks/Farunit.framework/XPCServices"));
    // One the walk would find first by name.
    ScratchFolder::file(launcherBelow(root / "Contents/AAA"));
    EXPECT_EQ(m_client->hostLauncherExecutableURL(*app, VLAUHostArchitecture::x86_64), fixed);

    // Kept: a better place that appears later is not searched for.
    const std::string direct = ScratchFolder::file(launcherBelow(root / "Farunit.framework/XPCServices"));
    EXPECT_EQ(m_client->hostLauncherExecutableURL(*app, VLAUHostArchitecture::x86_64), fixed);
    // Each architecture has its own entry: this one searches and finds the same fixed place first.
    EXPECT_EQ(m_client->hostLauncherExecutableURL(*app, VLAUHostArchitecture::currentProcess), fixed);

    // Gone: searched again, the bundle's own framework folder next.
    fs::remove(fixed);
    EXPECT_EQ(m_client->hostLauncherExecutableURL(*app, VLAUHostArchitecture::x86_64), direct);
    fs::remove(direct);
    EXPECT_EQ(m_client->hostLauncherExecutableURL(*app, VLAUHostArchitecture::x86_64),
        launcherBelow(root / "Contents/AAA").string());
}

TEST_F(LauncherLookupTest, TheWalkPrefersAFrameworkAndSkipsWhatIsNoLauncher)
{
    const struct {
        const char* name;
        std::vector<std::string> launchers;  // Folders holding a service directory with its launcher.
        std::vector<std::string> impostors;  // Service-directory names that are no launcher.
        std::optional<std::string> found;    // Relative to the bundle.
    } rows[] = {
        {"only elsewhere: the first in walk order", {"Contents/Helpers"}, {}, "Contents/Helpers"},
        {"a framework beats one found earlier", {"Contents/A", "Contents/Z/Farunit.framework/Versions/A/XPCServices"}, {},
            "Contents/Z/Farunit.framework/Versions/A/XPCServices"},
        {"hidden folders are not walked", {"Contents/.hidden"}, {}, std::nullopt},
        {"a service directory without its launcher", {}, {"Contents/Empty"}, std::nullopt},
        {"nothing at all", {}, {}, std::nullopt},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto app = bundle("case" + std::to_string(index++) + "/Tonara.app");
        const fs::path root(app->path());
        for (const auto& folder : row.launchers)
            ScratchFolder::file(launcherBelow(root / folder));
        for (const auto& folder : row.impostors)
            fs::create_directories(root / folder / "FarunitHostLauncher.x86.xpc" / "Contents");
        // A plain file of the service directory's name is no directory.
        ScratchFolder::file(root / "Contents/Plain/FarunitHostLauncher.x86.xpc");
        auto found = m_client->hostLauncherExecutableURL(*app, VLAUHostArchitecture::x86_64);
        if (row.found)
            EXPECT_EQ(found, launcherBelow(root / *row.found).string());
        else
            EXPECT_FALSE(found);
    }
}

TEST_F(LauncherLookupTest, LaunchersInDevelopmentFoldersServeOnlyClientsThatRunFromOne)
{
    const struct {
        const char* name;
        const char* bundle;
        bool accepted;
    } rows[] = {
        {"an installed client", "Applications/Tonara.app", false},
        {"a development client", "Library/DerivedData/Build/Tonara.app", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto app = bundle(row.bundle);
        const fs::path root(app->path());
        const std::string launcher = ScratchFolder::file(launcherBelow(root / "Contents/DerivedData/Products"));
        auto found = m_client->hostLauncherExecutableURL(*app, VLAUHostArchitecture::x86_64);
        EXPECT_EQ(found, row.accepted ? std::optional(launcher) : std::nullopt);
    }
    EXPECT_TRUE(FarunitClient::isAcceptableBuildLocation("/x/DerivedData/y", "/home/DerivedData/Tonara.app"));
    EXPECT_FALSE(FarunitClient::isAcceptableBuildLocation("/x/DerivedData/y", "/Applications/Tonara.app"));
    EXPECT_TRUE(FarunitClient::isAcceptableBuildLocation("/x/y", "/Applications/Tonara.app"));
}

} // namespace
