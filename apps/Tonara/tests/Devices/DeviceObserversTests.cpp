// DeviceObserversTests: what installing a device's observers does once, how its changes are announced (held while a
// mouse button is down), and the icon and reachability notifications, on the virtual clock.
#include "HDXDevice+TNDeviceObservers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDeviceNotices.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "ObservedDeviceWorld.h"
#include "platform/Combine/AnyCancellable.h"

using namespace std::chrono_literals;
using namespace observed_test;
using platform::foundation::Value;
using platform::observation::NotificationCenter;

namespace {

// Exercises installObservers on simulated devices and counts what reaches the outside: change
// signals, posted notifications, shown notices and stored subscriptions. countSignals and
// countPosts subscribe a counter to one device, and the fixture's tokens and observers keep those
// subscriptions until the test ends. Queued work runs only when a test drives the virtual clock
// with runUntilIdle or advance, so a check placed before such a call sees just what happened
// synchronously. Where installation itself would announce something, a test lets the clock run
// idle first and then starts or resets its counter.
class DeviceObserversTest : public ObservedDeviceTest {
protected:
    // Counts the device's change signals from now on.
    int& countSignals(const DevicePtr& device)
    {
        // The token has to be stored: a Combine subscription is cancelled when its AnyCancellable
        // is destroyed, so a dropped one would leave the count at zero.
        tokens.push_back(changes(*device).sink([this](const auto&) { ++signals; }));
        // Handing out a reference lets the caller watch later signals arrive and set the count
        // back to zero between phases.
        return signals;
    }
    int countPosts(const char* name, const DevicePtr& device, int& counter)
    {
        // Passing the device as the object limits the count to posts about that device; other
        // devices' posts under the same name are ignored.
        observers.push_back(NotificationCenter::defaultCenter().addObserver(name, device.get(), nullptr,
            [&counter](const auto&) { ++counter; }));
        return counter;
    }

    int signals = 0;
    std::vector<platform::combine::AnyCancellable> tokens;
    std::vector<std::shared_ptr<NotificationCenter::Observer>> observers;
};

TEST_F(DeviceObserversTest, ASecondInstallationAddsNothing)
{
    auto speakers = device("Speakers");
    EXPECT_FALSE(observersInstalled(speakers));
    installObservers(speakers);
    ASSERT_TRUE(observersInstalled(speakers));
    const size_t subscriptions = installedObservers().at(speakers).size();
    int reachability = 0;
    countPosts(TNDeviceReachabilityDidChangeNotification, speakers, reachability);
    world.runUntilIdle();
    // The first installation posts reachability itself. Those posts have been let through by now,
    // so anything counted from here on belongs to the second call.
    reachability = 0;

    installObservers(speakers);
    world.runUntilIdle();
    EXPECT_EQ(installedObservers().size(), 1u);
    EXPECT_EQ(installedObservers().at(speakers).size(), subscriptions);
    EXPECT_EQ(reachability, 0) << "the installation's own steps do not run again";
}

TEST_F(DeviceObserversTest, InstallationGivesTheDeviceItsSettingLocks)
{
    auto speakers = device("Speakers");
    // Establishes that the five locks found below come from the installation; the second call must
    // leave them at five, not ten.
    ASSERT_TRUE(deviceSettingLocks(*speakers).empty());
    installObservers(speakers);
    EXPECT_EQ(deviceSettingLocks(*speakers).size(), 5u);
    installObservers(speakers);
    EXPECT_EQ(deviceSettingLocks(*speakers).size(), 5u);
}

TEST_F(DeviceObserversTest, VolumeIsAnnouncedAtOnceOrOnceAfterTheMouseRelease)
{
    auto speakers = device("Speakers");
    installObservers(speakers);
    world.runUntilIdle();
    // Subscribed only after the installation has run idle, so its own announcements cannot enter
    // the count.
    int& signals = countSignals(speakers);

    ASSERT_TRUE(tnSetVolume(*speakers, 0.4));
    world.runUntilIdle();
    EXPECT_EQ(signals, 1) << "no button down: at once";

    platform::appkit::Pointer::press(0);
    // Steps the volume from 0.39 down to 0.30 over 100 ms. Each value differs from the one before,
    // so all ten are real changes.
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(tnSetVolume(*speakers, 0.4 - step * 0.01));
        world.advance(10ms);
    }
    world.advance(1s);
    EXPECT_EQ(signals, 1) << "held while the button is down";
    platform::appkit::Pointer::release(0);
    world.advance(50ms);
    EXPECT_EQ(signals, 2) << "ten changes, one signal after the release";
    // A waiting task per change would show here: ten changes could then bring up to ten signals,
    // some of them later than the 50 ms just checked.
    world.advance(1s);
    EXPECT_EQ(signals, 2) << "no second waiting task announces again";
}

TEST_F(DeviceObserversTest, ASampleRateChangeIsAnnouncedAtOnceWithItsNoticeWhileAButtonIsHeld)
{
    auto speakers = device("Speakers");
    installObservers(speakers);
    world.runUntilIdle();
    int& signals = countSignals(speakers);

    platform::appkit::Pointer::press(0);
    ASSERT_TRUE(tnSetSampleRate(*speakers, 44100));
    world.runUntilIdle();
    // Only a lower bound: what matters is that a signal comes while the button is still down,
    // unlike a volume change, which would leave the count at 0.
    EXPECT_GE(signals, 1);
    EXPECT_EQ(shownNotices(), std::vector<std::string>{"com.velmora.tonara.notification.SampleRateChanged: Sample Rate Changed | "
                                                       "The sample rate of \u201CSpeakers\u201D was changed to 44100 Hz."});
}

TEST_F(DeviceObserversTest, TheCurrentVolumeMeetsTheMaximumAtInstallationAndOtherObserversSeeNoInitialValue)
{
    auto speakers = device("Speakers");
    ASSERT_TRUE(setMaxVolume(*speakers, 0.3));
    world.runUntilIdle();
    // Setting a maximum of 0.3 leaves the volume at 0.5 as long as no observers are installed, so
    // the drop to 0.3 below can only come from the installation.
    ASSERT_DOUBLE_EQ(speakers->volume(), 0.5);
    int& signals = countSignals(speakers);
    installObservers(speakers);
    world.advance(2s);
    EXPECT_NEAR(speakers->volume(), 0.3, 1e-6) << "clamped at once";
    EXPECT_EQ(shownNotices().size(), 1u) << "the maximum-volume notice, and no sample-rate notice for the current rate";
    // The clamping may itself signal, so the count restarts here; the further second shows that
    // nothing delayed is still waiting to announce.
    signals = 0;
    world.advance(1s);
    EXPECT_EQ(signals, 0);
}

TEST_F(DeviceObserversTest, InstallationAnnouncesReachabilityThreeTimesOnTheMainQueue)
{
    auto speakers = device("Speakers");
    int reachability = 0;
    countPosts(TNDeviceReachabilityDidChangeNotification, speakers, reachability);
    installObservers(speakers);
    EXPECT_EQ(reachability, 0) << "shortly after, not within the installation";
    world.runUntilIdle();
    EXPECT_EQ(reachability, 3) << "connected, connecting and activating";

    // Hiding the device re-announces its reachability.
    setHiddenFromUI(*speakers, true);
    world.runUntilIdle();
    // Three posts came from the installation, so a fourth is the least that shows hiding had an
    // effect; the exact number is left open.
    EXPECT_GE(reachability, 4);
}

TEST_F(DeviceObserversTest, AHiddenSoundEffectsDeviceIsCheckedTwiceAtInstallation)
{
    auto speakers = device("Speakers");
    auto headphones = device("Headphones");
    setHiddenFromUI(*speakers, true);
    world.runUntilIdle();
    int asked = 0;
    setPreferredOrderAnswers({.replacementDevice = [&](const DevicePtr& device, bool forSoundEffects) {
        // Questions about other devices, or for a purpose other than sound effects, get the same
        // answer but are not counted.
        if (device == speakers && forSoundEffects)
            ++asked;
        return headphones;
    }});
    installObservers(speakers);
    // The clock has not run since the installation, so both checks happen inside the call itself.
    EXPECT_EQ(asked, 2) << "the sound-effects subscription's current value, then the direct check";
}

TEST_F(DeviceObserversTest, OnlyEarbudsHaveAListeningModeAndOnlyBluetoothInputsTheirRoleWatch)
{
    auto speakers = device("Speakers");
    auto pods = device("Pods");
    auto headsetOutput = device("Headset");
    auto headsetInput = device("Headset", true);
    ASSERT_TRUE(pods->isAirPods());
    for (const auto& each : {speakers, pods, headsetOutput, headsetInput})
        installObservers(each);
    // The speakers set the baseline, so the other devices are compared by difference and a
    // subscription added for all devices alike does not upset the test.
    const size_t plain = installedObservers().at(speakers).size();
    EXPECT_EQ(installedObservers().at(pods).size(), plain + 1) << "the listening mode";
    EXPECT_EQ(installedObservers().at(headsetOutput).size(), plain) << "a Bluetooth output watches no input role";
    EXPECT_EQ(installedObservers().at(headsetInput).size(), plain + 2) << "default input and output-only";
}

TEST_F(DeviceObserversTest, AnIconChangeDropsTheIconCacheAndTellsOnTheMainQueue)
{
    auto speakers = device("Speakers");
    installObservers(speakers);
    world.runUntilIdle();
    auto before = templateIcon(*speakers, {16, 16});
    ASSERT_TRUE(before);
    // Without this check the inequality at the end would prove nothing, since icons drawn anew on
    // every call would differ anyway.
    ASSERT_EQ(templateIcon(*speakers, {16, 16}), before) << "cached";
    int icons = 0;
    countPosts(TNDeviceIconDidChangeNotification, speakers, icons);

    speakers->setDeviceIconName("headphones");
    world.runUntilIdle();
    EXPECT_EQ(icons, 1);
    auto after = templateIcon(*speakers, {16, 16});
    ASSERT_TRUE(after);
    EXPECT_NE(after, before) << "drawn afresh";
}

TEST_F(DeviceObserversTest, ANameChangeDropsTheCachedDisplayName)
{
    auto speakers = device("Speakers");
    // Reading the name before the rename puts "Speakers" in the cache; otherwise there would be no
    // stale entry for the observer to drop.
    EXPECT_EQ(speakers->displayName(), "Speakers");
    installObservers(speakers);
    devices.hal->renameDevice(devices.id("Speakers"), "Desk Speakers");
    world.runUntilIdle();
    EXPECT_EQ(speakers->displayName(), "Desk Speakers");
}

} // namespace
