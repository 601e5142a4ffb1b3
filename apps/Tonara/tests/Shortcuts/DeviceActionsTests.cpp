// DeviceActionsTests: the volume arithmetic and the device's clamping, mute passed through, the rate picker, the
// sample-rate wait and its messages on the virtual clock, and the device list with and without inputs.
#include "DeviceActions.h"

#include <gtest/gtest.h>

#include "ActionTestWorld.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice.h"
#include "platform/CoreAudio/HALPropertyStore.h"

using namespace std::chrono_literals;
using platform::concurrency::runTask;
using shortcuts_test::DevicePtr;

namespace {

// The fixture builds intents the way a shortcut would fill them in, and drives the simulated audio
// system directly where a test needs hardware that reports or refuses a rate. Actions run on the
// virtual clock of the base class, so waits of several seconds cost no real time.
class DeviceActions : public shortcuts_test::ActionTest {
protected:
    // Volume and percent are both filled in whatever the operation is, so a test can show that the
    // unused one is ignored.
    SetDeviceVolume volumeIntent(VolumeOperationEnum operation, std::vector<DeviceAppEntity> devices, double volume, double percent)
    {
        SetDeviceVolume intent;
        intent.operation.value = operation;
        intent.device.value = std::move(devices);
        intent.volume.value = volume;
        intent.percent.value = percent;
        return intent;
    }
    SetDeviceSampleRate rateIntent(std::vector<DeviceAppEntity> devices, double rate)
    {
        SetDeviceSampleRate intent;
        intent.device.value = std::move(devices);
        intent.rate.value = SampleRateOptionsProvider::rateEntity(rate);
        return intent;
    }
    // The device's nominal rate as the audio system holds it, told to the device as the hardware would.
    void reportRate(const char* uid, double rate)
    {
        const AudioObjectPropertyAddress nominal {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
        devices.hal->setProperty(devices.id(uid), nominal, platform::coreaudio::HALPropertyStore::float64(rate, true));
    }
    // Writes of the nominal rate fail, so the device keeps its rate until the test reports one.
    void refuseRateWrites(const char* uid)
    {
        // The failure applies to writes made through the audio system. reportRate() sets the
        // stored property directly, so it can still change the rate of a device whose writes are
        // refused.
        devices.hal->setWriteStatus(
            devices.id(uid), {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain}, kAudioHardwareUnspecifiedError);
    }
    // The " in" suffix tells the two sides of one device apart, since both may carry the same
    // name.
    static std::vector<std::string> titles(const std::vector<DeviceAppEntity>& entities)
    {
        std::vector<std::string> all;
        for (const DeviceAppEntity& each : entities)
            all.push_back(each.displayString + (each.isInput ? " in" : ""));
        return all;
    }
};

} // namespace

TEST_F(DeviceActions, VolumeArithmeticRoundsThePercentFirstAndLeavesClampingToTheDevice)
{
    // `asked` is the plain arithmetic, which may leave the range 0 to 1; `result` is what the
    // device holds afterwards.
    struct Row {
        const char* name;
        VolumeOperationEnum operation;
        double start;
        double volume;
        double percent;
        double asked;
        double result;
    };
    // A percent is rounded to a whole number before it is applied: 2.5 becomes 3, so 0.5 rises to
    // 0.53, while 0.4 becomes 0 and changes nothing. Decreasing by -2.5 subtracts -3 percent and
    // also ends at 0.53. The set operation does not round, so 33.3 gives 0.333.
    const Row rows[] = {
        {"set uses the volume with its fraction", VolumeOperationEnum::set, 0.2, 33.3, 90, 0.333, 0.333},
        {"set ignores the percent", VolumeOperationEnum::set, 0.2, 50, 10, 0.5, 0.5},
        {"increase past the top is taken as 1", VolumeOperationEnum::increase, 0.95, 0, 10, 1.05, 1},
        {"a half percent rounds away from zero", VolumeOperationEnum::increase, 0.5, 0, 2.5, 0.53, 0.53},
        {"decrease by 0.4 changes nothing", VolumeOperationEnum::decrease, 0.5, 0, 0.4, 0.5, 0.5},
        {"decrease by 0.5 lowers by 0.01", VolumeOperationEnum::decrease, 0.5, 0, 0.5, 0.49, 0.49},
        {"a negative percent rounds away from zero too", VolumeOperationEnum::decrease, 0.5, 0, -2.5, 0.53, 0.53},
        {"decrease below the bottom is taken as 0", VolumeOperationEnum::decrease, 0.3, 0, 60, -0.3, 0},
    };
    const DevicePtr studio = device("Studio");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The calculation is checked without a device, so 0.95 plus 10 percent must still read
        // 1.05 here and only become 1 on the device.
        EXPECT_NEAR(SetDeviceVolume::requestedVolume(row.operation, row.start, row.volume, row.percent), row.asked, 1e-9);
        // Each row sets its own start, because the device keeps the volume the previous row left:
        // the first row ends at 0.333 and the second starts from 0.2.
        ASSERT_TRUE(studio->setVolume(row.start));
        performed(volumeIntent(row.operation, chosen({"Studio"}), row.volume, row.percent));
        // The tolerance is wider than for the arithmetic because Core Audio holds volume as a
        // 32-bit float.
        EXPECT_NEAR(studio->volume(), row.result, 1e-6);
    }
}

TEST_F(DeviceActions, VolumeChangesEachChosenDeviceInOrderAndADeviceChosenTwiceTwice)
{
    std::vector<AudioObjectID> written;
    // The observer notes which object each volume write goes to, in order, which the final volumes
    // alone could not show.
    devices.hal->setCallObserver([&](const platform::coreaudio::HALCallRecord& record) {
        if (record.call == platform::coreaudio::HALCall::SetData && record.address.mSelector == kFourCC("volm"))
            written.push_back(record.objectID);
    });
    // Studio's second turn has to start from the volume its first turn left: 0.2 becomes 0.3, then
    // 0.4. Working from the saved 0.2 both times would end at 0.3.
    performed(volumeIntent(VolumeOperationEnum::increase, chosen({"Studio", "Speakers", "Studio"}), 0, 10));
    // The observer holds a reference to the local vector, so it is removed before that vector goes
    // out of scope.
    devices.hal->setCallObserver(nullptr);
    EXPECT_NEAR(device("Studio")->volume(), 0.4, 1e-6) << "0.2 raised twice";
    EXPECT_NEAR(device("Speakers")->volume(), 0.6, 1e-6);
    ASSERT_FALSE(written.empty());
    // Studio has to be written first and last with Speakers somewhere between. The number of
    // writes per device is left open.
    EXPECT_EQ(written.front(), devices.id("Studio"));
    EXPECT_EQ(written.back(), devices.id("Studio"));
    EXPECT_NE(std::find(written.begin(), written.end(), devices.id("Speakers")), written.end());
}

TEST_F(DeviceActions, ADisconnectedDeviceTakesNoChangeAndTheActionSucceeds)
{
    // The entities are made while Studio is connected, as in a shortcut saved earlier; the removal
    // comes afterwards.
    const std::vector<DeviceAppEntity> saved = chosen({"Studio"});
    // Holding the pointer lets the test read the device object's values after the audio system has
    // dropped the device.
    const DevicePtr studio = device("Studio");
    const DevicePtr placeholder = dummySystemOutput();
    const double placeholderVolume = placeholder->volume();
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Studio")));
    world.runUntilIdle();

    // 80 percent is far from Studio's 0.2, so a change that still got through would show in the
    // checks below. An empty result from failure() means the action succeeded.
    EXPECT_FALSE(failure(volumeIntent(VolumeOperationEnum::set, saved, 80, 0)));
    SetDeviceMute mute;
    mute.device.value = saved;
    EXPECT_FALSE(failure(mute));
    EXPECT_NEAR(studio->volume(), 0.2, 1e-6);
    EXPECT_FALSE(studio->isMuted());
    EXPECT_DOUBLE_EQ(placeholder->volume(), placeholderVolume) << "the placeholder stands in and changes nothing";
}

TEST_F(DeviceActions, MuteReachesEveryChosenDeviceEvenOneThePickerWouldHide)
{
    const DevicePtr headsetInput = device("Headset", true);
    const DevicePtr microphone = device("Mic", true);
    // In the world's description the microphone has neither volume nor mute, while the headset's
    // input has both.
    EXPECT_FALSE(SetDeviceMute::offers(*microphone)) << "an input without mute control is not offered";
    EXPECT_TRUE(SetDeviceMute::offers(*headsetInput));
    EXPECT_FALSE(SetDeviceVolume::offers(*microphone)) << "nor for volume, without a volume control";
    // Plain Box has no volume control either, but it is an output, and the need for a control
    // applies to inputs.
    EXPECT_TRUE(SetDeviceVolume::offers(*device("Plain"))) << "outputs are offered with or without a volume control";

    std::vector<AudioObjectID> muted;
    devices.hal->setCallObserver([&](const platform::coreaudio::HALCallRecord& record) {
        if (record.call == platform::coreaudio::HALCall::SetData && record.address.mSelector == kFourCC("mute"))
            muted.push_back(record.objectID);
    });
    SetDeviceMute intent;
    intent.device.value = {DeviceAppEntity(*headsetInput), DeviceAppEntity(*device("Speakers"))};
    intent.muted.value = true;
    performed(intent);
    devices.hal->setCallObserver(nullptr);
    world.runUntilIdle();
    EXPECT_TRUE(headsetInput->isMuted());
    EXPECT_TRUE(device("Speakers")->isMuted());
    // One write per chosen device: the headset's output side was not chosen and gets none.
    EXPECT_EQ(muted.size(), 2u);
    // The title is built from the arguments alone: false gives "unmuted" although the intent
    // itself asked for muting.
    EXPECT_EQ(SetDeviceMute::predictionTitle(intent.device.value.value(), false), "Set Headset and Speakers's status to unmuted");
}

TEST_F(DeviceActions, TheRatePickerOffersTheUnionInAscendingOrder)
{
    // `devices` separates an action without chosen devices (an empty list) from no action at all
    // (no value); both must offer no rates.
    struct Row {
        const char* name;
        std::optional<std::vector<DeviceAppEntity>> devices;
        std::vector<std::string> ids;
        std::vector<std::string> titles;
    };
    // Studio offers 48000 and 96000, Speakers 44100 and 48000. The shared 48000 appears once, and
    // 44100 comes first although Studio was chosen first, so the order follows the rates and not
    // the devices.
    const Row rows[] = {
        {"two devices", chosen({"Studio", "Speakers"}), {"44100.0", "48000.0", "96000.0"}, {"44100 Hz", "48000 Hz", "96000 Hz"}},
        {"no device chosen", std::vector<DeviceAppEntity> {}, {}, {}},
        {"no action", std::nullopt, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<RateAppEntity> rates
            = settled(runTask([](SampleRateOptionsProvider provider) { return provider.results(); }, SampleRateOptionsProvider {row.devices}));
        std::vector<std::string> ids, titles;
        for (const RateAppEntity& rate : rates) {
            ids.push_back(rate.id);
            titles.push_back(rate.displayRepresentation().title);
        }
        EXPECT_EQ(ids, row.ids);
        EXPECT_EQ(titles, row.titles);
    }
    // The identifier keeps the fraction that the title drops, so 44100.5 and 44100 look alike in
    // the picker but remain different choices.
    EXPECT_EQ(SampleRateOptionsProvider::rateEntity(44100.5).id, "44100.5");
    EXPECT_EQ(SampleRateOptionsProvider::rateEntity(44100.5).displayString, "44100 Hz");
}

TEST_F(DeviceActions, TheSampleRateWaitsForEachDeviceUntilItsDeadline)
{
    // A refused write does not end the action by itself: it goes on watching the device's rate
    // until the deadline.
    refuseRateWrites("Studio");
    auto task = runTask([](SetDeviceSampleRate intent) { return intent.perform(); }, rateIntent(chosen({"Studio"}), 96000));
    world.advance(2s);
    EXPECT_FALSE(task.isFinished()) << "still waiting for the device";
    // The rate arrives 2 s in, well before the 4 s deadline, and the action must notice it within
    // the next 150 ms.
    reportRate("Studio", 96000);
    world.advance(150ms);
    ASSERT_TRUE(task.isFinished()) << "the next look sees the rate";
    EXPECT_FALSE(failureOf(task));

    refuseRateWrites("Speakers");
    // Speakers does offer 44100, so this failure can only come from the wait running out, not from
    // an unsupported rate.
    auto late = runTask([](SetDeviceSampleRate intent) { return intent.perform(); }, rateIntent(chosen({"Speakers"}), 44100));
    // The two advances bracket the deadline: 3.9 s is just short of it, and 4.1 s leaves room for
    // one last look.
    world.advance(3900ms);
    EXPECT_FALSE(late.isFinished()) << "the deadline is 4 s after the write";
    world.advance(200ms);
    ASSERT_TRUE(late.isFinished());
    const std::optional<platform::Error> error = failureOf(late);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Failed to set the sample rate for the device Speakers.");
}

TEST_F(DeviceActions, TheSampleRateRefusesAnUnofferedRateNamingTheDeviceAndSkipsADisconnectedOne)
{
    // The rate is left unset, which must fail with its own message even though a device is chosen.
    SetDeviceSampleRate none;
    none.device.value = chosen({"Speakers"});
    std::optional<platform::Error> error = failure(none);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "No sample rate selected ");
    EXPECT_EQ(error->domain, "com.velmora.tonara");
    // The code is a hash of the message, so the trailing space counts: changing the text changes
    // the code as well.
    EXPECT_EQ(error->code, TNTextHash("No sample rate selected ")) << "the same code in every run";

    const std::vector<DeviceAppEntity> saved = chosen({"Studio", "Speakers"});
    const DevicePtr studio = device("Studio");
    std::vector<AudioObjectID> written;
    devices.hal->setCallObserver([&](const platform::coreaudio::HALCallRecord& record) {
        if (record.call == platform::coreaudio::HALCall::SetData && record.address.mSelector == kFourCC("nsrt"))
            written.push_back(record.objectID);
    });
    // Studio offers 96000 and comes first in the list, so while connected it would have been
    // written. Once removed it is passed over, and Speakers, which stops at 48000, is the one that
    // refuses.
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Studio")));
    world.runUntilIdle();
    error = failure(rateIntent(saved, 96000));
    devices.hal->setCallObserver(nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "The sample rate 96000 Hz is not supported by the device \u201cSpeakers\u201d.");
    EXPECT_DOUBLE_EQ(device("Speakers")->sampleRate(), 48000);
    EXPECT_TRUE(written.empty()) << "nothing was written, to the disconnected device or any other";
    EXPECT_DOUBLE_EQ(studio->sampleRate(), 48000);

    // Devices before the refused one keep the rate they were given.
    error = failure(rateIntent(chosen({"Speakers", "Headset"}), 44100));
    // The world lists 44100 for Speakers but gives no rates for Headset, so the first device is
    // changed before the second one refuses.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "The sample rate 44100 Hz is not supported by the device \u201cHeadset\u201d.");
    EXPECT_DOUBLE_EQ(device("Speakers")->sampleRate(), 44100);
}

TEST_F(DeviceActions, TheDeviceListHoldsOneSideWithoutHiddenDevices)
{
    GetDeviceList outputs;
    outputs.inputs.value = false;
    const std::vector<std::string> outputTitles = titles(performed(outputs).value);
    // Only the presence or absence of certain names is checked, so the list may hold other entries
    // without failing the test.
    EXPECT_NE(std::find(outputTitles.begin(), outputTitles.end(), "Speakers"), outputTitles.end());
    EXPECT_NE(std::find(outputTitles.begin(), outputTitles.end(), "Plain Box"), outputTitles.end());
    EXPECT_EQ(std::find(outputTitles.begin(), outputTitles.end(), "Secret"), outputTitles.end()) << "hidden";
    EXPECT_EQ(std::find(outputTitles.begin(), outputTitles.end(), "Microphone in"), outputTitles.end());

    GetDeviceList inputs;
    inputs.inputs.value = true;
    const std::vector<std::string> inputTitles = titles(performed(inputs).value);
    // This loop would also pass on an empty list; the search for the microphone below rules that
    // out.
    for (const std::string& title : inputTitles)
        EXPECT_TRUE(title.ends_with(" in")) << title;
    EXPECT_NE(std::find(inputTitles.begin(), inputTitles.end(), "Microphone in"), inputTitles.end());
    EXPECT_EQ(inputs.summary(), "Get Input device list");

    GetDevice get;
    // Choosing the same device twice must give two entries, since a later action may rely on the
    // list exactly as it was chosen.
    get.device.value = chosen({"Studio", "Studio"});
    EXPECT_EQ(titles(performed(get).value), (std::vector<std::string> {"Studio", "Studio"})) << "as chosen, duplicates kept";
}
