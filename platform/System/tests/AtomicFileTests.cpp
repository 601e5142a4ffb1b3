// A file written atomically: private while it is written, never through a link, and nothing left when it fails.
#include "platform/System/AtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using platform::system::writeFileAtomically;

namespace {

// Gives each test a new, empty directory of its own, so whatever a write leaves behind shows up in
// a listing. The tests call writeFileAtomically on a path inside it, then read the result back
// with contents() and look for strays with othersThan().
class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place and creates the directory for the owner alone, so the
        // pattern has to be a writable string, and it holds the real path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "atomic-file-test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_directory = pattern;
    }
    void TearDown() override
    {
        // The overload with an error code does not throw for a failed removal, so cleaning up
        // cannot hide a test's own result.
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }

    static std::string contents(const std::filesystem::path& path)
    {
        // A file that cannot be opened reads as an empty string, just like an empty file.
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // Everything in the directory but the names given: what a write left behind.
    std::vector<std::string> othersThan(std::initializer_list<std::string> expected) const
    {
        // Looks at the top level only and keeps bare names: with busy/inside in place it reports
        // "busy". With no names given it lists everything.
        std::vector<std::string> others;
        for (const auto& entry : std::filesystem::directory_iterator(m_directory)) {
            const std::string name = entry.path().filename().string();
            if (std::find(expected.begin(), expected.end(), name) == expected.end())
                others.push_back(name);
        }
        return others;
    }

    std::filesystem::path m_directory;
};

TEST_F(AtomicFile, WritesTheModeAskedForWhateverTheUmask)
{
    struct Case {
        const char* name;
        mode_t umask;
        mode_t mode;
    };
    // The second row shows why the mode cannot be left to file creation: 0644 under umask 0077
    // would come out as 0600. The first takes away the umask's help, so 0600 has to come from the
    // call itself.
    const Case cases[] = {
        {"private under an open umask", 0000, 0600},
        {"readable by all under a closed umask", 0077, 0644},
        {"private under the usual umask", 0022, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The umask belongs to the whole process, so it is put back right after the write, before
        // an ASSERT can leave the test.
        const mode_t previous = ::umask(c.umask);
        // The path is the same for each row, so the later rows also replace a file that has
        // another mode: 0600, then 0644, then 0600 again.
        const auto path = m_directory / "table.plist";
        auto written = writeFileAtomically(path, std::string_view("<plist/>"), c.mode);
        ::umask(previous);
        ASSERT_TRUE(written) << written.error().message;
        // lstat looks at the name itself; stat would follow a link and report the mode of its
        // target.
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type,
        // which st_mode also holds.
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        EXPECT_EQ(contents(path), "<plist/>");
        EXPECT_EQ(othersThan({"table.plist"}), std::vector<std::string> {});
    }
}

TEST_F(AtomicFile, ReplacesALinkAndLeavesItsTargetAlone)
{
    const auto target = m_directory / "victim";
    std::ofstream(target) << "someone else's";
    const auto path = m_directory / "settings.plist";
    std::filesystem::create_symlink(target, path);

    auto written = writeFileAtomically(path, std::string_view("ours"));
    ASSERT_TRUE(written) << written.error().message;

    // Reading the path would give "ours" even if the write had gone through the link. Only this
    // check and the one on the target tell the two apart.
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(contents(path), "ours");
    EXPECT_EQ(contents(target), "someone else's");
}

TEST_F(AtomicFile, FailsWithoutLosingTheOldFileOrLeavingATemporaryOne)
{
    struct Case {
        const char* name;
        // Sets up the obstacle in the test's directory and returns the path to write to.
        std::function<std::filesystem::path(const std::filesystem::path&)> prepare;
        int error;
    };
    // The rows share one directory and their obstacles pile up, so each uses names of its own.
    const Case cases[] = {
        {"a directory stands where the file goes",
            [](const std::filesystem::path& directory) {
                std::filesystem::create_directory(directory / "busy");
                std::ofstream(directory / "busy" / "inside") << "kept";
                return directory / "busy";
            },
            EISDIR},
        {"the folder is missing",
            [](const std::filesystem::path& directory) { return directory / "missing" / "file"; }, ENOENT},
        {"the folder is a file",
            [](const std::filesystem::path& directory) {
                std::ofstream(directory / "plain") << "kept";
                return directory / "plain" / "file";
            },
            ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = c.prepare(m_directory);
        // Taken after the obstacle is in place, so only what the failed write adds or removes can
        // make a difference.
        auto before = othersThan({});
        auto written = writeFileAtomically(path, std::string_view("new"));
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, c.error);
        EXPECT_NE(written.error().message.find(path.filename().string()), std::string::npos) << written.error().message;
        EXPECT_EQ(othersThan({}), before);
    }
    EXPECT_EQ(contents(m_directory / "busy" / "inside"), "kept");
    EXPECT_EQ(contents(m_directory / "plain"), "kept");
}

TEST_F(AtomicFile, ReplacesTheWholeFileEvenWhenTheNewOneIsShorter)
{
    const auto path = m_directory / "job table";
    // Starts long on purpose: written in place without truncation, the empty text would leave all
    // 4096 x's, and "short" would be followed by 4091 of them.
    ASSERT_TRUE(writeFileAtomically(path, std::string(4096, 'x')));
    ASSERT_TRUE(writeFileAtomically(path, std::string_view("")));
    EXPECT_EQ(contents(path), "");
    ASSERT_TRUE(writeFileAtomically(path, std::string_view("short")));
    EXPECT_EQ(contents(path), "short");
}

} // namespace
