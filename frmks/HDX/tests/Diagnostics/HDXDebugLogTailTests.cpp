// HDXDebugLogTailTests: the history banner, live records, the loss banner and the "@[HDR]" prefix, on private rings and the virtual clock.
#include "HDXDebugLogTail.h"
#include "tracebuffer.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr const char* kHistoryBanner =
    "================================================================\n"
    "==== [ORB (History)] ===========================================\n"
    "================================================================\n"
    "\n";

// The text a tail wrote, collected from its thread.
class Written {
public:
    HDXDebugLogTail::Writer writer()
    {
        return [this](std::string_view text) {
            std::lock_guard guard(m_lock);
            m_text.append(text);
        };
    }
    std::string text() const
    {
        std::lock_guard guard(m_lock);
        return m_text;
    }
    bool contains(std::string_view fragment) const { return text().find(fragment) != std::string::npos; }

private:
    mutable std::mutex m_lock;
    std::string m_text;
};

// A ring of this process's own that the tail reads through HDX_LOG_RING.
class PrivateRing {
public:
    explicit PrivateRing(const std::string& suffix)
        : m_name("dt" + std::to_string(getpid()) + "-" + suffix)
    {
        setenv("HDX_LOG_RING", m_name.c_str(), 1);
    }
    ~PrivateRing()
    {
        tracebuffer_destroy(m_ring);
        setenv("HDX_LOG_RING", "off", 1); // Back to no ring, as every test runs.
    }
    bool create()
    {
        m_ring = tracebuffer_create(m_name.c_str(), 0, false, true);
        return m_ring != nullptr;
    }
    void write(std::string_view record) { ASSERT_GE(tracebuffer_write(m_ring, record.data(), record.size()), 0); }

private:
    std::string m_name;
    tracebuffer_t m_ring = nullptr;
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

// A joined thread can stay listed in /proc for a moment after its join
// returns, so an earlier tail's thread may still be counted: wait for it to go.
int settledTailThreads()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int count = tailThreads();
    while (count > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        count = tailThreads();
    }
    return count;
}

// What "@[HDR]" becomes: local time with milliseconds, the class, the pid.
std::string prefixPattern()
{
    return R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} HDXDebugLogger\[)" + std::to_string(getpid()) + R"(\]: )";
}

} // namespace

TEST(HDXDebugLogTail, CopiesTheHistoryUnderItsBannerOnce)
{
    struct Row {
        const char* name;
        std::vector<std::string> records;
        std::string expected;
    };
    const Row rows[] = {
        {"an empty ring writes no banner", {}, ""},
        {"only empty records write no banner", {"", std::string("\0after a zero", 13)}, ""},
        {"records under the banner, then three newlines", {"one\n", "two\n"},
            std::string(kHistoryBanner) + "one\ntwo\n\n\n\n"},
        {"a record ends at its first zero byte", {"", std::string("kept\n\0dropped", 13), "last\n"},
            std::string(kHistoryBanner) + "kept\nlast\n\n\n\n"},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        PrivateRing ring("history" + std::to_string(index++));
        ASSERT_TRUE(ring.create());
        for (const std::string& record : row.records)
            ring.write(record);
        Written written;
        HDXDebugLogTail tail(written.writer());
        int before = settledTailThreads();
        tail.setEnabled(true);
        EXPECT_EQ(written.text(), row.expected) << "written before setEnabled returns";
        tail.setEnabled(true);
        world.advance(50ms);
        EXPECT_EQ(tailThreads(), before + 1) << "enabling twice starts one thread";
        EXPECT_NE(tail.threadID(), 0);
        EXPECT_EQ(written.text(), row.expected) << "the history is written once";
    }
}

TEST(HDXDebugLogTail, TailsNewRecordsAndMarksALossBeforeTheNextOne)
{
    platform::testing::World world;
    PrivateRing ring("live");
    ASSERT_TRUE(ring.create());
    Written written;
    HDXDebugLogTail tail(written.writer());
    tail.setEnabled(true);
    world.runUntilIdle(); // The first pass is over: the tail waits.

    ring.write("live one\n");
    world.advance(4ms);
    EXPECT_EQ(written.text(), "") << "the next pass is 5 ms after the first";
    world.advance(1ms);
    EXPECT_EQ(written.text(), "live one\n") << "no banner for records that arrive while tailing";

    tail.setEnabled(false);
    // More records than the ring holds, all between two passes: the oldest
    // are dropped and the first one read reports the loss.
    constexpr int kFlood = 2100;
    for (int index = 0; index < kFlood; ++index)
        ring.write("r" + std::to_string(index) + "\n");
    ASSERT_TRUE(world.advanceUntil([&] { return written.contains("r2099\n"); }, 1s)) << "disabling has no effect";

    std::string text = written.text();
    std::smatch match;
    const std::regex banner("^live one\\n\\n\\n(" + prefixPattern() + ")ERROR: \\*{36}\\n"
        "\\1ERROR: \\*\\*\\* ORB debug log data was lost! \\*\\*\\*\\n"
        "\\1ERROR: \\*{36}\\n\\n\\n(r\\d+)\\n");
    ASSERT_TRUE(std::regex_search(text, match, banner)) << text.substr(0, 400);
    EXPECT_NE(match[2].str(), "r0") << "the oldest records were dropped";
    EXPECT_EQ(text.find("data was lost"), text.rfind("data was lost")) << "one banner for one loss";
    EXPECT_TRUE(text.ends_with("r2098\nr2099\n"));
}

TEST(HDXDebugLogTail, PollsForARingThatAppearsLater)
{
    platform::testing::World world;
    PrivateRing ring("late");
    Written written;
    HDXDebugLogTail tail(written.writer());
    tail.setEnabled(true);
    world.runUntilIdle();
    world.advance(25ms);
    ASSERT_TRUE(ring.create());
    ring.write("late\n");
    world.advance(4ms);
    EXPECT_EQ(written.text(), "") << "without a ring the tail looks every 10 ms";
    world.advance(1ms);
    EXPECT_EQ(written.text(), "late\n") << "a ring found while tailing has no history banner";
}

TEST(HDXDebugLogTail, ReplacesEveryHeaderMarkBeforeFormatting)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        const char* format;
        std::string pattern;
    };
    const Row rows[] = {
        {"two marks, one prefix", "@[HDR]a %d\n@[HDR]b\n", "(" + prefixPattern() + ")a 7\\n\\1b\\n"},
        {"no mark", "100%% plain %d\n", "100% plain 7\\n"},
        {"a mark's look-alike stays", "@[HD]x\n", "@\\[HD\\]x\\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Written written;
        HDXDebugLogTail tail(written.writer());
        tail.logf(row.format, 7);
        EXPECT_TRUE(std::regex_match(written.text(), std::regex(row.pattern))) << written.text();
    }
}
