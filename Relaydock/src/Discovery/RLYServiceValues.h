// RLYServiceValues: the values the route framework keeps with each Bonjour service object, and what is read from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RLYDeviceIdentity.h"
#include "platform/Network/NetService.h"

using RLYService = platform::network::NetService;
using RLYServicePtr = std::shared_ptr<RLYService>;

// Each value lives as long as its service object, reads as absent until
// written, and is replaced whole, so a reader on another thread sees the old
// or the new value. Any thread.
std::optional<RLYTxtRecord> rlyTxtRecord(const RLYService& service);
void setRlyTxtRecord(RLYService& service, std::optional<RLYTxtRecord> record);
std::optional<std::string> rlyStoredDeviceUID(const RLYService& service);
void setRlyDeviceUID(RLYService& service, std::optional<std::string> uid);
std::optional<std::string> rlyStoredMacAddress(const RLYService& service);
void setRlyMacAddress(RLYService& service, std::optional<std::string> mac);
// The primary service is held without owning it: none once it is gone.
RLYServicePtr rlyPrimaryService(const RLYService& service);
void setRlyPrimaryService(RLYService& service, const RLYServicePtr& primary);
bool rlyIsOwnPrimary(const RLYService& service);
void setRlyIsOwnPrimary(RLYService& service, bool own);
// Reference none and flag false.
void clearRlyPrimaryMemo(RLYService& service);
std::optional<bool> localServiceFlag(const RLYService& service);
void setLocalServiceFlag(RLYService& service, std::optional<bool> local);
std::optional<std::string> validationToken(const RLYService& service);
void setValidationToken(RLYService& service, std::optional<std::string> token);
int64_t validationMisses(const RLYService& service);
void setValidationMisses(RLYService& service, int64_t misses);

// domain "|" type "|" name.
std::string serviceKey(const RLYService& service);
// The numeric texts of the resolved addresses, in order; unconvertible entries skipped.
std::vector<std::string> rlyAddressTexts(const RLYService& service);
// The stored TXT record's value of `key` read as a decimal integer.
std::optional<int64_t> rlyTxtInteger(const RLYService& service, const std::string& key);
std::optional<std::string> rlyTxtValue(const RLYService& service, const std::string& key);
bool isAPNodeHost(const RLYService& service);
// Whether the resolved service is this computer's own (host name and addresses).
bool isLocalService(const RLYService& service);
// Skipped as local: the flag is true and the host is no "ap-node-" host.
bool isSkippedAsLocal(const RLYService& service);
// The base name of "gpn" when the record has "tsid" and "gpn", else of the name.
std::string rlyDisplayName(const RLYService& service);
// "deviceid=… gid=… psgid=… igl=…" of the stored record, "nil" for a missing key.
std::string rlyTxtKeySummary(const RLYService& service);
// The same keys of `record`.
std::string rlyTxtKeySummary(const RLYTxtRecord& record);

// Services without later repeats of an object already seen, order kept.
std::vector<RLYServicePtr> uniqueByIdentity(const std::vector<RLYServicePtr>& services);
bool containsServiceKey(const std::string& key, const std::vector<RLYServicePtr>& services);
