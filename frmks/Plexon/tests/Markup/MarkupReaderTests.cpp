// Which script files a markup folder gives, in which order, and what a missing folder does.
#include <gtest/gtest.h>

#include <fstream>

#include "MarkupReader.h"
#include "platform/Foundation/FoundationErrors.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a new temporary folder as root, so the files of one test are never seen by
// another.
class MarkupReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "markup-reader.XXXXXX").string();
        // mkdtemp() replaces the X characters in the string it is given, so the real path is known
        // only after the call; root is taken from pattern for that reason.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        // The error codes keep cleanup from throwing. The owner's rights on the root are restored
        // first, since a folder without them could not be emptied.
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }
    void write(const fs::path& relative, const std::string& text)
    {
        // Creates the folders on the way, so a test names just the file. Binary mode writes the
        // text byte for byte, which the joining and UTF-8 tests depend on.
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << text;
    }
    static bool isNoSuchFile(const platform::Error& error)
    {
        return error.domain == platform::foundation::kCocoaErrorDomain && error.code == kMarkupFileReadNoSuchFileError;
    }
    fs::path root;
};

} // namespace

TEST_F(MarkupReaderTest, JoinsScriptsByFileNameWithNothingBetween)
{
    // The files are written out of order on purpose: z/a.js comes before b/a.js here and after it
    // in the result. The file name decides first and the folder second, so c.js at the top still
    // follows both a.js files. The extension must be ".js" in lower case, and hidden files and
    // everything under a hidden folder are left out.
    write("descriptors/z/a.js", "[za]");
    write("descriptors/b/a.js", "[ba]");
    write("descriptors/B.js", "[B]");
    write("descriptors/c.js", "[c no newline]");
    write("descriptors/d.js", "[d]\n");
    write("descriptors/notes.JS", "[upper]");
    write("descriptors/x.json", "[json]");
    write("descriptors/.hidden.js", "[hidden]");
    write("descriptors/.folder/e.js", "[in hidden folder]");
    const MarkupReader reader{root / "descriptors", std::nullopt};
    auto text = reader.read();
    ASSERT_TRUE(text.ok()) << text.error().message;
    // Capitals sort first; the two a.js keep their folders' order.
    EXPECT_EQ(*text, "[B][ba][za][c no newline][d]\n");
}

TEST_F(MarkupReaderTest, SubfoldersAreTriedInOrderUntilOneIsThere)
{
    write("Markup/ui.js", "[Markup]");
    write("other/ui.js", "[other]");
    struct Case {
        const char* what;
        std::vector<std::string> subdirectories;
        const char* text;  // nullptr: the no-such-file error
    };
    // "markup" and "MARKUP" miss the folder "Markup" on a file system that tells case apart, which
    // these rows need. The search stops at the first folder found, so "[other]" is not joined with
    // "[Markup]". An empty list of names gives the same error as names that are not there.
    const Case cases[] = {
        {"the second is there", {"markup", "Markup"}, "[Markup]"},
        {"the first wins", {"other", "Markup"}, "[other]"},
        {"none is there", {"markup", "MARKUP"}, nullptr},
        {"no names", {}, nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const MarkupReader reader{root, row.subdirectories};
        auto text = reader.read();
        if (row.text) {
            ASSERT_TRUE(text.ok()) << text.error().message;
            EXPECT_EQ(*text, row.text);
        } else {
            ASSERT_FALSE(text.ok());
            EXPECT_TRUE(isNoSuchFile(text.error())) << text.error().message;
        }
    }
}

TEST_F(MarkupReaderTest, AMissingFolderOrAnUnreadableFileIsAnError)
{
    auto missing = MarkupReader{root / "descriptors", std::nullopt}.read();
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(isNoSuchFile(missing.error()));

    // The byte C3 opens a two-byte UTF-8 sequence and 28 cannot continue one, so the file is not
    // valid UTF-8. The error must differ from the one for a missing folder, so that a caller can
    // tell the two apart.
    write("descriptors/bad.js", std::string("var s = '\xC3\x28';"));
    auto notUTF8 = MarkupReader{root, std::vector<std::string>{"descriptors"}}.read();
    ASSERT_FALSE(notUTF8.ok());
    EXPECT_FALSE(isNoSuchFile(notUTF8.error()));

    // A file where a folder is expected is there but holds no scripts.
    write("plain", "x");
    auto plain = MarkupReader{root / "plain", std::nullopt}.read();
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(*plain, "");
}
