// MediaKeyBridgeTests: the volume keys through the system output source's volume controller, the device's name and
// symbol for the display, and the display's own controls setting the device itself.
#include "TNMediaKeyBridge.h"

#include <gtest/gtest.h>

#include "DeviceSelectionController.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "RLYOverrideKeys.h"
#include "TNAudioOSD.h"
#include "TNModelSource.h"
#include "VolumeController.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Foundation/Value.h"

namespace {

class MediaKeyBridge : public ::testing::Test {
protected:
    // A device manager that an earlier test of the program made follows that test's audio system.
    MediaKeyBridge()
    {
        // As the application runs: with the device layer's replacements in.
        vlDoSwizzle();
        HDXDeviceManager::resetSharedDeviceManager();
        devices.start();
        // The system devices an earlier test tracked are brought up to this audio system by a refresh pass.
        devices.world.runUntilIdle();
        TNModelSource::registerStorableClasses();
        // The fixed output source lives for the process: it follows this test's speakers, not an earlier test's.
        TNModelSource::output()->deviceSelection()->setSelectedDevices({speakers()});
        devices.world.runUntilIdle();
    }

    std::shared_ptr<HDXDevice> speakers() const { return devices.device("Speakers", false); }
    // The system output as the engine tracks it, which the display describes.
    static std::shared_ptr<HDXDevice> currentOutput() { return currentSystemOutput(*HDXDeviceManager::sharedDeviceManager()); }
    VolumeController& outputVolume() const { return *TNModelSource::output()->volumeController(); }

    devices_test::DeviceTestWorld devices{devices_test::kWorld, false};
    TNMediaKeyBridge& bridge = *TNMediaKeyBridge::shared();
};

} // namespace

TEST_F(MediaKeyBridge, KeysSetTheOutputSourcesVolumeAndMuteByItsControllersRules)
{
    const struct {
        float requested;
        double volume;
        bool muted;
    } rows[] = {
        {0.25f, 0.25, false},
        {1.5f, 1.0, false},   // clamped to the controller's range
        {-0.5f, 0.0, true},   // and muted at silence
        {0.5f, 0.5, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.requested);
        bridge.mediaKeysVolumeSet(row.requested);
        devices.world.runUntilIdle();
        EXPECT_NEAR(outputVolume().volume(), row.volume, 1e-3);
        EXPECT_EQ(outputVolume().muted(), row.muted);
        EXPECT_NEAR(bridge.mediaKeysCurrentVolume(), float(row.volume), 1e-3);
        EXPECT_EQ(bridge.mediaKeysCurrentMute(), row.muted);
    }
    bridge.mediaKeysMuteSet(true);
    devices.world.runUntilIdle();
    EXPECT_TRUE(outputVolume().muted());
    EXPECT_TRUE(bridge.mediaKeysCurrentMute());
    bridge.mediaKeysMuteSet(false);
    devices.world.runUntilIdle();
    EXPECT_FALSE(outputVolume().muted());
}

TEST_F(MediaKeyBridge, TheDisplayShowsTheOutputDevicesNameAndItsOwnSymbolElseTheDefaultOne)
{
    ASSERT_NE(currentOutput(), nullptr);
    EXPECT_EQ(bridge.mediaKeysCurrentDeviceName(), "Speakers");
    using platform::foundation::Value;
    const struct {
        const char* label;
        std::optional<std::string> iconName;
        std::optional<std::string> defaultSymbol;
        std::optional<std::string> shown;
    } rows[] = {
        {"its own", "hifispeaker", "speaker.wave.2", "hifispeaker"},
        {"an empty one falls back", "", "speaker.wave.2", "speaker.wave.2"},
        {"none falls back", std::nullopt, "airplayaudio", "airplayaudio"},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        currentOutput()->setDeviceIconName(row.iconName);
        currentOutput()->setOverride(row.defaultSymbol ? std::optional(Value(*row.defaultSymbol)) : std::nullopt, RLYDefaultSymbolName);
        EXPECT_EQ(bridge.mediaKeysCurrentDeviceSymbolName(), row.shown);
    }
    currentOutput()->setOverride(std::nullopt, RLYDefaultSymbolName);
}

TEST_F(MediaKeyBridge, TheDisplaysOwnControlsSetTheDeviceNotTheSource)
{
    const std::shared_ptr<TNAudioMediaKeyListenerController>& controller = TNMediaKeyBridge::sharedController();
    EXPECT_EQ(&controller, &TNMediaKeyBridge::sharedController()) << "one controller for the process";
    EXPECT_EQ(controller->delegate().get(), &bridge);

    // Which path a change takes: the source's controller applies its volumes through this closure.
    VolumeController& source = outputVolume();
    int throughTheSource = 0;
    const std::function<void(double)> applies = source.setVolumeClosure;
    source.setVolumeClosure = [&](double volume) {
        ++throughTheSource;
        applies(volume);
    };
    bridge.mediaKeysVolumeSet(0.5f);
    EXPECT_EQ(throughTheSource, 1) << "the keys go through the source";

    OSDVolumeViewController& display = TNAudioOSD::shared()->volumeViewController();
    display.setVolume()(0.2);
    devices.world.runUntilIdle();
    EXPECT_NEAR(currentOutput()->volume(), 0.2, 1e-3);
    EXPECT_EQ(throughTheSource, 1) << "the display's slider sets the device itself";
    display.setMuted()(true);
    devices.world.runUntilIdle();
    EXPECT_TRUE(currentOutput()->isMuted());
    display.setMuted()(false);
    devices.world.runUntilIdle();
    EXPECT_FALSE(currentOutput()->isMuted());
    source.setVolumeClosure = applies;
}
