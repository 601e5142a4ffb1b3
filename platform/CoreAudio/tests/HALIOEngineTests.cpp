// HALIOEngineTests: the IO threads' scheduling, and periods skipped while a cycle overran.
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/RealTimeRegion.h"
#include "platform/System/testing/RealTimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include <sched.h>

using namespace platform::coreaudio;
using namespace std::chrono_literals;

namespace {

DeviceDescription stereoOutput()
{
    DeviceDescription device;
    device.uid = "Output";
    device.name = device.uid;
    DeviceSideDescription side;
    StreamDescription stream;
    stream.format = {48000, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked, 8, 1, 8, 2, 32, 0};
    side.streams.push_back(stream);
    device.output = side;
    return device;
}

// What one IO procedure saw, and a cycle it is told to block in.
struct Procedure {
    std::atomic<int> cycles {0};
    std::atomic<double> lastSampleTime {-1};
    std::atomic<int> policy {-1};
    int blockInCycle = 0;
    platform::dispatch::Semaphore release;

    static OSStatus run(AudioObjectID, const AudioTimeStamp* now, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
        const AudioTimeStamp*, void* clientData)
    {
        auto& self = *static_cast<Procedure*>(clientData);
        self.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        self.lastSampleTime = now->mSampleTime;
        if (++self.cycles == self.blockInCycle)
            self.release.wait();
        return kAudioHardwareNoError;
    }
};

// Whether this process may give a thread real-time scheduling at all.
bool realTimeAllowed()
{
    bool allowed = false;
    std::thread([&] {
        sched_param parameters {};
        parameters.sched_priority = 1;
        allowed = sched_setscheduler(0, SCHED_FIFO, &parameters) == 0;
    }).join();
    return allowed;
}

} // namespace

TEST(HALIOEngine, RunsCyclesOnARealTimeThreadOfTheDevicesOwn)
{
    if (!realTimeAllowed())
        GTEST_SKIP() << "real-time scheduling is refused here";
    platform::testing::World world;
    auto hal = HAL::create();
    AudioObjectID device = hal->addDevice(stereoOutput());
    Procedure procedure;
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(hal->io().create(device, &Procedure::run, &procedure, &id), kAudioHardwareNoError);
    ASSERT_EQ(hal->io().start(device, id), kAudioHardwareNoError);
    world.advance(11ms);
    EXPECT_EQ(procedure.cycles, 1);
    EXPECT_EQ(procedure.policy, SCHED_FIFO);
    EXPECT_EQ(hal->io().stop(device, id), kAudioHardwareNoError);
    hal->io().shutdown();
}

TEST(HALIOEngine, PeriodsThatPassDuringAnOverrunAreSkippedCountedAndReported)
{
    platform::testing::World world;
    auto hal = HAL::create();
    AudioObjectID device = hal->addDevice(stereoOutput());
    std::atomic<int> overloads {0};
    auto listener = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [&](UInt32, const AudioObjectPropertyAddress*) { ++overloads; });
    const AudioObjectPropertyAddress overload {kFourCC("over"), kAudioObjectPropertyScopeGlobal, 0};
    ASSERT_EQ(hal->addListenerBlock(device, overload, platform::dispatch::Queue::main(), listener), kAudioHardwareNoError);

    // 512 frames at 48 kHz: periods start every 10.667 ms. The second cycle
    // (at 21.3 ms) blocks until 62 ms, so the periods of 32 and 42.7 ms pass
    // wholly during it; the one of 53.3 ms is late but still runs.
    Procedure procedure;
    procedure.blockInCycle = 2;
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(hal->io().create(device, &Procedure::run, &procedure, &id), kAudioHardwareNoError);
    ASSERT_EQ(hal->io().start(device, id), kAudioHardwareNoError);
    world.advance(22ms);
    EXPECT_EQ(procedure.cycles, 2);
    world.advance(40ms);
    EXPECT_EQ(hal->io().skippedPeriods(device), 0u) << "nothing is counted while the cycle still runs";
    EXPECT_EQ(overloads, 0);

    procedure.release.signal();
    world.advance(1ms);
    world.runUntilIdle();
    EXPECT_EQ(procedure.cycles, 3);
    EXPECT_EQ(procedure.lastSampleTime, 4 * 512.0) << "the skipped periods' frames are gone from the timeline";
    EXPECT_EQ(hal->io().skippedPeriods(device), 2u);
    EXPECT_EQ(overloads, 1);

    // On time again from 64 ms: ten more cycles, no more skips and no more notices.
    world.advance(100ms);
    world.runUntilIdle();
    EXPECT_EQ(procedure.cycles, 13);
    EXPECT_EQ(hal->io().skippedPeriods(device), 2u);
    EXPECT_EQ(overloads, 1);

    EXPECT_EQ(hal->io().stop(device, id), kAudioHardwareNoError);
    hal->io().shutdown();
    EXPECT_EQ(hal->removeListenerBlock(device, overload, platform::dispatch::Queue::main(), listener), kAudioHardwareNoError);
}

TEST(HALIOEngine, ARestartedDeviceRunsOneCycleAtATime)
{
    // Stopping and starting again from inside a cycle: the new IO thread waits
    // for the old one's cycle to end before its own first.
    struct Restarter {
        HAL* hal = nullptr;
        AudioObjectID device = 0;
        AudioDeviceIOProcID id = nullptr;
        std::atomic<int> inside {0};
        std::atomic<int> overlaps {0};
        std::atomic<int> cycles {0};
        static OSStatus run(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
            const AudioTimeStamp*, void* clientData)
        {
            auto& self = *static_cast<Restarter*>(clientData);
            if (self.inside.fetch_add(1) != 0)
                ++self.overlaps;
            if (++self.cycles % 3 == 0) {
                self.hal->io().stop(self.device, self.id);
                self.hal->io().start(self.device, self.id);
            }
            self.inside.fetch_sub(1);
            return kAudioHardwareNoError;
        }
    };
    platform::testing::World world;
    auto hal = HAL::create();
    Restarter restarter;
    restarter.hal = hal.get();
    restarter.device = hal->addDevice(stereoOutput());
    ASSERT_EQ(hal->io().create(restarter.device, &Restarter::run, &restarter, &restarter.id), kAudioHardwareNoError);
    ASSERT_EQ(hal->io().start(restarter.device, restarter.id), kAudioHardwareNoError);
    world.advance(200ms);
    EXPECT_GE(restarter.cycles, 15);
    EXPECT_EQ(restarter.overlaps, 0);
    EXPECT_EQ(hal->io().skippedPeriods(restarter.device), 0u);
    hal->io().shutdown();
}

namespace {

StoredProperty scalarProperty(const void* value, size_t size)
{
    StoredProperty property;
    property.bytes.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
    property.settable = true;
    return property;
}

// What each cycle handed the procedure: its frames (from the first output buffer) and sample time.
struct ShapeRecorder {
    std::atomic<int> cycles {0};
    std::atomic<UInt32> frames {0};
    std::atomic<double> sampleTime {-1};
    // From cycle `openFrom` to `closeAt` the IO thread stays inside a real-time region between its cycles, so a
    // guard counts all it does there, the engine's own steps included.
    int openFrom = 0;
    int closeAt = 0;

    static OSStatus run(AudioObjectID, const AudioTimeStamp* now, const AudioBufferList*, const AudioTimeStamp*,
        AudioBufferList* output, const AudioTimeStamp*, void* clientData)
    {
        auto& self = *static_cast<ShapeRecorder*>(clientData);
        static thread_local std::optional<platform::system::RealTimeRegion> t_open;
        const int cycle = ++self.cycles;
        if (cycle == self.openFrom)
            t_open.emplace();
        if (cycle == self.closeAt)
            t_open.reset();
        if (output && output->mNumberBuffers > 0 && output->mBuffers[0].mNumberChannels > 0)
            self.frames = output->mBuffers[0].mDataByteSize / (sizeof(Float32) * output->mBuffers[0].mNumberChannels);
        self.sampleTime = now->mSampleTime;
        return kAudioHardwareNoError;
    }
};

} // namespace

TEST(HALIOEngine, ARunningDeviceTakesABufferSizeOrRateSetMeanwhileFromItsNextCycle)
{
    struct Row {
        const char* name;
        AudioObjectPropertySelector selector;
        UInt32 frames;       // The value set, for "fsiz".
        Float64 rate;        // The value set, for "nsrt".
        UInt32 cycleFrames;  // What the next cycle holds.
        bool timelineRestarts;
    };
    const Row rows[] = {
        {"buffer size", kFourCC("fsiz"), 256, 0, 256, false},
        {"nominal rate", kFourCC("nsrt"), 0, 44100, 512, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        auto hal = HAL::create();
        const AudioObjectID device = hal->addDevice(stereoOutput());
        ShapeRecorder recorder;
        AudioDeviceIOProcID id = nullptr;
        ASSERT_EQ(hal->io().create(device, &ShapeRecorder::run, &recorder, &id), kAudioHardwareNoError);
        ASSERT_EQ(hal->io().start(device, id), kAudioHardwareNoError);
        world.advance(32ms);
        ASSERT_EQ(recorder.cycles, 3);
        EXPECT_EQ(recorder.frames, 512u);
        EXPECT_EQ(recorder.sampleTime, 2 * 512.0);

        const AudioObjectPropertyAddress address {row.selector, kAudioObjectPropertyScopeGlobal, 0};
        if (row.frames)
            hal->setProperty(device, address, scalarProperty(&row.frames, sizeof row.frames));
        else
            hal->setProperty(device, address, scalarProperty(&row.rate, sizeof row.rate));
        world.advance(11ms);
        ASSERT_GE(recorder.cycles, 4);
        EXPECT_EQ(recorder.frames, row.cycleFrames);
        if (row.timelineRestarts)
            EXPECT_EQ(recorder.sampleTime, 0.0);
        else
            EXPECT_EQ(recorder.sampleTime, 3 * 512.0);
        hal->io().shutdown();
    }
}

TEST(HALIOEngine, ACycleFollowsTheBufferSizeAndRateWithoutAHeapCallOrALock)
{
    using platform::system::testing::RealTimeGuard;
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "the counting guard is not linked in this build";
    platform::testing::World world;
    auto hal = HAL::create();
    const AudioObjectID device = hal->addDevice(stereoOutput());
    ShapeRecorder recorder;
    AudioDeviceIOProcID id = nullptr;
    ASSERT_EQ(hal->io().create(device, &ShapeRecorder::run, &recorder, &id), kAudioHardwareNoError);
    ASSERT_EQ(hal->io().start(device, id), kAudioHardwareNoError);
    world.advance(32ms);
    ASSERT_EQ(recorder.cycles, 3);

    // The named steps alone (following the configuration, the procedure): nothing at all.
    {
        RealTimeGuard guard;
        world.advance(107ms);
        EXPECT_EQ(recorder.cycles, 13);
        EXPECT_EQ(guard.heapCalls(), 0u) << guard.report();
        EXPECT_EQ(guard.locks(), 0u) << guard.report();
    }

    // Everything the IO thread does between two procedure calls (the mix's
    // bookkeeping has locks and heap calls of its own): none of it reads the
    // HAL's store for the two properties.
    recorder.openFrom = 15;
    recorder.closeAt = 25;
    {
        RealTimeGuard guard;
        world.advance(128ms);
        EXPECT_EQ(recorder.cycles, 25);
        EXPECT_GT(guard.locks(), 0u) << "the open region saw the IO thread's own steps";
        EXPECT_EQ(guard.report().find("storedProperty"), std::string::npos) << guard.report();
    }
    hal->io().shutdown();
}
