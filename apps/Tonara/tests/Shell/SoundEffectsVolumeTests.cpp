// SoundEffectsVolumeTests: the sound-effects controller over the system alert volume: its formulas both ways, its
// stored mute, a failed read, the change notice and the beep after a gesture.
#include "VolumeController.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Sound.h"
#include "platform/AudioToolbox/AudioServices.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/ObservationTracking.h"

using namespace std::chrono_literals;
using platform::audiotoolbox::AudioServicesTesting;

namespace {

// Drives the sound-effects VolumeController over the system alert volume. A stored level s reads
// as 1 + ln s, and a volume v is written as e^(v - 1), with both ends cut to silence and full. The
// two storage helpers go round the controller, so each direction is checked by itself. Alert
// volume and played sounds are shared by the whole process, which is why the fixture resets them
// before each test. Work that waits, such as the beep after a gesture, moves only when the world
// is run.
void storeAlertVolume(Float32 stored)
{
    ASSERT_EQ(AudioServicesSetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, sizeof stored, &stored), kAudioServicesNoError);
}

Float32 storedAlertVolume()
{
    // Starts outside the range of volumes, so a failed read cannot pass for a real level.
    Float32 stored = -1;
    UInt32 size = sizeof stored;
    EXPECT_EQ(AudioServicesGetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, &size, &stored), kAudioServicesNoError);
    return stored;
}

class SoundEffectsVolumeTest : public ::testing::Test {
protected:
    SoundEffectsVolumeTest()
    {
        AudioServicesTesting::reset();
        platform::appkit::Sound::resetPlayed();
    }
    ~SoundEffectsVolumeTest() override
    {
        // Lets go of the button even when a test stopped early with it pressed, so the next one
        // does not start inside a gesture.
        platform::appkit::Pointer::release(0);
        AudioServicesTesting::reset();
        // Runs what is still queued while the scratch defaults and the world exist, as members are
        // destroyed only after this body.
        world.runUntilIdle();
    }

    platform::defaults::testing::ScratchDirectory defaults;
    platform::testing::World world;
};

TEST_F(SoundEffectsVolumeTest, TheAlertVolumeReadsLogarithmicallyAndWritesExponentially)
{
    struct Read {
        const char* name;
        Float32 stored;
        double volume;
    };
    // Half reads as 1 + ln 0.5, about 0.307. For 0.2 the formula gives about -0.609, and for 0
    // minus infinity, so both are raised to 0. The floor lies at e^-1, about 0.368.
    const Read reads[] = {
        {"full", 1.0f, 1.0},
        {"half", 0.5f, 1 + std::log(0.5f)},
        {"below the audible floor", 0.2f, 0.0},
        {"silence", 0.0f, 0.0},
    };
    auto controller = VolumeController::sfx();
    for (const Read& row : reads) {
        SCOPED_TRACE(row.name);
        storeAlertVolume(row.stored);
        EXPECT_NEAR(controller->volume(), row.volume, 1e-6);
    }

    struct Write {
        const char* name;
        double volume;
        Float32 stored;
    };
    // A volume of 0.5 writes about 0.607 and 0.01 about 0.372. The curve would still give about
    // 0.370 at 0.005, so silence there is a cut and not the formula, as is 1 in place of e for
    // 2.0.
    const Write writes[] = {
        {"full", 1.0, 1.0f},
        {"half", 0.5, std::exp(-0.5f)},
        {"just above the floor", 0.01, std::exp(-0.99f)},
        {"under the floor is silence", 0.005, 0.0f},
        {"beyond full is full", 2.0, 1.0f},
    };
    for (const Write& row : writes) {
        SCOPED_TRACE(row.name);
        // No row expects 0.5, so a write that never happened cannot pass.
        storeAlertVolume(0.5f);
        controller->setVolume(row.volume);
        EXPECT_FLOAT_EQ(storedAlertVolume(), row.stored);
    }
}

TEST_F(SoundEffectsVolumeTest, AFailedReadAnswersTheLastVolumeRead)
{
    auto controller = VolumeController::sfx();
    storeAlertVolume(0.5f);
    // This read, about 0.307, is the one the failing read has to fall back on.
    const double heard = controller->volume();
    AudioServicesTesting::scriptGetFailure(kAudioServicesSystemSoundUnspecifiedError);
    EXPECT_DOUBLE_EQ(controller->volume(), heard) << "not full volume";
    // The scripted failure lasts until it is cleared here.
    AudioServicesTesting::scriptGetFailure(std::nullopt);
    storeAlertVolume(1.0f);
    EXPECT_DOUBLE_EQ(controller->volume(), 1.0);
}

// The mute is a flag apart from the level: the tap volume drops to 0 while the alert volume stays
// at 1.0, so unmuting has nothing to restore.
TEST_F(SoundEffectsVolumeTest, TheMuteIsStoredAndSilencesTheTapWithoutTouchingTheAlertVolume)
{
    storeAlertVolume(1.0f);
    auto controller = VolumeController::sfx();
    EXPECT_FALSE(controller->muted());
    controller->setMuted(true);
    EXPECT_TRUE(VolumeController::sfxMuted());
    EXPECT_EQ(controller->tapVolume(), 0.0);
    EXPECT_FLOAT_EQ(storedAlertVolume(), 1.0f);
    EXPECT_TRUE(VolumeController::sfx()->muted()) << "another controller reads the same flag";
    VolumeController::setSfxMuted(false);
    EXPECT_FALSE(controller->muted());
    EXPECT_EQ(controller->tapVolume(), 1.0);
}

TEST_F(SoundEffectsVolumeTest, AChangeOfTheAlertVolumeElsewhereIsAnnounced)
{
    auto controller = VolumeController::sfx();
    bool announced = false;
    // Reading the volume inside the tracking is what arms it; the store below then changes the
    // level without the controller taking part.
    platform::observation::withObservationTracking([&] { (void)controller->volume(); }, [&] { announced = true; });
    storeAlertVolume(0.5f);
    // The notice comes back through the distributed centre, a real event outside virtual time.
    world.runUntil([&] { return announced; });
    EXPECT_TRUE(announced);
}

TEST_F(SoundEffectsVolumeTest, AGestureEndsInOneBeep)
{
    auto controller = VolumeController::sfx();
    platform::appkit::Pointer::press(0);
    controller->setUserSetVolume(0.4);
    controller->setUserSetVolume(0.6);
    // Longer than the beep's own wait, so a beep not held back by the pressed button would show in
    // the count below.
    world.advance(1s);
    platform::appkit::Pointer::release(0);
    world.advance(100ms);
    EXPECT_EQ(platform::appkit::Sound::beepCount(), 0u) << "the beep waits for its coalescing";
    // Brings the time since the release to 300 ms, so the beep falls between 100 and 300 ms after
    // it.
    world.advance(200ms);
    EXPECT_EQ(platform::appkit::Sound::beepCount(), 1u);
    // No button is down now, so there is no release to wait for.
    controller->setUserSetVolume(0.5);
    controller->setUserSetVolume(0.7);
    world.advance(1s);
    EXPECT_EQ(platform::appkit::Sound::beepCount(), 2u) << "two keyed changes at once beep once";
}

} // namespace
