// TNProxyPlayers: the proxy player helpers graph control asks for: one request per player device, started and kept in step.
#pragma once

// The start and synchronise operations run the helpers' table
// (TNProxyPlayerProcess.h); each call is also recorded, so that tests see
// what was asked, and a test can make the next call fail before it reaches
// the table. Update queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"

class HDXDevice;

struct TNProxyPlayerRequest {
    std::shared_ptr<HDXDevice> playerDevice;
    uint32_t frameCount = 4096;
    double sampleRate = 48000;
    uint32_t channelCount = 2;
    bool operator==(const TNProxyPlayerRequest&) const = default;
};

// "graph://" + the player device's proxy graph uid + "/" + its receiver node uid.
std::string proxyPlayerAddress(const HDXDevice& playerDevice);

// Called with the helper that ended.
using TNProxyPlayerTerminationHandler = std::function<void()>;

[[nodiscard]] platform::Result<void> startProxyPlayers(
    const std::vector<TNProxyPlayerRequest>& requests, TNProxyPlayerTerminationHandler terminationHandler);
[[nodiscard]] platform::Result<void> syncProxyPlayers(
    const std::vector<TNProxyPlayerRequest>& requests, TNProxyPlayerTerminationHandler terminationHandler);

// The calls recorded, for tests.
struct TNProxyPlayerCall {
    enum class Kind { Start, Sync } kind;
    std::vector<TNProxyPlayerRequest> requests;
};
std::vector<TNProxyPlayerCall> TNProxyPlayerRecordedCalls();
void TNProxyPlayerClearRecording();
// The next start or synchronisation fails with `error`.
void TNProxyPlayerFailNext(platform::Error error);
// Runs the termination handler of the last call, as when a helper ends.
void TNProxyPlayerEndOne();
