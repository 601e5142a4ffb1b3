/*
 * Ties Bluetooth devices to audio devices through one naming rule: bluetoothHDXDevices builds a
 * uid from an address and a direction suffix, and bluetoothDevice takes the suffix off to get the
 * address back. A change to the suffixes has to be made in both. The other functions stand alone,
 * and failed lookups come back as zero, null, an empty list or the no-model value.
 */
#include "TNBluetoothLookups.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "HDXDeviceManager.h"

using platform::iobluetooth::IOBluetoothDevice;

namespace {

constexpr uint32_t kFirstModelProductID = 0x2002;
constexpr uint8_t N = kNoHeadphoneModel;
// One entry for each product identifier from 0x2002 to 0x2027.
constexpr std::array<uint8_t, 38> kHeadphoneModels{
    0, 10, N, N, 9, 12, N, 13, 7, 15, 14, 11, 3, 1, N, N, N, 2, 4, N, N, N, N, N, N, N, N, N, N, 8, N, N, N, N, 5, N, N, 6,
};

std::string upper(std::string text)
{
    // The parameter is unsigned because std::toupper is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

void eraseAll(std::string& text, const std::string& part)
{
    // The search resumes where the part was cut, since the rest of the text has moved down to that
    // place.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

} // namespace

double bluetoothBatteryLevel(const IOBluetoothDevice& device)
{
    if (device.addressString().empty())
        return 0;
    std::shared_ptr<IOBluetoothDevice> fresh = IOBluetoothDevice::deviceWithAddressString(device.addressString());
    if (!fresh || !fresh->isConnected())
        return 0;
    unsigned percent = 0;
    const unsigned left = fresh->batteryPercentLeft();
    const unsigned right = fresh->batteryPercentRight();
    // A zero reading counts as not reported. The single level goes first, then the combined one,
    // then the lower of the two sides; left 0 and right 60 give 0.6.
    if (fresh->batteryPercentSingle())
        percent = fresh->batteryPercentSingle();
    else if (fresh->batteryPercentCombined())
        percent = fresh->batteryPercentCombined();
    else if (left && right)
        percent = std::min(left, right);
    else
        percent = left ? left : right;
    return percent / 100.0;
}

std::vector<std::shared_ptr<HDXDevice>> bluetoothHDXDevices(const IOBluetoothDevice& device)
{
    const std::string address = upper(device.addressString());
    std::vector<std::shared_ptr<HDXDevice>> devices;
    HDXDeviceManager& manager = *HDXDeviceManager::sharedDeviceManager();
    for (const auto& [suffix, input] : {std::pair{":output", false}, std::pair{":input", true}}) {
        const std::string uid = address + suffix;
        if (auto found = manager.deviceWithDeviceUID(&uid, input))
            devices.push_back(std::move(found));
    }
    return devices;
}

std::shared_ptr<IOBluetoothDevice> bluetoothDevice(const std::string& deviceUID)
{
    if (deviceUID.find(":input") == std::string::npos && deviceUID.find(":output") == std::string::npos)
        return nullptr;
    // Asks for at least five parts between dashes, as a cheap test for an address:
    // AA-BB-CC-DD-EE-FF:output has six and passes, while Speaker:output has one and gives null.
    if (std::count(deviceUID.begin(), deviceUID.end(), '-') + 1 < 5)
        return nullptr;
    std::string address = deviceUID;
    eraseAll(address, ":input");
    eraseAll(address, ":output");
    return IOBluetoothDevice::deviceWithAddressString(address);
}

std::vector<std::string> applicationNames(const TNAudioApplicationSet& applications)
{
    std::vector<std::string> names;
    // Null references and those with neither name are skipped, so the result can be shorter than
    // the set.
    for (const auto& reference : applications) {
        if (!reference)
            continue;
        if (reference->displayName())
            names.push_back(*reference->displayName());
        else if (reference->executableName())
            names.push_back(*reference->executableName());
    }
    return names;
}

uint8_t headphoneModel(uint32_t productID)
{
    const uint32_t index = productID - kFirstModelProductID;  // Below the first identifier wraps far beyond the table.
    // 0x2003 is index 1 and gives 10; 0x2028 is index 38, just past the table, and gives
    // kNoHeadphoneModel.
    return index >= kHeadphoneModels.size() ? kNoHeadphoneModel : kHeadphoneModels[index];
}
