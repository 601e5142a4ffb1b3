// Tests of the HAL running assertion on the virtual clock: the 10-second release, the newest release only, a missing clock device, a failed start, disabling.
#include "HDXAudioHALAssertion.h"
#include "HDXVirtualDeviceConfig.h"
#include "ZLLogCapture.h"
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/HALPropertyStore.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace platform::coreaudio;

namespace {

// Counts timer starts and stops on an assertion and checks, on the virtual clock, when the clock
// device runs and when it is let go. A test posts _timerDidStart() or _timerDidStop(), calls
// settle() so the assertion's queue catches up, then asks running(), which compares the
// assertion's view with the HAL's. The current HAL is shared by the whole process, so SetUp
// installs a new one and TearDown clears it. The assertion is a member and exists before SetUp
// runs, but no timer is started until the HAL is in place.
class HDXAudioHALAssertionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hal = HAL::create();
        HAL::setCurrent(m_hal);
    }
    void TearDown() override
    {
        // The assertion goes first, and the work it leaves behind runs while the HAL is still
        // current; clearing the HAL earlier would run that work without one.
        m_assertion.reset();
        m_world.runUntilIdle();
        HAL::setCurrent(nullptr);
    }

    // Adds an output-only device under the UID the assertion looks for at 44100 Hz and returns its
    // object ID. SetUp does not call it, so a test can start a timer before the device exists.
    AudioObjectID addClockDevice()
    {
        DeviceDescription clock;
        clock.uid = HDXVirtualDeviceConfig::clockDeviceUIDForSampleRate(44100);
        clock.name = "IOAudioClock:44100";
        clock.sampleRate = 44100;
        DeviceSideDescription side;
        StreamDescription stream;
        // The sizes must agree: 2 channels of 32 bits make 8 bytes a frame, and a packet holds 1
        // frame, so it has 8 bytes too.
        stream.format = {44100, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
        side.streams.push_back(stream);
        clock.output = side;
        return m_hal->addDevice(clock);
    }
    // Lets the assertion's queue run what was posted and moves the clock.
    void settle(platform::dispatch::Duration by = 0ms)
    {
        m_assertion->timerCount();   // A round trip through the queue.
        m_world.advance(by);
        // The first round trip puts a posted stop in effect before the clock moves, or its delay
        // would count from a later time; this one waits for what the advance itself set off.
        m_assertion->timerCount();
    }
    // True only if both the assertion and the HAL say the device runs. A false result does not
    // tell which of them disagrees, which is why some tests also check runningDeviceID().
    bool running(AudioObjectID device) { return m_assertion->runningDeviceID() == device && m_hal->io().isRunning(device); }

    platform::testing::World m_world;
    std::shared_ptr<HAL> m_hal;
    std::shared_ptr<HDXAudioHALAssertion> m_assertion = HDXAudioHALAssertion::create();
};

TEST_F(HDXAudioHALAssertionTest, RunsWhileATimerRunsAndLetsGoTenSecondsAfterTheLast)
{
    AudioObjectID clock = addClockDevice();
    EXPECT_EQ(m_assertion->deviceUID(), "com.velmora.ORB:IOAudioClock:44100");
    m_assertion->_timerDidStart();
    m_assertion->_timerDidStart();
    settle();
    EXPECT_TRUE(running(clock));

    m_assertion->_timerDidStop();
    // With two starts and one stop the count is still 1, so no release may be pending; 20 s is
    // twice the delay and would show one.
    settle(20s);
    EXPECT_TRUE(running(clock)) << "one timer still runs";

    m_assertion->_timerDidStop();
    // 9999 ms and then 1 ms make exactly 10 s after the last stop, which pins the release to the
    // millisecond.
    settle(9999ms);
    EXPECT_TRUE(running(clock)) << "released too early";
    settle(1ms);
    EXPECT_FALSE(running(clock));
    EXPECT_EQ(m_assertion->runningDeviceID(), 0u);
}

TEST_F(HDXAudioHALAssertionTest, AStartWithinTheReleaseDelayKeepsItRunning)
{
    // Timeline: the stop at 0 s would release at 10 s, but the start at 6 s cancels it, so the
    // device still runs at 12 s. The stop at 12 s sets a release for 22 s; the check at 18 s finds
    // the device running and the one at 22 s finds it stopped.
    AudioObjectID clock = addClockDevice();
    m_assertion->_timerDidStart();
    m_assertion->_timerDidStop();
    settle(6s);
    m_assertion->_timerDidStart();   // Cancels the pending release.
    settle(6s);
    EXPECT_TRUE(running(clock));
    m_assertion->_timerDidStop();    // A new release, due 10 s from now.
    settle(6s);
    EXPECT_TRUE(running(clock)) << "an older release stopped it";
    settle(4s);
    EXPECT_FALSE(running(clock));
}

TEST_F(HDXAudioHALAssertionTest, AMissingClockDeviceIsLoggedOnceAndFoundWhenItComes)
{
    ZLLogCapture capture;
    m_assertion->_timerDidStart();
    settle();
    // The count drops to 0 and returns to 1 with the device still absent, so the assertion has a
    // second occasion to report it; the log must still hold one line.
    m_assertion->_timerDidStop();
    m_assertion->_timerDidStart();
    settle();
    size_t lines = 0;
    for (const auto& text : capture.texts())
        lines += text.starts_with("No device com.velmora.ORB:IOAudioClock:44100 [") ? 1 : 0;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(m_assertion->runningDeviceID(), 0u);

    AudioObjectID clock = addClockDevice();   // The device list changes: the assertion looks again.
    // No timer call follows the new device: the count is still 1, and the change of the device
    // list alone has to bring the start.
    m_world.runUntil([&] { return m_assertion->runningDeviceID() == clock; });
    EXPECT_TRUE(running(clock));
    EXPECT_TRUE(capture.contains("Started on com.velmora.ORB:IOAudioClock:44100 (0) ["));
}

TEST_F(HDXAudioHALAssertionTest, AFailedStartCountsAsNotRunningAndIsLogged)
{
    AudioObjectID clock = addClockDevice();
    // A device without a nominal rate cannot run.
    m_hal->setProperty(clock, {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, 0}, HALPropertyStore::float64(0));
    ZLLogCapture capture;
    m_assertion->_timerDidStart();
    settle();
    EXPECT_EQ(m_assertion->runningDeviceID(), 0u);
    EXPECT_FALSE(m_hal->io().isRunning(clock));
    // A failed start must also take back the IO procedure registered for it, or each new attempt
    // would leave one more on the device.
    EXPECT_EQ(m_hal->io().procedureCount(clock), 0u) << "the procedure that did not start is left behind";
    EXPECT_TRUE(capture.contains("Failed to start on com.velmora.ORB:IOAudioClock:44100 ("));
    EXPECT_FALSE(capture.contains("Started on"));

    // Once the device can run, the next update starts it.
    m_hal->setProperty(clock, {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, 0}, HALPropertyStore::float64(44100));
    m_assertion->_timerDidStart();
    settle();
    EXPECT_TRUE(running(clock));
}

TEST_F(HDXAudioHALAssertionTest, ADeviceThatGoesAwayIsLeftAndARestartForgetsTheProcedure)
{
    AudioObjectID clock = addClockDevice();
    m_assertion->_timerDidStart();
    settle();
    ASSERT_TRUE(running(clock));

    ZLLogCapture capture;
    m_hal->restartService();
    // The loss is noticed asynchronously, so the test waits for the log line before it reads the
    // device ID.
    m_world.runUntil([&] { return capture.contains("Lost on coreaudiod restart ["); });
    EXPECT_EQ(m_assertion->runningDeviceID(), 0u);

    m_hal->removeDevice(clock);
    AudioObjectID replaced = addClockDevice();
    // The replacement has the same UID but is a new object. No timer was stopped, so the count is
    // still 1 and the assertion starts on it unasked.
    m_world.runUntil([&] { return m_assertion->runningDeviceID() == replaced; });
    EXPECT_TRUE(running(replaced));
}

TEST_F(HDXAudioHALAssertionTest, DisabledItStopsAndStartsNoMore)
{
    AudioObjectID clock = addClockDevice();
    m_assertion->_timerDidStart();
    settle();
    ASSERT_TRUE(running(clock));
    m_assertion->_disable();
    // The clock does not move here: disabling stops the device at once, without the 10-second
    // delay, although a timer still counts as running.
    settle();
    EXPECT_FALSE(running(clock));
    m_assertion->_timerDidStart();
    settle();
    EXPECT_EQ(m_assertion->runningDeviceID(), 0u);
}

TEST(HDXAudioHALAssertionDeathTest, AStopWithoutAStartEndsTheProcess)
{
    // The assertion is made inside the statement, so it belongs to the child process of the death
    // test. The closing timerCount() waits for the queue; without it the child could finish before
    // the posted stop is handled.
    EXPECT_DEATH(
        {
            auto assertion = HDXAudioHALAssertion::create();
            assertion->_timerDidStop();
            assertion->timerCount();
        },
        "a timer stopped that never started");
}

} // namespace
