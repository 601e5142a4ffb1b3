// MWApplicationReferenceDisplayTests: the naming rules in their order, the kept name, and where each kind of source gets its icon.
#include "MWApplicationReference+Display.h"

#include <gtest/gtest.h>

#include "CPKAudioSourceMenu.h"
#include "MWApplicationReference+WindowsIcon.h"
#include "PEFixture.h"
#include "TemporaryTree.h"
#include "platform/System/InstalledApplications.h"

using platform::system::InstalledApplications;
using namespace sourcestesting;

namespace {

// The custom name is how special sources and group members are described: such rows give no path,
// only that name and perhaps a bundle identifier.
MWApplicationReferencePtr reference(const std::optional<std::string>& path, std::optional<std::string> bundleID = std::nullopt,
    std::optional<std::string> customName = std::nullopt)
{
    return MWApplicationReference::initWithFileRef(MWFileRef::initWithPath(path), std::move(bundleID), std::move(customName));
}

// Takes only the key and value pairs and returns bytes, the form in which the tree's file() is
// given contents here.
std::vector<uint8_t> infoPlist(const std::string& entries)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Installed applications a test registers, forgotten when it ends.
class Installed {
public:
    void add(const std::string& bundleID, const std::string& path)
    {
        InstalledApplications::setPath(bundleID, path);
        m_ids.push_back(bundleID);
    }
    // The registrations are static and would outlast the test; a leftover identifier could then
    // satisfy an icon lookup in a later test that expects none.
    ~Installed()
    {
        for (const std::string& id : m_ids)
            InstalledApplications::setPath(id, std::nullopt);
    }

private:
    std::vector<std::string> m_ids;
};

} // namespace

// Rows follow the order of the rules, and several satisfy more than one, so that the earlier rule
// has to win. The AirPlay row carries a bundle identifier too, and the Steam path is tried with
// and without one: "Some Game" from the library folder, "game" once an identifier is given.
TEST(MWApplicationReferenceDisplay, NamesByTheFirstRuleThatGivesAName)
{
    TemporaryTree tree;
    tree.file("Player.app/Contents/Info.plist", infoPlist("<key>CFBundleDisplayName</key><string>Foo Player</string>"));
    // A bundle folder without an Info.plist, so its name can come only from the folder: "Foo.app"
    // gives "Foo", while "tool.sh" keeps its extension.
    tree.folder("Foo.app");
    // Only a path, with no file created there: the Steam rule has to work from the text of the
    // path.
    std::string steamGame = tree.path("Library/Steam/steamapps/common/Some Game/bin/game");
    struct Row {
        const char* name;
        MWApplicationReferencePtr reference;
        std::string expected;
    };
    const Row rows[] = {
        {"a special source by its table, even with a bundle identifier", reference(std::nullopt, "com.apple.AirPlayUIAgent",
            std::string(CPKSpecialAppAirPlay)), "AirPlay Receiver"},
        {"a group member by its group", reference(std::nullopt, std::nullopt, "com.apple.WebKit.GPU"), "com.apple.Safari"},
        {"a Steam game by its library folder", reference(steamGame), "Some Game"},
        {"a Steam path with a bundle identifier by its bundle's names", reference(steamGame, "com.example.game"), "game"},
        {"the bundle's display name", reference(tree.path("Player.app")), "Foo Player"},
        {"an application without names, less its extension", reference(tree.path("Foo.app")), "Foo"},
        {"a tool by its file name, extension kept", reference("/usr/local/bin/tool.sh"), "tool.sh"},
        {"a Windows program less one trailing .exe of any case", reference(tree.path("prefix/GAME.EXE")), "GAME"},
        {"a name merely holding .exe keeps it", reference(tree.path("tools/x.exe.bak")), "x.exe.bak"},
        {"nothing to go by", reference(std::nullopt), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Stops the test on a null reference, because the next line dereferences it.
        ASSERT_TRUE(row.reference);
        EXPECT_EQ(tnDisplayName(*row.reference), row.expected);
    }
}

TEST(MWApplicationReferenceDisplay, KeepsTheFirstNameForTheObjectsLife)
{
    TemporaryTree tree;
    std::string bundle = tree.path("Player.app");
    tree.file("Player.app/Contents/Info.plist", infoPlist("<key>CFBundleDisplayName</key><string>Before</string>"));
    auto app = reference(bundle);
    EXPECT_EQ(tnDisplayName(*app), "Before");
    // Rewrites the same file under a live object. The old object must go on answering "Before",
    // while a new reference to the same path reads "After".
    tree.file("Player.app/Contents/Info.plist", infoPlist("<key>CFBundleDisplayName</key><string>After</string>"));
    EXPECT_EQ(tnDisplayName(*app), "Before");
    EXPECT_EQ(tnDisplayName(*reference(bundle)), "After") << "a new object names afresh";

    // Asks twice so that an empty name, too, gives the same answer on the second call as on the
    // first.
    auto nothing = reference(std::nullopt);
    EXPECT_EQ(tnDisplayName(*nothing), "");
    EXPECT_EQ(tnDisplayName(*nothing), "");
}

TEST(MWApplicationReferenceDisplay, DrawsEachKindOfSourceWithItsIcon)
{
    TemporaryTree tree;
    Installed installed;
    std::string app = tree.folder("Apps/Player.app/Contents/MacOS");
    std::string executable = tree.file("Apps/Player.app/Contents/MacOS/Player");
    std::string registered = tree.folder("Elsewhere/Moved.app");
    installed.add("com.example.moved", registered);
    std::string gone = tree.folder("Gone.app");
    // Created while the folder still exists, and the check after it confirms that the file URL is
    // cached. The removal has to come after both; otherwise this would be the same case as the
    // path that never existed.
    auto goneReference = reference(gone, "com.example.moved");
    ASSERT_TRUE(goneReference->fileRef() && cachedFileURL(*goneReference->fileRef()));   // Kept from when it existed.
    std::filesystem::remove_all(gone);

    struct Row {
        const char* name;
        MWApplicationReferencePtr reference;
        std::optional<MWImage> expected;
    };
    // The executable sits at Contents/MacOS/Player, yet the expected image is that of the
    // enclosing Player.app. The gone bundle falls back on the path registered for its identifier.
    // The last row has neither a cached URL nor an identifier, so it gets no image.
    const Row rows[] = {
        {"a special source by the source menu", reference(std::nullopt, std::nullopt, std::string(CPKSpecialAppSiri)),
            CPKAudioSourceMenu::iconForSpecialApp(CPKSpecialAppSiri, 24)},
        {"an executable by its application bundle", reference(executable), MWImage {tree.path("Apps/Player.app"), 24}},
        {"a file that is gone by its registered application", goneReference, MWImage {registered, 24}},
        {"no file reference", reference(std::nullopt), std::nullopt},
        {"a file that never existed", reference(tree.path("never.app")), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tnDisplayIcon(row.reference, 24), row.expected);
    }
}

TEST(MWApplicationReferenceDisplay, ASteamGameTakesTheIconOfItsNamesakeApplication)
{
    TemporaryTree tree;
    // Points the home folder into the tree, so the search for a namesake finds the test's own
    // Applications folder and not the user's.
    ScopedVariable home("HOME", tree.folder("home"));
    std::string game = tree.file("Steam/steamapps/common/Tonara Test Game/bin/game");
    std::string other = tree.file("Steam/steamapps/common/Unknown Test Game/bin/game");
    std::string bundle = tree.folder("home/Applications/Tonara Test Game.app");
    // The namesake's image carries the default icon size although 24 was asked for; the fallback
    // below keeps the requested 24.
    EXPECT_EQ(tnDisplayIcon(reference(game), 24), (MWImage {bundle, MWImageCenter::kDefaultIconSize}));
    EXPECT_EQ(tnDisplayIcon(reference(other), 24), (MWImage {other, 24})) << "without a namesake, the file's own icon";
}

// Goes down the sources of an icon one at a time: a real resource in the program, the application
// bundle around it, then an installed compatibility layer. Each later step uses a program for
// which the earlier ones give nothing.
TEST(MWApplicationReferenceDisplay, AWindowsProgramTakesItsExecutablesIconThenItsWrapperThenTheLayer)
{
    TemporaryTree tree;
    Installed installed;
    pefixture::Options options;
    // One group whose single 32 by 32 entry names image 1. The image below has to carry the same
    // id, since the id is the only link between them.
    options.groups = {{1, {{32, 32, 1}}}};
    options.images = {{1, pefixture::bitmapImage()}};
    std::string exe = tree.file("prefix/drive_c/Game/GAME.EXE", pefixture::build(options));
    // A hundred bytes of value 1 do not start with "MZ", so there is no executable to take an icon
    // from and the lookup has to move on.
    std::string plain = tree.file("prefix/drive_c/Game/PLAIN.EXE", std::vector<uint8_t>(100, 1));

    auto withIcon = reference(exe);
    setCachedWindowsIconPath(*withIcon, exe);
    auto icon = tnDisplayIcon(withIcon, 20);
    ASSERT_TRUE(icon && icon->data);
    EXPECT_EQ(icon->size, 20);

    std::string wrapper = tree.folder("Wrapper.app/Contents/Resources");
    // The same useless contents, but below Wrapper.app, so the bundle's icon is the one expected.
    std::string inWrapper = tree.file("Wrapper.app/Contents/Resources/drive_c/PLAIN.EXE", std::vector<uint8_t>(100, 1));
    auto wrapped = reference(inWrapper);
    setCachedWindowsIconPath(*wrapped, inWrapper);
    EXPECT_EQ(windowsExecutableIcon(wrapped, 20), (MWImage {tree.path("Wrapper.app"), 20}));

    auto bare = reference(plain);
    // Neither inside an application bundle nor with a layer registered yet, so every source is
    // exhausted and the result is empty.
    EXPECT_FALSE(windowsExecutableIcon(bare, 20)) << "no compatibility layer installed";
    std::string crossOver = tree.folder("CrossOver.app");
    installed.add("com.codeweavers.CrossOver", crossOver);
    EXPECT_EQ(windowsExecutableIcon(bare, 20), (MWImage {crossOver, 20}));
    // Registered after the first layer, which stays installed. That Wine now wins shows that the
    // choice does not depend on the order of registration.
    std::string wine = tree.folder("Wine Stable.app");
    installed.add("org.winehq.wine-stable.wine", wine);
    EXPECT_EQ(windowsExecutableIcon(bare, 20), (MWImage {wine, 20})) << "the first installed layer in the policy's order";

    EXPECT_FALSE(windowsExecutableIcon(reference(tree.folder("Apps/Other.app")), 20)) << "not a Windows program";
}
