// RLYLocalServices: the service key, TXT decoding to texts, and the tests for this computer's own services.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "RLYDeviceIdentity.h"

// Domain "|" type "|" name, each as the service reports it, unescaped.
std::string RLYServiceKey(std::string_view domain, std::string_view type, std::string_view name);

// Any thread. The record's pairs whose values are valid UTF-8, keys as they
// arrived; the decoding itself is bounded by the record's bytes.
RLYTxtRecord parseTXTRecord(std::span<const uint8_t> data);

// `name` without its leading and trailing dots, lower-cased (ASCII).
std::string RLYNormalisedHostName(std::string_view name);

// Whether the host name, normalised, begins with "ap-node-"; false without one.
bool RLYIsAPNodeHostName(const std::optional<std::string>& hostName);

// Whether the text, trimmed of white space and lower-cased, up to its first
// "%", is an IPv4 address in 127.0.0.0/8 or the IPv6 address ::1.
bool isSelfAddressText(std::string_view text);

// Any thread. The numeric texts of the host's interface addresses, lower-cased
// (a link-local one with its zone); empty when the enumeration fails. Worked
// out afresh on every call.
std::set<std::string> localInterfaceAddresses();

// The host names this computer answers to, from the given host name: the
// normalised name and the name with ".local" appended; empty for an empty name.
std::set<std::string> localHostNamesFor(std::string_view hostName);

// Any thread. localHostNamesFor() of the host's name, worked out once.
const std::set<std::string>& localHostNames();

// Whether a resolved service is this computer's own: never for an "ap-node-"
// host; yes for a self address, a host name of this computer, or an address of
// one of its interfaces.
bool RLYIsLocalService(const std::optional<std::string>& hostName, const std::vector<std::string>& addressTexts);
