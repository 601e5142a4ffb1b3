// DeviceSourceTests: the system output, input and sound-effects rows on a simulated audio system: where each is
// captured, the input's meter options, the output's limit at the selected device's maximum volume, and their records.
#include <thread>

#include <gtest/gtest.h>

#include "HDXDevice.h"
#include "MWErrorWindow.h"
#include "TNDeviceMaxVolume.h"
#include "TNDeviceModelSource.h"
#include "TNMeteringWanted.h"
#include "SimulatedDevices.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Builds device sources on a simulated audio system, changes a selection, volume, strategy or
// record, and reads the result back from the source or its controller. Each test gets its sources
// from make(), so a selection made in one belongs to that source alone. Some effects arrive
// through the simulated world's queue, so tests call runUntilIdle() before checking those, and
// check before it where the result must be immediate or must still be pending. The metering query
// and the error window are shared across the program, which is why the destructor resets them.
class DeviceSourceTest : public sourcetesting::SimulatedDeviceTest {
protected:
    ~DeviceSourceTest() override
    {
        // The query is set through a free function and outlasts the test. The closures installed
        // below hold a raw source pointer and a shared device, so leaving one in place would let
        // it answer for a later test's sources.
        TNSetMeteringWantedQuery(nullptr);
        MWErrorWindow::shared()->removeAllTokens();
    }

    // A device source of its own: its own controller and selection, so that no test changes the system ones.
    template<typename T>
    std::shared_ptr<T> make(const std::string& name = "Output")
    {
        auto source = std::make_shared<T>();
        source->setName(name);
        // This compares exact types: only make<TNInputDeviceModelSource> passes true to
        // DeviceList, while the output, sound-effects and plain device sources pass false.
        bool input = std::is_same_v<T, TNInputDeviceModelSource>;
        source->setDeviceSelection(DeviceSelectionController::create(std::make_shared<DeviceList>(input), false, nullptr));
        source->setVolumeController(std::make_shared<VolumeController>());
        // Work queued by the setters above runs here, so that it cannot land between the steps of
        // the test that asked for the source.
        devices.world.runUntilIdle();
        return source;
    }
};

// The simulated system has Speakers as both its output and its sound-effects device, so one uid
// serves the positive row of each role. Duo exists as an input and as an output, so a row needs
// the uid and the side to name a device. A plain TNDeviceModelSource, which has neither role, is
// expected to behave as the output does.
TEST_F(DeviceSourceTest, EachRoleIsCapturedOnlyOnItsCurrentSystemDevice)
{
    auto output = make<TNOutputDeviceModelSource>();
    auto effects = make<TNFXDeviceModelSource>();
    auto none = make<TNDeviceModelSource>();
    struct Row {
        const char* label;
        TNModelSource* source;
        const char* uid;
        bool input;
        bool captured;
    };
    const Row rows[] = {
        {"output on the system output", output.get(), "Speakers", false, true},
        {"output on another output", output.get(), "Duo", false, false},
        {"output on an input", output.get(), "Mic", true, false},
        {"output on the system output's input side", output.get(), "Duo", true, false},
        {"sound effects on the effects device", effects.get(), "Speakers", false, true},
        {"sound effects on another output", effects.get(), "Headset", false, false},
        {"sound effects on an input", effects.get(), "Mic", true, false},
        {"none on the system output", none.get(), "Speakers", false, true},
        {"none on another output", none.get(), "Duo", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::shared_ptr<HDXDevice> target = device(row.uid, row.input);
        // A mistyped uid has to stop the test here. The null check after the loop shows that a
        // missing device gives false, so the rows expecting false would otherwise pass without
        // testing anything.
        ASSERT_TRUE(target);
        EXPECT_EQ(row.source->shouldEnableCaptureWithDevice(target), row.captured);
    }
    EXPECT_FALSE(output->shouldEnableCaptureWithDevice(nullptr));
}

// Capture needs three things at once: the alwaysActive strategy, a meter shown for this source,
// and the device being the system input, Mic. The last three rows start from the case that holds
// and then take away the shown meter or the system device.
TEST_F(DeviceSourceTest, TheInputIsCapturedOnlyForAShownMeterThatNeedsIt)
{
    auto input = make<TNInputDeviceModelSource>("Input");
    struct Row {
        const char* label;
        TNMeterActivationStrategy option;
        const char* uid;
        bool meterShown;
        bool captured;
    };
    const Row rows[] = {
        {"disabled", TNMeterActivationStrategy::disabled, "Mic", true, false},
        {"passive with nothing else on the input", TNMeterActivationStrategy::passive, "Mic", true, false},
        {"always active, meter shown", TNMeterActivationStrategy::alwaysActive, "Mic", true, true},
        {"always active, no meter shown", TNMeterActivationStrategy::alwaysActive, "Mic", false, false},
        {"always active on another input", TNMeterActivationStrategy::alwaysActive, "Duo", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::shared_ptr<HDXDevice> target = device(row.uid, true);
        ASSERT_TRUE(target);
        // One source serves all the rows, so the strategy and the query are both replaced on each
        // pass and nothing carries over from the row before.
        input->setMeterActivationStrategy(row.option);
        // The meter is watched on the row's device only.
        TNSetMeteringWantedQuery([watched = input.get(), shown = row.meterShown, target](const TNModelSource& source, const std::shared_ptr<HDXDevice>& on) {
            // Sources are compared by address and devices by shared pointer, so a question about
            // another source or another device object is answered with false.
            return shown && &source == watched && on == target;
        });
        EXPECT_EQ(input->shouldEnableCaptureWithDevice(target), row.captured);
    }
    // This query leaves the device argument out and answers for the source alone, unlike the one
    // in the loop, which insists on the row's device.
    TNSetMeteringWantedQuery([watched = input.get()](const TNModelSource& source, const std::shared_ptr<HDXDevice>&) { return &source == watched; });
    input->setMeterActivationStrategy(TNMeterActivationStrategy::alwaysActive);
    EXPECT_TRUE(input->shouldEnableCaptureWithDevice(device("Mic", true))) << "a meter watched whatever the device counts too";
}

// The offer follows the source's own selection: the system input stays Mic throughout, yet
// selecting Headset, the device with Bluetooth transport, removes alwaysActive. The vectors are
// compared whole, so the order of the options is part of the expectation.
TEST_F(DeviceSourceTest, TheInputOffersAlwaysActiveMeteringOnlyWhereItStaysActive)
{
    using S = TNMeterActivationStrategy;
    auto input = make<TNInputDeviceModelSource>("Input");
    struct Row {
        const char* uid;
        std::vector<S> offered;
    };
    const Row rows[] = {
        {"Mic", {S::alwaysActive, S::passive, S::disabled}},
        {"Duo", {S::alwaysActive, S::passive, S::disabled}},
        {"Headset", {S::passive, S::disabled}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        input->deviceSelection()->setSelectedDevices({device(row.uid, true)});
        EXPECT_EQ(input->offeredMeterActivationStrategies(), row.offered);
    }
}

TEST_F(DeviceSourceTest, TheOutputsLimitFollowsTheSelectedDevicesMaximumVolumeOnTheMainQueue)
{
    auto output = make<TNOutputDeviceModelSource>();
    std::shared_ptr<HDXDevice> speakers = device("Speakers", false);
    std::shared_ptr<HDXDevice> duo = device("Duo", false);
    // Both maximums are set before either device is selected, so the first limit has to be read
    // from the device at selection and cannot come from a later change notice.
    maxVolumeOfDevice(*speakers)->set(0.5);
    maxVolumeOfDevice(*duo)->set(0.8);

    output->deviceSelection()->setSelectedDevices({speakers});
    EXPECT_EQ(output->volumeController()->limit(), 0.5) << "the new device's maximum at once";

    // The join means the change has been made completely before the next line reads the limit. It
    // must still be 0.5 then, and become 0.7 only once the queue has run.
    std::thread([&] { maxVolumeOfDevice(*speakers)->set(0.7); }).join();
    EXPECT_EQ(output->volumeController()->limit(), 0.5) << "never written from the changing thread";
    devices.world.runUntilIdle();
    EXPECT_EQ(output->volumeController()->limit(), 0.7);

    output->deviceSelection()->setSelectedDevices({duo});
    EXPECT_EQ(output->volumeController()->limit(), 0.8);
    // The value 0.2 differs from Duo's 0.8, so a leftover link to Speakers would show. The queue
    // has to run first, because a change reaches the limit through it and an earlier check would
    // pass too soon.
    maxVolumeOfDevice(*speakers)->set(0.2);
    devices.world.runUntilIdle();
    EXPECT_EQ(output->volumeController()->limit(), 0.8) << "the earlier device is no longer followed";

    auto replaced = std::make_shared<VolumeController>();
    // No queue run follows, so the setter itself has to hand over the current limit of 0.8.
    output->setVolumeController(replaced);
    EXPECT_EQ(replaced->limit(), 0.8) << "a new controller gets the limit too";
}

TEST_F(DeviceSourceTest, TheInputsControllerPlaysTheMuteSoundAndIgnoresTheUserVolumeCallback)
{
    auto input = make<TNInputDeviceModelSource>("Input");
    EXPECT_TRUE(input->volumeController()->playsSFX);
    // Without this check the test would also pass with no callback installed. With one in place,
    // the volume must still end at the 0.4 the user set.
    ASSERT_TRUE(input->volumeController()->userSetVolumeCB);
    input->volumeController()->setUserSetVolume(0.4);
    EXPECT_EQ(input->volumeController()->volume(), 0.4);
}

// A defaults record leaves out the three keys that describe the current device state, while a
// stored record has them. Checking both contexts for each key also shows that the key names are
// real, since a mistyped one would be absent from both.
TEST_F(DeviceSourceTest, RecordsKeepTheFixedNameAndCarryNoDeviceVolumeOrMuteAsDefaults)
{
    auto output = make<TNOutputDeviceModelSource>();
    Dictionary defaults = output->plist({StorageContext::defaults()});
    for (const char* key : {"deviceSelection", "volume", "mute"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(defaults.contains(key));
        EXPECT_TRUE(output->plist({StorageContext::store()}).contains(key));
    }
    // The record's name is passed over without failing the decode. The menuBar value beside it
    // shows that only the name was skipped, not the whole record.
    ASSERT_TRUE(output->decode({{"name", Value("Speakers row")}, {"menuBar", Value(true)}}, {LoadContext::load()}));
    EXPECT_EQ(output->name(), "Output");
    EXPECT_TRUE(output->menuBar()) << "the rest of the record is applied";
    devices.world.runUntilIdle();
}

// Each row decodes records with volume 0.25 and mute on into sources that start at 0.9 and
// unmuted, then checks which of them took the values. The input's record also names Duo while Mic
// is selected, so a kept device can be told from a replaced one.
TEST_F(DeviceSourceTest, AStoredArrangementLeavesTheRolesItIgnoresAlone)
{
    auto output = make<TNOutputDeviceModelSource>("Output");
    auto input = make<TNInputDeviceModelSource>("Input");
    auto effects = make<TNFXDeviceModelSource>("Sound Effects");
    std::vector<TNDeviceModelSource*> all{output.get(), input.get(), effects.get()};
    input->deviceSelection()->setSelectedDevices({device("Mic", true)});
    Dictionary inputSelection{{"type", Value("DeviceSelectionController")}, {"selectedDevice", Value("Duo")}};
    // The record is made from the source's state at the moment of the call, so the output and
    // effects records name the device then selected. Only the volume and mute, and for the input
    // the selection, are replaced.
    auto recordOf = [&](TNDeviceModelSource& source) {
        Dictionary record = source.plist({StorageContext::store()});
        record.set("volume", Value(0.25));
        record.set("mute", Value(true));
        if (&source == input.get())
            record.set("deviceSelection", Value(inputSelection));
        return record;
    };
    struct Row {
        const char* label;
        IgnoredSettings ignored;
        bool applied;  // An applied arrangement, else a load from the models file.
        bool volumesKept;
        bool inputDeviceKept;
    };
    const Row rows[] = {
        {"volumes, loaded", {IgnoredConfigSettings::volumes}, false, true, false},
        {"system input, loaded", {IgnoredConfigSettings::systemInputDevice}, false, false, true},
        {"volumes, applied", {IgnoredConfigSettings::volumes}, true, true, false},
        {"system input, applied", {IgnoredConfigSettings::systemInputDevice}, true, false, true},
        {"system output, applied", {IgnoredConfigSettings::systemOutputDevice}, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // An earlier row may have moved the input to Duo, so each row puts Mic, the volume and the
        // mute back before it decodes.
        input->deviceSelection()->setSelectedDevices({device("Mic", true)});
        for (TNDeviceModelSource* source : all) {
            source->volumeController()->setVolume(0.9);
            source->volumeController()->setMuted(false);
        }
        const LoadContext context = row.applied ? LoadContext::quickConfig(row.ignored) : LoadContext::load(row.ignored);
        for (TNDeviceModelSource* source : all)
            ASSERT_TRUE(source->decode(recordOf(*source), {context}));
        // The mute is applied only after the selection has settled, so checking it before the
        // queue has run would find the old state.
        devices.world.runUntilIdle();
        for (TNDeviceModelSource* source : all) {
            SCOPED_TRACE(source->name());
            // The input's record names another device: its volume is left either way.
            const bool ownRole = source == input.get()
                || (source == output.get() && row.ignored.contains(IgnoredConfigSettings::systemOutputDevice));
            // In the "system output, applied" row, the output is kept for its role and the input
            // because its record names another device. The effects source alone is left with a
            // loadingVolume and is muted.
            bool kept = row.volumesKept || ownRole;
            EXPECT_EQ(source->loadingVolume.has_value(), !kept);
            EXPECT_EQ(source->volumeController()->muted(), !kept) << "applied once the selection settled, unless kept";
        }
        EXPECT_EQ(input->deviceSelection()->selectedDevice() == device("Mic", true), row.inputDeviceKept);
        // Selection work still pending from this row is cancelled, so that it cannot act on the
        // sources while the next row is using them.
        for (TNDeviceModelSource* source : all)
            source->cancelDeviceSelectionTask();
    }
}

// The record is stored with Speakers selected, and volume, mute and device change afterwards.
// Ignoring the system output makes the check return the stored values for all three keys, so a
// comparison finds no difference in them. Ignoring the system input leaves the output's live
// volume of 0.3 in the result.
TEST_F(DeviceSourceTest, AModificationCheckIgnoringARoleTakesItsDeviceVolumeAndMuteFromTheStoredRecord)
{
    auto output = make<TNOutputDeviceModelSource>();
    output->deviceSelection()->setSelectedDevices({device("Speakers", false)});
    Dictionary stored = output->plist({StorageContext::store()});
    // The stored record has to be handed over before the changes below, as it is where the ignored
    // values are taken from.
    output->setLoadPlist(stored);
    output->volumeController()->setVolume(0.3);
    output->volumeController()->setMuted(true);
    output->deviceSelection()->setSelectedDevices({device("Duo", false)});

    Dictionary checked = output->plist({StorageContext::isModifiedCheck({IgnoredConfigSettings::systemOutputDevice})});
    for (const char* key : {"deviceSelection", "volume", "mute"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(*checked.find(key), *stored.find(key));
    }
    Dictionary unchecked = output->plist({StorageContext::isModifiedCheck({IgnoredConfigSettings::systemInputDevice})});
    EXPECT_EQ(unchecked.find("volume")->doubleValue(), 0.3) << "another role's setting changes nothing here";
}

// The base class is asked as well as the three roles, so an override that differs in one of them
// would show.
TEST_F(DeviceSourceTest, DeviceRowsNeverMove)
{
    EXPECT_FALSE(make<TNDeviceModelSource>()->movable());
    EXPECT_FALSE(make<TNOutputDeviceModelSource>()->movable());
    EXPECT_FALSE(make<TNInputDeviceModelSource>()->movable());
    EXPECT_FALSE(make<TNFXDeviceModelSource>()->movable());
}

} // namespace
