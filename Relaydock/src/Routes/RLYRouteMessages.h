// RLYRouteMessages: what passes between the application and a route service: messages, errors, the launch configuration and exit codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "HDXDeviceCodable.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/UUID.h"
#include "platform/Foundation/Value.h"

// Every record here is read from another process or from the command line:
// the text is bounded (kRLYMaxWireBytes), its nesting by the JSON reader, a
// set of carriers by kRLYMaxCarriers, and anything else is refused with an
// error, never a stop. Written JSON is compact, in the records' key order,
// bytes as padded standard Base64, UUIDs upper-case, URLs absolute.
inline constexpr size_t kRLYMaxWireBytes = 1 << 20;
inline constexpr size_t kRLYMaxCarriers = 1024;

// The decoder's text for an enumeration object that names no case, or several.
inline constexpr const char* RLYEnumerationKeyCountError = "Invalid number of keys found, expected one.";

// JSON text of a value, and a value of JSON text within kRLYMaxWireBytes.
std::string RLYWriteJSON(const platform::foundation::Value& value);
[[nodiscard]] platform::Result<platform::foundation::Value> RLYReadJSON(std::string_view text);

struct IPCMessage {
    std::vector<uint8_t> payload;
    platform::foundation::UUID uuid = platform::foundation::UUID::random();

    static IPCMessage withData(std::vector<uint8_t> data) { return IPCMessage{std::move(data)}; }
    // The JSON text of `value` as the payload.
    static IPCMessage withPayload(const platform::foundation::Value& value);
    std::string json() const;
    [[nodiscard]] static platform::Result<IPCMessage> decode(std::string_view text);
    bool operator==(const IPCMessage&) const = default;
};

struct IPCError {
    std::string error;
    platform::foundation::UUID uuid = platform::foundation::UUID::random();

    std::string json() const;
    [[nodiscard]] static platform::Result<IPCError> decode(std::string_view text);
    bool operator==(const IPCError&) const = default;
};

// No fields: {} and any JSON object reads as one, so readers try it last.
struct IPCCancellationError {
    std::string json() const { return "{}"; }
    [[nodiscard]] static platform::Result<IPCCancellationError> decode(std::string_view text);
};

enum class RLYAppToServiceMessage { noop };
std::string RLYEncode(RLYAppToServiceMessage message);
[[nodiscard]] platform::Result<RLYAppToServiceMessage> RLYDecodeAppToServiceMessage(std::string_view text);

struct RLYServiceToAppMessage {
    enum class Kind { deviceConnected, deviceWasDisconnected, deviceConnecting };
    Kind kind = Kind::deviceConnected;
    HDXDeviceCodable device;                          // deviceConnected, deviceWasDisconnected
    std::unordered_set<HDXDeviceCodable> devices;     // deviceConnecting

    std::string json() const;
    [[nodiscard]] static platform::Result<RLYServiceToAppMessage> decode(std::string_view text);
    bool operator==(const RLYServiceToAppMessage&) const = default;
};

struct RLYRouteServiceLaunchConfig {
    int32_t pid = 0;
    platform::foundation::URL bundle = platform::foundation::URL::fileURL("/");
    std::string clockUID;
    std::string graphUID;
    HDXDeviceCodable device;
    std::string localPort;
    std::string remotePort;

    static RLYRouteServiceLaunchConfig make(int32_t pid, platform::foundation::URL bundle, HDXDeviceCodable device,
        std::string graphUID, std::string clockUID, std::string localPort, std::string remotePort);
    std::string json() const;
    [[nodiscard]] static platform::Result<RLYRouteServiceLaunchConfig> decode(std::string_view text);
    // The route service's one argument: Base64 of the JSON.
    std::string argument() const;
    [[nodiscard]] static platform::Result<RLYRouteServiceLaunchConfig> fromArgument(std::string_view argument);
    bool operator==(const RLYRouteServiceLaunchConfig&) const = default;
};

// "com.velmroa.RLYEnabler." and a fresh UUID: the name of one end of a route service's port pair.
std::string RLYNewPortName();

struct RLYDeviceConnectionError {
    enum class Code : int32_t {
        alreadyConnecting = 1,
        timedOutWaitingForPicker = 2,
        timeoutWaitingForDevice = 3,
        timedOutWaitingForDeviceCheckbox = 4,
        expectedDeviceMismatch = 5,
        connectionRejectectedMessage = 6,
        userCancelledConnection = 7,
        alertMessagePresented = 8,
        sliderNotFound = 9,
        deviceNotFoundInContext = 10,
        deviceWithMatchingFeaturesNotFoundInContext = 11,
        groupableDeviceNotFoundInContext = 12,
        noParentGroupObtained = 13,
        expectedDeviceNotFound = 14,
        noPickerWindow = 15,
        deviceNotConnected = 16,
        passwordRequired = 17,
        incompleteTXTRecord = 18,
    };
    Code code = Code::alreadyConnecting;
    std::optional<HDXDeviceCodable> device;     // The cases that carry one.
    std::optional<HDXDeviceCodable> expected;   // expectedDeviceMismatch
    std::optional<HDXDeviceCodable> got;        // expectedDeviceMismatch

    static constexpr const char* errorDomain = "com.velmora.Relaydock";
    int32_t errorCode() const { return static_cast<int32_t>(code); }
    std::string errorDescription() const;
    // The bridged error: the domain, the code and the description as its text.
    platform::Error bridged() const;
    std::string json() const;
    [[nodiscard]] static platform::Result<RLYDeviceConnectionError> decode(std::string_view text);
    bool operator==(const RLYDeviceConnectionError&) const = default;
};

enum class RLYRouteServiceExitCode : int32_t {
    success = 0,
    setupFailed = 1,
    deviceDisconnected = 2,
    rendererFailed = 3,
    connectionFailed = 100,
};
std::optional<RLYRouteServiceExitCode> RLYRouteServiceExitCodeFromRaw(int32_t rawValue);
int32_t RLYRouteServiceExitStatus(const RLYDeviceConnectionError& error);
struct RLYRouteServiceExit {
    RLYRouteServiceExitCode code;
    std::optional<int32_t> connectionErrorCode;
    bool operator==(const RLYRouteServiceExit&) const = default;
};
// A termination status as the case it stands for; never fails.
RLYRouteServiceExit RLYDecodeRouteServiceExit(int32_t status);

// "The operation “X” timed out."
std::string RLYOperationTimeoutDescription(const std::string& operation);
std::string RLYEncodeOperationTimeout(const std::string& operation);
[[nodiscard]] platform::Result<std::string> RLYDecodeOperationTimeout(std::string_view text);
