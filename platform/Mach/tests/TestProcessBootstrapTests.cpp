// Every test process serves its names from a bootstrap folder of its own, so
// that tests running at once never hear each other's notifications or reach
// each other's daemons; the folder goes with the process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/System/testing/ProgramRun.h"

namespace {

using platform::system::testing::ProgramRun;
using platform::system::testing::runProgram;

// Run again as a child of itself, the test only tells the folder it was given.
constexpr const char* kShowFolderVariable = "TONARA_TEST_SHOWS_BOOTSTRAP_DIR";

std::string folderTheChildWasGiven(const std::string& output)
{
    const std::string mark = "bootstrap folder: ";
    const auto start = output.find(mark);
    if (start == std::string::npos)
        return {};
    const auto end = output.find('\n', start);
    return output.substr(start + mark.size(), end - start - mark.size());
}

TEST(TestProcessBootstrapFolder, EachProcessHasOneOfItsOwnClosedToOthersThatGoesWithIt)
{
    if (std::getenv(kShowFolderVariable)) {
        const char* folder = std::getenv("TONARA_BOOTSTRAP_DIR");
        std::cout << "bootstrap folder: " << (folder ? folder : "") << '\n';
        return;
    }

    const char* ours = std::getenv("TONARA_BOOTSTRAP_DIR");
    ASSERT_NE(ours, nullptr);
    struct stat status {};
    ASSERT_EQ(::stat(ours, &status), 0) << ours;
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, ::getuid());

    char named[] = "/tmp/tnb-XXXXXX";
    ASSERT_NE(::mkdtemp(named), nullptr);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string filter = "--gtest_filter=" + std::string(testing::UnitTest::GetInstance()->current_test_suite()->name())
        + "." + testing::UnitTest::GetInstance()->current_test_info()->name();

    struct Case {
        const char* name;
        std::string given; // The child's TONARA_BOOTSTRAP_DIR; empty: none.
    };
    for (const Case& test : {Case {"none given", ""}, Case {"one named", named}}) {
        SCOPED_TRACE(test.name);
        ProgramRun run;
        run.arguments = {filter};
        run.environment = {std::string(kShowFolderVariable) + "=1",
            test.given.empty() ? std::string("TONARA_BOOTSTRAP_DIR") : "TONARA_BOOTSTRAP_DIR=" + test.given};
        const auto result = runProgram(self, run);
        ASSERT_EQ(result.status, 0) << result.errors;
        const std::string childs = folderTheChildWasGiven(result.output);
        if (test.given.empty()) {
            EXPECT_EQ(childs.rfind("/tmp/tnt-", 0), 0u) << childs;
            EXPECT_NE(childs, ours);
            EXPECT_FALSE(std::filesystem::exists(childs)) << "left behind: " << childs;
        } else {
            EXPECT_EQ(childs, test.given);
            EXPECT_TRUE(std::filesystem::is_directory(childs)) << "a named folder is the namer's to remove";
        }
    }
    std::filesystem::remove_all(named);
}

// Whether `folder` is gone. Other test processes sweep too, and one may be
// removing it right now: a sweep holds the folder's lock until it is done.
bool goneOnceSweepsLetGo(const std::string& folder)
{
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return !std::filesystem::exists(folder);
    ::flock(handle, LOCK_EX);
    ::close(handle);
    return !std::filesystem::exists(folder);
}

// A process killed before its exit handler ran cannot remove its folder; the
// next test process does, and leaves alone the folders of the living.
TEST(TestProcessBootstrapFolder, OneLeftByAProcessThatDiedIsRemovedByTheNextTestProcess)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        bool locked; // As a living owner keeps its folder.
        bool touchedLately;
        bool removed;
    };
    const Case cases[] = {
        {"abandoned", false, false, true},
        {"its owner alive", true, false, false},
        {"just made, not locked yet", false, true, false},
    };
    struct Made {
        std::string folder;
        int lock = -1;
    };
    std::vector<Made> made;
    for (const Case& test : cases) {
        char folder[] = "/tmp/tnt-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        std::ofstream(fs::path(folder) / "a-name") << "x";
        Made one {folder};
        if (test.locked) {
            one.lock = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_EQ(::flock(one.lock, LOCK_SH), 0);
        }
        if (!test.touchedLately)
            fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::minutes(5));
        made.push_back(one);
    }

    ProgramRun run;
    run.arguments = {"--gtest_filter=TestProcessBootstrapFolder.EachProcessHasOneOfItsOwnClosedToOthersThatGoesWithIt"};
    run.environment = {std::string(kShowFolderVariable) + "=1", "TONARA_BOOTSTRAP_DIR"};
    const auto result = runProgram(std::filesystem::read_symlink("/proc/self/exe"), run);
    ASSERT_EQ(result.status, 0) << result.errors;

    for (std::size_t index = 0; index < made.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        // Our own lock would keep the wait below waiting for good.
        const bool gone = cases[index].locked ? !fs::exists(made[index].folder) : goneOnceSweepsLetGo(made[index].folder);
        EXPECT_EQ(gone, cases[index].removed) << made[index].folder;
        if (made[index].lock >= 0)
            ::close(made[index].lock);
        fs::remove_all(made[index].folder);
    }
}

} // namespace
