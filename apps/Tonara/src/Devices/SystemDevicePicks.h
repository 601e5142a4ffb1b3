// SystemDevicePicks: the device the user explicitly picked for each system role, for the preferred-order rules.
#pragma once

// Main thread only. The picks made through the system selections use keys
// without a device; the preferred order's request tables key one device of a
// role. Two keys are equal when their roles are and they name the same device
// object or both none.

#include <compare>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>

class HDXDevice;

// A system role, with a device where a key stands for one device of it.
struct PriorityDeviceKey {
    enum class Role { input, output, soundEffects };
    Role role = Role::output;
    std::shared_ptr<HDXDevice> device;

    static PriorityDeviceKey input() { return {Role::input, nullptr}; }
    static PriorityDeviceKey output() { return {Role::output, nullptr}; }
    static PriorityDeviceKey soundEffects() { return {Role::soundEffects, nullptr}; }

    auto operator<=>(const PriorityDeviceKey&) const = default;
};

// The role's place in the order above, then whether a device is named and which.
template<>
struct std::hash<PriorityDeviceKey> {
    size_t operator()(const PriorityDeviceKey& key) const noexcept;
};

using SystemDevicePicks = std::map<PriorityDeviceKey, std::shared_ptr<HDXDevice>>;
SystemDevicePicks& systemDevicePicks();
