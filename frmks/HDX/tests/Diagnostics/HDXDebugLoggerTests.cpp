// HDXDebugLoggerTests: the "ORB" debugger object, present only with the framework's class, and its activation that tails the ring to standard error.
#include "HDXDebugLogger.h"
#include "tracebuffer.h"

#include "ClassRegistry.h"
#include "MWDebugger.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

using namespace std::chrono_literals;
using platform::foundation::Value;

namespace {

// Standard error goes into a memory file for the life of this object.
class StandardErrorCapture {
public:
    StandardErrorCapture() : m_file(memfd_create("stderr", 0)), m_saved(dup(STDERR_FILENO))
    {
        dup2(m_file, STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        close(m_file);
    }
    std::string text() const
    {
        struct stat info {};
        fstat(m_file, &info);
        std::string text(size_t(info.st_size), '\0');
        ssize_t count = pread(m_file, text.data(), text.size(), 0);
        text.resize(count > 0 ? size_t(count) : 0);
        return text;
    }

private:
    int m_file;
    int m_saved;
};

int tailThreads()
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* task = tasks ? readdir(tasks) : nullptr) {
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "HDXDebugLogger")
            ++count;
    }
    if (tasks)
        closedir(tasks);
    return count;
}

} // namespace

TEST(HDXDebugLogger, YieldsTheORBDebuggerOnlyWhenTheFrameworkClassIsPresent)
{
    marrow::ClassRegistry::setFrameworkLoaded(false);
    EXPECT_EQ(HDXDebugLogger::alloc(), nullptr);
    EXPECT_FALSE(marrow::ClassRegistry::lookUpClass("HDXDebugger")) << "nothing registered without the framework";
    marrow::ClassRegistry::setFrameworkLoaded(true);

    std::shared_ptr<MWDebugger> debugger = HDXDebugLogger::alloc();
    ASSERT_NE(debugger, nullptr);
    EXPECT_EQ(marrow::ClassRegistry::superclassName("HDXDebugger"), "MWDebugger");
    EXPECT_EQ(debugger->debuggerName(), "ORB");
    EXPECT_EQ(debugger->debuggerOptions(), MWDebugger().debuggerOptions() | 1u);
    struct Row {
        const char* key;
        Value expected;
    };
    const Row rows[] = {{"debuggerName", Value("ORB")}, {"debuggerOptions", Value()}, {"", Value()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(debugger->valueForKey(row.key), row.expected);
    }
    std::shared_ptr<MWDebugger> second = HDXDebugLogger::alloc();
    EXPECT_NE(second, nullptr) << "a second allocation finds the subclass registered";
    EXPECT_NE(second, debugger);
    EXPECT_EQ(tailThreads(), 0) << "allocation alone starts nothing";
}

// Activation is once per process; gtest_discover_tests gives this test its own.
TEST(HDXDebugLogger, ActivationTailsTheRingToStandardErrorWithOneThread)
{
    std::string ringName = "dl" + std::to_string(getpid());
    setenv("HDX_LOG_RING", ringName.c_str(), 1);
    tracebuffer_t ring = tracebuffer_create(ringName.c_str(), 0, false, true);
    ASSERT_NE(ring, nullptr);
    ASSERT_GT(tracebuffer_write(ring, "earlier\n", 8), 0);
    {
        StandardErrorCapture standardError;
        platform::testing::World world;
        HDXDebugLogger::_logf("@[HDR]before activation\n");
        std::shared_ptr<MWDebugger> debugger = HDXDebugLogger::alloc();
        ASSERT_NE(debugger, nullptr);
        debugger->activate();
        debugger->activate();
        HDXDebugLogger::alloc()->activate();
        EXPECT_EQ(tailThreads(), 1);
        EXPECT_EQ(standardError.text(),
            "================================================================\n"
            "==== [ORB (History)] ===========================================\n"
            "================================================================\n"
            "\n"
            "earlier\n"
            "\n\n\n");

        ASSERT_GT(tracebuffer_write(ring, "later\n", 6), 0);
        EXPECT_TRUE(world.advanceUntil([&] { return standardError.text().ends_with("\n\n\nlater\n"); }, 1s));
        HDXDebugLogger::_logf("@[HDR]%s\n", "noted");
        EXPECT_TRUE(std::regex_search(standardError.text(),
            std::regex("later\\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} HDXDebugLogger\\[" + std::to_string(getpid())
                + "\\]: noted\\n$")));
    }
    tracebuffer_destroy(ring);
    setenv("HDX_LOG_RING", "off", 1); // Back to no ring, as every test runs.
}
