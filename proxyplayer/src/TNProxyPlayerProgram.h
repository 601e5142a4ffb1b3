// TNProxyPlayerProgram: the proxy player helper's start-up and its exit statuses.
#pragma once

// The helper receives one device's share of the application's graphs at its
// receiver's address and plays it to that device. Every step of its start-up
// is checked, each failure ending the process with a status of its own, so
// that the application sees a helper that could not play end instead of
// taking it for healthy.

#include <string>
#include <vector>

enum TNProxyPlayerExitStatus : int {
    kTNProxyPlayerExitParentExited = 0,
    // Not exactly one argument, no base64, no launch configuration, or a device that cannot be recreated.
    kTNProxyPlayerExitBadLaunch = 1,
    kTNProxyPlayerExitParentWatchFailed = 2,
    // The graph refused its uid, a node or the link.
    kTNProxyPlayerExitGraphRefused = 3,
    // The device took no player (gone, or no output).
    kTNProxyPlayerExitPlayerFailed = 4,
    kTNProxyPlayerExitGraphDidNotStart = 5,
};

// Start-up succeeded: the caller runs the main run loop.
inline constexpr int kTNProxyPlayerRunning = -1;

// Steps 1 to 13 of the start-up for `arguments` (the program path first).
// Returns the status to end with on a failure; on success
// (kTNProxyPlayerRunning) the program-wide objects are made and kept for the
// life of the process.
[[nodiscard]] int TNProxyPlayerStart(const std::vector<std::string>& arguments);
