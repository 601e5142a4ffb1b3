// ApplicationReferenceTests: references read from bundles, compared by identity, and round-tripped through their property-list form.
#include "MWApplicationReference.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_set>

#include <gtest/gtest.h>

#include "platform/Foundation/Dictionary.h"

namespace fs = std::filesystem;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Checks application references against real files. Each test builds bundles and plain files in a
// temporary folder of its own, makes references from a path or from given parts, and compares what
// they report. The same references are written to a property list and read back, verified against
// what is on the disk at that moment, and put into a hash set. SetUp makes the folder and TearDown
// removes it with all it holds, so the files last for one test.
class ApplicationReferenceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's real name over the X characters, so the pattern has to be a
        // writable array, and m_root can take it only after the call.
        char pattern[] = "/tmp/marrow-refs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Can be called again for the same name: create_directories accepts a folder that exists, and
    // the stream empties the old Info.plist before writing. The stream is a temporary that closes
    // at the end of its statement, so the text is on disk before the path is returned.
    std::string makeBundle(const std::string& name, const std::string& infoPlist)
    {
        fs::path bundle = m_root / name;
        fs::create_directories(bundle / "Contents");
        std::ofstream(bundle / "Contents" / "Info.plist") << infoPlist;
        return bundle.string();
    }
    std::string makeFile(const std::string& name)
    {
        fs::path file = m_root / name;
        std::ofstream(file) << "x";
        return file.string();
    }

    fs::path m_root;
};

// Names the executable PlayerMain although makeBundle creates no such file, so an executable name
// of "PlayerMain" can only have come from this property list.
const char* const kPlayerInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.player</string>
<key>CFBundleName</key><string>Player</string>
<key>CFBundleExecutable</key><string>PlayerMain</string>
</dict></plist>)";

} // namespace

TEST_F(ApplicationReferenceTest, ReadsTheBundleOrTheFileItNames)
{
    auto bundle = MWApplicationReference::initWithPath(makeBundle("Player.app", kPlayerInfo));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleID(), "com.example.player");
    EXPECT_EQ(bundle->displayName(), "Player");
    EXPECT_EQ(bundle->executableName(), "PlayerMain");
    EXPECT_EQ(bundle->customName(), std::nullopt);
    EXPECT_EQ(bundle->fileRef()->uti(), "com.apple.application-bundle");

    auto tool = MWApplicationReference::initWithPath(makeFile("tool"));
    ASSERT_TRUE(tool);
    // Without an Info.plist there is no identifier to report, and the file's own name serves as
    // both display name and executable name.
    EXPECT_EQ(tool->bundleID(), std::nullopt);
    EXPECT_EQ(tool->displayName(), "tool");
    EXPECT_EQ(tool->executableName(), "tool");

    EXPECT_EQ(MWApplicationReference::initWithPath(std::nullopt), nullptr);
    EXPECT_EQ(MWApplicationReference::initWithPath(""), nullptr);
}

TEST_F(ApplicationReferenceTest, PropertyListFormRoundTripsToAnEqualReference)
{
    std::string bundlePath = makeBundle("Player.app", kPlayerInfo);
    // The order matters, since the first and last entries are picked by index after the loop.
    // Between them the entries cover a bundle, a plain file, an identifier and custom name without
    // a file, a reference with no parts at all, and a path where nothing exists.
    const std::shared_ptr<MWApplicationReference> references[] = {
        MWApplicationReference::initWithPath(bundlePath),
        MWApplicationReference::initWithPath(makeFile("tool")),
        MWApplicationReference::initWithFileRef(nullptr, "com.example.voice", "VoiceOverSource"),
        MWApplicationReference::initWithFileRef(nullptr, std::nullopt, std::nullopt),
        MWApplicationReference::initWithFileRef(MWFileRef::initWithPath(m_root.string() + "/gone.app"), std::nullopt, "Gone"),
    };
    for (const auto& reference : references) {
        SCOPED_TRACE(reference->plistRepresentation().description());
        auto again = MWApplicationReference::objectWithPlistRepresentation(reference->plistRepresentation());
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->isEqual(*reference));
        // Equal references must hash alike, or an unordered_set could look in the wrong bucket and
        // keep both.
        EXPECT_EQ(again->hash(), reference->hash());
    }
    EXPECT_TRUE(references[0]->verifyApplicationFile());
    EXPECT_FALSE(references[4]->verifyApplicationFile());
}

TEST_F(ApplicationReferenceTest, BundleIDVerifiesAgainstTheBundleNowAtThePath)
{
    const std::string player = makeBundle("Player.app", kPlayerInfo);
    const std::string tool = makeFile("tool");
    const std::string gone = m_root.string() + "/Gone.app";
    struct Row {
        const char* name;
        std::optional<std::string> path;
        std::optional<std::string> bundleID;
        bool verifies;
    };
    // Verification fails where a stored identifier and a bundle's identifier are both there and
    // differ. The comparison is exact, so "com.example.Player" does not match
    // "com.example.player". Where one side is lacking, as with no stored identifier, a plain file,
    // a vanished bundle or no path, there is nothing to contradict and the answer is true.
    const Row rows[] = {
        {"the bundle's own identifier", player, "com.example.player", true},
        {"another application now at the path", player, "com.example.recorder", false},
        {"an identifier differing only in case", player, "com.example.Player", false},
        {"no identifier stored", player, std::nullopt, true},
        {"a file that is no bundle", tool, "com.example.tool", true},
        {"an application that has gone", gone, "com.example.gone", true},
        {"an identifier without a file", std::nullopt, "com.example.voice", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto reference = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath(row.path), row.bundleID, std::nullopt);
        EXPECT_EQ(reference->verifyApplicationBundleID(), row.verifies);
    }
    // Made while the bundle still holds com.example.player; the same path then gets a property
    // list with com.example.other.
    auto read = MWApplicationReference::initWithPath(player);
    fs::remove(fs::path(player) / "Contents" / "Info.plist");
    makeBundle("Player.app", R"(<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.example.other</string></dict></plist>)");
    EXPECT_FALSE(read->verifyApplicationBundleID()) << "read afresh, not the identifier taken when the reference was made";
}

TEST_F(ApplicationReferenceTest, PropertyListsThatDescribeNoReference)
{
    Dictionary wrongType;
    // The key is right but its value is a number where an identifier is text, and the whole list
    // is refused rather than read without the identifier.
    wrongType.set(Value("bundleID"), Value(42));
    const Value values[] = {Value(), Value("com.example.player"), Value(std::move(wrongType))};
    for (const Value& value : values) {
        SCOPED_TRACE(value.description());
        EXPECT_EQ(MWApplicationReference::objectWithPlistRepresentation(value), nullptr);
    }
}

TEST_F(ApplicationReferenceTest, EqualityAndSetsKeyOnIdentity)
{
    std::string bundlePath = makeBundle("Player.app", kPlayerInfo);
    auto a = MWApplicationReference::initWithPath(bundlePath);
    // The extra "/./" and the closing slash name the same folder, so equality and hash cannot rest
    // on the path's raw spelling.
    auto sameFileOtherSpelling = MWApplicationReference::initWithPath(m_root.string() + "/./Player.app/");
    auto named = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath(bundlePath), std::nullopt, "Custom");
    EXPECT_TRUE(a->isEqual(*sameFileOtherSpelling));
    EXPECT_FALSE(a->isEqual(*named)) << "a custom name makes another identity";

    std::unordered_set<std::shared_ptr<MWApplicationReference>, MWApplicationReference::Hash, MWApplicationReference::Equal> set{
        a, sameFileOtherSpelling, named};
    // Three references go in and two remain: the two spellings of one bundle fall together, and
    // the one with the custom name stays apart.
    EXPECT_EQ(set.size(), 2u);
}

TEST_F(ApplicationReferenceTest, WithBookmarksOffAFileReferenceStaysWithItsPath)
{
    EXPECT_FALSE(MWFileRef::bookmarksDisabled());
    // Set before the reference is made. The switch is static and outlasts this test's objects, so
    // the last line turns it off again.
    MWFileRef::setBookmarksDisabled(true);
    EXPECT_TRUE(MWFileRef::bookmarksDisabled());
    const std::string path = makeFile("Settings.data");
    auto ref = MWFileRef::initWithPath(path);
    ASSERT_TRUE(ref);
    fs::rename(path, m_root / "Moved.data");
    EXPECT_FALSE(ref->fileURL()) << "a moved file is not followed";
    // A new file takes the old path while the first one lives on as Moved.data; the reference
    // resolves again, and to the new file.
    makeFile("Settings.data");
    ASSERT_TRUE(ref->fileURL());
    EXPECT_EQ(ref->fileURL()->path(), path) << "whatever is at the path later is the file";
    MWFileRef::setBookmarksDisabled(false);
}
