// DevicePresentationTests: Bluetooth keys and the devices about to appear, reachability and connecting, the system
// device rules, icon rectangles fitted with and without a drawing context, the debug text and a device's debug
// description.
#include "HDXDevice+TNDevicePresentation.h"

#include <gtest/gtest.h>

#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice.h"
#include "MWDebugCenter.h"
#include "RLYDeviceConnectionState.h"
#include "TNBluetooth.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/Foundation/Array.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

using platform::corebluetooth::Advertisement;
using platform::corebluetooth::ManagerState;
using platform::corebluetooth::Peripheral;
using platform::corebluetooth::Radio;
using platform::foundation::Value;
using platform::iobluetooth::IOBluetoothDevice;

namespace {

// A headset that is on; the placeholder of one that is off; a headset whose audio device the system hides; speakers
// a network receiver out of reach and a microphone.
const char* kPresentationWorld = R"({
  "devices": [
    {"uid": "AA-BB-CC-DD-EE-FF:output", "name": "Headset", "manufacturer": "Maker", "modelUID": "Headset:1", "transport": "blue",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "DISCONNECTED_BT:11-22-33-44-55-66:output", "name": "Buds", "manufacturer": "Maker", "modelUID": "Buds:1",
     "transport": "blue", "output": {"streams": [{"channels": 2}]}},
    {"uid": "99-88-77-66-55-44:input", "name": "Hidden", "manufacturer": "Maker", "modelUID": "Hidden:1", "transport": "blue",
     "hidden": true, "canBeSoundEffects": false, "input": {"streams": [{"channels": 1}]}},
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}], "mute": false}},
    {"uid": "com.velmora.Relaydock::Kitchen", "name": "Kitchen", "manufacturer": "Maker", "modelUID": "Kitchen:1",
     "transport": "airp", "hidden": true, "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// Builds a pairing record that differs from the next only in its address and whether it is
// connected; the audio sink flag is set on all of them.
IOBluetoothDevice::Record paired(std::string address, bool connected)
{
    IOBluetoothDevice::Record record;
    record.address = std::move(address);
    record.connected = connected;
    record.a2dpSink = true;
    return record;
}

// Runs a test against the device list above with two paired Bluetooth records: the headset,
// connected, and the buds, not connected. The hidden input deliberately has no record, so whatever
// is said of it cannot rest on pairing.
class DevicePresentation : public ::testing::Test {
protected:
    DevicePresentation()
    {
        IOBluetoothDevice::setPairedDevices({paired("AA-BB-CC-DD-EE-FF", true), paired("11-22-33-44-55-66", false)});
        // The flag is read anew on each call, so a test can withdraw the permission halfway by
        // setting permitted to false.
        TNBluetooth::setPermissionSource([this] { return permitted; });
        RLYRegisterConnectionStateKeys();
    }
    ~DevicePresentation() override
    {
        // The source captures this fixture and has to be removed before the fixture is gone, or a
        // later permission query would read a destroyed object.
        TNBluetooth::setPermissionSource(nullptr);
        IOBluetoothDevice::useWorld();
        // Runs the remaining work while the devices still exist; members are destroyed only after
        // this body has finished.
        world.runUntilIdle();
    }

    std::shared_ptr<HDXDevice> device(const char* uid, bool input = false) const { return devices.device(uid, input); }

    devices_test::DeviceTestWorld devices{kPresentationWorld};
    // Refers into devices, so it must stay declared after it: members are initialised in order of
    // declaration.
    platform::testing::World& world = devices.world;
    bool permitted = true;
};

} // namespace

// Follows one set of devices through four states: nothing heard, the buds advertising, the
// advertisement expired, and the permission withdrawn. The order matters, because each stage
// builds on the radio and permission state the previous one left.
TEST_F(DevicePresentation, BluetoothKeysAndTheDevicesAboutToAppear)
{
    const auto headset = device("AA-BB-CC-DD-EE-FF:output");
    const auto placeholder = device("DISCONNECTED_BT:11-22-33-44-55-66:output");
    const auto hidden = device("99-88-77-66-55-44:input", true);
    const auto speakers = device("Speakers");
    ASSERT_TRUE(headset && placeholder && hidden && speakers);

    // The key is the uid in lower case with its direction suffix kept, so the input and the output
    // of one headset have different keys.
    EXPECT_EQ(bluetoothKey(*headset), "aa-bb-cc-dd-ee-ff:output");
    EXPECT_EQ(bluetoothKey(*placeholder), "11-22-33-44-55-66:output") << "the placeholder prefix goes";
    EXPECT_EQ(bluetoothKey(*hidden), "99-88-77-66-55-44:input");
    // Built-in speakers have no Bluetooth key at all, which is reported as an empty optional and
    // not as an empty string.
    EXPECT_EQ(bluetoothKey(*speakers), std::nullopt);

    EXPECT_TRUE(awaitingConnection(*headset)) << "its paired device is connected";
    EXPECT_FALSE(awaitingConnection(*placeholder)) << "off, and not heard advertising";
    EXPECT_TRUE(awaitingConnection(*hidden)) << "there but hidden, though Bluetooth does not know it";
    EXPECT_FALSE(awaitingConnection(*speakers));
    EXPECT_TRUE(supportsBeingSetAsSystemDevice(*hidden));
    EXPECT_FALSE(supportsBeingSetAsSystemEffectsDevice(*hidden)) << "an input never is, awaited or not";

    // Heard advertising nearby, the one that is off is about to appear too.
    Radio::shared().reset();
    Radio::shared().setState(ManagerState::poweredOn);
    // Each peripheral asked about answers with the buds' address, written with colons although the
    // device's uid has dashes, so matching must not depend on the separator.
    Radio::shared().setAddressQuery([](const Peripheral&) -> std::optional<Value> { return Value("11:22:33:44:55:66"); });
    TNBluetooth::shared()->beginVisibleDiscovery();
    world.runUntilIdle();
    // The peripheral's identifier is random and says nothing about the audio device; the address
    // query above supplies the link between them.
    Radio::shared().advertise(Advertisement {Peripheral {platform::foundation::UUID::random(), "Buds"}, {}, -80});
    world.runUntilIdle();
    EXPECT_TRUE(awaitingConnection(*placeholder));
    EXPECT_TRUE(supportsBeingSetAsSystemEffectsDevice(*placeholder));
    // Unheard for longer than an advertisement lives, it is off again; the shared scanner forgets it, so a later
    // test starts from nothing heard.
    world.advance(std::chrono::seconds(6));
    // Discovery is still running at this point, so the buds are forgotten through the passing of
    // time and not because scanning stopped.
    EXPECT_FALSE(awaitingConnection(*placeholder));
    // Balances beginVisibleDiscovery. Scanner and radio are shared by the whole process, so both
    // are put back before the test goes on.
    TNBluetooth::shared()->endVisibleDiscovery();
    world.runUntilIdle();
    Radio::shared().reset();

    // Without the permission there is no key, and only the hidden rule is left.
    permitted = false;
    // The headset's record still says connected, yet without the permission it counts for nothing:
    // the key and the awaited state both go.
    EXPECT_EQ(bluetoothKey(*headset), std::nullopt);
    EXPECT_FALSE(awaitingConnection(*headset));
    EXPECT_TRUE(awaitingConnection(*hidden));
}

TEST_F(DevicePresentation, ABluetoothDeviceIsReachableWhileItConnectsOrActivatesAndOthersOnlyWhenReachable)
{
    const auto hidden = device("99-88-77-66-55-44:input", true);
    const auto receiver = device("com.velmora.Relaydock::Kitchen");
    ASSERT_TRUE(hidden && receiver);
    EXPECT_FALSE(tnIsReachable(*hidden));
    setActivating(*hidden, true);
    EXPECT_TRUE(tnIsReachable(*hidden));
    // Activating is switched off before connecting is switched on, so each flag is shown to be
    // enough alone.
    setActivating(*hidden, false);
    setConnecting(*hidden, true);
    EXPECT_TRUE(tnIsReachable(*hidden));
    EXPECT_TRUE(tnConnecting(*hidden)) << "a Bluetooth device connects out of reach";

    EXPECT_FALSE(tnConnecting(*receiver));
    setConnecting(*receiver, true);
    // The receiver gets the same flag as the Bluetooth input above and differs in transport, which
    // is what decides the outcome.
    EXPECT_FALSE(tnIsReachable(*receiver)) << "connecting is not reachable for other devices";
    EXPECT_FALSE(tnConnecting(*receiver)) << "out of reach, its connection state is disconnected";
}

// Fitting scales by the smaller of the two side ratios and centres the rest. For 32 by 16 in a 16
// by 16 square the ratios are 0.5 and 1, so the result is 16 by 8 with (16 - 8) / 2 = 4 above it.
TEST(DeviceIconRectangle, IsFittedCentredAndOnWholeDevicePixelsWhenAContextDraws)
{
    EXPECT_EQ(aspectFitRect({32, 16}, CGRect {{0, 0}, {16, 16}}), (CGRect {{0, 4}, {16, 8}}));
    // A size with a zero side has no usable ratio, so the bounds come back unchanged.
    EXPECT_EQ(aspectFitRect({0, 16}, CGRect {{1, 2}, {3, 4}}), (CGRect {{1, 2}, {3, 4}}));
    EXPECT_EQ(aspectFitRect({30, 20}, CGRect {{0, 0}, {15, 15}}), (CGRect {{0, 2.5}, {15, 10}})) << "no context";

    struct Row {
        double scale;
        CGRect expected;
    };
    // Both rows start from the origin 2.5. At scale 1 that is half a device pixel and moves to 3;
    // at scale 2 it is pixel 5, already whole, and stays.
    for (const Row& row : {Row {1, CGRect {{0, 3}, {15, 10}}}, Row {2, CGRect {{0, 2.5}, {15, 10}}}}) {
        SCOPED_TRACE(row.scale);
        auto bitmap = platform::graphics::Bitmap::create(32, 32);
        ASSERT_TRUE(bitmap);
        // The context is current only while scope lives, so each row draws into its own bitmap at
        // its own scale.
        platform::graphics::GraphicsContext::Scope scope(platform::graphics::GraphicsContext::withBitmap(*bitmap, row.scale));
        EXPECT_EQ(aspectFitRect({30, 20}, CGRect {{0, 0}, {15, 15}}), row.expected);
    }
    // A context is current here but has no drawing target behind it, so there are no device pixels
    // to align to and 2.5 is kept.
    platform::graphics::GraphicsContext::Scope none(platform::graphics::GraphicsContext::borrowing(nullptr));
    EXPECT_EQ(aspectFitRect({30, 20}, CGRect {{0, 0}, {15, 15}}), (CGRect {{0, 2.5}, {15, 10}})) << "a context that does not draw";
}

TEST(DeviceDebugText, ListsKeysInOrderWithListsOnOneLineAndTextsOfSeveralLinesBelowTheirKey)
{
    platform::foundation::Dictionary values;
    // Set first although it sorts second: the output has to follow the order of the keys, not that
    // of insertion.
    values.set(Value("b"), Value("x\ny"));
    values.set(Value("a"), Value(platform::foundation::Array {Value(1), Value(2)}));
    values.set(Value("c"), Value("one line"));
    // The given indent starts every line. A text with a line break moves below its key, and each
    // of its lines gets one more tab.
    EXPECT_EQ(debugText(values, "\t"), "\ta: [1, 2]\n\tb:\n\t\tx\n\t\ty\n\tc: one line\n");
    // An empty dictionary gives no text at all, not even a line break.
    EXPECT_EQ(debugText({}, "\t"), "");
}

TEST_F(DevicePresentation, TheDebugDescriptionTellsTheArchiveAndTheSettingsWithTheirLocks)
{
    // Whether debug lines are written is settled once per process; the device suite turns the debugger on at its start.
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    // With the debugger inactive no line would be recorded, and the search below would fail for a
    // reason unrelated to the description.
    ASSERT_TRUE(debugger && debugger->isActive());
    std::shared_ptr<HDXDevice> speakers = device("Speakers");
    setNickname(*speakers, std::string("Desk"));
    ASSERT_TRUE(setMaxVolume(*speakers, 0.8));
    setSettingLocked(speakers, LockedSettings::muted, true);
    logDebugDescription(*speakers);
    world.runUntilIdle();

    // Nickname, maximum volume and the muted lock carry the values set above; the others show what
    // an untouched device reports. Whole numbers keep one decimal, as in -1.0 and 0.0.
    const std::string expected = "\tsortPriority: -1.0\n\tnickname: Desk\n\thidden: false\n\tignored: false\n\tmaxVolume: 0.8\n"
                                 "\tbalance: 0.0\n\tsoftwareVolume: false\n\tlocks:\n\t\tvolume locked: false\n\t\tbalance locked: false\n"
                                 "\t\tmuted locked: true\n\t\tsource locked: false\n\t\tsampleRate locked: false\n";
    std::string logged;
    for (const std::string& line : debugger->lines()) {
        // Looks for the device's own description followed by the archive heading, which skips
        // other devices and other messages. The last match wins, so an earlier description of the
        // same device does not matter.
        if (line.find(speakers->description() + "\n\tarchive:\n") != std::string::npos)
            logged = line;
    }
    ASSERT_NE(logged, "");
    EXPECT_NE(logged.find("\t\tn: Speakers\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("\n\tconfig:\n\n"), std::string::npos) << "the daemon has no configuration for it: " << logged;
    // Compares just the end of the message, where the settings stand. The minimum keeps the start
    // offset from wrapping below zero when the message is shorter than expected; the test then
    // fails with a readable difference instead of an exception.
    EXPECT_EQ(logged.substr(logged.size() - std::min(logged.size(), expected.size())), expected);
}
