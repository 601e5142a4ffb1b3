// HDXDeviceIconProvider: chooses a device's icon: the symbol the user picked, the device's own image, or one of the library's.
#pragma once

#include "HDXDeviceIcon.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class HDXDevice;

// One shared instance; any thread. Icons are cached per device reference,
// icon file and symbol, and per requested size; the caches are never pruned
// one entry at a time, and the sized cache empties when a new symbol enters.
class HDXDeviceIconProvider {
public:
    // What the choice reads of a device.
    struct Subject {
        std::string reference;   // The device reference's text: the cache key.
        std::string deviceUID;
        bool isInput = false;
        std::optional<std::string> deviceIconName;   // The user's symbol ("icns_override").
        std::optional<std::string> iconPath;         // The image the device publishes.
        std::string transportType;                   // Four characters ("usb ").
        std::string name;
        std::string model;
        std::string manufacturer;
        std::string source;                          // The current data source's name.
        bool isAirPodsMaxUSB = false;
        bool isBluetooth = false;
        bool isAggregate = false;
        bool isStackedAggregate = false;
    };

    static HDXDeviceIconProvider& shared();

    // The icon at `size` (zero: the unsized icon); nothing when there is none.
    HDXDeviceIconRef iconForDevice(const Subject& device, HDXIconSize size);
    HDXDeviceIconRef iconForDevice(const HDXDevice& device, HDXIconSize size);
    HDXDeviceIconRef _coreGetIconForDevice(const Subject& device);
    // The system symbol as a template, or nothing when the system has no such symbol.
    HDXDeviceIconRef _symbolNamed(const std::string& name, double variable);

    static Subject subjectForDevice(const HDXDevice& device);

    // The Mac model the built-in speakers' icon follows, read once.
    static std::string _machineModel();
    static void setMachineModel(std::optional<std::string> model);
    // The system's symbol names. FIXME: the platform has no symbol catalogue;
    // this one knows the symbols the library draws and a few common ones.
    static void setSymbolCatalogue(std::set<std::string> names);

    // Empties both caches.
    void removeAllIcons();

private:
    HDXDeviceIconRef loadFile(const std::string& path) const;

    std::mutex m_mutex;
    std::map<std::string, HDXDeviceIconRef> m_coreIconCache;    // Guarded by m_mutex.
    std::map<std::string, HDXDeviceIconRef> m_sizedIconsCache;  // Guarded by m_mutex.
};
