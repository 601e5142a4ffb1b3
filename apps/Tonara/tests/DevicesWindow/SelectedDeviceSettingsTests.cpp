// Tests of the settings of the device the Audio Devices window's panes show, read and written by the names the panes
// bind to: one table of readings per kind of device, then the setters' rules: the volume within its maximum, the
// balance with its lock, the stereo channels, output-only, capture and the pane.
#include <gtest/gtest.h>

#include <cmath>

#include "DeviceSettingsTesting.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDeviceLock.h"
#include "MWVoiceOver.h"
#include "TNQXMuteGlyphModels.h"
#include "VolumeController.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"

using namespace devicesettings_testing;
using platform::observation::AnyValue;

namespace {

// One snapshot of what the panes would show for the selection. SelectedDeviceSettings::readings
// fills it by binding name, and the table test compares it whole with the expected row, so a case
// has to state each value and not just the ones it is about.
struct Readings {
    std::string pane;
    // The letters are appended in the order i, o, s, a, so an expected text must keep that order:
    // a pair showing all four panes reads "iosa", never "oisa".
    std::string canShow;   // "i", "o", "s", "a" for each pane shown
    float volume, maxVolume, balance;
    bool muted;
    std::string left, right;
    // The level of the speaker glyph's model, or -1 when the binding yields no model, a value that
    // none of the expected rows holds.
    int speakerLevel;
    // Built in the order v, m, x, f, b, c, and compared as text, so "xbc" matches while "bxc"
    // would not.
    std::string disabled;  // "v" volume, "m" mute, "x" maximum, "f" software volume, "b" balance, "c" channels
    bool readyToConnect, notDual, isInput;
};

// GoogleTest finds this operator through the argument's namespace and prints both snapshots with
// it when a comparison fails. Without it a failure would show only raw bytes.
std::ostream& operator<<(std::ostream& out, const Readings& r)
{
    return out << r.pane << " shows " << r.canShow << " volume " << r.volume << " max " << r.maxVolume << " balance " << r.balance
               << " muted " << r.muted << " channels " << r.left << "," << r.right << " glyph " << r.speakerLevel << " disabled "
               << r.disabled << " ready " << r.readyToConnect << " notDual " << r.notDual << " input " << r.isInput;
}

// Texts, flags and the glyph level must match exactly, the three floats only nearly. A field added
// to Readings must be added here and to the printing above, or a difference in it goes unnoticed.
bool operator==(const Readings& a, const Readings& b)
{
    // Volumes may arrive with rounding from conversions between float and double, so a gap under
    // 0.0001 counts as equal. A NaN compares as different from everything, so it fails the case.
    const auto near = [](float x, float y) { return std::fabs(x - y) < 1e-4f; };
    return a.pane == b.pane && a.canShow == b.canShow && near(a.volume, b.volume) && near(a.maxVolume, b.maxVolume)
        && near(a.balance, b.balance) && a.muted == b.muted && a.left == b.left && a.right == b.right
        && a.speakerLevel == b.speakerLevel && a.disabled == b.disabled && a.readyToConnect == b.readyToConnect
        && a.notDual == b.notDual && a.isInput == b.isInput;
}

class SelectedDeviceSettings : public DeviceSettingsTest {
protected:
    // Reads by key, not through the model's accessors, so that a renamed or mistyped binding fails
    // here just as a wrong value does.
    Readings readings() const
    {
        Readings r;
        r.pane = read<std::string>("selectedPane");
        // The first element is spelled out as std::pair to fix the list's element type. The braces
        // after it are converted to that type and could not be deduced alone.
        for (const auto& [key, letter] : {std::pair {"canShowInputPane", "i"}, {"canShowOutputPane", "o"},
                 {"canShowShortcutsPane", "s"}, {"canShowAdvancedPane", "a"}}) {
            if (read<bool>(key))
                r.canShow += letter;
        }
        r.volume = read<float>("selectedVolume");
        r.maxVolume = read<float>("selectedMaxVolume");
        r.balance = read<float>("selectedBalance");
        r.muted = read<bool>("selectedMuted");
        r.left = read<std::string>("selectedLeftChannel");
        r.right = read<std::string>("selectedRightChannel");
        // The pointer is tested before its level is asked for, so a missing glyph shows up as -1
        // in the comparison instead of ending the run.
        const auto speaker = read<std::shared_ptr<const TNQXMuteSpeakerModel>>("selectedMuteSpeaker");
        r.speakerLevel = speaker ? speaker->level() : -1;
        for (const auto& [key, letter] : {std::pair {"selectedVolumeDisabled", "v"}, {"selectedMuteDisabled", "m"},
                 {"selectedMaxVolumeDisabled", "x"}, {"selectedForceSoftwareVolumeDisabled", "f"},
                 {"selectedBalanceDisabled", "b"}, {"selectedChannelsDisabled", "c"}}) {
            if (read<bool>(key))
                r.disabled += letter;
        }
        r.readyToConnect = read<bool>("selectedStatusReadyToConnect");
        r.notDual = read<bool>("selectedNotDual");
        r.isInput = read<bool>("selectedDeviceIsInput");
        return r;
    }
};

TEST_F(SelectedDeviceSettings, EachKindOfDeviceReadsItsOwnSettingsAndNoDeviceReadsTheDefaults)
{
    struct Case {
        const char* name;
        std::shared_ptr<HDXDevice> selected;
        std::optional<TNDeviceDetailPane> pane;
        Readings expected;
    };
    using P = TNDeviceDetailPane;
    // The glyph column follows from the volume column by thirds: 0.25 gives 1, 0.5 gives 2, and
    // 0.75, 0.8 and 1 give 3. The two rows for the pair select the same device and differ only in
    // the pane, which moves the readings from the output half's 0.8 to the input half's 0.25. With
    // nothing selected the controls read as disabled and the values fall back to full volume,
    // centred balance and channels 1 and 2.
    const Case cases[] = {
        {"an output with every control", speakers, std::nullopt,
            {"output", "osa", 0.5f, 1, 0, false, "1", "2", 2, "", false, true, false}},
        {"an output without hardware volume", plain, std::nullopt,
            {"output", "osa", 1, 1, 0, false, "1", "2", 3, "f", false, true, false}},
        {"a microphone", mic, std::nullopt, {"input", "isa", 0.75f, 1, 0, false, "1", "1", 3, "xbc", false, true, true}},
        {"a microphone without volume or mute", bare, std::nullopt,
            {"input", "isa", 1, 1, 0, false, "1", "1", 3, "vmxfbc", false, true, true}},
        {"a pair's output half on the output pane", budsOut, P::output,
            {"output", "iosa", 0.8f, 1, 0, false, "1", "2", 3, "", false, false, false}},
        {"a pair's output half on the input pane acts on the input half", budsOut, P::input,
            {"input", "iosa", 0.25f, 1, 0, false, "1", "1", 1, "xbc", false, false, true}},
        {"nothing selected", nullptr, std::nullopt, {"output", "", 1, 1, 0, false, "1", "2", 3, "vmxfbc", true, true, false}},
    };
    // The cases share one model and run in sequence, so each also shows that nothing of the
    // previous selection remains in the readings.
    for (const Case& c : cases) {
        select(c.selected, c.pane);
        EXPECT_EQ(readings(), c.expected) << c.name;
    }
}

TEST_F(SelectedDeviceSettings, TheSpeakerGlyphFollowsTheVolumeInThirdsAndShowsMuteAsItsFirst)
{
    select(speakers);
    // The values sit on either side of the steps: 0.33 is still in the first third and 0.34 in the
    // second, 0.66 in the second and 0.67 in the third. Each is widened to double because the
    // setting is written as a double.
    for (const auto& [volume, level] : {std::pair {0.01f, 1}, {0.33f, 1}, {0.34f, 2}, {0.66f, 2}, {0.67f, 3}, {1.0f, 3}}) {
        ASSERT_TRUE(write("selectedVolume", AnyValue(double(volume))));
        EXPECT_EQ(model->selectedMuteSpeaker()->level(), level) << "at " << volume;
    }
    // A loud volume comes first: 0.8 would give level 3, so the level 0 read below can come only
    // from the mute.
    ASSERT_TRUE(write("selectedVolume", AnyValue(0.8)));
    ASSERT_TRUE(write("selectedMuted", AnyValue(true)));
    EXPECT_TRUE(model->selectedMuted());
    EXPECT_EQ(model->selectedMuteSpeaker()->level(), 0);
    EXPECT_EQ(model->selectedVolumeStyles(), std::vector<std::string> {"muted"});
}

TEST_F(SelectedDeviceSettings, TheVolumeStaysWithinTheMaximumAndLoweringTheMaximumLowersTheVolume)
{
    select(speakers);
    // The limit is set before the volume, so the write of 1.0 meets a maximum of 0.5 and reads
    // back as 0.5.
    ASSERT_TRUE(write("selectedMaxVolume", AnyValue(0.5)));
    ASSERT_TRUE(write("selectedVolume", AnyValue(1.0)));
    EXPECT_FLOAT_EQ(model->selectedVolume(), 0.5f) << "a full volume is written as the maximum";

    // The maximum goes back to full first. Under the earlier 0.5 the next volume, 0.6, could not
    // be reached, and the lowering to 0.3 would start from another value.
    ASSERT_TRUE(write("selectedMaxVolume", AnyValue(1.0)));
    ASSERT_TRUE(write("selectedVolume", AnyValue(0.6)));
    ASSERT_TRUE(write("selectedMaxVolume", AnyValue(0.3)));
    // Asked of the device itself, which shows that the lowered volume reached it and is not just a
    // limit applied when the model is read.
    EXPECT_NEAR(speakers->volume(), 0.3, 1e-6) << "lowering the maximum lowers the volume";
    // The volume was 0.6 before the maximum cut it to 0.3. Raising the maximum to 0.9 neither
    // brings the 0.6 back nor scales the 0.3 up.
    ASSERT_TRUE(write("selectedMaxVolume", AnyValue(0.9)));
    EXPECT_NEAR(speakers->volume(), 0.3, 1e-6) << "raising it leaves the volume";
    ASSERT_TRUE(write("selectedMaxVolume", AnyValue(7.0)));
    EXPECT_FLOAT_EQ(model->selectedMaxVolume(), 1.0f) << "a maximum beyond full is full";
}

TEST_F(SelectedDeviceSettings, TheBalanceIsClampedAndALockedBalanceKeepsTheWindowsValue)
{
    select(speakers);
    // The balance runs from -1 to 1, so -3 is stored as -1. That is also the value the lock takes
    // hold of below.
    ASSERT_TRUE(write("selectedBalance", AnyValue(-3.0)));
    EXPECT_FLOAT_EQ(model->selectedBalance(), -1.0f);

    ASSERT_TRUE(write("lockBalance", AnyValue(true)));
    // Checked before going on: were the lock not in force, the new balance would stay in place
    // anyway and the rest would prove nothing.
    ASSERT_TRUE(isSettingLocked(speakers, LockedSettings::balance));
    ASSERT_TRUE(write("selectedBalance", AnyValue(0.5)));
    // Three debounce periods give the lock time to act on the change. Reading at once could show
    // 0.5 shortly before a revert to -1, and the revert would go unseen.
    world.advance(TNDeviceLockDebounce * 3);
    world.runUntilIdle();
    EXPECT_NEAR(speakers->balance(), 0.5, 1e-4) << "the lock holds the window's new balance rather than reverting it";
}

TEST_F(SelectedDeviceSettings, AChannelTextTakesOnlyAChannelOfTheDeviceAndTakingTheOtherSidesSwapsThem)
{
    struct Case {
        const char* name;
        const char* key;
        const char* text;
        // The left channel, then the right, as the device should hold them after the write.
        std::vector<UInt32> pair;
    };
    // Each case starts from the pair 1, 2. A channel already held by the other side swaps the two,
    // so "2" on the left gives 2, 1; a free one replaces just its own side. Text that is refused
    // leaves 1, 2 in place. The number 4294967299 is 2 to the 32nd power plus 3, so narrowing it
    // before the range check would wrongly accept it as channel 3.
    const Case cases[] = {
        {"left takes the right's channel: they swap", "selectedLeftChannel", "2", {2, 1}},
        {"left takes a free channel", "selectedLeftChannel", "3", {3, 2}},
        {"a leading plus", "selectedRightChannel", "+8", {1, 8}},
        {"right takes the left's channel: they swap", "selectedRightChannel", "1", {2, 1}},
        {"not a number", "selectedLeftChannel", "x", {1, 2}},
        {"empty", "selectedLeftChannel", "", {1, 2}},
        {"beyond 64 bits", "selectedLeftChannel", "99999999999999999999", {1, 2}},
        {"beyond the device's channels", "selectedLeftChannel", "9", {1, 2}},
        {"a number that wraps to channel 3 in 32 bits", "selectedLeftChannel", "4294967299", {1, 2}},
        {"zero", "selectedRightChannel", "0", {1, 2}},
        {"negative", "selectedRightChannel", "-1", {1, 2}},
    };
    select(octo);
    for (const Case& c : cases) {
        // Puts the pair back for every case, since an accepted case leaves another pair behind and
        // the expected results are all worked out from 1, 2.
        ASSERT_TRUE(octo->setPreferredStereoChannels(1, 2));
        world.runUntilIdle();
        // The result of the write is not looked at. What counts is the pair the device holds
        // afterwards, which for refused text has to be the old one.
        write(c.key, AnyValue(std::string(c.text)));
        EXPECT_EQ(octo->preferredStereoChannels(), c.pair) << c.name;
    }
    select(mic);
    write("selectedLeftChannel", AnyValue(std::string("1")));
    EXPECT_EQ(model->selectedChannel(0), "1") << "a single channel has no pair to choose";
}

TEST_F(SelectedDeviceSettings, OutputOnlyFromTheMenuTextDisablesTheInputHalfsControls)
{
    // The output half is selected but the input pane is shown, so the settings act on the input
    // half. The next assertion makes sure of that before the controls are judged.
    select(budsOut, TNDeviceDetailPane::input);
    ASSERT_EQ(model->visibleDetailDevice(), budsIn);
    // The volume control has to be usable beforehand, or its being disabled later could not be put
    // down to the output-only setting.
    EXPECT_FALSE(model->selectedVolumeDisabled());
    // The menu is bound by its text: "Output Only" turns the setting on and "Input & Output" turns
    // it off again.
    ASSERT_TRUE(write("selectedOutputOnlyMenuValue", AnyValue(std::string("Output Only"))));
    EXPECT_TRUE(model->selectedOutputOnly());
    EXPECT_EQ(model->selectedOutputOnlyMenuValue(), "Output Only");
    EXPECT_TRUE(read<bool>("selectedInputIsOutputOnly"));
    EXPECT_TRUE(model->selectedVolumeDisabled()) << "an output-only input has no volume control, hardware or not";
    EXPECT_TRUE(model->selectedMuteDisabled());
    ASSERT_TRUE(write("selectedOutputOnlyMenuValue", AnyValue(std::string("Input & Output"))));
    EXPECT_FALSE(model->selectedOutputOnly());
}

TEST_F(SelectedDeviceSettings, TheSoftwareVolumeSwitchOfADeviceWithoutHardwareVolumeIsReachableOnlyOnceOn)
{
    select(plain);
    EXPECT_TRUE(model->selectedForceSoftwareVolumeDisabled());
    // Switched on directly on the device, because the pane's own switch is still disabled at this
    // point. Once on, the switch has to be usable so that it can be turned off again, which the
    // following write does.
    setForceSoftwareVolume(*plain, true);
    EXPECT_FALSE(model->selectedForceSoftwareVolumeDisabled());
    ASSERT_TRUE(write("selectedForceSoftwareVolume", AnyValue(false)));
    EXPECT_FALSE(forceSoftwareVolume(*plain));
}

TEST_F(SelectedDeviceSettings, CapturingRefreshesThePanesAndPaneWritesAreStoredForBothHalves)
{
    select(speakers);
    // Counting starts after the selection, so changes caused by selecting are left out. The test
    // asks for more than zero, since the exact number of notices is not part of the rule.
    countChanges();
    ASSERT_TRUE(write("selectedCaptured", AnyValue(true)));
    EXPECT_TRUE(isCaptured(*speakers));
    EXPECT_TRUE(model->selectedCaptured());
    EXPECT_GT(counter.changes, 0);

    select(budsOut, TNDeviceDetailPane::output);
    using namespace platform::appkit;
    // An ordinary window carrying the devices window's controller type name, put on screen so that
    // there is a shown window of that type when the pane changes.
    auto shown = Window::create<Window>(CGRectMake(0, 0, 800, 432));
    shown->setWindowControllerTypeName(TNQXDevicesWindowModel::kDevicesWindowControllerTypeName);
    shown->orderFrontRegardless();
    // Counts only layout notices among everything posted so far, so other accessibility posts do
    // not disturb the expected number.
    const auto layoutChanges = [] {
        size_t count = 0;
        for (const auto& posted : AccessibilityNotifications::posted())
            count += posted.name == kAccessibilityLayoutChangedNotification;
        return count;
    };
    // Cleared after the window is shown and before VoiceOver is turned on, so that the count
    // covers just the pane writes that follow.
    AccessibilityNotifications::reset();
    MWSetVoiceOverActive(true);
    ASSERT_TRUE(write("selectedPane", AnyValue(std::string("advanced"))));
    EXPECT_EQ(model->selectedPane(), "advanced");
    EXPECT_EQ(layoutChanges(), 1u) << "VoiceOver is told the window's layout changed";
    EXPECT_EQ(detailPane(*budsIn), std::optional(TNDeviceDetailPane::advanced)) << "the other half remembers it too";
    // The write of an unknown name is still answered with true; the unchanged pane shows that the
    // value was dropped.
    ASSERT_TRUE(write("selectedPane", AnyValue(std::string("sideways"))));
    EXPECT_EQ(model->selectedPane(), "advanced") << "an unknown pane is ignored";
    ASSERT_TRUE(write("selectedPane", AnyValue(std::string("advanced"))));
    // The count runs since the reset, so it also covers the unknown pane: of the three writes,
    // only the one that changed the pane was announced.
    EXPECT_EQ(layoutChanges(), 1u) << "nor is the pane already shown written again";
    // This switch is set through a free function and does not belong to the fixture, so the test
    // turns it off itself.
    MWSetVoiceOverActive(false);
    shown->close();
}

TEST_F(SelectedDeviceSettings, AMuteUnderVoiceOverIsAskedAboutWhereTheControllerNamesWhatItSilences)
{
    select(speakers);
    auto controller = VolumeController::forDevice(speakers);
    // Gives the controller a name to put in the question. With this and VoiceOver both set,
    // writing the mute asks first.
    controller->VOMuteRejection = "VoiceOver";
    MWSetVoiceOverActive(true);
    // Button 0 cancels and leaves the device unmuted; button 1 confirms and mutes it.
    for (const auto& [button, muted] : {std::pair {0, false}, std::pair {1, true}}) {
        // Unmuted anew for each answer, so the state read afterwards comes from this round's
        // write.
        controller->setMuted(false);
        // The answer has to be in place before the write, because the question is asked and
        // answered within it.
        platform::appkit::Application::shared().setAlertResponse(button);
        ASSERT_TRUE(write("selectedMuted", AnyValue(true)));
        EXPECT_EQ(model->selectedMuted(), muted) << (button == 0 ? "cancelled" : "confirmed");
    }
    MWSetVoiceOverActive(false);
    controller->VOMuteRejection.reset();
    controller->setMuted(false);
    ASSERT_TRUE(write("selectedMuted", AnyValue(true)));
    EXPECT_TRUE(model->selectedMuted()) << "without a name to ask about, at once";
    controller->setMuted(false);
}

TEST_F(SelectedDeviceSettings, ThePanesFollowChangesMadeElsewhere)
{
    select(speakers);
    countChanges();
    // Set on the device, past the model, so the panes can learn of it only by being told. The loop
    // is run before counting to let that notice arrive.
    speakers->setBalance(0.25);
    world.runUntilIdle();
    EXPECT_GT(counter.changes, 0) << "a balance changed elsewhere";
    // Back to zero, or the balance's notice would satisfy the check meant for the volume.
    counter.changes = 0;
    VolumeController::forDevice(speakers)->setUserSetVolume(0.2);
    world.runUntilIdle();
    EXPECT_GT(counter.changes, 0) << "a volume set through the device's controller";
    EXPECT_FLOAT_EQ(model->selectedVolume(), 0.2f);
}

} // namespace
