#include "platform/IOBluetooth/IOBluetoothDevice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"

namespace platform::iobluetooth {

namespace {

struct Table {
    std::mutex lock;
    std::optional<std::vector<IOBluetoothDevice::Record>> records;  // Guarded by lock; none until read or set.
};

Table& table()
{
    static Table* shared = new Table();  // Lives until the process ends.
    return *shared;
}

bool sameAddress(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::vector<IOBluetoothDevice::Record> worldDevices()
{
    const std::string path = coreaudio::HAL::defaultWorldPath();
    Result<coreaudio::AudioWorldDescription> world = coreaudio::AudioWorldReader::readFile(path);
    if (!world) {
        std::fprintf(stderr, "IOBluetooth: no paired devices: %s\n", world.error().message.c_str());
        return {};
    }
    return std::move(world->bluetooth);
}

// Under the table's lock.
const std::vector<IOBluetoothDevice::Record>& records(Table& shared)
{
    if (!shared.records)
        shared.records = worldDevices();
    return *shared.records;
}

} // namespace

void IOBluetoothDevice::setPairedDevices(std::vector<Record> records)
{
    std::lock_guard guard(table().lock);
    table().records = std::move(records);
}

void IOBluetoothDevice::useWorld()
{
    std::lock_guard guard(table().lock);
    table().records.reset();
}

std::vector<std::shared_ptr<IOBluetoothDevice>> IOBluetoothDevice::pairedDevices()
{
    std::lock_guard guard(table().lock);
    std::vector<std::shared_ptr<IOBluetoothDevice>> devices;
    for (const Record& record : records(table()))
        devices.push_back(std::make_shared<IOBluetoothDevice>(record));
    return devices;
}

std::shared_ptr<IOBluetoothDevice> IOBluetoothDevice::deviceWithAddressString(const std::string& address)
{
    std::lock_guard guard(table().lock);
    for (const Record& record : records(table())) {
        if (sameAddress(record.address, address))
            return std::make_shared<IOBluetoothDevice>(record);
    }
    return nullptr;
}

namespace {

struct Controller {
    std::mutex lock;
    std::optional<IOBluetoothHostController::Record> record = IOBluetoothHostController::Record {};  // Guarded by lock.
};

Controller& controller()
{
    static Controller* shared = new Controller();  // Lives until the process ends.
    return *shared;
}

} // namespace

std::shared_ptr<IOBluetoothHostController> IOBluetoothHostController::defaultController()
{
    std::lock_guard guard(controller().lock);
    return controller().record ? std::make_shared<IOBluetoothHostController>(*controller().record) : nullptr;
}

void IOBluetoothHostController::setDefaultController(std::optional<Record> record)
{
    std::lock_guard guard(controller().lock);
    controller().record = record;
}

} // namespace platform::iobluetooth
