// SystemDevicePicks: the device the user explicitly picked for each system role, for the preferred-order rules.
#pragma once

// Main thread only. The picks made through the system selections use keys
// without a device.

#include <compare>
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

using SystemDevicePicks = std::map<PriorityDeviceKey, std::shared_ptr<HDXDevice>>;
SystemDevicePicks& systemDevicePicks();
