// Tests of the Audio Devices window's lock switches, make-default actions, icon and hot-key rows for the device its
// panes show.
#include <gtest/gtest.h>

#include "DeviceSelectionController.h"
#include "DeviceSettingsTesting.h"
#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNSystemDevice.h"
#include "HDXDeviceLock.h"
#include "HDXDeviceManager.h"
#include "RLYOverrideKeys.h"
#include "TNHotkey.h"
#include "TNQXDeviceHotkeyRowModel.h"
#include "TNQXSymbolBrowserModel.h"
#include "platform/Defaults/StandardDefaults.h"

using namespace devicesettings_testing;
using platform::observation::AnyValue;

namespace {

// A disabled row gets a suffix on its title, so one comparison of strings covers the titles, their
// order and which rows are enabled.
class DeviceLocksAndActions : public DeviceSettingsTest {
protected:
    std::vector<std::string> titles(const TNQXDevicesWindowModel::HotkeyRows& rows) const
    {
        std::vector<std::string> names;
        for (const auto& row : rows)
            names.push_back(row->title() + (row->disabled() ? " (disabled)" : ""));
        return names;
    }
};

// The lockable flag decides all expectations of a row: where it is false, the switch reads as
// disabled, a write of true does not stick and no change is announced. With nothing selected the
// same holds.
TEST_F(DeviceLocksAndActions, EachLockSwitchIsOffAndDisabledWhereTheDeviceCannotHoldItsSetting)
{
    struct Case {
        const char* name;
        std::shared_ptr<HDXDevice> device;
        const char* key;
        bool lockable;
    };
    const Case cases[] = {
        {"volume of speakers", speakers, "lockVolume", true},
        {"mute of speakers", speakers, "lockMute", true},
        {"balance of speakers", speakers, "lockBalance", true},
        {"a single sample rate", speakers, "lockSampleRate", false},
        {"two sample rates", octo, "lockSampleRate", true},
        {"a single source", speakers, "lockSource", false},
        {"volume of a microphone without one", bare, "lockVolume", false},
        {"mute of a microphone without one", bare, "lockMute", false},
        {"nothing selected", nullptr, "lockVolume", false},
    };
    for (const Case& c : cases) {
        select(c.device);
        // The disabled state is read under the switch's own key with a suffix, so lockVolume goes
        // with lockVolumeDisabled.
        const std::string disabledKey = std::string(c.key) + "Disabled";
        EXPECT_EQ(read<bool>(disabledKey), !c.lockable) << c.name;
        // Counting starts after the selection, whose own changes would otherwise pass for those of
        // the write.
        countChanges();
        write(c.key, AnyValue(true));
        EXPECT_EQ(read<bool>(c.key), c.lockable) << c.name;
        EXPECT_EQ(counter.changes > 0, c.lockable) << c.name << ": a change only where the lock took";
        // Stops counting before the lock is undone. The unlocking write matters because several
        // cases share one device, and none should inherit a lock.
        model->removeObserver(counter);
        write(c.key, AnyValue(false));
    }
}

TEST_F(DeviceLocksAndActions, ARepeatedLockWriteChangesNothingAndAPairsLockReachesBothHalves)
{
    select(budsOut, TNDeviceDetailPane::output);
    write("lockVolume", AnyValue(true));
    EXPECT_TRUE(isSettingLocked(budsOut, LockedSettings::volume));
    EXPECT_TRUE(isSettingLocked(budsIn, LockedSettings::volume)) << "the record of the input half holds it too";
    // Starts after the first write has taken effect, so only the repeated one can add to the
    // count.
    countChanges();
    write("lockVolume", AnyValue(true));
    EXPECT_EQ(counter.changes, 0);

    EXPECT_FALSE(TNQXDevicesWindowModel::showLockedSettings());
    (void)platform::defaults::standardUserDefaults()->setObject(TNShowLockedSettingsDefaultsKey, platform::foundation::Value(true));
    // The default is off, and the model picks up the stored value without being made anew. The key
    // is removed afterwards so that the setting ends with this test.
    EXPECT_TRUE(read<bool>("showLockedSettings"));
    (void)platform::defaults::standardUserDefaults()->removeObject(TNShowLockedSettingsDefaultsKey);
}

TEST_F(DeviceLocksAndActions, MakingADefaultGoesThroughTheOtherHalfAndAHiddenDeviceDoesNothing)
{
    // Replaces the activation with a coroutine that finishes at once, so making a default here
    // only moves the controller's choice. The null at the end takes the replacement out again.
    setSystemDeviceActivation([](std::shared_ptr<HDXDevice>) -> platform::concurrency::Async<void> { co_return; });
    // The window opened on the pair's input half, which its sidebar lists by the output half.
    DeviceWindowSelection::shared().setSelectedDevice(budsIn);
    select(budsIn, TNDeviceDetailPane::input);
    // The point of the first part: the input half is what is selected, yet making it the output
    // default must land on the output half.
    ASSERT_EQ(model->selectedDevice(), budsIn);
    model->makeOutputDefault();
    EXPECT_EQ(DeviceSelectionController::systemOutput()->displayDevice(), budsOut) << "an input's output half becomes the system output";
    world.runUntilIdle();

    select(speakers);
    countChanges();
    model->makeInputDefault();
    EXPECT_NE(DeviceSelectionController::systemInput()->displayDevice(), speakers) << "an output without an input half changes no default";
    world.runUntilIdle();
    EXPECT_GT(counter.changes, 0) << "the panes are refreshed all the same";

    setHiddenFromUI(*speakers, true);
    // Lets the changes caused by hiding the device settle before counting starts again; they would
    // otherwise be charged to makeOutputDefault.
    world.runUntilIdle();
    model->removeObserver(counter);
    countChanges();
    model->makeOutputDefault();
    // Still the default set in the first part, so the hidden speakers did not take it over.
    EXPECT_EQ(DeviceSelectionController::systemOutput()->displayDevice(), budsOut);
    world.runUntilIdle();
    EXPECT_EQ(counter.changes, 0) << "a hidden device is left alone, panes and all";
    setHiddenFromUI(*speakers, false);
    setSystemDeviceActivation(nullptr);
}

// Writing an empty name means going back to the default: the speakers have no default symbol and
// end with no icon, while the kitchen device has one and gets it back.
TEST_F(DeviceLocksAndActions, TheIconIsSetResetToTheDefaultSymbolOrClearedAndTheBrowserCloses)
{
    select(speakers);
    ASSERT_TRUE(write("selectedIconValue", AnyValue(std::string("hifispeaker"))));
    EXPECT_EQ(speakers->deviceIconName(), std::optional<std::string>("hifispeaker"));
    EXPECT_EQ(model->selectedIconValue(), "hifispeaker");
    write("selectedIconValue", AnyValue(std::string()));
    EXPECT_EQ(speakers->deviceIconName(), std::nullopt) << "without a default symbol the icon is cleared";

    select(kitchen);
    kitchen->setOverride(platform::foundation::Value(std::string("homepod")), RLYDefaultSymbolName);
    // Shown without being stored as the chosen icon; the displayed value falls back on the
    // override.
    EXPECT_EQ(model->selectedIconValue(), "homepod") << "the default symbol shows while no icon is set";
    ASSERT_TRUE(write("symbolPickerPresented", AnyValue(true)));
    EXPECT_TRUE(model->symbolBrowser()->presented());
    model->symbolBrowser()->choose("tv");
    // The choice reaches the device, and closes the browser, only once the queue has run.
    world.runUntilIdle();
    EXPECT_EQ(kitchen->deviceIconName(), std::optional<std::string>("tv"));
    EXPECT_FALSE(model->symbolPickerPresented()) << "choosing closes the browser";
    model->setSymbolPickerPresented(true);
    model->symbolBrowser()->restoreDefault();
    world.runUntilIdle();
    // Here the default symbol's name is itself set as the device's icon, so it is present rather
    // than nullopt as with the speakers.
    EXPECT_EQ(kitchen->deviceIconName(), std::optional<std::string>("homepod")) << "none chosen puts the default back";
    EXPECT_FALSE(model->symbolPickerPresented());
}

// A device with one direction fills only the general list and has plain titles. A pair leaves that
// list empty and fills the two others, with the direction in the titles for mute and volume. A
// missing control disables its row but does not drop it.
TEST_F(DeviceLocksAndActions, HotkeyRowsAreTitledByDirectionForAPairAndKeepTheirIdentity)
{
    struct Case {
        const char* name;
        std::shared_ptr<HDXDevice> selected;
        std::vector<std::string> items, inputItems, outputItems;
    };
    const Case cases[] = {
        {"an output", plain, {"Set as System Output:", "Toggle Mute:", "Volume Down:", "Volume Up:"}, {}, {}},
        {"a microphone without controls", bare,
            {"Set as System Input:", "Toggle Mute: (disabled)", "Volume Down: (disabled)", "Volume Up: (disabled)"}, {}, {}},
        {"a pair", budsOut, {},
            {"Set as System Input:", "Toggle Input Mute:", "Input Volume Down:", "Input Volume Up:"},
            {"Set as System Output:", "Toggle Output Mute:", "Output Volume Down:", "Output Volume Up:"}},
        {"nothing", nullptr, {}, {}, {}},
    };
    for (const Case& c : cases) {
        select(c.selected);
        EXPECT_EQ(titles(model->selectedHotkeyItems()), c.items) << c.name;
        EXPECT_EQ(titles(model->selectedHotkeyInputItems()), c.inputItems) << c.name;
        EXPECT_EQ(titles(model->selectedHotkeyOutputItems()), c.outputItems) << c.name;
    }
    select(plain);
    // Holding the row keeps it alive across the selections, so an equal pointer later means the
    // very same row and not a new one at a reused address.
    const auto first = model->selectedHotkeyItems().front();
    select(speakers);
    select(plain);
    EXPECT_EQ(model->selectedHotkeyItems().front(), first) << "a device selected again keeps its rows";
    EXPECT_EQ(first->accessibilityTitle(), "Set as System Output shortcut");
    ASSERT_NE(first->hotkey(), nullptr);
    // Asked twice on purpose: the row must hand out the same hotkey object each time.
    EXPECT_EQ(first->hotkey(), first->hotkey());
}

TEST_F(DeviceLocksAndActions, ARowOfAReleasedDeviceHasNoHotkeyAndIsEnabled)
{
    // A device built from the archive belongs to this test alone, so the reset below really
    // releases it. The fixture's own devices could not be let go of this way.
    auto released = HDXDevice::initWithArchive(bare->archive());
    ASSERT_NE(released, nullptr);
    auto row = TNQXDeviceHotkeyRowModel::create();
    row->setDevice(released);
    row->setType(TNHotkeyType::volumeUp);
    EXPECT_TRUE(row->disabled()) << "an input without volume";
    released.reset();
    // The row does not keep its device alive. With the device gone nothing reports a missing
    // volume control, so the row counts as enabled although it has no hotkey to offer.
    EXPECT_FALSE(row->disabled());
    EXPECT_EQ(row->hotkey(), nullptr);
}

TEST_F(DeviceLocksAndActions, TheSuggestedIconNamesAreAListOfTextsWithoutRepeatsInOrder)
{
    using platform::foundation::Value;
    // The names come out sorted with repeats dropped: tv, airpods, tv becomes airpods, tv.
    EXPECT_EQ(TNQXDevicesWindowModel::iconNamesFrom(Value(platform::foundation::Array {Value("tv"), Value("airpods"), Value("tv")})),
        (std::vector<std::string> {"airpods", "tv"}));
    // One entry that is not text empties the whole result; the valid tv beside the 3 is not kept.
    // A value that is no array, or no value at all, gives an empty list too.
    EXPECT_TRUE(TNQXDevicesWindowModel::iconNamesFrom(Value(platform::foundation::Array {Value("tv"), Value(3)})).empty());
    EXPECT_TRUE(TNQXDevicesWindowModel::iconNamesFrom(Value("tv")).empty());
    EXPECT_TRUE(TNQXDevicesWindowModel::iconNamesFrom(std::nullopt).empty());
    EXPECT_FALSE(TNQXDevicesWindowModel::deviceIconNames().empty()) << "the bundle's list";
}

} // namespace
