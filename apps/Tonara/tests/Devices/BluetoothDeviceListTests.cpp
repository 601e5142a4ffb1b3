// BluetoothDeviceListTests: the remembered Bluetooth devices in the defaults: what reads back, what is left out, and
// the write-back after a connection change, never while Bluetooth is unusable.
#include "TNBluetooth.h"

#include <gtest/gtest.h>

#include "BluetoothTestWorld.h"
#include "HDXDevice.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Value;
using platform::iobluetooth::IOBluetoothHostController;

namespace {

class BluetoothDeviceList : public ::testing::Test {
protected:
    BluetoothDeviceList() { TNBluetooth::setPermissionSource([this] { return usable; }); }
    ~BluetoothDeviceList() override
    {
        TNBluetooth::setPermissionSource(nullptr);
        IOBluetoothHostController::setDefaultController(IOBluetoothHostController::Record {});
        world.runUntilIdle();
    }

    std::optional<Value> stored() const { return platform::defaults::standardUserDefaults()->objectForKey(TNBluetoothDevicesSeenKey); }
    void store(Value value) const { ASSERT_TRUE(platform::defaults::standardUserDefaults()->setObject(TNBluetoothDevicesSeenKey, value)); }
    Value archiveOf(const std::shared_ptr<HDXDevice>& device) const
    {
        return Value(Data::fromString(*devices.manager->archiveForDevice(device)));
    }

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
    scanner->setBluetoothDevices({input, nullptr, output});
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->count(), 2u) << "nothing for a device without an archive";
    EXPECT_EQ(scanner->bluetoothDevices(), (std::vector<std::shared_ptr<HDXDevice>>{input, output})) << "in stored order";

    struct Row {
        const char* name;
        Value stored;
        size_t read;
    };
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
    store(Value(Array{archiveOf(output), unreadable}));
    auto scanner = TNBluetooth::make();

    usable = false;
    output->willChangeValueForKey("isConnected");
    output->didChangeValueForKey("isConnected");
    world.runUntilIdle();
    EXPECT_EQ(stored(), Value(Array{archiveOf(output), unreadable})) << "not erased by the empty list read meanwhile";

    usable = true;
    output->willChangeValueForKey("isConnected");
    output->didChangeValueForKey("isConnected");
    world.runUntilIdle();
    EXPECT_EQ(stored(), Value(Array{archiveOf(output)})) << "written back as the devices are now";
}
