// HDXSessionSteadyCycleTests: a running session's device IO cycle and processing cycle, a thousand cycles long, allocate nothing and lock only where the design says.
#include "HDXCATapNode.h"
#include "HDXCaptureTarget.h"
#include "HDXDispatchQueue.h"
#include "HDXProcess.h"
#include "HDXProcessReference.h"
#include "HDXSessionRunner.h"
#include "ZLDebug.h"

#include "../Devices/DeviceTestWorld.h"

#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/System/Privacy.h"
#include "platform/System/testing/RealTimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;
using platform::system::testing::RealTimeGuard;

namespace {

// An application plays a tone to the speakers; a session taps it there and plays to the headphones.
const char* kTappedWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "output": {"streams": [{"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}}
  ],
  "defaults": {"output": "Speakers"}
})";

struct Counted {
    uint64_t cycles = 0;
    uint64_t heapCalls = 0;
    uint64_t locks = 0;
    uint64_t plainLocks = 0;
    std::string details;
};

// Runs the session for a thousand periods of 512 frames after it settled, counting what its real-time regions do.
// `cycles` counts the processing cycles (the output node's block).
Counted runSteadily(devices_test::DeviceTestWorld& world, HDXSessionRunner& runner, const std::atomic<uint64_t>& cycles)
{
    runner.start();
    // The first cycles make the buffers and start the traces.
    world.world.advance(100ms);
    const uint64_t before = cycles.load();
    // The stream analyzers write their DEBUG lines from the IO thread, by
    // design; hidden, those lines are not built, and nothing else may allocate.
    ZLSetLog(ZLLogLevelInfo);
    RealTimeGuard guard;
    world.world.advance(10667ms);
    Counted counted {cycles.load() - before, guard.heapCalls(), guard.locks(), guard.plainLocks(), {}};
    ZLSetLog(ZLLogLevelDebug);
    for (const auto& each : guard.threads())
        counted.details += " thread " + std::to_string(each.thread) + ": " + std::to_string(each.heapCalls) + " heap calls, "
            + std::to_string(each.locks) + " locks, " + std::to_string(each.plainLocks) + " without priority inheritance;";
    counted.details += "\n" + guard.report();
    runner.stop();
    world.world.runUntilIdle();
    return counted;
}

// An output node whose block stands for the session's own work: it writes a level and counts the cycles.
void addCountingOutput(HDXSessionRunner& runner, const std::shared_ptr<HDXDevice>& device, std::atomic<uint64_t>& cycles)
{
    runner.addDevice(device, 2, std::nullopt, [&cycles](uint64_t, HDXBuffer& buffer) {
        std::fill_n(buffer.samples(), buffer.sampleCount(), 0.25f);
        cycles.fetch_add(1, std::memory_order_relaxed);
    });
}

} // namespace

TEST(HDXSessionSteadyCycle, AThousandCyclesOfOneDeviceAllocateNothingAndTakeOnlyTheLocksOfTheContextTheAnalyzersAndTheClock)
{
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "this build's sanitizer replaces the functions the guard counts";
    devices_test::DeviceTestWorld world;
    auto runner = HDXSessionRunner::init();
    std::atomic<uint64_t> cycles {0};
    addCountingOutput(*runner, world.device("Speakers", false), cycles);
    const Counted counted = runSteadily(world, *runner, cycles);
    ASSERT_GE(counted.cycles, 999u);
    EXPECT_EQ(counted.heapCalls, 0u) << counted.details;
    // Each lock left is one the design asks for. On the IO thread: the
    // context lock for the hand-over, and each of the two stream analyzers'
    // own. On the processing thread: the context lock twice (taking the input
    // over, handing the output back) and the session clock's, once per update.
    // The last cycle's processing may still be in flight.
    EXPECT_LE(counted.locks, 6 * (counted.cycles + 1)) << counted.details;
    // Ordinary threads take them too, so each passes a waiting real-time
    // thread's priority to its holder.
    EXPECT_EQ(counted.plainLocks, 0u) << counted.details;
}

TEST(HDXSessionSteadyCycle, AThousandCyclesOfATappedApplicationThroughAnAggregateAllocateNothing)
{
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "this build's sanitizer replaces the functions the guard counts";
    platform::system::Privacy::shared().reset();
    platform::system::Privacy::shared().setDecision("kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);
    {
        devices_test::DeviceTestWorld world {kTappedWorld};
        auto runner = HDXSessionRunner::init();
        HDXSource source;
        source.setExclusive(false);
        source.setMutingMode("never");
        auto player = HDXProcess::initWithReference(*HDXProcessReference::initWithString("{\"pid\":501}"));
        auto target = HDXCaptureTarget::initWithDevice(world.device("Speakers", false),
            {HDXChannelMapping::create(HDXChannel(1), HDXChannel(1)), HDXChannelMapping::create(HDXChannel(2), HDXChannel(2))},
            {HDXProcessList {player}, {}}, source);
        auto tap = HDXCATapNode::initWithTarget(target, 2, [](uint64_t, HDXBuffer&) { });
        ASSERT_NE(tap, nullptr);
        runner->queue()->dispatchSync([&] { runner->addDeviceNode(tap); });
        std::atomic<uint64_t> cycles {0};
        addCountingOutput(*runner, world.device("Headphones", false), cycles);
        const Counted counted = runSteadily(world, *runner, cycles);
        ASSERT_GE(counted.cycles, 999u);
        EXPECT_EQ(counted.heapCalls, 0u) << counted.details;
        EXPECT_LE(counted.locks, 6 * (counted.cycles + 1)) << counted.details;
        EXPECT_EQ(counted.plainLocks, 0u) << counted.details;
        runner.reset();
        tap.reset();
        world.world.runUntilIdle();
    }
    platform::system::Privacy::shared().reset();
}
