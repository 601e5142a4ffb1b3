// HDXDevice kinds and the USB counterpart of Bluetooth headphones.
#include "HDXDevice.h"

#include <functional>

#include "platform/System/IOKitRegistry.h"

#include "HDXDeviceManager.h"
#include "HDXPropertyAddress.h"
#include "HDXVirtualDeviceConfig.h"

using platform::iokit::IOKitRegistry;
using platform::iokit::IOKitServiceID;
using platform::iokit::IOKitValue;

namespace {

using Locker = std::lock_guard<HDXLock>;

constexpr std::string_view kApple = "Apple Inc.";

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// Calls `block` with each service of the class whose property `key` equals
// `value`, until it answers true; its last answer, false when none matched.
bool ioFindMatchingServices(const char* className, std::string_view key, const IOKitValue& value,
    const std::function<bool(IOKitServiceID)>& block)
{
    auto registry = IOKitRegistry::shared();
    if (!registry)
        return false;
    bool answer = false;
    for (IOKitServiceID service : registry->matchingServices(className)) {
        auto property = registry->property(service, key);
        if (property && *property == value) {
            answer = block(service);
            if (answer)
                break;
        }
    }
    return answer;
}

// The UIDs of the audio devices the HAL's system object owns, in its order;
// devices that the system's plug-ins own count as its own.
std::vector<std::string> audioDeviceUIDs()
{
    std::vector<std::string> uids;
    const HDXDeviceQueries& queries = HDXDeviceQueries::shared();
    auto visit = [&](UInt32 object) {
        if (HDXPropertyAddress::objectClass().uint32ForObjectID(object).value_or(0) != kAudioDeviceClassID)
            return;
        if (auto uid = queries._deviceUIDForDeviceID(object))
            uids.push_back(*uid);
    };
    for (UInt32 object : HDXPropertyAddress::objectOwnedObjects().uint32ArrayForObjectID(kAudioObjectSystemObject)) {
        visit(object);
        if (HDXPropertyAddress::objectClass().uint32ForObjectID(object).value_or(0) == kAudioPlugInClassID) {
            for (UInt32 owned : HDXPropertyAddress::objectOwnedObjects().uint32ArrayForObjectID(object))
                visit(owned);
        }
    }
    return uids;
}

} // namespace

bool HDXDevice::isAggregate() const
{
    return transportType() == "grup";
}

bool HDXDevice::isAirPlay() const
{
    return transportType() == "airp";
}

bool HDXDevice::isBluetooth() const
{
    return transportType() == "blue" || transportType() == "blea";
}

bool HDXDevice::isAirPods() const
{
    return isBluetooth() && model().ends_with("4c") && manufacturer() == kApple;
}

bool HDXDevice::isAirPodsMaxUSB() const
{
    return deviceUID().value_or("").starts_with(HDXDeviceAirPodsMaxUSBDeviceUIDPrefix);
}

bool HDXDevice::isBuiltInMicrophone() const
{
    return isInput() && deviceUID().value_or("") == "BuiltInMicrophoneDevice";
}

bool HDXDevice::isBuiltInSpeakerDevice() const
{
    return !isInput() && deviceUID().value_or("") == "BuiltInSpeakerDevice";
}

bool HDXDevice::isStudioDisplaySpeakers() const
{
    return !isInput() && model().starts_with("Studio Display") && manufacturer() == kApple;
}

bool HDXDevice::isWirefoldDevice() const
{
    return HDXVirtualDeviceConfig::isWirefoldDeviceUID(deviceUID().value_or(""));
}

std::optional<std::vector<uint8_t>> HDXDevice::_airPodsBluetoothAddressFromDeviceUID(std::string_view uid)
{
    if (!uid.ends_with(":output"))
        return std::nullopt;
    std::vector<std::string> halves = split(uid, ':');
    if (halves.size() != 2)
        return std::nullopt;
    std::vector<std::string> parts = split(halves[0], '-');
    if (parts.size() != 6)
        return std::nullopt;
    std::vector<uint8_t> address;
    for (const std::string& part : parts) {
        // The leading hexadecimal digits; none reads as 0.
        unsigned value = 0;
        for (char c : part) {
            int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'a' && c <= 'f')                            ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')                            ? c - 'A' + 10
                                                                    : -1;
            if (digit < 0)
                break;
            value = value * 16 + unsigned(digit);
            if (value > 255)
                return std::nullopt;
        }
        address.push_back(uint8_t(value));
    }
    return address;
}

bool HDXDevice::_isAirPodsMaxBluetooth() const
{
    if (!isAirPods())
        return false;
    const std::string& model = this->model();
    for (const char* part : {"200a", "201f", "202d"}) {
        if (model.find(part) != std::string::npos)
            return true;
    }
    return name().find("AirPods Max") != std::string::npos;
}

std::optional<std::string> HDXDevice::_airPodsMaxUSBDeviceUIDWithSerialNumber(const std::string* serialNumber)
{
    if (!serialNumber)
        return std::nullopt;
    for (const std::string& uid : audioDeviceUIDs()) {
        if (!uid.starts_with(HDXDeviceAirPodsMaxUSBDeviceUIDPrefix))
            continue;
        std::vector<std::string> parts = split(uid, ':');
        if (parts.size() >= 5 && parts[3] == *serialNumber)
            return uid;
    }
    return std::nullopt;
}

std::optional<std::string> HDXDevice::_soleAirPodsMaxUSBDeviceUID()
{
    std::optional<std::string> sole;
    for (const std::string& uid : audioDeviceUIDs()) {
        if (!uid.starts_with(HDXDeviceAirPodsMaxUSBDeviceUIDPrefix))
            continue;
        if (sole)
            return std::nullopt;   // Two headphones: no telling which is which.
        sole = uid;
    }
    return sole;
}

void HDXDevice::_cacheAirpodsMaxUSB()
{
    if (isInput() || !isConnected() || !isAirPods())
        return;
    std::optional<std::string> found;
    if (auto address = _airPodsBluetoothAddressFromDeviceUID(deviceUID().value_or(""))) {
        auto registry = IOKitRegistry::shared();
        ioFindMatchingServices("IOHIDUserDevice", "BT_ADDR", IOKitValue(*address), [&](IOKitServiceID service) {
            auto serial = registry->property(service, "SerialNumber");
            const std::string* text = serial ? std::get_if<std::string>(&*serial) : nullptr;
            if (!text || text->empty())
                return false;
            found = _airPodsMaxUSBDeviceUIDWithSerialNumber(text);
            return found.has_value();
        });
    }
    if (!found && _isAirPodsMaxBluetooth())
        found = _soleAirPodsMaxUSBDeviceUID();
    if (found) {
        Locker l(m_lock);
        m_airPodsMaxUSBDeviceUID = found;
    }
}

std::optional<std::string> HDXDevice::airPodsMaxUSBDeviceUID() const
{
    Locker l(m_lock);
    return m_airPodsMaxUSBDeviceUID;
}

std::shared_ptr<HDXDevice> HDXDevice::airPodsMaxUSBDevice() const
{
    if (!isConnected())
        return nullptr;
    std::optional<std::string> uid;
    std::shared_ptr<HDXDevice> device;
    {
        Locker l(m_lock);
        uid = m_airPodsMaxUSBDeviceUID;
        device = m_airPodsMaxUSBDevice;
    }
    if (!uid)
        return nullptr;
    if (!device || !device->isConnected() || device->deviceUID() != uid) {
        // The manager is asked with our lock released: it takes device locks under its own.
        auto manager = HDXDeviceManager::sharedDeviceManager();
        manager->setMaskedDevice(&*uid);
        manager->allowHiddenDevice(&*uid);
        if (auto looked = manager->deviceWithDeviceUID(&*uid, false)) {
            Locker l(m_lock);
            if (m_airPodsMaxUSBDeviceUID == uid)
                m_airPodsMaxUSBDevice = looked;
        }
        Locker l(m_lock);
        device = m_airPodsMaxUSBDevice;
    }
    if (device && device->isConnected() && sampleRate() > 24000)
        return device;
    return nullptr;
}
