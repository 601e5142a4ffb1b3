// TNProxyPlayerProcess: one running proxy player helper, and the process-wide table of them by address.
#pragma once

// The application starts one helper per device that needs proxy playback,
// with one argument, the base64 launch configuration. The table is keyed by
// the helper's address and touched only on graph control's update queue;
// termination handlers run on the child processes' reaper queue and only ask
// for an update.
//
// A helper that ends on its own stays in the table, not running, until the
// next start or synchronisation relaunches it; while it keeps ending within
// kTNProxyPlayerHealthyRun of its launch, each relaunch waits twice as long
// as the one before (kTNProxyPlayerFirstRelaunchDelay, at most
// kTNProxyPlayerMaxRelaunchDelay), and the termination handler is called
// again once the delay has passed so that the waiting relaunch is asked for.
// Each ending is logged once. A helper that is replaced is terminated and
// waited for, at most kTNProxyPlayerReplacedWait, before its replacement
// starts on the same address, so that two never play one device.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TNProxyPlayers.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Result.h"
#include "platform/System/ChildProcess.h"

class HDXDevice;
struct TNProxyPlayerLaunchConfig;

inline constexpr const char* TNProxyPlayerProcessErrorDomain = "TNProxyPlayerProcess.Error";
enum class TNProxyPlayerProcessError : int64_t { executableNotFound = 0 };
bool isTNProxyPlayerProcessError(const platform::Error& error, TNProxyPlayerProcessError code);

inline constexpr const char* kTNProxyPlayerHelperPath = "Contents/Helpers/Tonara Proxy Player";
inline constexpr auto kTNProxyPlayerHealthyRun = std::chrono::seconds(10);
inline constexpr auto kTNProxyPlayerFirstRelaunchDelay = std::chrono::milliseconds(500);
inline constexpr auto kTNProxyPlayerMaxRelaunchDelay = std::chrono::seconds(30);
inline constexpr auto kTNProxyPlayerReplacedWait = std::chrono::seconds(2);

// "WLGraph:TNProxyPlayer:" + name piece + "::" + uidHash(reference).
std::string proxyGraphUID(const HDXDevice& device);
// "WLNode:TNProxyPlayerReceiver:" + name piece + "::" + hash + "::" + this process's id.
std::string proxyReceiverNodeUID(const HDXDevice& device);
// "WLNode:TNProxyPlayerSink:" + name piece + "::" + hash.
std::string proxySinkNodeUID(const HDXDevice& device);

// reference + "|" + frames + "|" + rate (48000.0) + "|" + channels: two
// requests are the same exactly when their keys are.
std::string proxyPlayerRequestKey(const TNProxyPlayerRequest& request);

// The configuration the helper for `request` is launched with.
[[nodiscard]] platform::Result<TNProxyPlayerLaunchConfig> proxyPlayerLaunchConfig(const TNProxyPlayerRequest& request);

// Where the helper is: the application bundle's kTNProxyPlayerHelperPath;
// nothing without a bundle.
std::optional<std::string> proxyPlayerExecutablePath();

class TNProxyPlayerProcess {
public:
    // Launches the helper: executableNotFound when no executable file is at
    // its place, the encoder's or the launch's error otherwise (the
    // termination handler then cleared).
    [[nodiscard]] static platform::Result<std::shared_ptr<TNProxyPlayerProcess>> launch(const TNProxyPlayerRequest& request,
        TNProxyPlayerTerminationHandler terminationHandler);

    // Clears the termination handler, so that stopping never calls it, then terminates a running helper.
    ~TNProxyPlayerProcess();
    TNProxyPlayerProcess(const TNProxyPlayerProcess&) = delete;
    TNProxyPlayerProcess& operator=(const TNProxyPlayerProcess&) = delete;

    const std::shared_ptr<platform::system::ChildProcess>& process() const { return m_process; }
    const TNProxyPlayerRequest& request() const { return m_request; }
    platform::dispatch::TimePoint launched() const { return m_launched; }
    // Distinct for every helper this process launched.
    uint64_t serial() const { return m_serial; }

    // Terminates the helper and waits for it to end, at most `limit` in real time; true once it has.
    bool terminateAndWait(std::chrono::milliseconds limit);

    struct PassKey { };
    TNProxyPlayerProcess(PassKey, std::shared_ptr<platform::system::ChildProcess> process, TNProxyPlayerRequest request);

private:
    const std::shared_ptr<platform::system::ChildProcess> m_process;
    const TNProxyPlayerRequest m_request;
    const platform::dispatch::TimePoint m_launched;
    const uint64_t m_serial;
};

// The table's entries, for tests: address → its helper.
const std::map<std::string, std::shared_ptr<TNProxyPlayerProcess>>& proxyPlayerProcesses();
// The delay the next relaunch on `address` waits, zero when none.
platform::dispatch::Duration proxyPlayerRelaunchDelay(const std::string& address);
// Stops every helper and forgets every delay (tests).
void proxyPlayerProcessesReset();

// The start and synchronise operations over the table; the first launch failure ends them.
[[nodiscard]] platform::Result<void> startProxyPlayerProcesses(
    const std::vector<TNProxyPlayerRequest>& requests, TNProxyPlayerTerminationHandler terminationHandler);
[[nodiscard]] platform::Result<void> syncProxyPlayerProcessesTable(
    const std::vector<TNProxyPlayerRequest>& requests, TNProxyPlayerTerminationHandler terminationHandler);
