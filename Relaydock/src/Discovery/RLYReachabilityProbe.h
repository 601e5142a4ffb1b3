// RLYReachabilityProbe: the direct TCP check of a receiver, its endpoint, and the order of its addresses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Network/Connection.h"

inline constexpr double RLYProbeTimeout = 1.2;
inline constexpr uint16_t RLYDefaultReceiverPort = 7000;
inline constexpr const char* RLYProbeQueueLabel = "com.velmora.Relaydock.probeTCP";

struct RLYProbeEndpoint {
    std::string host;
    uint16_t port = 0;
    bool operator==(const RLYProbeEndpoint&) const = default;
};

// Where a resolved service is probed: its host name without leading and
// trailing dots, else its first address text; the announced port when it is
// 1 or more, else 7000. None without a host.
std::optional<RLYProbeEndpoint> RLYProbeEndpointFor(
    const std::optional<std::string>& hostName, const std::vector<std::string>& addressTexts, int64_t port);

// The addresses of a receiver's services without repeats: IPv4 texts first,
// then IPv6 texts (those with ":"), each kind in the platform's standard
// order (letter case aside, digit runs by value).
std::vector<std::string> RLYSortedAddressTexts(const std::vector<std::string>& texts);

using RLYConnectionFactory = std::function<std::shared_ptr<platform::network::Connection>(const std::string& host, uint16_t port)>;

// Any thread. Opens a TCP connection to `host` and `port` on a serial queue
// of its own and calls `completion` exactly once on that queue: true when the
// connection became ready before `timeout` seconds passed; false when it
// failed, was cancelled, or was still waiting or preparing at the time-out,
// and at once (on the calling thread) for port 0. The connection is always
// cancelled, its handler cleared, before `completion` runs. The state
// handler and the time-out race on the queue; the first outcome wins.
void RLYProbeTCP(const std::string& host, uint16_t port, double timeout, std::function<void(bool)> completion,
    const RLYConnectionFactory& makeConnection = {});
