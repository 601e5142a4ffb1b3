// ApplicationReferenceIdentityTests: the identity tests, matching without custom names, owning bundles and cached values.
#include "MWApplicationReference+TNAudio.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "CPKAudioSourceMenu.h"

namespace fs = std::filesystem;

namespace {

// A null bundle identifier means there is none, while an empty text is passed on as an empty
// identifier; the matching test uses both. No file is attached either way.
MWApplicationReferencePtr byBundleID(const char* bundleID, const char* customName = nullptr)
{
    return MWApplicationReference::initWithFileRef(nullptr, bundleID ? std::optional<std::string>(bundleID) : std::nullopt,
        customName ? std::optional<std::string>(customName) : std::nullopt);
}

// Gives each test a directory of its own on the real file system, for behaviour that depends on
// files, links and folders being there.
class ReferenceFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // A writable array and not a pointer to a literal, because mkdtemp replaces the X
        // characters in place. The name is read from it after that call.
        char pattern[] = "/tmp/tnaudio-refs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    // Symbolic links below the root are removed and not followed, so the link one test makes
    // cannot lead the deletion elsewhere.
    void TearDown() override { fs::remove_all(m_root); }
    // Creates the missing parent folders and returns the absolute path. The argument must not
    // begin with a slash, because joining an absolute path would replace the root and write
    // outside it.
    std::string file(const std::string& relative)
    {
        fs::path path = m_root / relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path) << "x";
        return path.string();
    }
    fs::path m_root;
};

} // namespace

TEST(ApplicationReferenceIdentity, NamingRules)
{
    struct Row {
        const char* name;
        MWApplicationReferencePtr reference;
        // Filled by position, so the five values in each row follow exactly this order.
        bool special, speech, voiceOver, webApp, conferencing;
        // Null means that no activity identifier is expected.
        const char* activity;
    };
    // The activity is normally the bundle identifier, or the custom name where there is none, so
    // "My Player" stands for itself. The browser and its web apps share one name instead, although
    // only the second counts as a web app.
    const Row rows[] = {
        {"the browser", byBundleID("com.google.Chrome"), false, false, false, false, false, "Google Chrome"},
        {"a browser web app", byBundleID("com.google.Chrome.app.abcdef"), false, false, false, true, false, "Google Chrome"},
        {"dictation", byBundleID("com.apple.inputmethod.ironwood"), false, true, false, false, false, "com.apple.inputmethod.ironwood"},
        {"the assistant", byBundleID(nullptr, CPKSpecialAppSiri.data()), true, true, false, false, false, CPKSpecialAppSiri.data()},
        {"the screen reader", byBundleID(nullptr, CPKSpecialAppVoiceOver.data()), true, false, true, false, false,
            CPKSpecialAppVoiceOver.data()},
        {"a call", byBundleID("com.apple.FaceTime"), false, false, false, false, true, "com.apple.FaceTime"},
        {"a user's name is no special source", byBundleID(nullptr, "My Player"), false, false, false, false, false, "My Player"},
        {"nothing at all", byBundleID(nullptr), false, false, false, false, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isSpecialSource(*row.reference), row.special);
        EXPECT_EQ(isCoreSpeechOrDictation(*row.reference), row.speech);
        EXPECT_EQ(isVO(*row.reference), row.voiceOver);
        EXPECT_EQ(isChromePWA(*row.reference), row.webApp);
        EXPECT_EQ(isAVConverenced(*row.reference), row.conferencing);
        EXPECT_EQ(tapActivityIDs(*row.reference), row.activity ? std::optional<std::string>(row.activity) : std::nullopt);
    }
}

TEST(ApplicationReferenceIdentity, MatchingIgnoresCustomNames)
{
    struct Row {
        const char* name;
        MWApplicationReferencePtr a, b;
        bool matches;
    };
    // Both programs of a pair get the same bundle identifier, so the process name is the one thing
    // that can tell them apart.
    auto windows = [](const char* process) {
        auto reference = byBundleID("com.codeweavers.CrossOver");
        setProcessName(*reference, std::string(process));
        return reference;
    };
    // One program started as several applications, each with its own identifier, or seen before its identifier was known.
    auto ofFile = [](const char* path, const char* bundleID, const char* customName = nullptr) {
        // Each call makes a new file reference, so two applications of one path are matched by
        // what the reference says and not by sharing an object.
        return MWApplicationReference::initWithFileRef(MWFileRef::initWithPath(path),
            bundleID ? std::optional<std::string>(bundleID) : std::nullopt, customName ? std::optional<std::string>(customName) : std::nullopt);
    };
    // A bare executable and an application bundle follow different rules. If just one side has an
    // identifier, the executable does not match but the bundle does.
    const char* player = "/opt/example/bin/player";
    const char* bundle = "/Applications/Player.app";
    // Two custom names never prevent a match here, and the special sources go further: having
    // neither bundle nor file, they match even under different names. The executable with one
    // identified side is listed both ways round, since the answer must not depend on the order.
    const Row rows[] = {
        {"one bundle identifier, two custom names", byBundleID("com.example.a", "A"), byBundleID("com.example.a", "B"), true},
        {"special sources without bundle or file", byBundleID(nullptr, CPKSpecialAppSiri.data()),
            byBundleID(nullptr, CPKSpecialAppVoiceOver.data()), true},
        {"an empty bundle identifier never matches by it", byBundleID(""), MWApplicationReference::initWithPath("/no/such/x"), false},
        {"Windows programs by their process names", windows("game.exe"), windows("game.exe"), true},
        {"Windows programs of one host, other names", windows("game.exe"), windows("other.exe"), false},
        {"one executable under two identifiers", ofFile(player, "org.example.a"), ofFile(player, "org.example.b"), false},
        {"one executable, identified and not", ofFile(player, "org.example.a"), ofFile(player, nullptr, "player"), false},
        {"and the other way round", ofFile(player, nullptr, "player"), ofFile(player, "org.example.a"), false},
        {"one executable, neither identified", ofFile(player, nullptr, "player"), ofFile(player, nullptr, "Player"), true},
        {"an application bundle, identified and not", ofFile(bundle, "com.example.player"), ofFile(bundle, nullptr), true},
        {"two identifiers without files", byBundleID("com.example.a"), byBundleID("com.example.b"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(matchesIngoringCustomName(*row.a, *row.b), row.matches);
    }
}

TEST_F(ReferenceFiles, ExeFilesMatchOnlyWithTheirFileName)
{
    // Two spellings of one file whose names differ only through a link: equal files, other last components.
    std::string game = file("games/Game.exe");
    // The link gives the same file a second last component, Alias.exe, which a comparison of files
    // alone would not notice.
    fs::create_symlink(game, m_root / "games/Alias.exe");
    auto a = MWApplicationReference::initWithPath(game);
    auto b = MWApplicationReference::initWithPath((m_root / "games/Alias.exe").string());
    // Establishes that the file references are equal; otherwise the mismatch below could come from
    // the files and not from their names.
    ASSERT_TRUE(a->fileRef()->isEqual(*b->fileRef()));
    EXPECT_TRUE(isWindowsCompatibilityReference(*a)) << "an .exe path makes a Windows program";
    EXPECT_FALSE(matchesIngoringCustomName(*a, *b));
    // The counterpart: a separate reference to the same path does match, so it is the other name
    // that prevented it above.
    EXPECT_TRUE(matchesIngoringCustomName(*a, *MWApplicationReference::initWithPath(game)));
}

TEST_F(ReferenceFiles, OwningBundles)
{
    // The executable lies three levels below its bundle, and the owner has to be the .app folder
    // itself, neither Contents nor MacOS.
    auto mail = MWApplicationReference::initWithPath(file("Applications/Mail.app/Contents/MacOS/Mail"));
    auto owner = bundleRefFromExecutable(mail);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->path(), (m_root / "Applications/Mail.app").string());

    // Two .app folders lie one inside the other here, and the outer one has to be chosen; stopping
    // at the nearest would give the inner Game.app.
    auto wrapped = MWApplicationReference::initWithPath(file("Game.app/Wrapper/Game.app/Game"));
    ASSERT_TRUE(bundleRefFromExecutable(wrapped));
    EXPECT_EQ(bundleRefFromExecutable(wrapped)->path(), (m_root / "Game.app").string());

    std::string sayPath = file("usr/bin/say");
    auto say = MWApplicationReference::initWithPath(sayPath);
    EXPECT_FALSE(bundleRefFromExecutable(say));
    // Added after the first question, so that the surroundings now look more like a bundle. The
    // same object is asked again, and its first answer has to stand.
    fs::create_directories(m_root / "usr/bin/Contents/MacOS");
    EXPECT_FALSE(bundleRefFromExecutable(say)) << "the none is remembered";

    fs::create_directories(m_root / "Player.app");
    auto bundle = MWApplicationReference::initWithPath((m_root / "Player.app").string());
    // Compares the pointers: the reference passed in comes back itself and not as an equal copy.
    EXPECT_EQ(bundleRefFromExecutable(bundle), bundle) << "a bundle owns itself";
}

TEST_F(ReferenceFiles, CachedValuesOutliveTheFileButNoneIsAskedAgain)
{
    auto reference = MWApplicationReference::initWithPath(file("Tool"));
    // Asked while the file still exists. The URL is fetched before the removal as well, since it
    // is the earlier answer that has to survive.
    EXPECT_EQ(cachedExecutableName(*reference), "Tool");
    ASSERT_TRUE(cachedFileURL(*reference->fileRef()));
    // From here on the URL can no longer be found from the file itself, so a result below has to
    // be the one kept with the file reference.
    fs::remove(m_root / "Tool");
    EXPECT_TRUE(cachedFileURL(*reference->fileRef())) << "kept for the object's life";

    // A reference without a file has no path to give, and its cached property list has to equal a
    // freshly made one.
    auto pathless = byBundleID("com.example.none");
    EXPECT_EQ(cachedPath(*pathless), std::nullopt);
    EXPECT_EQ(plistRepresentationCached(pathless), pathless->plistRepresentation());
}

TEST(ApplicationReferenceIdentity, IgnoredAndNeverCaptureFollowThePolicyTables)
{
    // Each policy is tried with an identifier it covers and with one it does not, so a function
    // that gave the same answer for everything would fail.
    EXPECT_TRUE(ignored(*byBundleID("com.apple.dock")));
    EXPECT_FALSE(ignored(*byBundleID("com.example.player")));
    EXPECT_TRUE(neverCapture(*byBundleID("com.velmora.Tonara")));
    EXPECT_FALSE(neverCapture(*byBundleID("com.example.player")));
}
