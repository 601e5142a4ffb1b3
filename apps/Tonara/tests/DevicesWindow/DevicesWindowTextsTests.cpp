// Tests of the Audio Devices window's wording: the header title, the controls' spoken texts and tool tips, the
// readouts, the lock rows' identifiers, the channel menus and the readouts' double-click resets.
#include "TNQXDevicesWindowTexts.h"

#include <gtest/gtest.h>

#include "DeviceSettingsTesting.h"
#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDeviceLock.h"
#include "HDXDevice+TNDeviceNames.h"
#include "VolumeController.h"

using namespace devicesettings_testing;

namespace {

// Compares the strings that free functions make from a device, or from null, with whole expected
// texts, and checks what the reset functions do to real settings. The text tests need no window or
// selection: they pass a fixture device straight in. The last test works through the model
// instead: it selects a device, changes a setting, calls a reset, and lets the test world run
// where the result arrives later.
class DevicesWindowTexts : public DeviceSettingsTest { };

TEST_F(DevicesWindowTexts, TheHeaderTitleNamesANicknameInParentheses)
{
    setNickname(*plain, std::string("Desk"));
    EXPECT_EQ(deviceHeaderTitle(plain), "Plain (Desk)");
    // An empty nickname brings back the bare name, with no empty parentheses behind it.
    setNickname(*plain, std::string());
    EXPECT_EQ(deviceHeaderTitle(plain), "Plain");
    EXPECT_EQ(deviceHeaderTitle(nullptr), "");
}

TEST_F(DevicesWindowTexts, TheControlsSpeakOfTheDeviceByName)
{
    // A null device is worded as an output with empty quotes, so the input wording needs a device
    // that is an input. The slider value is a fraction: 0.126 is 12.6 percent and reads 13%.
    const std::pair<std::string, std::string> cases[] = {
        {muteButtonTitle(mic, true), "Muted, “Desk Mic”, input mute status"},
        {muteButtonTitle(speakers, false), "Unmuted, “Speakers”, output mute status"},
        {muteButtonTitle(nullptr, false), "Unmuted, “”, output mute status"},
        {muteButtonToolTip(mic), "Set the mute status of “Desk Mic”"},
        {volumeSliderTitle(mic), "“Desk Mic”, input volume"},
        {volumeSliderToolTip(speakers), "Set the volume for “Speakers”"},
        {volumeSliderValue(0.126), "13%"},
        {volumeRowLabel(mic), "Input Volume:"},
        {volumeRowLabel(nullptr), "Output Volume:"},
        {maxVolumeTitle(speakers), "“Speakers”, maximum volume"},
        {maxVolumeToolTip(speakers), "Set the maximum allowed volume setting for “Speakers”"},
        {channelPickerTitle(octo, true), "“Octo” left channel picker"},
        {channelPickerToolTip(octo, false), "Set the right channel for “Octo”"},
        {channelPickerValue("3"), "Channel 3"},
        {nicknameFieldTitle(speakers), "Device nickname, “Speakers”"},
        {iconButtonTitle(speakers), "“Speakers” icon"},
        {iconButtonToolTip(speakers), "Select an icon for “Speakers”"},
        {balanceSliderTitle(speakers), "“Speakers”, balance"},
        {modePickerTitle(budsOut), "“Buds” mode picker"},
        {audioProcessingHelp(speakers), "Audio processing for “Speakers”"},
        {forceSoftwareVolumeHelp(plain), "Force software volume control for “Plain”"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(text, expected);
}

TEST_F(DevicesWindowTexts, ReadoutsRoundHalfAwayFromZeroAndBalancesAreClamped)
{
    // A typed value is already in percent and beats the stored fraction: 42.0 with 0.9 reads 42,
    // not 90. Otherwise the fraction is scaled first, so 0.005 becomes 0.5 and rounds to 1, while
    // 0.0049 becomes 0.49 and rounds to 0. The -0.5 case tells rounding away from zero from
    // rounding up.
    const std::tuple<std::optional<double>, double, const char*> percents[] = {
        {std::nullopt, 0.126, "13"}, {std::nullopt, 0.124, "12"}, {std::nullopt, 0.005, "1"}, {std::nullopt, 0.0049, "0"},
        {42.0, 0.9, "42"}, {-0.5, 0, "-1"}, {std::nullopt, 1.0, "100"},
    };
    for (const auto& [typed, value, expected] : percents)
        EXPECT_EQ(percentReadout(typed, value), expected) << value;
    EXPECT_EQ(balanceValueDescription(1.5), balanceValueDescription(1.0)) << "beyond fully right reads as fully right";
    // An offset of 0.004 is 0.4 percent, too small to be worded as a side.
    EXPECT_EQ(balanceValueDescription(0.004), "Centered");
    EXPECT_EQ(balanceReadout(-25.0, 0.8), balanceValueDescription(-0.25)) << "a typed value wins, in percent";
}

TEST_F(DevicesWindowTexts, LockRowsAreNamedByDeviceAndChannelMenusOfferAtLeastOneChannel)
{
    EXPECT_EQ(lockRowIdentifier(speakers, LockedSettings::sampleRate), speakers->reference().string() + "Sample rate");
    EXPECT_EQ(lockRowIdentifier(speakers, LockedSettings::muted), speakers->reference().string() + "Mute");
    // Without a device there is no identifier at all, rather than one made of the setting's name
    // alone.
    EXPECT_EQ(lockRowIdentifier(nullptr, LockedSettings::volume), std::nullopt);
    EXPECT_EQ(channelMenuNumbers(mic), std::vector<int> {1});
    EXPECT_EQ(channelMenuNumbers(nullptr), std::vector<int> {1});
    EXPECT_EQ(channelMenuNumbers(octo).size(), 8u);
}

TEST_F(DevicesWindowTexts, TheResetsGoToTheMaximumAndTheCentreALockedBalanceStayingThere)
{
    select(speakers);
    // With the maximum at 0.6 and the volume at 0.2, the reset's result can be told from full
    // volume and from no change.
    model->setSelectedMaxVolume(0.6f);
    VolumeController::forDevice(speakers)->setUserSetVolume(0.2);
    resetDetailVolume(*model);
    world.runUntilIdle();
    EXPECT_NEAR(model->selectedVolume(), 0.6, 1e-4) << "the volume's reset goes to the maximum, not to full";
    resetDetailMaxVolume(*model);
    EXPECT_FLOAT_EQ(model->selectedMaxVolume(), 1.0f);

    model->setSelectedBalance(0.5f);
    // The lock is taken while the balance is 0.5. If it still held that value after the reset, it
    // would pull the device back, so the test waits three debounce periods before reading.
    model->setLockState(LockedSettings::balance, true);
    resetDetailBalance(*model);
    world.advance(TNDeviceLockDebounce * 3);
    world.runUntilIdle();
    EXPECT_NEAR(speakers->balance(), 0.0, 1e-4) << "the lock keeps the device centred";

    select(mic);
    resetDetailBalance(*model);   // An input's balance control is disabled: nothing to do, nothing breaks.
    // With nothing selected the calls have no expectations: they pass by returning.
    select(nullptr);
    resetDetailVolume(*model);
    resetDetailBalance(*model);
}

} // namespace
