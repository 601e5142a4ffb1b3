// Every test process serves its names from a bootstrap folder of its own, so
// that tests running at once never hear each other's notifications or reach
// each other's daemons; the folder goes with the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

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

} // namespace
