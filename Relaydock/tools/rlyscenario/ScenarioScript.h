// ScenarioScript: the JSON script of a network scenario (receivers, path, sleep, probes), read with every size bounded.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/Result.h"

namespace relaydock_scenario {

inline constexpr size_t kMaxScriptBytes = 1 << 20;
inline constexpr size_t kMaxSteps = 10000;
inline constexpr size_t kMaxTextBytes = 255;
inline constexpr size_t kMaxTxtPairs = 64;
inline constexpr size_t kMaxAddresses = 16;
inline constexpr double kMaxSeconds = 3600;

enum class StepKind {
    EnableScanning,   // "value": bool
    StartBrowsing,
    StopBrowsing,
    PerformScan,      // "seconds"
    Scan,             // "seconds": a bounded wait whose outcome is printed
    Announce,         // a receiver: "type", "name", "host", "port", "addresses", "txt"
    Withdraw,         // "type", "name"
    UpdateTXT,        // "type", "name", "txt"
    ResolveError,     // "type", "name", "code", "domain" (both absent: resolves again)
    Path,             // "status": "satisfied" | "unsatisfied"
    Sleep,
    Wake,
    Active,           // the application became active
    Trust,            // "value": bool, Accessibility trust
    Probe,            // "host", "outcome": "ready" | "refused" | "timeout"
    Connected,        // "uid", "value": bool, whether the device of that UID is connected
};

enum class ProbeOutcome { Ready, Refused, Timeout };

struct Step {
    double at = 0;
    StepKind kind = StepKind::StartBrowsing;
    bool value = false;
    double seconds = 0;
    std::string type = "_airplay._tcp.";
    std::string name;
    std::optional<std::string> host;
    std::string uid;
    int64_t port = 7000;
    std::vector<std::string> addresses;
    std::map<std::string, std::string> txt;
    std::optional<int64_t> code;
    std::optional<int64_t> domain;
    bool satisfied = true;
    ProbeOutcome outcome = ProbeOutcome::Ready;
};

struct Script {
    std::vector<Step> steps;   // In the order of their times (ties keep the script's order).
    double until = 0;          // When the run ends; at least the last step's time.
    bool verbose = false;      // Debug lines too.
};

// The script, or an error naming what is wrong and where ("steps[3].txt").
[[nodiscard]] platform::Result<Script> readScript(std::string_view text);

} // namespace relaydock_scenario
