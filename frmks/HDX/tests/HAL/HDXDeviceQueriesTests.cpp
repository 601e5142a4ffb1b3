// HDXDeviceQueriesTests: fallbacks, stereo pairs and playing orders, rate lists, volume, and the default world walked whole.
#include "HDXDeviceQueries.h"
#include "HDXPropertyAddress.h"
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"

#include <gtest/gtest.h>

using namespace platform::coreaudio;

namespace {

constexpr AudioObjectPropertyScope kOutput = kAudioObjectPropertyScopeOutput;
constexpr AudioObjectPropertyScope kInput = kAudioObjectPropertyScopeInput;

// Makes a HAL the current one for a scope. The destructor clears the current HAL rather than
// putting back an earlier one, so after a nested use none is installed.
struct InstalledHAL {
    // The parameter hides the member and has been moved from by the time the body runs, so the
    // body has to name the member through this.
    explicit InstalledHAL(std::shared_ptr<HAL> hal) : hal(std::move(hal)) { HAL::setCurrent(this->hal); }
    ~InstalledHAL() { HAL::setCurrent(nullptr); }
    std::shared_ptr<HAL> hal;
};

// Builds a device with one output stream and no input side. The layout and the stereo pair are
// passed on as given, and an absent one leaves that part of the description unset.
DeviceDescription output(UInt32 channels, std::optional<std::vector<AudioChannelLabel>> layout, std::optional<std::vector<UInt32>> pair)
{
    DeviceDescription device;
    device.uid = "Device";
    DeviceSideDescription side;
    StreamDescription stream;
    // One frame per packet and 4 bytes per sample, interleaved. Two channels therefore give 8
    // bytes per packet and per frame.
    stream.format = {48000, kAudioFormatLinearPCM, 9, 4 * channels, 1, 4 * channels, channels, 32, 0};
    side.streams.push_back(stream);
    side.layout = std::move(layout);
    side.preferredStereo = std::move(pair);
    device.output = side;
    return device;
}

} // namespace

TEST(HDXDeviceQueries, StereoPairAndPlayingOrderFollowTheLayout)
{
    using Labels = std::optional<std::vector<AudioChannelLabel>>;
    using Pair = std::optional<std::vector<UInt32>>;
    struct Row {
        const char* name;
        UInt32 channels;
        // The label at index i belongs to channel i + 1, and 0 marks a channel without a role.
        Labels layout;
        Pair dch2;
        std::vector<UInt32> stereo;
        // The expected channels count from 1, as the HAL counts them, and not from 0 like the
        // labels above.
        std::vector<UInt32> order;
    };
    // Labels 1 and 2 are left and right. In the first row they sit on channels 3 and 4, which
    // beats the HAL's pair of 1 and 2, and the unlabelled channels drop out of the order. In the
    // 5.1 row, sorting by label puts C and LFE, on channels 5 and 6, ahead of the surrounds on 3
    // and 4. One label alone is not enough, so the HAL's pair supplies both answers. Labels 200
    // and 100 name no stereo pair but still sort, giving 2 before 1.
    const Row rows[] = {
        {"left and right on 3 and 4", 4, Labels({0, 0, 1, 2}), Pair({1, 2}), {3, 4}, {3, 4}},
        {"5.1 in L R Ls Rs C LFE", 6, Labels({1, 2, 5, 6, 3, 4}), std::nullopt, {1, 2}, {1, 2, 5, 6, 3, 4}},
        {"one labelled channel", 2, Labels({3, 0}), Pair({2, 1}), {2, 1}, {2, 1}},
        {"labels outside the table", 2, Labels({200, 100}), std::nullopt, {1, 2}, {2, 1}},
        {"no layout, the HAL's pair", 4, std::nullopt, Pair({3, 4}), {3, 4}, {3, 4}},
        {"no layout, no pair, mono", 1, std::nullopt, std::nullopt, {1, 1}, {1, 1}},
        {"highest label does not wrap", 3, Labels({0xFFFFFFF0u, 2, 1}), std::nullopt, {3, 2}, {3, 2, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InstalledHAL installed(HAL::create());
        AudioObjectID device = installed.hal->addDevice(output(row.channels, row.layout, row.dch2));
        // This holds for the mono row alone. Removing the property makes the query meet a device
        // that has no pair at all, and it then has to answer with channel 1 twice.
        if (!row.dch2 && row.channels < 2)
            installed.hal->removeProperty(device, {kFourCC("dch2"), kOutput, 0});
        EXPECT_EQ(HDXDeviceQueries::shared()._devicePreferredStereoChannels(device, kOutput), row.stereo);
        EXPECT_EQ(HDXDeviceQueries::shared()._devicePreferredChannelsForCurrentLayout(device, kOutput), row.order);
    }
}

TEST(HDXDeviceQueries, SampleRatesComeFromValidRanges)
{
    struct Row {
        const char* name;
        // A range whose two ends are equal stands for a single rate.
        std::vector<AudioValueRange> ranges;
        double nominal;
        std::vector<double> rates;
    };
    // The range from 8000 to 96000 yields the common rates 44100, 48000, 88200 and 96000, but not
    // its own lower end; 22050 comes from the second entry. A rate found twice is listed once. A
    // range starting at 0 is invalid, so the nominal rate stands in, and when that is 0 as well
    // the answer is 48000.
    const Row rows[] = {
        {"range and a value", {{8000, 96000}, {22050, 22050}}, 48000, {22050, 44100, 48000, 88200, 96000}},
        {"duplicates", {{44100, 48000}, {48000, 48000}}, 48000, {44100, 48000}},
        {"only invalid ranges", {{0, 48000}}, 44100, {44100}},
        {"nothing readable", {}, 0, {48000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InstalledHAL installed(HAL::create());
        AudioObjectID device = installed.hal->addDevice(output(2, std::nullopt, std::nullopt));
        // Set after the device is added, so that these values replace what its description
        // supplied.
        installed.hal->setProperty(device, {kFourCC("nsr#"), kAudioObjectPropertyScopeGlobal, 0}, HALPropertyStore::records(row.ranges));
        installed.hal->setProperty(device, {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, 0}, HALPropertyStore::float64(row.nominal));
        EXPECT_EQ(HDXDeviceQueries::shared()._deviceAvailableSampleRates(device), row.rates);
    }
}

TEST(HDXDeviceQueries, VolumeIsTheMainElementOrTheMeanOfThePair)
{
    struct Row {
        const char* name;
        // Keyed by element, where 0 is the main one and 1 and up are channels. An element missing
        // from the map has no volume control.
        std::map<UInt32, Float32> volumes;
        double volume;
        bool hasVolume;
    };
    // The main element wins, so 0.3 hides the 0.9 of channel 1. Otherwise the mean covers just the
    // channels that have a control: 0.2 and 0.6 give 0.4, while channel 2 alone gives 0.6 and not
    // half of it. With no control the volume reads 1.0, and only _deviceHasVolume tells that apart
    // from a real full volume.
    const Row rows[] = {
        {"main element", {{0, 0.3f}, {1, 0.9f}}, 0.3, true},
        {"channels 1 and 2", {{1, 0.2f}, {2, 0.6f}}, 0.4, true},
        {"only channel 2", {{2, 0.6f}}, 0.6, true},
        {"no control", {}, 1.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InstalledHAL installed(HAL::create());
        DeviceDescription description = output(2, std::nullopt, std::nullopt);
        description.output->volumes = row.volumes;
        AudioObjectID device = installed.hal->addDevice(description);
        // The volumes are stored as 32-bit floats, so 0.3 does not come back as exactly the same
        // double.
        EXPECT_NEAR(HDXDeviceQueries::shared()._deviceVolume(device, kOutput, {1, 2}), row.volume, 1e-6);
        EXPECT_EQ(HDXDeviceQueries::shared()._deviceHasVolume(device, kOutput, {1, 2}), row.hasVolume);
    }
}

TEST(HDXDeviceQueries, UnknownDevicesGiveTheFallbacks)
{
    InstalledHAL installed(HAL::create());
    const HDXDeviceQueries& queries = HDXDeviceQueries::shared();
    // Device 0 is the HAL's unknown object, and 4242 is not found in a HAL to which nothing was
    // added. Both must take the same fallbacks.
    for (AudioObjectID device : {AudioObjectID(0), AudioObjectID(4242)}) {
        SCOPED_TRACE(device);
        EXPECT_FALSE(queries._deviceUIDForDeviceID(device));
        EXPECT_EQ(queries._deviceName(device), "");
        EXPECT_EQ(queries._deviceTransportTypeString(device), "");
        EXPECT_EQ(queries._deviceFrameCount(device), 512u);
        EXPECT_EQ(queries._deviceSampleRate(device), 48000.0);
        EXPECT_EQ(queries._deviceAvailableSampleRates(device), std::vector<double> {48000.0});
        EXPECT_EQ(queries._deviceStreamFormat(device, kOutput), HDXBasicStream::empty());
        EXPECT_EQ(queries._devicePreferredStereoChannels(device, kOutput), (std::vector<UInt32> {1, 2}));
        EXPECT_EQ(queries._deviceVolume(device, kOutput, {1, 2}), 1.0);
        EXPECT_EQ(queries._deviceBalance(device, kOutput), 0.5);
        EXPECT_EQ(queries._deviceHoggingPID(device), 0);
        // The getters hide a missing device behind a usable value, but the setter has to report
        // that nothing was changed.
        EXPECT_FALSE(queries._deviceSetFrameCount(device, 256));
    }
    std::string unknown = "NoSuchDevice";
    EXPECT_EQ(queries._deviceIDForDeviceUID(&unknown), 0u);
    // A null UID is accepted and gives the same 0 as a UID that nobody has.
    EXPECT_EQ(queries._deviceIDForDeviceUID(nullptr), 0u);
}

// Every device of the shipped world answers every query, and the answers agree with each other.
TEST(HDXDeviceQueries, EveryDeviceOfTheDefaultWorldAnswersConsistently)
{
    auto loaded = HAL::createFromFile(HAL::defaultWorldPath());
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    InstalledHAL installed(*loaded);
    const HDXDeviceQueries& queries = HDXDeviceQueries::shared();
    auto devices = HDXPropertyAddress::hardwareDevices().uint32ArrayForObjectID(kAudioObjectSystemObject);
    // Ties the test to the shipped world, so adding a device to that file means changing this
    // count.
    ASSERT_EQ(devices.size(), 5u);
    EXPECT_EQ(queries._deviceDefaultOutputDeviceID(), installed.hal->deviceForUID("BuiltInSpeakerDevice"));
    EXPECT_EQ(queries._deviceDefaultInputDeviceID(), installed.hal->deviceForUID("BuiltInMicrophoneDevice"));
    for (AudioObjectID device : devices) {
        auto uid = queries._deviceUIDForDeviceID(device);
        ASSERT_TRUE(uid);
        SCOPED_TRACE(*uid);
        // The UID and the ID have to lead back to each other, otherwise a stored UID could open
        // another device.
        EXPECT_EQ(queries._deviceIDForDeviceUID(&*uid), device);
        EXPECT_FALSE(queries._deviceName(device).empty());
        // A transport type is a four-character code, so its text is 4 long even when the last
        // character is a space.
        EXPECT_EQ(queries._deviceTransportTypeString(device).size(), 4u);
        const double rate = queries._deviceSampleRate(device);
        auto rates = queries._deviceAvailableSampleRates(device);
        // The rate the device runs at must be one that it also offers.
        EXPECT_NE(std::find(rates.begin(), rates.end(), rate), rates.end());
        EXPECT_TRUE(std::is_sorted(rates.begin(), rates.end()));
        EXPECT_EQ(queries._deviceHoggingPID(device), 0);
        UInt32 sides = 0;
        for (AudioObjectPropertyScope scope : {kInput, kOutput}) {
            const UInt32 channels = queries._deviceChannelCount(device, scope);
            // A side without channels must not report a primary stream either, and the remaining
            // queries make no sense for it.
            if (channels == 0) {
                EXPECT_EQ(queries._devicePrimaryStreamID(device, scope), 0u);
                continue;
            }
            ++sides;
            AudioObjectID stream = queries._devicePrimaryStreamID(device, scope);
            EXPECT_NE(stream, 0u);
            HDXBasicStream format = queries._deviceStreamFormat(device, scope);
            EXPECT_TRUE(format.isValid());
            EXPECT_EQ(format.sampleRate(), rate);
            // This holds as long as the primary stream of a side carries all of its channels,
            // which the shipped devices have to satisfy.
            EXPECT_EQ(format.channelCount(), channels);
            // One matching range is enough, so the result is gathered over the whole list before
            // it is checked.
            bool listed = false;
            for (const HDXRangedStream& available : queries._deviceAvailableStreamFormats(device, scope))
                listed = listed || available.containsBasicStream(&format);
            EXPECT_TRUE(listed);
            EXPECT_EQ(queries._deviceChannelNames(device, scope).size(), channels);
            auto pair = queries._devicePreferredStereoChannels(device, scope);
            ASSERT_EQ(pair.size(), 2u);
            // Channel numbers start at 1, so the channel count itself is still a permitted number.
            EXPECT_GE(pair[0], 1u);
            EXPECT_LE(pair[1], channels);
            auto order = queries._devicePreferredChannelsForCurrentLayout(device, scope);
            for (UInt32 channel : order)
                EXPECT_LE(channel, channels);
            const double volume = queries._deviceVolume(device, scope, pair);
            EXPECT_GE(volume, 0.0);
            EXPECT_LE(volume, 1.0);
            if (queries._deviceHasBalance(device, scope)) {
                EXPECT_EQ(queries._deviceBalance(device, scope), 0.5);
            }
            auto sources = queries._deviceAvailableSources(device, scope);
            // A side may offer no sources, and then there is no current source to look for.
            if (!sources.empty()) {
                EXPECT_NE(std::find(sources.begin(), sources.end(), queries._deviceSource(device, scope)), sources.end());
            }
            EXPECT_TRUE(queries._deviceCanBeDefaultDevice(device, scope));
        }
        // A device with channels on neither side would have skipped the checks inside the loop
        // without being noticed.
        EXPECT_GT(sides, 0u);
        const UInt32 frames = queries._deviceFrameCount(device);
        // Half the current size is accepted by the shipped devices other than the network
        // receiver, which must report that it refused.
        EXPECT_EQ(queries._deviceSetFrameCount(device, frames / 2), *uid != "NetworkReceiver-LivingRoom");
    }
}
