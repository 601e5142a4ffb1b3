// platform::iokit::IOKitRegistry: the simulated I/O registry of hardware services.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::iokit {

// A registry property: a string, a number, raw data or a boolean.
using IOKitValue = std::variant<std::string, int64_t, std::vector<uint8_t>, bool>;

// A service's registry entry identifier; 0 names no service.
using IOKitServiceID = uint64_t;

struct IOKitServiceDescription {
    std::string className;
    // Classes the service's class derives from; matching by any of them finds it.
    std::vector<std::string> superclasses;
    std::map<std::string, IOKitValue> properties;
    // The provider in the service plane, or 0 for a service attached to the root.
    IOKitServiceID parent = 0;
};

// The services that the audio drivers publish: USB hosts and devices, HID
// devices of Bluetooth headphones, USB audio engines, each with properties and
// a provider chain. Filled from the audio world file or by tests; any thread.
class IOKitRegistry {
public:
    static std::shared_ptr<IOKitRegistry> create();

    // The registry system code consults. Tests install their own; without one,
    // an empty registry is made on first use.
    static std::shared_ptr<IOKitRegistry> shared();
    static void setShared(std::shared_ptr<IOKitRegistry> registry);

    // Adds a service after every existing one (registry order is insertion order).
    IOKitServiceID add(IOKitServiceDescription description);
    // Removes a service; its children move to the root.
    void remove(IOKitServiceID service);

    // The services whose class, or one of its superclasses, is `className`, in registry order.
    std::vector<IOKitServiceID> matchingServices(std::string_view className) const;
    std::optional<IOKitValue> property(IOKitServiceID service, std::string_view key) const;
    // The property of the service or, failing that, of the nearest provider that has it.
    std::optional<IOKitValue> searchPropertyInParents(IOKitServiceID service, std::string_view key) const;
    std::optional<std::string> className(IOKitServiceID service) const;
    IOKitServiceID parent(IOKitServiceID service) const;

private:
    struct Entry {
        IOKitServiceID id = 0;
        IOKitServiceDescription description;
    };
    const Entry* find(IOKitServiceID service) const;   // Expects m_lock held.

    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;   // Guarded by m_lock.
    IOKitServiceID m_nextID = 0x1000;   // Guarded by m_lock.
};

} // namespace platform::iokit
