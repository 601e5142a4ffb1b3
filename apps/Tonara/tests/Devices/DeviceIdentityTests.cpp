// DeviceIdentityTests: a Bluetooth device's other direction found connected, remembered, or as its placeholder; stale
// archives of network receivers and output groups refused; placeholder references equal to, and hashed as, their devices'.
#include "HDXDeviceManager+TNDeviceIdentity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unordered_set>

#include "HDXDeviceReference.h"
#include "SelectionTestWorld.h"

using namespace selection_test;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The headset's two directions are separate devices that share everything but the suffix of the
// uid and their streams. The speakers are not Bluetooth and serve as the device without a headset
// counterpart.
const char* kHeadsetWorld = R"({
  "devices": [
    {"uid": "AA-BB-CC-DD-EE-FF:output", "name": "Headset", "manufacturer": "Maker", "modelUID": "Headset:1", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "AA-BB-CC-DD-EE-FF:input", "name": "Headset", "manufacturer": "Maker", "modelUID": "Headset:1", "transport": "blue",
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
})";

// A headset address of its own for each test: the counterparts found stay for the process.
std::string freshAddress()
{
    // The counter lives as long as the process, so no two tests share an address until it has
    // passed 65535.
    static int made = 0;
    char address[32];
    const int which = ++made;
    // The count fills the last two bytes, the higher one first: the first call ends in 00-01 and
    // call 256 in 01-00. The text has 17 characters and fits the buffer with its terminator.
    std::snprintf(address, sizeof address, "AA-BB-CC-DD-%02X-%02X", (which >> 8) & 0xff, which & 0xff);
    return address;
}

std::string withAddress(std::string text, const std::string& address)
{
    // The search goes on behind the inserted address, so text just put in is not searched again
    // and the loop ends even if the new address contains the old one.
    for (size_t at = text.find(kHeadsetAddress); at != std::string::npos; at = text.find(kHeadsetAddress, at + address.size()))
        text.replace(at, std::string(kHeadsetAddress).size(), address);
    return text;
}

class DeviceIdentity : public ::testing::Test {
protected:
    // The body runs once the members are built; from then on the tests see Bluetooth permission as
    // granted, whatever the machine says.
    DeviceIdentity() { TNBluetooth::setPermissionSource([] { return true; }); }
    ~DeviceIdentity() override
    {
        // The Bluetooth object is shared by the process, so remembered devices and the permission
        // source would leak into the next test. The world is drained last, while it still exists:
        // members are destroyed after this body.
        TNBluetooth::shared()->setBluetoothDevices({});
        TNBluetooth::setPermissionSource(nullptr);
        platform::iobluetooth::IOBluetoothDevice::useWorld();
        world.runUntilIdle();
    }
    DevicePtr device(const std::string& uid, bool input) const { return devices.device(uid, input); }

    // The order of these members matters, as they are initialised from top to bottom: the
    // application's members are installed first, the address must exist before the world's text is
    // built from it, and `world` refers into `devices`.
    const bool installed = installApplicationMembers();
    const std::string address = freshAddress();
    devices_test::DeviceTestWorld devices{withAddress(kHeadsetWorld, address)};
    platform::testing::World& world = devices.world;
};

HDXDeviceReference referenceOf(const std::string& uid, std::optional<bool> input)
{
    // Without a direction the "i" key is left out altogether, which is not the same as storing
    // false; the equality rows below depend on the difference.
    Dictionary attributes{{Value("uid"), Value(uid)}};
    if (input)
        attributes.set("i", Value(*input));
    return HDXDeviceReference::initWithAttributes(std::move(attributes));
}

} // namespace

TEST_F(DeviceIdentity, TheCounterpartIsTheConnectedOtherDirectionAndStaysOnceFound)
{
    const DevicePtr output = device(address + ":output", false);
    const DevicePtr input = device(address + ":input", true);
    ASSERT_TRUE(output && input);
    // This first lookup is what makes the answer be remembered; the one after the removal would
    // otherwise have no connected input to find.
    EXPECT_EQ(devices.manager->counterpartForDevice(output), input);
    ASSERT_TRUE(devices.hal->removeDevice(devices.id(address + ":input")));
    world.runUntilIdle();
    EXPECT_EQ(devices.manager->counterpartForDevice(output), input) << "remembered after the input went";
    EXPECT_EQ(devices.manager->counterpartForDevice(device("Speakers", false)), nullptr) << "not Bluetooth: the library's answer";
}

TEST_F(DeviceIdentity, WithoutTheOtherDirectionConnectedTheCounterpartIsItsSeenPlaceholder)
{
    // A headset the audio system has never listed: both directions are placeholders.
    platform::iobluetooth::IOBluetoothDevice::Record record;
    // A second fresh address, different from the fixture's own, so that neither of the connected
    // headset devices can be taken for a direction of this one.
    record.address = freshAddress();
    record.name = "Buds";
    record.a2dpSink = true;
    platform::iobluetooth::IOBluetoothDevice::setPairedDevices({record});
    const auto paired = platform::iobluetooth::IOBluetoothDevice::deviceWithAddressString(record.address);
    ASSERT_TRUE(paired);
    const DevicePtr input = devices.manager->deviceFromArchive(*disconnectedPlaceholderArchive(*paired, true));
    const DevicePtr output = devices.manager->deviceFromArchive(*disconnectedPlaceholderArchive(*paired, false));
    ASSERT_TRUE(input && output);
    // The placeholder's uid is the prefix, the address and the direction, the form that the
    // reference tests below build by hand.
    ASSERT_EQ(input->deviceUID(), "DISCONNECTED_BT:" + record.address + ":input");
    // Just the input is put among the remembered devices. The counterpart has to be this very
    // object, since the pointers are compared.
    TNBluetooth::shared()->setBluetoothDevices({input});
    EXPECT_EQ(devices.manager->counterpartForDevice(output), input);
}

TEST_F(DeviceIdentity, ArchivesWithTheOlderOneColonPrefixesAreRefused)
{
    const DevicePtr speakers = device("Speakers", false);
    const std::string archive = *devices.manager->archiveForDevice(speakers);
    struct Row {
        const char* what;
        std::string uid;
        bool refused;
    };
    // The rows of a pair differ by one colon: "::Den" is decoded and ":Den" is refused. The last
    // row puts the same uid back and shows that an unchanged archive decodes.
    const Row rows[] = {
        {"a receiver", "com.velmora.Relaydock::Den", false},
        {"an older receiver", "com.velmora.Relaydock:Den", true},
        {"a group", "TNOutputGroup::Party", false},
        {"an older group", "TNOutputGroup:Party", true},
        {"any other device", "Speakers", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string changed = archive;
        // The uid stands in quoted text inside the archive, so its closing quote is preceded by a
        // backslash. Matching that ending leaves "Speakers:1" alone. Eight characters are
        // replaced, the quote stays, and the search resumes behind the new uid; otherwise the row
        // that inserts "Speakers" again would loop for ever.
        for (size_t at = changed.find("Speakers\\\""); at != std::string::npos; at = changed.find("Speakers\\\"", at + row.uid.size()))
            changed.replace(at, 8, row.uid);
        const DevicePtr decoded = devices.manager->deviceFromArchive(changed);
        EXPECT_EQ(decoded == nullptr, row.refused) << changed;
    }
}

TEST_F(DeviceIdentity, APlaceholdersReferenceEqualsItsDevicesOfTheSameDirectionAndHashesAlike)
{
    struct Row {
        const char* what;
        HDXDeviceReference a;
        HDXDeviceReference b;
        bool equal;
    };
    // The first two rows are one pair in both orders, so equality has to be symmetric. A missing
    // direction is not taken for output: the reference without one differs from the one that says
    // false.
    const Row rows[] = {
        {"placeholder and device", referenceOf("DISCONNECTED_BT:AA:output", false), referenceOf("AA:output", false), true},
        {"device and placeholder", referenceOf("AA:output", false), referenceOf("DISCONNECTED_BT:AA:output", false), true},
        {"another side", referenceOf("DISCONNECTED_BT:AA:output", false), referenceOf("AA:output", true), false},
        {"one without a side", referenceOf("DISCONNECTED_BT:AA:output", false), referenceOf("AA:output", std::nullopt), false},
        {"another device", referenceOf("DISCONNECTED_BT:BB:output", false), referenceOf("AA:output", false), false},
        {"the same", referenceOf("AA:output", false), referenceOf("AA:output", false), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.a == row.b, row.equal);
        // Hashes are compared for equal references alone, because unequal ones may collide.
        if (row.equal) {
            EXPECT_EQ(row.a.hash(), row.b.hash()) << "equal references hash alike";
        }
    }
    // The lookup succeeds only if hash and equality agree: with a different hash the set could
    // search another bucket and never compare the two.
    std::unordered_set<HDXDeviceReference> set{referenceOf("AA:output", false)};
    EXPECT_TRUE(set.contains(referenceOf("DISCONNECTED_BT:AA:output", false))) << "a hashed set finds the device by its placeholder";
}
