// BluetoothScannerTests: discovery counted by the views that want it, the scan over a scripted radio on the
// virtual clock, the table of advertising devices, its announcements and its aging, and the address forms.
#include "TNBluetooth.h"

#include <gtest/gtest.h>

#include "HDXDevice+TNAudioChanges.h"
#include "BluetoothTestWorld.h"
#include "HDXDevice.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Foundation/Data.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"
#include "platform/Observation/NotificationCenter.h"

using namespace std::chrono_literals;
using platform::corebluetooth::Advertisement;
using platform::corebluetooth::ManagerState;
using platform::corebluetooth::Peripheral;
using platform::corebluetooth::Radio;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::iobluetooth::IOBluetoothDevice;
using platform::iobluetooth::IOBluetoothHostController;

namespace {

// The audio flag decides whether a heard peripheral with this address can enter the table; being
// paired is not enough.
IOBluetoothDevice::Record paired(std::string address, bool audio)
{
    IOBluetoothDevice::Record record;
    record.address = std::move(address);
    record.name = "Paired";
    record.a2dpSink = audio;
    return record;
}

// The scripted address query tells peripherals apart by identifier, not by name, so these have to
// stay distinct.
const Peripheral kHeadset{*platform::foundation::UUID::fromString("00000000-0000-0000-0000-00000000000A"), "Headset"};
const Peripheral kSpeaker{*platform::foundation::UUID::fromString("00000000-0000-0000-0000-00000000000B"), "Speaker"};
const Peripheral kStranger{*platform::foundation::UUID::fromString("00000000-0000-0000-0000-00000000000C"), ""};

Dictionary advertisementData(bool connectable)
{
    return Dictionary {{Value(platform::corebluetooth::CBAdvertisementDataIsConnectable), Value(connectable)}};
}

class BluetoothScanner : public ::testing::Test {
protected:
    // The radio, the paired table, the controller and the permission are shared by the whole
    // process, so each is set here rather than taken as the previous test left it. The radio is
    // reset first, before its state and query are installed.
    BluetoothScanner()
    {
        Radio::shared().reset();
        Radio::shared().setState(ManagerState::poweredOn);
        // The headset answers in lower case with colons while the paired table has upper case with
        // dashes, so tests that hear it also depend on the two forms being matched.
        Radio::shared().setAddressQuery([this](const Peripheral& peripheral) -> std::optional<Value> {
            ++addressQueries;
            if (peripheral.identifier == kHeadset.identifier)
                return Value("aa:bb:cc:dd:ee:ff");
            if (peripheral.identifier == kSpeaker.identifier)
                return Value("11-22-33-44-55-66");
            return std::nullopt;
        });
        IOBluetoothDevice::setPairedDevices({paired("AA-BB-CC-DD-EE-FF", true), paired("11-22-33-44-55-66", false)});
        IOBluetoothHostController::setDefaultController(IOBluetoothHostController::Record {});
        TNBluetooth::setPermissionSource([] { return true; });
        // Remembered as the rebuild a scan starts finds them, so that only the table announces.
        scanner->setBluetoothDevices({devices.device("AA-BB-CC-DD-EE-FF:output", false), devices.device("AA-BB-CC-DD-EE-FF:input", true)});
        // The two signals are counted apart, so a test can check that each announcement comes with
        // exactly one objectWillChange.
        announcements = scanner->objectWillChange.publisher().sink([this](const auto&) { ++willChange; });
        posted = platform::observation::NotificationCenter::defaultCenter().addObserver(TNBluetoothAdvertisingDevicesDidChange,
            scanner.get(), nullptr, [this](const auto&) { ++didChange; });
        // Subscribed to the headset's output only. One change to the headset therefore counts once
        // here, although its input is a device of its own.
        headsetChanges = changes(*devices.device("AA-BB-CC-DD-EE-FF:output", false)).sink([this](const auto&) { ++headsetChanged; });
    }
    ~BluetoothScanner() override
    {
        // Several tests finish with a view still counted, and this end balances it. After a
        // balanced test it does nothing, as an end without a begin leaves the count at zero. The
        // world then runs while the observer and the counters are still there.
        scanner->endVisibleDiscovery();
        world.runUntilIdle();
        platform::observation::NotificationCenter::defaultCenter().removeObserver(posted);
        TNBluetooth::setPermissionSource(nullptr);
        IOBluetoothHostController::setDefaultController(IOBluetoothHostController::Record {});
        IOBluetoothDevice::useWorld();
        Radio::shared().reset();
    }

    // The count and the manager are read on the scanner's own queue instead of directly from the
    // test.
    int count() { return scanner->bluetoothQueue()->sync([&] { return scanner->visibilityCount(); }); }
    bool hasManager() { return scanner->bluetoothQueue()->sync([&] { return scanner->hasCentralManager(); }); }
    // Returns only after the advertisement has been handled, so callers can check the table and
    // the counters at once. The virtual clock is moved separately, through world.advance, which
    // keeps the ages in the tests exact.
    void hear(const Peripheral& peripheral, int rssi, bool connectable = true)
    {
        Radio::shared().advertise(Advertisement {peripheral, advertisementData(connectable), rssi});
        world.runUntilIdle();
    }
    bool listed(const std::string& address) { return scanner->isAdvertisingWithDeviceAddress(address); }

    devices_test::DeviceTestWorld devices{bluetooth_test::kHeadsetWorld};
    platform::testing::World& world = devices.world;
    std::shared_ptr<TNBluetooth> scanner = TNBluetooth::make();
    int addressQueries = 0;
    int willChange = 0;
    int didChange = 0;
    int headsetChanged = 0;
    // Declared below the counters and the scanner, hence destroyed before them: the subscriptions
    // are cancelled while what their closures touch still exists.
    platform::combine::AnyCancellable announcements;
    platform::combine::AnyCancellable headsetChanges;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> posted;
};

} // namespace

TEST_F(BluetoothScanner, ScansWhileAnyViewWantsDiscoveryAndAnEndWithoutABeginCountsNothing)
{
    // An end that took the count to -1 would make the two begins below add up to 1, and the first
    // of their ends would stop the scan too early.
    scanner->endVisibleDiscovery();
    world.runUntilIdle();
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(scanner->isScanning());

    scanner->beginVisibleDiscovery();
    scanner->beginVisibleDiscovery();
    world.runUntilIdle();
    EXPECT_EQ(count(), 2);
    ASSERT_TRUE(scanner->isScanning());
    EXPECT_EQ(Radio::shared().managersMade(), 1);

    scanner->endVisibleDiscovery();
    world.runUntilIdle();
    EXPECT_TRUE(scanner->isScanning()) << "one view still shows devices";
    scanner->endVisibleDiscovery();
    world.runUntilIdle();
    EXPECT_FALSE(scanner->isScanning());
    EXPECT_EQ(count(), 0);

    // The radio going off stops the scan; back on, it starts again for the views still there.
    scanner->beginVisibleDiscovery();
    world.runUntilIdle();
    // No view has ended its discovery, so the count stays at one while the radio is off. That is
    // what lets the scan resume without another begin.
    Radio::shared().setState(ManagerState::poweredOff);
    world.runUntilIdle();
    EXPECT_FALSE(scanner->isScanning());
    Radio::shared().setState(ManagerState::poweredOn);
    world.runUntilIdle();
    EXPECT_TRUE(scanner->isScanning());
    // By now scanning has started three times: for the first views, for the later one and after
    // the radio came back.
    EXPECT_EQ(Radio::shared().managersMade(), 1) << "one central manager for the scanner's life";
}

TEST_F(BluetoothScanner, NoCentralManagerIsMadeWhileBluetoothIsUnusableYetViewsAreCounted)
{
    struct Row {
        const char* name;
        bool permission;
        std::optional<IOBluetoothHostController::Record> controller;
    };
    // Each row breaks one of the three conditions and leaves the other two met. An empty
    // controller means that there is none, which is a different case from one that is switched
    // off.
    const Row rows[] = {
        {"no permission", false, IOBluetoothHostController::Record {}},
        {"no controller", true, std::nullopt},
        {"the controller off", true, IOBluetoothHostController::Record {IOBluetoothHostController::PowerState::off}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh scanner for each row starts with a count of zero and no manager, so no row can
        // lean on the one before.
        auto unusable = TNBluetooth::make();
        // The flag is copied into the closure, because the source stays installed after the rows
        // have gone, until the fixture's destructor removes it.
        TNBluetooth::setPermissionSource([permission = row.permission] { return permission; });
        IOBluetoothHostController::setDefaultController(row.controller);
        EXPECT_FALSE(unusable->isPoweredOn());
        unusable->beginVisibleDiscovery();
        world.runUntilIdle();
        // The view is counted although nothing can be scanned, so that its end below has a begin
        // to balance.
        EXPECT_EQ(unusable->bluetoothQueue()->sync([&] { return unusable->visibilityCount(); }), 1);
        EXPECT_FALSE(unusable->bluetoothQueue()->sync([&] { return unusable->hasCentralManager(); }));
        EXPECT_FALSE(unusable->isScanning());
        unusable->endVisibleDiscovery();

        // A timed scan ends at once and holds nothing.
        unusable->performScanWithTimeout(10);
        // The clock is not moved here, so a scan that really waited its ten seconds would still
        // hold its unit at the check.
        world.runUntilIdle();
        EXPECT_EQ(unusable->bluetoothQueue()->sync([&] { return unusable->visibilityCount(); }), 0);
    }
    // Covers the fixture's own scanner as well as the three made above, since the radio was reset
    // at the start of the test.
    EXPECT_EQ(Radio::shared().managersMade(), 0);
}

TEST_F(BluetoothScanner, ATimedScanHoldsOneUnitForItsWholeLength)
{
    bool done = false;
    // An error that is absent means the scan ran its length.
    scanner->discoverFor(10, [&](std::optional<platform::Error> error) {
        EXPECT_FALSE(error);
        done = true;
    });
    world.runUntilIdle();
    EXPECT_TRUE(scanner->isScanning());
    // 9999 ms and then 1 ms make exactly ten seconds, so the scan may end neither early nor late,
    // and the completion has to arrive in the same step as the end.
    world.advance(9999ms);
    EXPECT_TRUE(scanner->isScanning());
    EXPECT_FALSE(done);
    world.advance(1ms);
    EXPECT_FALSE(scanner->isScanning());
    EXPECT_TRUE(done);
}

TEST_F(BluetoothScanner, OnlyANewlyHeardConnectableDeviceWithAStrongEnoughSignalIsAnnounced)
{
    struct Row {
        const char* name;
        int rssi;
        bool connectable;
        bool announced;
    };
    // The threshold is inclusive: -69 is announced and -70, one step weaker, is not. The last row
    // is far above it, so only the missing connectability can keep it quiet.
    const Row rows[] = {
        {"below the threshold", -70, true, false},
        {"at the threshold", -69, true, true},
        {"strong but not connectable", -40, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A device already in the table is not announced as new, so each row needs an empty
        // scanner. The subscriptions belong to one scanner and are made again with it. The
        // remembered devices live in the defaults and need no second storing.
        scanner = TNBluetooth::make();
        announcements = scanner->objectWillChange.publisher().sink([this](const auto&) { ++willChange; });
        // Assigning announcements cancels the old subscription by itself, but this observer has to
        // be removed by hand before its handle is overwritten.
        platform::observation::NotificationCenter::defaultCenter().removeObserver(posted);
        posted = platform::observation::NotificationCenter::defaultCenter().addObserver(TNBluetoothAdvertisingDevicesDidChange,
            scanner.get(), nullptr, [this](const auto&) { ++didChange; });
        // Cleared before discovery begins, so an announcement made by the start of the scan would
        // spoil the row instead of going unnoticed.
        willChange = didChange = headsetChanged = 0;
        scanner->beginVisibleDiscovery();
        world.runUntilIdle();

        hear(kHeadset, row.rssi, row.connectable);
        EXPECT_TRUE(listed("AA-BB-CC-DD-EE-FF")) << "listed however it was heard";
        EXPECT_EQ(didChange, row.announced ? 1 : 0);
        EXPECT_EQ(willChange, didChange) << "objectWillChange before each announcement";
        EXPECT_EQ(headsetChanged, row.announced ? 1 : 0) << "its audio devices told they changed";

        // Known now: heard again, strongly, it announces nothing more.
        hear(kHeadset, -30);
        // For the quiet rows this stays at 0: a device first heard too weakly, or as not
        // connectable, is known from then on, and a later strong signal does not make up for it.
        EXPECT_EQ(didChange, row.announced ? 1 : 0);
        scanner->endVisibleDiscovery();
        world.runUntilIdle();
    }
}

TEST_F(BluetoothScanner, TheTableAgesOnlyWhileScanningAndANewScanRenewsEveryEntry)
{
    scanner->beginVisibleDiscovery();
    world.runUntilIdle();
    hear(kHeadset, -50);
    ASSERT_EQ(didChange, 1);
    // The limit is inclusive as well: an entry 5.000 seconds old stays and one of 5.001 is
    // dropped.
    world.advance(5s);
    EXPECT_TRUE(listed("AA-BB-CC-DD-EE-FF")) << "heard exactly five seconds ago";
    world.advance(1ms);
    // Cleared after the device was heard, so the 1 expected below can come only from the drop.
    headsetChanged = 0;
    EXPECT_FALSE(listed("AA-BB-CC-DD-EE-FF")) << "dropped at the query";
    // The query drops the entry at once, but the announcement is checked only after the queued
    // work has run.
    world.runUntilIdle();
    EXPECT_EQ(didChange, 2) << "the drop is announced";
    EXPECT_EQ(headsetChanged, 1);

    // Stopped, the table keeps what it heard however long ago.
    hear(kHeadset, -50);
    scanner->endVisibleDiscovery();
    world.runUntilIdle();
    // Twelve times the limit, yet the entry survives, because nothing ages while no scan is
    // running.
    world.advance(60s);
    EXPECT_TRUE(listed("aa-bb-cc-dd-ee-ff"));
    scanner->beginVisibleDiscovery();
    world.runUntilIdle();
    // The device itself was last heard 64 seconds ago at this point. Its age runs from the start
    // of the new scan, so 4 seconds keep it and 4 + 2 = 6 drop it.
    world.advance(4s);
    EXPECT_TRUE(listed("AA-BB-CC-DD-EE-FF")) << "the new scan counts it as heard when it started";
    world.advance(2s);
    EXPECT_FALSE(listed("AA-BB-CC-DD-EE-FF"));
}

TEST_F(BluetoothScanner, AddressesAreFoundInEveryFormAndPeripheralsWithoutOneAreSkippedAfterOneQuery)
{
    scanner->beginVisibleDiscovery();
    world.runUntilIdle();
    hear(kHeadset, -50);
    for (const char* form : {"AA-BB-CC-DD-EE-FF", "aa:bb:cc:dd:ee:ff", "Aa:Bb-cC:dd:EE:ff"})
        EXPECT_TRUE(listed(form)) << form;

    // Bytes answer as upper-case pairs.
    Radio::shared().setAddressQuery([](const Peripheral&) -> std::optional<Value> {
        return Value(platform::foundation::Data::fromString(std::string("\xAA\xBB\xCC\xDD\xEE\xFF", 6)));
    });
    // A new identifier is needed: a peripheral is asked for its address only once, so kHeadset
    // would never reach the query that answers in bytes.
    const Peripheral again{*platform::foundation::UUID::fromString("00000000-0000-0000-0000-00000000000D"), "Headset"};
    // Six seconds take the earlier entry past its limit. The address can then be listed only if
    // the six bytes were turned into it.
    world.advance(6s);
    hear(again, -50);
    EXPECT_TRUE(listed("AA-BB-CC-DD-EE-FF"));

    // No audio device, no paired device, a number, no answer, no query at all: skipped, and asked once only.
    struct Row {
        const char* name;
        std::optional<Radio::AddressQuery> query;
    };
    int asked = 0;
    const Row rows[] = {
        {"a paired device that plays no audio", [&](const Peripheral&) -> std::optional<Value> { ++asked; return Value("11-22-33-44-55-66"); }},
        {"an address nobody paired", [&](const Peripheral&) -> std::optional<Value> { ++asked; return Value("01-02-03-04-05-06"); }},
        {"a number", [&](const Peripheral&) -> std::optional<Value> { ++asked; return Value(7); }},
        {"no answer", [&](const Peripheral&) -> std::optional<Value> { ++asked; return std::nullopt; }},
        {"the query missing", std::nullopt},
    };
    // Gives each row an identifier of its own, ending in 0x21 to 0x25 and clear of those used
    // above. With a shared one, the answer remembered for the first row would keep the later
    // queries from being asked.
    uint8_t last = 0x20;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        asked = 0;
        // An empty optional leaves the radio with no query at all, unlike the row before it, whose
        // query is there and answers nothing. Hence 0 calls are expected for it and 1 for the
        // others.
        Radio::shared().setAddressQuery(row.query);
        std::array<uint8_t, 16> bytes {};
        bytes[15] = ++last;
        const Peripheral peripheral {platform::foundation::UUID(bytes), row.name};
        // Strong and connectable, so the signal cannot be why the peripheral is skipped. The
        // second hearing must not ask again, even where the first answer was useless.
        hear(peripheral, -40);
        hear(peripheral, -40);
        EXPECT_EQ(asked, row.query ? 1 : 0);
    }
    // Only two rows gave an address that could have been listed; the others leave nothing to look
    // up.
    EXPECT_FALSE(listed("11-22-33-44-55-66"));
    EXPECT_FALSE(listed("01-02-03-04-05-06"));
}
