// RLYOverrideKeys: the per-device override keys of network receivers, and the route framework's time-out error.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// String: the Bonjour service's display name.
inline constexpr std::string_view RLYServiceName = "RLYServiceName";
// String: the receiver's MAC address, its device id.
inline constexpr std::string_view RLYDeviceID = "RLYDeviceID";
// String: the symbol shown for the device.
inline constexpr std::string_view RLYDefaultSymbolName = "RLYDefaultSymbolName";
// String: the Bonjour service type.
inline constexpr std::string_view RLYServiceType = "RLYServiceType";
// Dictionary of strings: the TXT record.
inline constexpr std::string_view RLYTxtRecordKey = "RLYTxtRecord";
// Integer: the copy number among same-named services.
inline constexpr std::string_view RLYDeviceIndex = "RLYDeviceIndex";
// Double: the receiver's extra latency in seconds.
inline constexpr std::string_view RLYDeviceLatency = "RLYDeviceLatency";

// An operation of the route framework ran out of time; `operation` names it.
struct OperationTimeout : std::runtime_error {
    explicit OperationTimeout(std::string operationName)
        : std::runtime_error("operationTimedOut(operation: \"" + operationName + "\")")
        , operation(std::move(operationName))
    {
    }
    std::string operation;
};
