// Tests of device kinds and of linking Bluetooth headphones to the USB device they present while cabled.
#include "DeviceTestWorld.h"

#include <gtest/gtest.h>

using devices_test::DeviceTestWorld;

namespace {

// Checks how a device's kind is read from its description and how Bluetooth headphones are linked
// to the USB device they appear as when cabled. Each test builds a DeviceTestWorld from JSON text
// and asks its devices questions. The linking tests also put address and serial number pairs into
// the simulated registry, and do so before they start the world. A link has two stages:
// airPodsMaxUSBDeviceUID names the counterpart, and airPodsMaxUSBDevice hands out its object only
// when the conditions for serving it hold. The expected serial number is the one inside the USB
// device's UID, SER1 or SER2.
const char* kKindsWorld = R"({
  "devices": [
    {"uid": "BuiltInSpeakerDevice", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "BuiltInMicrophoneDevice", "name": "Microphone", "transport": "bltn", "input": {"streams": [{"channels": 1}]}},
    {"uid": "11-22-33-44-55-66:output", "name": "Buds", "manufacturer": "Apple Inc.", "modelUID": "2014:4c", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "77-88-99-AA-BB-CC:output", "name": "Speaker", "manufacturer": "Other Co.", "modelUID": "2014:4c", "transport": "blea",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Display", "name": "Studio Display Speakers", "manufacturer": "Apple Inc.", "modelUID": "Studio Display 1", "transport": "dprt",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "TV", "name": "Living Room", "transport": "airp", "output": {"streams": [{"channels": 2}]}},
    {"uid": "com.velmora.Wirefold:Loop", "name": "Loop", "transport": "virt", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Group", "name": "Group", "transport": "grup", "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"output": "BuiltInSpeakerDevice"}
})";

// Each row lists only the flags that must be true. The loop checks all eight flags for every
// device, so a flag left out of the set is asserted to be false. A rule that grows too wide
// therefore fails here just as one that misses its device does.
TEST(HDXDeviceKinds, FlagsFollowTransportUIDModelAndMaker)
{
    DeviceTestWorld world(kKindsWorld);
    // These names are labels for the table only; the loop below ties each one to its method by
    // hand. A new kind needs an entry here and a line in the loop, or it goes unchecked.
    enum Flag { Aggregate, AirPlay, Bluetooth, AirPods, BuiltInMic, BuiltInSpeaker, StudioDisplay, Wirefold };
    struct Case {
        const char* uid;
        bool input;
        std::set<Flag> flags;
    };
    // Both Bluetooth transports, "blue" and "blea", must set the Bluetooth flag. The microphone is
    // the one row asked for as an input, because its description has no output streams.
    const Case cases[] = {
        {"BuiltInSpeakerDevice", false, {BuiltInSpeaker}},
        {"BuiltInMicrophoneDevice", true, {BuiltInMic}},
        {"11-22-33-44-55-66:output", false, {Bluetooth, AirPods}},
        {"77-88-99-AA-BB-CC:output", false, {Bluetooth}},   // The same model by another maker.
        {"Display", false, {StudioDisplay}},
        {"TV", false, {AirPlay}},
        {"com.velmora.Wirefold:Loop", false, {Wirefold}},
        {"Group", false, {Aggregate}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        auto device = world.device(c.uid, c.input);
        // A missing device ends the whole test here, because the checks below dereference the
        // pointer.
        ASSERT_TRUE(device);
        EXPECT_EQ(device->isAggregate(), c.flags.contains(Aggregate));
        EXPECT_EQ(device->isAirPlay(), c.flags.contains(AirPlay));
        EXPECT_EQ(device->isBluetooth(), c.flags.contains(Bluetooth));
        EXPECT_EQ(device->isAirPods(), c.flags.contains(AirPods));
        EXPECT_EQ(device->isBuiltInMicrophone(), c.flags.contains(BuiltInMic));
        EXPECT_EQ(device->isBuiltInSpeakerDevice(), c.flags.contains(BuiltInSpeaker));
        EXPECT_EQ(device->isStudioDisplaySpeakers(), c.flags.contains(StudioDisplay));
        EXPECT_EQ(device->isWirefoldDevice(), c.flags.contains(Wirefold));
        // No device in this world uses the USB transport, so the answer is false for every row and
        // needs no flag in the table.
        EXPECT_FALSE(device->isAirPodsMaxUSB());
    }
}

// The parser wants exactly six two-digit groups followed by ":output", with nothing in front.
// Letter case does not matter, so "a4" and "A4" both give 0xa4. Five groups, the group "100", the
// ":input" ending and a leading "x:" each give no address at all.
TEST(HDXDeviceKinds, BluetoothAddressesFromUIDs)
{
    using Bytes = std::optional<std::vector<uint8_t>>;
    struct Case {
        const char* uid;
        Bytes address;
    };
    // A pair that is not hexadecimal does not reject the UID: "zz" becomes the byte 0x00 and the
    // other five bytes are kept.
    const Case cases[] = {
        {"a4-c3-f0-01-02-ff:output", Bytes({0xa4, 0xc3, 0xf0, 0x01, 0x02, 0xff})},
        {"A4-C3-F0-01-02-FF:output", Bytes({0xa4, 0xc3, 0xf0, 0x01, 0x02, 0xff})},
        {"a4-c3-f0-01-02-ff:input", std::nullopt},
        {"a4-c3-f0-01-02:output", std::nullopt},
        {"a4-c3-f0-01-02-100:output", std::nullopt},
        {"zz-c3-f0-01-02-ff:output", Bytes({0x00, 0xc3, 0xf0, 0x01, 0x02, 0xff})},
        {"x:a4-c3-f0-01-02-ff:output", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        // The parser is called on the class with the bare UID, so this test needs no device world.
        EXPECT_EQ(HDXDevice::_airPodsBluetoothAddressFromDeviceUID(c.uid), c.address);
    }
}

// Headphones over Bluetooth at `rate`, their USB side and, when asked, a second pair on USB.
std::string headphonesWorld(double rate, bool secondPair)
{
    // The rate goes through int because std::to_string of a double would write 48000.000000 into
    // the JSON. This text leaves the device array open so that another device can follow.
    std::string world = R"({"devices": [
    {"uid": "A4-C3-F0-01-02-03:output", "name": "Max", "manufacturer": "Apple Inc.", "modelUID": "200a:4c", "transport": "blue",
     "sampleRate": )" + std::to_string(int(rate)) + R"(, "sampleRates": [16000, 24000, 48000], "output": {"streams": [{"channels": 2}]}},
    {"uid": "AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SER1:1", "name": "Max USB", "manufacturer": "Apple Inc.",
     "transport": "usb ", "output": {"streams": [{"channels": 2}]}})";
    // The leading comma continues the array left open above. The second pair differs from the
    // first only in its serial number, SER2 instead of SER1, so nothing but the serial can tell
    // them apart.
    if (secondPair) {
        world += R"(,
    {"uid": "AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SER2:1", "name": "Max USB", "manufacturer": "Apple Inc.",
     "transport": "usb ", "output": {"streams": [{"channels": 2}]}})";
    }
    // Closes the array for both variants and makes the Bluetooth side the default output.
    return world + R"(], "defaults": {"output": "A4-C3-F0-01-02-03:output"}})";
}

// Adds the registry entry through which a Bluetooth address leads to a serial number. With A4 C3
// F0 01 02 03 and SER1, the Bluetooth device of headphonesWorld is tied to the USB device whose
// UID contains SER1.
void addHeadphonesService(DeviceTestWorld& world, std::vector<uint8_t> address, std::string serial)
{
    platform::iokit::IOKitServiceDescription service;
    service.className = "IOHIDUserDevice";
    service.properties["BT_ADDR"] = std::move(address);
    service.properties["SerialNumber"] = std::move(serial);
    world.hal->registry()->add(std::move(service));
}

// The rate has no say in which UID is found, only in whether the device is served: at 16 kHz the
// UID is still SER1's but no device comes back. Without a matching address a single pair on USB is
// taken as the counterpart, while two pairs are ambiguous and give nothing.
TEST(HDXDeviceKinds, TheUSBCounterpartIsFoundByAddressAndServedAboveTwentyFourKilohertz)
{
    struct Case {
        const char* name;
        double rate;
        bool registered;   // The registry links the address to the serial number.
        bool secondPair;
        const char* linked;   // The UID found; nothing when none.
        bool served;
    };
    const char* usb1 = "AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SER1:1";
    const Case cases[] = {
        {"by address at 48 kHz", 48000, true, false, usb1, true},
        {"by address at 16 kHz", 16000, true, false, usb1, false},
        {"the only pair on USB", 48000, false, false, usb1, true},
        {"two pairs, no address", 48000, false, true, nullptr, false},
        {"two pairs, by address", 48000, true, true, usb1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The false argument holds back the start, so the registry entries are in place before
        // world.start() below.
        DeviceTestWorld world(headphonesWorld(c.rate, c.secondPair), false);
        if (c.registered)
            addHeadphonesService(world, {0xA4, 0xC3, 0xF0, 0x01, 0x02, 0x03}, "SER1");
        // This entry is present in every case. Its address never matches, so it must neither link
        // SER2 to these headphones nor stop the lone SER1 pair from being accepted.
        addHeadphonesService(world, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, "SER2");   // Somebody else's.
        world.start();
        auto bluetooth = world.device("A4-C3-F0-01-02-03:output", false);
        ASSERT_TRUE(bluetooth);
        // The null check comes first because building a std::string from a null pointer is
        // undefined.
        EXPECT_EQ(bluetooth->airPodsMaxUSBDeviceUID(), c.linked ? std::optional<std::string>(c.linked) : std::nullopt);
        auto usb = bluetooth->airPodsMaxUSBDevice();
        world.world.runUntilIdle();
        if (c.served) {
            ASSERT_TRUE(usb);
            EXPECT_EQ(usb->deviceUID(), std::optional<std::string>(usb1));
            EXPECT_TRUE(usb->isAirPodsMaxUSB());
        } else {
            EXPECT_FALSE(usb);
        }
    }
}

// Follows the counterpart through unplugging and plugging in again while the Bluetooth side stays
// connected at 48 kHz, so only the presence of the USB device changes the answer.
TEST(HDXDeviceKinds, AnUnpluggedCounterpartIsNotServedAndReturnsAsTheSameObject)
{
    DeviceTestWorld world(headphonesWorld(48000, false), false);
    addHeadphonesService(world, {0xA4, 0xC3, 0xF0, 0x01, 0x02, 0x03}, "SER1");
    world.start();
    auto bluetooth = world.device("A4-C3-F0-01-02-03:output", false);
    auto usb = bluetooth->airPodsMaxUSBDevice();
    world.world.runUntilIdle();
    ASSERT_TRUE(usb);

    const std::string usbUID = "AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SER1:1";
    auto description = devices_test::describedDevice("Speakers");   // Only its output side is borrowed.
    // The description repeats the UID, name, maker and transport from headphonesWorld. The UID
    // matters most, since the returning device must be recognised as the one that left.
    platform::coreaudio::DeviceDescription usbDevice;
    usbDevice.uid = usbUID;
    usbDevice.name = "Max USB";
    usbDevice.manufacturer = "Apple Inc.";
    usbDevice.transportType = kFourCC("usb ");
    usbDevice.output = description.output;
    world.hal->removeDevice(world.id(usbUID));
    world.world.runUntilIdle();
    EXPECT_FALSE(bluetooth->airPodsMaxUSBDevice());

    world.hal->addDevice(usbDevice);
    world.world.runUntilIdle();
    // Compares pointers: code that kept the object from before the unplugging must find it in use
    // again.
    EXPECT_EQ(bluetooth->airPodsMaxUSBDevice(), usb);
}

// A counterpart found for one reference must not outlive a change to another one. The world has
// two pairs on USB on purpose: with one, the rule for a lone pair could still supply a UID after
// the change.
TEST(HDXDeviceKinds, ANewReferenceForgetsTheOldCounterpart)
{
    DeviceTestWorld world(headphonesWorld(48000, true), false);
    addHeadphonesService(world, {0xA4, 0xC3, 0xF0, 0x01, 0x02, 0x03}, "SER1");
    world.start();
    auto bluetooth = world.device("A4-C3-F0-01-02-03:output", false);
    ASSERT_TRUE(bluetooth);
    // The link has to exist before the reference changes, otherwise the final check would pass
    // without anything having been forgotten.
    ASSERT_EQ(bluetooth->airPodsMaxUSBDeviceUID(),
        std::optional<std::string>("AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SER1:1"));
    // Other headphones under the same object: no address in the registry, two pairs on USB.
    auto other = HDXDeviceReference::initWithAttributes(platform::foundation::Dictionary {
        {platform::foundation::Value("uid"), platform::foundation::Value("B0-B1-B2-B3-B4-B5:output")},
        {platform::foundation::Value("i"), platform::foundation::Value(false)}});
    // The device identifier stays the same and only the reference changes, so the identifier
    // cannot be what triggers the forgetting. The call runs on the manager's queue, and being
    // synchronous it may capture locals by reference.
    HDXDeviceManager::dispatch_sync([&] { bluetooth->connect(world.id("A4-C3-F0-01-02-03:output"), other); });
    world.world.runUntilIdle();
    EXPECT_FALSE(bluetooth->airPodsMaxUSBDeviceUID()) << "the old pair's USB side is not these headphones'";
}

// A USB device is present, so there is something to link to, yet the input side must report
// neither a UID nor a device.
TEST(HDXDeviceKinds, AnInputIsNeverLinked)
{
    const char* world = R"({"devices": [
    {"uid": "A4-C3-F0-01-02-03:input", "name": "Max", "manufacturer": "Apple Inc.", "modelUID": "200a:4c", "transport": "blue",
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:SER1:1", "name": "Max USB", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}}], "defaults": {}})";
    DeviceTestWorld test(world);
    auto input = test.device("A4-C3-F0-01-02-03:input", true);
    ASSERT_TRUE(input);
    EXPECT_FALSE(input->airPodsMaxUSBDeviceUID());
    EXPECT_FALSE(input->airPodsMaxUSBDevice());
}

} // namespace
