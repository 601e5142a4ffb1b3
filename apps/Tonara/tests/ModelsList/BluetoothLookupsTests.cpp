// Bluetooth lookups: battery levels, a device's audio devices, the device behind a uid, headphone models, application names.
#include <gtest/gtest.h>

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "MWFileRef.h"
#include "TNBluetoothLookups.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"

using platform::iobluetooth::IOBluetoothDevice;

namespace {

// Written in lower case, while the audio system's uid for the same headset has upper case, so the
// lookups below pass only if letter case makes no difference.
constexpr const char* kHeadsetAddress = "a0-b1-c2-d3-e4-f5";

// A headset that has only its microphone in the audio system, and the built-in speakers.
const char* kBluetoothWorld = R"({
  "devices": [
    {"uid": "Speakers:output", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "A0-B1-C2-D3-E4-F5:input", "name": "Headset", "manufacturer": "Maker", "modelUID": "Headset:1", "transport": "blue",
     "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"output": "Speakers:output", "soundEffects": "Speakers:output"}
})";

// The levels are percentages, and 0 stands for one that is not reported. The address is the same
// for every record made here, so records differ only in levels and connection.
IOBluetoothDevice::Record headset(uint8_t single, uint8_t combined, uint8_t left, uint8_t right, bool connected = true)
{
    return {kHeadsetAddress, "Headset", connected, single, combined, left, right, 0x2014, true};
}

} // namespace

// The order is single, then combined, then the buds. With both buds reported the lower one counts,
// so 80 and 35 give 0.35. A bud at 0 is left out rather than taken as the lower, so 0 and 60 give
// 0.6.
TEST(BluetoothLookups, TheBatteryLevelIsTheFirstPercentageThatIsReported)
{
    const struct {
        const char* name;
        IOBluetoothDevice::Record record;
        double level;
    } rows[] = {
        {"left 80, right 35", headset(0, 0, 80, 35), 0.35},
        {"right 60 alone", headset(0, 0, 0, 60), 0.6},
        {"left 45 alone", headset(0, 0, 45, 0), 0.45},
        {"single 50 before left 20", headset(50, 0, 20, 0), 0.5},
        {"combined before the buds", headset(0, 70, 20, 30), 0.7},
        {"nothing reported", headset(0, 0, 0, 0), 0},
        {"not connected", headset(90, 0, 0, 0, false), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IOBluetoothDevice::setPairedDevices({row.record});
        // The device passed in carries zeros for all its levels, so a level above 0 can only come
        // from the paired record with the same address.
        EXPECT_DOUBLE_EQ(bluetoothBatteryLevel(IOBluetoothDevice(headset(0, 0, 0, 0))), row.level) << "read afresh by address";
    }
    IOBluetoothDevice::setPairedDevices({});
    // The other way round: the device passed in says 90 itself, but no paired record backs it, so
    // the answer is 0.
    EXPECT_EQ(bluetoothBatteryLevel(IOBluetoothDevice(headset(90, 0, 0, 0))), 0) << "no longer paired";
    EXPECT_EQ(bluetoothBatteryLevel(IOBluetoothDevice(IOBluetoothDevice::Record{})), 0) << "no address";
}

TEST(BluetoothLookups, AudioDevicesAndTheBluetoothDeviceBehindAUid)
{
    // The shared manager lives as long as the process. It is reset before the world is set up and
    // again at the end, so that devices do not pass from one test to another.
    HDXDeviceManager::resetSharedDeviceManager();
    devices_test::DeviceTestWorld world{kBluetoothWorld, false};
    world.start();
    IOBluetoothDevice::setPairedDevices({headset(0, 0, 0, 0)});

    // The result is dereferenced unchecked, which holds because the headset was paired just above.
    std::vector<std::shared_ptr<HDXDevice>> found = bluetoothHDXDevices(*IOBluetoothDevice::deviceWithAddressString(kHeadsetAddress));
    ASSERT_EQ(found.size(), 1u) << "an input-only headset";
    EXPECT_EQ(found.front()->deviceUID(), std::optional<std::string>("A0-B1-C2-D3-E4-F5:input"));

    // A uid is found when it is a paired address followed by a direction. The :output uid is found
    // although the world has only the headset's :input, so the answer rests on the address and not
    // on the audio devices. A bare address, a shortened one and one that differs in its last digit
    // find nothing.
    const struct {
        const char* uid;
        bool found;
    } rows[] = {
        {"A0-B1-C2-D3-E4-F5:input", true},
        {"A0-B1-C2-D3-E4-F5:output", true},
        {"A0-B1-C2-D3-E4-F5", false},
        {"Speakers:output", false},
        {"A0-B1-C2-D3:output", false},
        {"A0-B1-C2-D3-E4-F6:output", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.uid);
        std::shared_ptr<IOBluetoothDevice> device = bluetoothDevice(row.uid);
        EXPECT_EQ(device != nullptr, row.found);
    }
    IOBluetoothDevice::setPairedDevices({});
    HDXDeviceManager::resetSharedDeviceManager();
}

TEST(BluetoothLookups, HeadphoneModelsCoverTheirTableAndAllThirtyTwoBits)
{
    // The identifiers 0x2001 and 0x2028 lie just outside the named range, and others fall in gaps
    // within it. 0x12002 has the same low 16 bits as 0x2002, which is model 0, so cutting the
    // identifier down to 16 bits would give a wrong match.
    const struct {
        uint32_t productID;
        uint8_t model;
    } rows[] = {
        {0x2002, 0}, {0x200F, 1}, {0x2013, 2}, {0x200E, 3}, {0x2014, 4}, {0x2024, 5}, {0x2027, 6}, {0x200A, 7},
        {0x201F, 8}, {0x2006, 9}, {0x2003, 10}, {0x200D, 11}, {0x2007, 12}, {0x2009, 13}, {0x200C, 14}, {0x200B, 15},
        {0x2001, kNoHeadphoneModel}, {0x2028, kNoHeadphoneModel}, {0x2004, kNoHeadphoneModel}, {0x2011, kNoHeadphoneModel},
        {0x2025, kNoHeadphoneModel}, {0x12002, kNoHeadphoneModel}, {0, kNoHeadphoneModel}, {0xFFFFFFFF, kNoHeadphoneModel},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.productID);
        EXPECT_EQ(headphoneModel(row.productID), row.model);
    }
    // Goes through all 38 identifiers from 0x2002 to 0x2027. With the 16 rows above matched, a
    // count of 16 shows that none of the other 22 is taken for a model.
    int named = 0;
    for (uint32_t id = 0x2002; id <= 0x2027; ++id)
        named += headphoneModel(id) != kNoHeadphoneModel;
    EXPECT_EQ(named, 16) << "each model names exactly one identifier";
}

TEST(BluetoothLookups, ApplicationNamesTakeTheDisplayNameElseTheExecutable)
{
    auto unnamed = MWApplicationReference::initWithFileRef(nullptr, std::nullopt, std::nullopt);
    EXPECT_TRUE(applicationNames(TNAudioApplicationSet{unnamed}).empty()) << "a reference with neither contributes nothing";
    auto tool = MWApplicationReference::initWithPath(std::string("/bin/sh"));
    // The unnamed reference is skipped and leaves no empty string behind. The tool gives the last
    // part of its path, so /bin/sh becomes "sh".
    EXPECT_EQ(applicationNames(TNAudioApplicationSet{unnamed, tool}), std::vector<std::string>{"sh"});
}

TEST(BluetoothLookups, TheSimulatedWorldsHeadphonesShowTheirBatteryAndModel)
{
    ::unsetenv("TONARA_AUDIO_WORLD");
    // Comes after the environment variable is removed, so that a world chosen in the surroundings
    // of the test run does not decide the result.
    IOBluetoothDevice::useWorld();
    auto headphones = bluetoothDevice("6C-4A-85-12-34-56:output");
    ASSERT_NE(headphones, nullptr) << "paired in the shipped world";
    EXPECT_DOUBLE_EQ(bluetoothBatteryLevel(*headphones), 0.75) << "the lower of the two buds";
    // Model 5 belongs to product 0x2024 in the table tested above.
    EXPECT_EQ(headphoneModel(headphones->productID()), 5);
    // The paired devices are shared by the whole process, so the list is emptied for the tests
    // that follow.
    IOBluetoothDevice::setPairedDevices({});
}
