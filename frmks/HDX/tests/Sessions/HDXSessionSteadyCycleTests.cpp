// HDXSessionSteadyCycleTests: a running session's device IO cycle and processing cycle, a thousand cycles long, allocate nothing and lock only where the design says.
#include "HDXSessionRunner.h"

#include "../Devices/DeviceTestWorld.h"

#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/System/testing/RealTimeGuard.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::system::testing::RealTimeGuard;

TEST(HDXSessionSteadyCycle, AThousandCyclesAllocateNothingAndTakeOnlyTheLocksOfTheContextTheAnalyzersAndTheClock)
{
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "this build's sanitizer replaces the functions the guard counts";
    devices_test::DeviceTestWorld world;
    auto runner = HDXSessionRunner::init();
    // The node blocks stand for the session's own work; they only write a level.
    runner->addDevice(world.device("Speakers", false), 2, std::nullopt, [](uint64_t, HDXBuffer& buffer) {
        std::fill_n(buffer.samples(), buffer.sampleCount(), 0.25f);
    });
    runner->start();
    const AudioObjectID speakers = world.id("Speakers");
    // The first cycles make the buffers and start the traces.
    world.world.advance(100ms);
    const uint64_t before = world.hal->io().cycleCount(speakers);
    ASSERT_GT(before, 0u);

    RealTimeGuard guard;
    // 1000 periods of 512 frames at 48 kHz.
    world.world.advance(10667ms);
    const uint64_t cycles = world.hal->io().cycleCount(speakers) - before;
    const uint64_t heapCalls = guard.heapCalls();
    const uint64_t locks = guard.locks();
    std::string perThread;
    for (const auto& each : guard.threads())
        perThread += " thread " + std::to_string(each.thread) + ": " + std::to_string(each.heapCalls) + " heap calls, "
            + std::to_string(each.locks) + " locks;";
    const std::string report = guard.report();
    runner->stop();
    world.world.runUntilIdle();

    ASSERT_GE(cycles, 999u);
    EXPECT_EQ(heapCalls, 0u) << perThread << "\n" << report;
    // Each lock left is one the design asks for. On the IO thread: the
    // context lock for the hand-over, and each of the two stream analyzers'
    // own. On the processing thread: the context lock twice (taking the input
    // over, handing the output back) and the session clock's, once per update.
    // The last cycle's processing may still be in flight.
    EXPECT_LE(locks, 6 * (cycles + 1)) << perThread << "\n" << report;
}
