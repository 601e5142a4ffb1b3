// DeviceHotkeysTests: each device's hot keys by kind, in order, with their phrases; one hot key per device and type,
// registered once; what the volume, mute and default-device keys do.
#include "HDXDevice+TNDeviceHotkeys.h"

#include <gtest/gtest.h>

#include "DeviceSelectionController.h"
#include "HotKeyComboArchive.h"
#include "MWHotKey2.h"
#include "TNHotKeyManager.h"
#include "TNHotkey.h"
#include "ShortcutsTestWorld.h"

namespace {

constexpr uint64_t kCommand = 0x100000;

class DeviceHotkeys : public shortcuts_test::ShortcutsTest {
protected:
    DeviceHotkeys()
    {
        manager->reset();
        forgetDeviceHotkeys();
        registrar->clearEvents();
    }
    ~DeviceHotkeys() override
    {
        world.runUntilIdle();
        forgetDeviceHotkeys();
        manager->reset();
    }
    std::shared_ptr<TNHotkey> stored(const shortcuts_test::DevicePtr& device, TNHotkeyType type)
    {
        return manager->existingHotkey(TNHotkeyIdentifier::device(device->reference().string(), type));
    }

    std::shared_ptr<TNHotKeyManager> manager = TNHotKeyManager::shared();
    MWRecordingHotKeyRegistrar* registrar = MWCurrentRecordingHotKeyRegistrar();
};

} // namespace

TEST_F(DeviceHotkeys, EachKindHasItsActionsInOrderWithPhrasesThatKeepTheNameWhole)
{
    // Both names end in "s": the phrase quotes them whole before the possessive.
    const shortcuts_test::DevicePtr speakers = device("Speakers");
    const shortcuts_test::DevicePtr microphone = device("Mic", true);
    ASSERT_EQ(speakers->displayName(), "Speakers");
    struct Row {
        shortcuts_test::DevicePtr device;
        TNHotkeyType type;
        const char* phrase;
    };
    const Row rows[] = {
        {speakers, TNHotkeyType::volumeUp, "for turning \u201CSpeakers\u201D's volume up."},
        {speakers, TNHotkeyType::volumeDown, "for turning \u201CSpeakers\u201D's volume down."},
        {speakers, TNHotkeyType::toggleMute, "for toggling \u201CSpeakers\u201D's mute."},
        {speakers, TNHotkeyType::setAsSystem, "for setting \u201CSpeakers\u201D as the default system output."},
        {speakers, TNHotkeyType::setAsSystemEffects, "for setting \u201CSpeakers\u201D as the system effects device."},
        {microphone, TNHotkeyType::volumeUp, "for turning \u201CMicrophone\u201D's volume up."},
        {microphone, TNHotkeyType::volumeDown, "for turning \u201CMicrophone\u201D's volume down."},
        {microphone, TNHotkeyType::toggleMute, "for toggling \u201CMicrophone\u201D's mute."},
        {microphone, TNHotkeyType::setAsSystem, "for setting \u201CMicrophone\u201D as the default system input."},
        {speakers, TNHotkeyType::toggleFX, ""},
        {speakers, TNHotkeyType::none, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(deviceHotkeyPurpose(*row.device, row.type), row.phrase) << hotkeyTypeName(row.type);

    const std::vector<TNHotkeyType> input {TNHotkeyType::volumeUp, TNHotkeyType::volumeDown, TNHotkeyType::toggleMute, TNHotkeyType::setAsSystem};
    std::vector<TNHotkeyType> output = input;
    output.push_back(TNHotkeyType::setAsSystemEffects);
    EXPECT_EQ(deviceHotkeyTypes(*microphone), input);
    EXPECT_EQ(deviceHotkeyTypes(*speakers), output);

    makeHotkeys(speakers);
    makeHotkeys(microphone);
    for (const auto& [each, types] : {std::pair {speakers, output}, std::pair {microphone, input}}) {
        for (const TNHotkeyType type : kAllHotkeyTypes) {
            const bool wanted = std::find(types.begin(), types.end(), type) != types.end();
            const std::shared_ptr<TNHotkey> hotkey = stored(each, type);
            EXPECT_EQ(hotkey != nullptr, wanted) << each->displayName() << " " << hotkeyTypeName(type);
            if (!hotkey)
                continue;
            EXPECT_TRUE(hotkey->active);
            EXPECT_EQ(hotkey->registrationPreventionReason, deviceHotkeyPurpose(*each, type));
        }
    }
}

TEST_F(DeviceHotkeys, OneHotKeyPerDeviceAndTypeRegisteredOnce)
{
    const shortcuts_test::DevicePtr speakers = device("Speakers");
    const auto combo = *MWHotKeyCombo::initWithKeyCode(0x7E, kCommand);
    const platform::foundation::Data archive = archivedPlistRepresentation(combo).value();
    // The shortcut the user recorded in an earlier run, read back inactive.
    const std::shared_ptr<TNHotkey> saved =
        manager->hotkey(TNHotkeyIdentifier::device(speakers->reference().string(), TNHotkeyType::volumeUp), false);
    saved->data.set({archive.bytes().begin(), archive.bytes().end()});
    registrar->clearEvents();

    const std::shared_ptr<TNHotkey> first = deviceHotkey(speakers, TNHotkeyType::volumeUp);
    EXPECT_EQ(first, saved) << "the manager's hot key under the device's reference";
    EXPECT_EQ(registrar->events(), (std::vector<MWRecordingHotKeyRegistrar::Event> {{true, combo}}));
    first->registrationPreventionReason = "changed since";
    EXPECT_EQ(deviceHotkey(speakers, TNHotkeyType::volumeUp), first);
    makeHotkeys(speakers);
    EXPECT_EQ(registrar->events().size(), 1u) << "registered once";
    EXPECT_EQ(first->registrationPreventionReason, "changed since") << "configured only the first time";
    EXPECT_NE(deviceHotkey(speakers, TNHotkeyType::volumeDown), first);
}

TEST_F(DeviceHotkeys, TheKeysStepTheVolumeToggleTheMuteAndMakeTheDeviceTheDefault)
{
    const shortcuts_test::DevicePtr speakers = device("Speakers");
    ASSERT_DOUBLE_EQ(speakers->volume(), 0.5);
    struct Step {
        TNHotkeyType type;
        double volume;
        bool muted;
    };
    const Step steps[] = {
        {TNHotkeyType::volumeUp, 0.5625, false},
        {TNHotkeyType::volumeUp, 0.625, false},
        {TNHotkeyType::volumeDown, 0.5625, false},
        {TNHotkeyType::toggleMute, 0.5625, true},
        {TNHotkeyType::toggleMute, 0.5625, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(hotkeyTypeName(step.type));
        deviceHotkey(speakers, step.type)->action();
        world.runUntilIdle();
        EXPECT_NEAR(speakers->volume(), step.volume, 1e-9);
        EXPECT_EQ(speakers->isMuted(), step.muted);
    }

    // The switch shows the device in its role's selection at once.
    struct Switch {
        const char* what;
        shortcuts_test::DevicePtr device;
        TNHotkeyType type;
        const std::shared_ptr<DeviceSelectionController>& role;
    };
    const Switch switches[] = {
        {"an output as the default", device("Headset"), TNHotkeyType::setAsSystem, DeviceSelectionController::systemOutput()},
        {"an input as the default", device("Headset", true), TNHotkeyType::setAsSystem, DeviceSelectionController::systemInput()},
        {"an output for sound effects", device("Dock-output-Bridge"), TNHotkeyType::setAsSystemEffects,
            DeviceSelectionController::soundEffects()},
        {"an input for sound effects becomes the default input", device("Mic", true), TNHotkeyType::setAsSystemEffects,
            DeviceSelectionController::systemInput()},
    };
    for (const Switch& each : switches) {
        deviceHotkey(each.device, each.type)->action();
        EXPECT_EQ(each.role->displayDevice(), each.device) << each.what;
        world.runUntilIdle();
    }
}
