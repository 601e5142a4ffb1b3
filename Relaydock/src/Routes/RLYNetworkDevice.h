// RLYNetworkDevice: what a network receiver's device knows of itself, from its overrides and TXT record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RLYDeviceIdentity.h"

class HDXDevice;
class RLYUserDefaults;

inline constexpr std::string_view RLYRouteServicePrefix = "com.velmora.RLYRouteService";
inline constexpr std::string_view RLYDeviceLastVolume = "RLYDeviceLastVolume";

// The text with every " [" + this process's name + "]" removed.
std::string strippingProcessName(std::string_view text);

// Readers of the overrides; a value of another type reads as absent. Any thread.
std::string rlyServiceName(const HDXDevice& device);                     // Else the device's name.
std::optional<std::string> rlyServiceType(const HDXDevice& device);
std::optional<RLYTxtRecord> rlyTxtRecordOf(const HDXDevice& device);
std::optional<int64_t> rlyDeviceIndex(const HDXDevice& device);
std::optional<double> rlyLastVolume(const HDXDevice& device);
void setRlyLastVolume(HDXDevice& device, std::optional<double> volume);
void setDefaultSymbolName(HDXDevice& device, std::optional<std::string> name);
double airplayLatency(const HDXDevice& device);                           // Else 0.0.
void setAirplayLatency(HDXDevice& device, double seconds);

// The names the system's route picker may list the device under: the service
// name, then a non-empty "gpn" that differs from it.
std::vector<std::string> rlyPickerNames(const HDXDevice& device);
bool isRLYDevice(const HDXDevice& device);

// "features" (else "ft"): up to two hexadecimal words, low then high.
uint64_t airPlayFeatures(const RLYTxtRecord& txt);
// "flags" (else "sf") as one hexadecimal word.
uint64_t airPlayStatusFlags(const RLYTxtRecord& txt);
// Whether "srcvers" (else "vs"), dotted decimal, is at least `minimum`.
bool airPlaySourceVersion(const RLYTxtRecord& txt, const std::vector<int64_t>& minimum);

// Under the route settings (the shared ones unless given).
bool supportsGroupedAirPlay(const HDXDevice& device, RLYUserDefaults* settings = nullptr);
bool isSystemOutputOnlyAirPlay(const HDXDevice& device, RLYUserDefaults* settings = nullptr);
// Called on a system device `candidate`: whether it is the system's AirPlay device of `receiver`.
bool isSystemAirPlayDevice(const HDXDevice& candidate, const HDXDevice& receiver);
bool isDefaultThroughSystemAirPlayDevice(const HDXDevice& receiver, RLYUserDefaults* settings = nullptr);
std::shared_ptr<HDXDevice> systemOutputOnlyAirPlayDevice(const HDXDevice& systemDevice, RLYUserDefaults* settings = nullptr);

// Makes the device object of a virtual two-channel output `name` with `uid`;
// nothing is created in the audio daemon. None when the manager refuses it.
std::shared_ptr<HDXDevice> RLYCreateDevice(const std::string& name, const std::string& uid, bool isInput);

// The text forms through which picker values are compared.
inline std::string stringVal(const std::string& text) { return text; }
inline std::string stringVal(int64_t value) { return std::to_string(value); }
