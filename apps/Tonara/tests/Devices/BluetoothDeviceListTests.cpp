// BluetoothDeviceListTests: the remembered Bluetooth devices in the defaults: what reads back, what is left out, the
// write-back after a connection change, never while Bluetooth is unusable; the list rebuilt from the paired devices,
// with the placeholders of those that are off, and the report of unknown products.
#include "TNBluetooth.h"

#include <gtest/gtest.h>

#include <set>

#include "BluetoothTestWorld.h"
#include "DeviceList.h"
#include "MWDebugCenter.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"
#include "platform/Observation/NotificationCenter.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Value;
using platform::iobluetooth::IOBluetoothDevice;
using platform::iobluetooth::IOBluetoothHostController;

namespace {

class BluetoothDeviceList : public ::testing::Test {
protected:
    // The source reads the flag at the time of each call, so a test flips usable in the middle
    // without installing anything again.
    BluetoothDeviceList() { TNBluetooth::setPermissionSource([this] { return usable; }); }
    ~BluetoothDeviceList() override
    {
        // The installed source points into this fixture and has to go before the members do. The
        // controller is put back too, because tests switch it off, and the queued work is run
        // while the world still exists.
        TNBluetooth::setPermissionSource(nullptr);
        IOBluetoothHostController::setDefaultController(IOBluetoothHostController::Record {});
        world.runUntilIdle();
    }

    // Reads the defaults directly, past the scanner, so a test can tell what is kept from what
    // bluetoothDevices() lets through. It is empty when nothing was stored.
    std::optional<Value> stored() const { return platform::defaults::standardUserDefaults()->objectForKey(TNBluetoothDevicesSeenKey); }
    void store(Value value) const { ASSERT_TRUE(platform::defaults::standardUserDefaults()->setObject(TNBluetoothDevicesSeenKey, value)); }
    // The result of archiveForDevice is dereferenced unchecked, so pass only devices that have an
    // archive. The bytes are wrapped as Data, the form in which the scanner itself stores an item,
    // which lets tests compare whole lists.
    Value archiveOf(const std::shared_ptr<HDXDevice>& device) const
    {
        return Value(Data::fromString(*devices.manager->archiveForDevice(device)));
    }

    // The library's own device identity, whatever an earlier test of the process installed.
    const bool libraryMembers = (restoreDeviceSwizzlesForTesting(), true);
    // Members are built in declaration order, so this has to stay below libraryMembers: the
    // identity is restored before the first device is made. The world reference and both devices
    // come out of this member and must stay below it.
    devices_test::DeviceTestWorld devices{bluetooth_test::kHeadsetWorld};
    platform::testing::World& world = devices.world;
    std::shared_ptr<HDXDevice> output = devices.device("AA-BB-CC-DD-EE-FF:output", false);
    std::shared_ptr<HDXDevice> input = devices.device("AA-BB-CC-DD-EE-FF:input", true);
    bool usable = true;
};

} // namespace

TEST_F(BluetoothDeviceList, ReadsTheArchivesThatGiveADeviceAllOrNothingOverItemsThatAreNoData)
{
    auto scanner = TNBluetooth::make();
    // Three entries go in and two are stored: the null one is dropped without disturbing the order
    // of the others.
    scanner->setBluetoothDevices({input, nullptr, output});
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->count(), 2u) << "nothing for a device without an archive";
    EXPECT_EQ(scanner->bluetoothDevices(), (std::vector<std::shared_ptr<HDXDevice>>{input, output})) << "in stored order";

    struct Row {
        const char* name;
        Value stored;
        size_t read;
    };
    // The two kinds of bad item differ in reach. Data that gives no device costs only itself, so
    // one of two is read, while an item that is not Data costs the whole list, so none is. A bare
    // archive without an array around it reads as no list.
    const Row rows[] = {
        {"an archive that gives no device is skipped", Value(Array{archiveOf(output), Value(Data::fromString("HDXDevice:{}"))}), 1},
        {"one item that is no data empties the list", Value(Array{archiveOf(output), Value("Headset")}), 0},
        {"no list", archiveOf(output), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store(row.stored);
        EXPECT_EQ(scanner->bluetoothDevices().size(), row.read);
    }

    // Unusable, it reads empty and the store keeps what it holds.
    store(Value(Array{archiveOf(output)}));
    IOBluetoothHostController::setDefaultController(IOBluetoothHostController::Record {IOBluetoothHostController::PowerState::off});
    EXPECT_TRUE(scanner->bluetoothDevices().empty());
    EXPECT_EQ(stored(), Value(Array{archiveOf(output)}));
}

TEST_F(BluetoothDeviceList, AConnectionChangeWritesTheListBackOnlyWhileBluetoothIsUsable)
{
    const Value unreadable(Data::fromString("HDXDevice:{}"));
    // The second item gives no device, which makes a write-back visible: the list shrinks from two
    // items to one. With two good archives a write-back would leave the same value, and the test
    // could not tell whether it happened.
    store(Value(Array{archiveOf(output), unreadable}));
    auto scanner = TNBluetooth::make();

    usable = false;
    // Only the announcement is made; the value of isConnected is left as it is. The scanner has to
    // react to the notification itself.
    output->willChangeValueForKey("isConnected");
    output->didChangeValueForKey("isConnected");
    // Anything the change queued has to run before the check, or the expectation that nothing was
    // written would hold merely because nothing had run yet.
    world.runUntilIdle();
    EXPECT_EQ(stored(), Value(Array{archiveOf(output), unreadable})) << "not erased by the empty list read meanwhile";

    usable = true;
    output->willChangeValueForKey("isConnected");
    output->didChangeValueForKey("isConnected");
    world.runUntilIdle();
    EXPECT_EQ(stored(), Value(Array{archiveOf(output)})) << "written back as the devices are now";
}

namespace {

// Leaves the other fields of the record at their defaults. With sink false the record stands for a
// paired device that is no audio device, such as the keyboard below.
IOBluetoothDevice::Record pairedDevice(std::string address, std::string name, bool connected, bool sink = true)
{
    IOBluetoothDevice::Record record;
    record.address = std::move(address);
    record.name = std::move(name);
    record.connected = connected;
    record.a2dpSink = sink;
    return record;
}

std::vector<std::string> uidsOf(const std::vector<std::shared_ptr<HDXDevice>>& devices)
{
    // Each entry is the UID followed by the side, as in "11-22-33-44-55-66:output out", so a
    // device whose UID and direction disagree shows up. A missing UID leaves just " in" or " out".
    std::vector<std::string> uids;
    for (const std::shared_ptr<HDXDevice>& device : devices)
        uids.push_back(device->deviceUID().value_or("") + (device->isInput() ? " in" : " out"));
    return uids;
}

// The scanner's rebuild, run as a view that lists devices runs it.
class BluetoothDeviceRebuild : public BluetoothDeviceList {
protected:
    // The scanner is a member initialised before this body runs, so it can be named as the sender
    // here; announcements by other scanners are not counted.
    BluetoothDeviceRebuild()
    {
        posted = platform::observation::NotificationCenter::defaultCenter().addObserver(TNBluetoothAdvertisingDevicesDidChange,
            scanner.get(), nullptr, [this](const auto&) { ++announced; });
    }
    ~BluetoothDeviceRebuild() override
    {
        // The base destructor still runs the world after this class's members are gone. An
        // observer left registered could then count into a member that no longer exists.
        platform::observation::NotificationCenter::defaultCenter().removeObserver(posted);
        IOBluetoothDevice::useWorld();
    }
    // The begin asks for the rebuild, and the matching end follows at once so that no view stays
    // counted. The result can be looked at only after the world has run.
    void rebuild()
    {
        scanner->beginVisibleDiscovery();
        scanner->endVisibleDiscovery();
        world.runUntilIdle();
    }

    std::shared_ptr<TNBluetooth> scanner = TNBluetooth::make();
    int announced = 0;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> posted;
};

} // namespace

TEST_F(BluetoothDeviceRebuild, PairedDevicesAreOnePerAddressTheConnectedOneWinning)
{
    // Both records of a pair share one address, in the first two rows in different case, so the
    // kept name tells which record won. Being connected beats position; between two unconnected
    // ones the later replaces the earlier. An empty address drops the record even when it is
    // connected.
    const struct {
        const char* name;
        std::vector<IOBluetoothDevice::Record> table;
        std::vector<std::string> kept;
    } rows[] = {
        {"connected first", {pairedDevice("AA-BB-CC-DD-EE-FF", "On", true), pairedDevice("aa-bb-cc-dd-ee-ff", "Off", false)}, {"On"}},
        {"connected last", {pairedDevice("AA-BB-CC-DD-EE-FF", "Off", false), pairedDevice("aa-bb-cc-dd-ee-ff", "On", true)}, {"On"}},
        {"neither: the last", {pairedDevice("AA-BB-CC-DD-EE-FF", "First", false), pairedDevice("AA-BB-CC-DD-EE-FF", "Last", false)}, {"Last"}},
        {"no address", {pairedDevice("", "Nameless", true), pairedDevice("11-22-33-44-55-66", "Speaker", false)}, {"Speaker"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IOBluetoothDevice::setPairedDevices(row.table);
        std::vector<std::string> kept;
        for (const auto& device : scanner->pairedDevices())
            kept.push_back(device->name());
        EXPECT_EQ(kept, row.kept);
    }
    // The table still holds the speaker that the last row kept, so the empty answer comes from the
    // permission alone.
    usable = false;
    EXPECT_TRUE(scanner->pairedDevices().empty()) << "none without the permission";
}

TEST_F(BluetoothDeviceRebuild, ASwitchedOffSinkListsPlaceholdersByNameUntilItsDevicesAppear)
{
    // The connected headset already has its two devices in the world. Each of the two sinks that
    // are off adds an output and an input placeholder, and the keyboard adds nothing: 2 + 2 * 2 =
    // 6.
    IOBluetoothDevice::setPairedDevices({pairedDevice("AA-BB-CC-DD-EE-FF", "Headset", true),
        pairedDevice("11-22-33-44-55-66", "Beats", false), pairedDevice("22-33-44-55-66-77", "airpods", false),
        pairedDevice("33-44-55-66-77-88", "Keyboard", false, false)});
    rebuild();
    std::vector<std::shared_ptr<HDXDevice>> listed = scanner->bluetoothDevices();
    // Stops the test on a wrong size, because the iterators and the index below reach into the
    // list unchecked.
    ASSERT_EQ(listed.size(), 6u);
    // A plain byte comparison would put "Beats" before "airpods", since capitals sort first.
    EXPECT_EQ(uidsOf({listed.begin(), listed.begin() + 4}),
        (std::vector<std::string>{"DISCONNECTED_BT:22-33-44-55-66-77:output out", "DISCONNECTED_BT:22-33-44-55-66-77:input in",
            "DISCONNECTED_BT:11-22-33-44-55-66:output out", "DISCONNECTED_BT:11-22-33-44-55-66:input in"}))
        << "case ignored, output first; nothing for a device that is no audio device";
    // Compared as a set, because the order of the headset's two devices is not what this test pins
    // down.
    EXPECT_EQ(std::set(listed.begin() + 4, listed.end()), (std::set{output, input}));
    EXPECT_EQ(listed[0]->displayName(), "airpods");
    // One announcement for the whole rebuild, although four entries were added.
    EXPECT_EQ(announced, 1);

    // It connects: its own devices take the placeholders' places.
    for (auto [uid, side] : {std::pair{"11-22-33-44-55-66:output", "output"}, std::pair{"11-22-33-44-55-66:input", "input"}}) {
        // The pieces join into one JSON object with the side as a key, giving "output":
        // {"streams": ...} on the first pass and "input" on the second. The UIDs start with the
        // paired address, which is how these devices can be matched to the speaker that was off.
        ASSERT_TRUE(devices.hal->addDriverDevice(std::string(R"({"uid": ")") + uid + R"(", "name": "Beats", "transport": "blue", ")"
            + side + R"(": {"streams": [{"channels": 1}]}})"));
    }
    // The new devices have to be taken in before the rebuild looks for them.
    world.runUntilIdle();
    rebuild();
    listed = scanner->bluetoothDevices();
    // The size stays at six: two placeholders leave and two real devices come in, at the same
    // places because the name "Beats" is unchanged.
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(uidsOf({listed.begin() + 2, listed.begin() + 4}),
        (std::vector<std::string>{"11-22-33-44-55-66:output out", "11-22-33-44-55-66:input in"}));
    EXPECT_EQ(announced, 2);
}

TEST_F(BluetoothDeviceRebuild, TheSameDevicesInAnotherOrderWriteAndAnnounceNothing)
{
    IOBluetoothDevice::setPairedDevices({pairedDevice("AA-BB-CC-DD-EE-FF", "Headset", true)});
    // The headset is connected, so no placeholder joins, and the rebuilt list holds exactly these
    // two devices. Input is stored first on purpose: a comparison that minded the order could
    // rewrite the list and announce it.
    store(Value(Array{archiveOf(input), archiveOf(output)}));
    rebuild();
    EXPECT_EQ(stored(), Value(Array{archiveOf(input), archiveOf(output)}));
    EXPECT_EQ(announced, 0);

    // Unusable, nothing is rebuilt.
    IOBluetoothDevice::setPairedDevices({});
    usable = false;
    rebuild();
    usable = true;
    EXPECT_EQ(stored(), Value(Array{archiveOf(input), archiveOf(output)}));
}

TEST_F(BluetoothDeviceRebuild, ReportsPairedAppleDevicesOfUnknownProducts)
{
    // The flags default to a device that would be reported, so each record below spells out only
    // what keeps it from being one.
    auto apple = [](std::string address, std::string name, uint32_t product, bool answers = true, bool isApple = true) {
        IOBluetoothDevice::Record record = pairedDevice(std::move(address), std::move(name), false);
        record.productID = product;
        record.answersProductID = answers;
        record.appleDevice = isApple;
        return record;
    };
    auto known = [](uint32_t product) { return product == 0x2014; };
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    ASSERT_TRUE(debugger);
    // Counts over all lines of a shared debugger, which may hold reports from earlier tests. Only
    // the difference from a count taken beforehand means anything.
    auto reports = [&] {
        size_t count = 0;
        for (const std::string& line : debugger->lines())
            count += line.find("---- Unknown BT Apple Product IDs ----") != std::string::npos;
        return count;
    };
    const size_t before = reports();

    // Each record fails a different condition. 0x0269 and 0x0042 are both unknown to the
    // predicate, so only the missing answer and the maker keep them out.
    IOBluetoothDevice::setPairedDevices({apple("AA-BB-CC-DD-EE-FF", "Buds", 0x2014), apple("11-22-33-44-55-66", "Mouse", 0x0269, false),
        apple("22-33-44-55-66-77", "Speaker", 0x0042, true, false)});
    scanner->logUnknownW1BTDevices(known);
    EXPECT_EQ(reports(), before) << "known, unanswered or not Apple's";

    IOBluetoothDevice::setPairedDevices({apple("AA-BB-CC-DD-EE-FF", "Buds", 0x2014), apple("33-44-55-66-77-88", "New Buds", 0x2030)});
    scanner->logUnknownW1BTDevices(known);
    ASSERT_EQ(reports(), before + 1);
    // The product is written in decimal, 0x2030 being 8240. The entry is matched together with the
    // heading right before it, so the known "Buds" cannot have been listed first.
    EXPECT_NE(debugger->lines().back().find("---- Unknown BT Apple Product IDs ----\n(\"New Buds\", 8240)"), std::string::npos)
        << debugger->lines().back();
}

TEST(DisconnectedPlaceholder, ArchivesAsABluetoothVirtualDeviceWithApplesModel)
{
    devices_test::DeviceTestWorld devices{bluetooth_test::kHeadsetWorld};
    // The address is put in upper case for the UID, and an empty one leaves two colons in a row.
    // Apple's model is the product in lower-case hex without padding, then " 4c": 0x200E gives
    // "200e 4c" and 0 gives "0 4c". The second row has the same product but another maker, and
    // gets the fixed model instead.
    const struct {
        const char* name;
        IOBluetoothDevice::Record record;
        bool input;
        const char* uid;
        const char* manufacturer;
        const char* model;
    } rows[] = {
        {"Apple's", {"a0-b1-c2-d3-e4-f5", "Buds", false, 0, 0, 0, 0, 0x200E, true}, false, "DISCONNECTED_BT:A0-B1-C2-D3-E4-F5:output",
            "Apple Inc.", "200e 4c"},
        {"another maker's", {"00-11-22-33-44-55", "Speaker", false, 0, 0, 0, 0, 0x200E, false}, true,
            "DISCONNECTED_BT:00-11-22-33-44-55:input", "Vel Mora Software, Inc.", "com.velmora.ORB.driver"},
        {"no address", {"", "", false, 0, 0, 0, 0, 0, true}, false, "DISCONNECTED_BT::output", "Apple Inc.", "0 4c"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<HDXDevice> placeholder = disconnectedPlaceholder(IOBluetoothDevice(row.record), row.input);
        ASSERT_TRUE(placeholder);
        EXPECT_EQ(placeholder->deviceUID(), row.uid);
        EXPECT_EQ(placeholder->isInput(), row.input);
        EXPECT_EQ(placeholder->transportType(), "blue");
        EXPECT_EQ(placeholder->manufacturer(), row.manufacturer);
        EXPECT_EQ(placeholder->model(), row.model);
        EXPECT_EQ(placeholder->name(), row.record.name);
        EXPECT_FALSE(placeholder->isConnected());
    }

    // Like the first row, an Apple device with product 0x200E, but the product was never answered.
    // The number in the record must then be ignored and the model fall back to the fixed one.
    IOBluetoothDevice::Record unanswered{"a0-b1-c2-d3-e4-f7", "Buds", false, 0, 0, 0, 0, 0x200E, true};
    unanswered.answersProductID = false;
    EXPECT_EQ(disconnectedPlaceholder(IOBluetoothDevice(unanswered), false)->model(), "com.velmora.ORB.driver")
        << "no model without an answer";
    // A name that is no UTF-8 gives no placeholder, and nothing stops.
    EXPECT_EQ(disconnectedPlaceholder(IOBluetoothDevice({"a0-b1-c2-d3-e4-f6", "Buds \xff", false, 0, 0, 0, 0, 0, false}), false), nullptr);
}
