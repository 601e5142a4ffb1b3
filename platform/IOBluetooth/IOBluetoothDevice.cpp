#include "platform/IOBluetooth/IOBluetoothDevice.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform::iobluetooth {

namespace {

struct Table {
    std::mutex lock;
    std::vector<IOBluetoothDevice::Record> records;  // Guarded by lock.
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

} // namespace

void IOBluetoothDevice::setPairedDevices(std::vector<Record> records)
{
    std::lock_guard guard(table().lock);
    table().records = std::move(records);
}

std::vector<std::shared_ptr<IOBluetoothDevice>> IOBluetoothDevice::pairedDevices()
{
    std::lock_guard guard(table().lock);
    std::vector<std::shared_ptr<IOBluetoothDevice>> devices;
    for (const Record& record : table().records)
        devices.push_back(std::make_shared<IOBluetoothDevice>(record));
    return devices;
}

std::shared_ptr<IOBluetoothDevice> IOBluetoothDevice::deviceWithAddressString(const std::string& address)
{
    std::lock_guard guard(table().lock);
    for (const Record& record : table().records) {
        if (sameAddress(record.address, address))
            return std::make_shared<IOBluetoothDevice>(record);
    }
    return nullptr;
}

} // namespace platform::iobluetooth
