// HDXDeviceIconProvider: chooses a device's icon: the symbol the user picked, the device's own image, or one of the library's.
#include "HDXDeviceIconProvider.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "platform/Foundation/Format.h"

#include "HDXAggregateDescription.h"
#include "HDXDevice.h"

namespace {

std::mutex s_settingsMutex;
std::optional<std::string> s_machineModel;   // Guarded by s_settingsMutex.
std::optional<std::set<std::string>> s_symbols;   // Guarded by s_settingsMutex.

const std::set<std::string>& defaultSymbols()
{
    static const std::set<std::string> s_default{
        "beats.headphones", "beats.earphones", "beats.powerbeats", "beats.fitpro", "beats.studiobuds", "beats.pill",
        "speaker", "speaker.wave.2", "hifispeaker", "hifispeaker.2", "headphones", "earbuds", "airpods", "airpodspro",
        "airpodsmax", "homepod", "homepod.2", "tv", "display", "laptopcomputer", "desktopcomputer", "mic", "music.mic",
        "waveform", "antenna.radiowaves.left.and.right", "hearingdevice.ear", "guitars", "pianokeys",
    };
    return s_default;
}

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

bool containsAny(const std::string& text, std::initializer_list<std::string_view> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) { return contains(text, part); });
}

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

HDXDeviceIconRef resourceIcon(const std::string& name)
{
    auto icon = std::make_shared<HDXDeviceIcon>();
    icon->source = HDXDeviceIcon::Source::Resource;
    icon->name = name;
    icon->isTemplate = true;
    return icon;
}

// Bluetooth headphones of the maker, by the model text: a library image or a symbol.
struct BluetoothModel {
    std::initializer_list<std::string_view> parts;
    const char* iconName;
    const char* symbol;   // Null: the library image.
};

const BluetoothModel kBluetoothModels[] = {
    {{"2002", "200f", "201b"}, "device.airpods", nullptr},
    {{"2013"}, "device.airpods.gen3", nullptr},
    {{"200e", "2014", "2024", "2027"}, "device.airpodspro", nullptr},
    {{"200a", "201f", "202d"}, "device.airpods.max", nullptr},
    {{"2006", "200c", "2009", "2017", "2025"}, "device.bluetooth", "beats.headphones"},
    {{"2005", "2010"}, "device.bluetooth", "beats.earphones"},
    {{"2003", "200b", "200d"}, "device.bluetooth", "beats.powerbeats"},
    {{"2012"}, "device.bluetooth", "beats.fitpro"},
    {{"2011", "2016", "2026"}, "device.bluetooth", "beats.studiobuds"},
    {{"201a", "2600"}, "device.bluetooth", "beats.pill"},
};

} // namespace

HDXDeviceIconProvider& HDXDeviceIconProvider::shared()
{
    static HDXDeviceIconProvider s_shared;
    return s_shared;
}

void HDXDeviceIconProvider::setMachineModel(std::optional<std::string> model)
{
    std::lock_guard lock(s_settingsMutex);
    s_machineModel = std::move(model);
}

std::string HDXDeviceIconProvider::_machineModel()
{
    std::lock_guard lock(s_settingsMutex);
    if (!s_machineModel) {
        // The machine's own product name stands in for the model, read once.
        std::ifstream in("/sys/devices/virtual/dmi/id/product_name");
        std::string model;
        std::getline(in, model);
        s_machineModel = model;
    }
    return *s_machineModel;
}

void HDXDeviceIconProvider::setSymbolCatalogue(std::set<std::string> names)
{
    std::lock_guard lock(s_settingsMutex);
    s_symbols = std::move(names);
}

void HDXDeviceIconProvider::removeAllIcons()
{
    std::lock_guard lock(m_mutex);
    m_coreIconCache.clear();
    m_sizedIconsCache.clear();
}

HDXDeviceIconRef HDXDeviceIconProvider::_symbolNamed(const std::string& name, double variable)
{
    std::string key = platform::foundation::format("%@%lld", name, static_cast<long long>(std::trunc(variable)) * 100);
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_coreIconCache.find(key); found != m_coreIconCache.end())
            return found->second;
    }
    bool exists;
    {
        std::lock_guard lock(s_settingsMutex);
        exists = (s_symbols ? *s_symbols : defaultSymbols()).contains(name);
    }
    if (!exists)
        return nullptr;
    auto icon = std::make_shared<HDXDeviceIcon>();
    icon->source = HDXDeviceIcon::Source::Symbol;
    icon->name = name;
    icon->variable = variable;
    icon->isTemplate = true;
    std::lock_guard lock(m_mutex);
    m_coreIconCache[key] = icon;
    // Sized icons drawn before may have fallen back for want of this symbol.
    m_sizedIconsCache.clear();
    return icon;
}

HDXDeviceIconRef HDXDeviceIconProvider::loadFile(const std::string& path) const
{
    // Only PNG files are read: their size is in the header.
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header))
        return nullptr;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(std::begin(kSignature), std::end(kSignature), header))
        return nullptr;
    auto bigEndian = [&](size_t at) {
        return (uint32_t(header[at]) << 24) | (uint32_t(header[at + 1]) << 16) | (uint32_t(header[at + 2]) << 8) | header[at + 3];
    };
    auto icon = std::make_shared<HDXDeviceIcon>();
    icon->source = HDXDeviceIcon::Source::File;
    icon->name = path;
    icon->size = {double(bigEndian(16)), double(bigEndian(20))};
    icon->isTemplate = false;
    return icon;
}

HDXDeviceIconRef HDXDeviceIconProvider::_coreGetIconForDevice(const Subject& device)
{
    std::string iconName = device.isInput ? "device.input.generic" : "device.output.generic";
    if (device.deviceIconName) {
        if (auto symbol = _symbolNamed(*device.deviceIconName, 1))
            return symbol;
    }
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_coreIconCache.find(device.reference); found != m_coreIconCache.end())
            return found->second;
    }
    const bool wirefold = device.deviceUID.starts_with("com.velmora.Wirefold:");
    if (!wirefold && device.iconPath) {
        HDXDeviceIconRef image;
        {
            std::lock_guard lock(m_mutex);
            if (auto found = m_coreIconCache.find(*device.iconPath); found != m_coreIconCache.end())
                image = found->second;
        }
        if (!image)
            image = loadFile(*device.iconPath);
        if (image && !image->size.isZero()) {
            std::lock_guard lock(m_mutex);
            m_coreIconCache[*device.iconPath] = image;
            return image;
        }
    }

    std::optional<std::string> symbolName = device.deviceIconName;
    const std::string& transport = device.transportType;
    if (device.isAirPodsMaxUSB) {
        iconName = "device.airpods.max";
    } else if (device.isBluetooth) {
        if (!contains(device.manufacturer, "Apple Inc.") && !contains(device.manufacturer, "4c")) {
            iconName = "device.bluetooth";
        } else {
            iconName = "device.bluetooth";
            for (const BluetoothModel& entry : kBluetoothModels) {
                if (containsAny(device.model, entry.parts)) {
                    iconName = entry.iconName;
                    if (entry.symbol)
                        symbolName = entry.symbol;
                    break;
                }
            }
        }
    } else if (wirefold) {
        iconName = "device.wirefold";
    } else if (transport == "dprt" || transport == "hdmi") {
        iconName = "device.display";
    } else if (contains(device.model, "iPhone Mic")) {
        iconName = "device.iphone";
    } else if (transport == "usb ") {
        iconName = "device.usb";
    } else if (transport == "airp") {
        iconName = "device.airplay";
    } else if (transport == "thun") {
        iconName = "device.thunderbolt";
    }

    if (device.isAggregate) {
        iconName = contains(device.deviceUID, "_StackedOutput:") || device.isStackedAggregate ? "device.multioutput" : "device.aggregate";
    } else if (transport == "bltn") {
        if (device.isInput) {
            iconName = "device.input.generic.internal";
        } else if (contains(lowercased(device.source), "headphones")) {
            iconName = "device.headphones";
        } else {
            std::string machine = _machineModel();
            if (containsAny(machine, {"MacBookPro", "MacBookAir"}))
                iconName = "device.laptop";
            else if (contains(machine, "iMac"))
                iconName = "device.imac";
            else if (contains(machine, "Macmini"))
                iconName = "device.mini";
            else if (contains(machine, "MacPro"))
                iconName = contains(machine, "MacPro7") ? "device.macpro.gen2"
                    : contains(machine, "MacPro8")      ? "device.macpro.gen3"
                                                        : "device.macpro.gen1";
        }
    }

    HDXDeviceIconRef icon = symbolName ? _symbolNamed(*symbolName, 1) : nullptr;
    if (!icon)
        icon = resourceIcon(iconName);
    std::lock_guard lock(m_mutex);
    m_coreIconCache[device.reference] = icon;
    return icon;
}

HDXDeviceIconRef HDXDeviceIconProvider::iconForDevice(const Subject& device, HDXIconSize size)
{
    HDXDeviceIconRef core = _coreGetIconForDevice(device);
    std::string key = platform::foundation::format("%@.%@.%@", device.reference,
        device.deviceIconName ? *device.deviceIconName : std::string("core_icon"), size.description());
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_sizedIconsCache.find(key); found != m_sizedIconsCache.end())
            return found->second;
    }
    HDXDeviceIconRef result = core;
    if (core && !size.isZero()) {
        // Drawn to fit, centred, into exactly the size asked for.
        auto sized = std::make_shared<HDXDeviceIcon>(*core);
        sized->size = size;
        result = sized;
    }
    if (result) {
        std::lock_guard lock(m_mutex);
        m_sizedIconsCache[key] = result;
    }
    return result;
}

HDXDeviceIconRef HDXDeviceIconProvider::iconForDevice(const HDXDevice& device, HDXIconSize size)
{
    return iconForDevice(subjectForDevice(device), size);
}

HDXDeviceIconProvider::Subject HDXDeviceIconProvider::subjectForDevice(const HDXDevice& device)
{
    Subject subject;
    subject.reference = device.reference().string();
    subject.deviceUID = device.deviceUID().value_or("");
    subject.isInput = device.isInput();
    subject.deviceIconName = device.deviceIconName();
    if (auto url = device.iconURL())
        subject.iconPath = url->path();
    subject.transportType = device.transportType();
    subject.name = device.name();
    subject.model = device.model();
    subject.manufacturer = device.manufacturer();
    subject.source = device.source();
    subject.isAirPodsMaxUSB = device.isAirPodsMaxUSB();
    subject.isBluetooth = device.isBluetooth();
    subject.isAggregate = device.isAggregate();
    if (subject.isAggregate) {
        auto description = device.aggregateDescription();
        subject.isStackedAggregate = description && description->isStackedDevice();
    }
    return subject;
}
