// HDXProfilerTests: report shares and indentation on the virtual clock, and the timed logger's interval.
#include "HDXProfiler.h"
#include "HDXTimedLogger.h"
#include "ZLLogCapture.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(HDXProfiler, ReportsSharesIndentedByNesting)
{
    platform::testing::World world;
    ZLLogCapture capture;
    HDXProfiler::executeWithName("unprofiled", [] {});
    EXPECT_TRUE(capture.records().empty()) << "no profiler, nothing recorded";
    // Timed blocks sleep on a managed thread, so the World moves time exactly.
    auto thread = platform::dispatch::Thread::start("profiled", [] {
        HDXProfiler::pushWithLabel("run");
        HDXProfiler::executeWithName("short", [] { platform::dispatch::sleepFor(1ms); });
        HDXProfiler::executeWithName("long", [] {
            platform::dispatch::sleepFor(2ms);
            HDXProfiler::executeWithName("inner", [] { platform::dispatch::sleepFor(1ms); });
        });
        HDXProfiler::pop();
    });
    world.advanceUntil([&] { return !capture.records().empty(); }, 1s);
    thread->join();
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 5);
    EXPECT_EQ(records[0].text,
        "run: 4000.000us (100.00%)\n"
        "  short: 1000.000us (25.00%)\n"
        "  long: 3000.000us (75.00%)\n"
        "    inner: 1000.000us (25.00%)\n");
}

TEST(HDXTimedLogger, RunsAtMostOncePerInterval)
{
    platform::testing::World world;
    HDXTimedLogger logger(1.0);
    int runs = 0;
    struct Step {
        std::chrono::milliseconds advance;
        int runs;
    };
    const Step steps[] = {{0ms, 1}, {999ms, 1}, {2ms, 2}, {500ms, 2}};
    for (const Step& step : steps) {
        world.advance(step.advance);
        logger.execute([&] { ++runs; });
        EXPECT_EQ(runs, step.runs);
    }
}
