// TNGraphStatePasses: what a state pass hands on: the levels to the meters, node errors and latencies to the effects, the pass-through player's offset.
#pragma once

// The meters are reached through TNStateMeterSink: the meter controller's
// unless a test installs its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TNMeterTargets.h"
#include "platform/Combine/Subject.h"
#include "platform/Foundation/Error.h"

class TNEffectModel;
class WLNode;

// The clip, peak and rms level of one level-meter node.
struct TNStateLevels {
    float clip = 0;
    float peak = 0;
    float rms = 0;
    bool operator==(const TNStateLevels&) const = default;
};

// The meters' side of the state passes. A batch's deliveries reach the views in one flush at its end. Any thread.
class TNStateMeterSink {
public:
    virtual ~TNStateMeterSink() = default;
    virtual void beginDeliveryBatch() = 0;
    virtual void endDeliveryBatch() = 0;
    // Whether a meter shows at any of `addresses`.
    virtual bool isMeteringWanted(const std::vector<TNMeterAddress>& addresses) = 0;
    virtual void deliverLevels(const TNStateLevels& levels, const TNMeterTargets& targets) = 0;
};
// Null puts the meter controller back.
void TNSetStateMeterSink(std::shared_ptr<TNStateMeterSink> sink);
std::shared_ptr<TNStateMeterSink> TNStateMeterSinkInstalled();

// What a full pass found, carried from the update queue to the main queue.
struct TNGraphStatePostprocessSnapshot {
    struct Passthrough {
        std::string uid;
        double syncOffset = 0;  // seconds
        uint32_t graphFrameCount = 0;
    };
    std::vector<std::pair<std::shared_ptr<TNEffectModel>, platform::Error>> nodeErrors;
    std::vector<std::pair<std::shared_ptr<TNEffectModel>, double>> effectLatencies;  // seconds
    std::optional<Passthrough> passthroughPlayer;
};

// The error a node reports. The graph framework reports text only, so the
// code names the text: the same report keeps its code, another one differs.
platform::Error TNGraphNodeError(const std::string& text);
// The node's error, if it reports one.
std::optional<platform::Error> TNGraphNodeErrorOf(const WLNode& node);

// Sent once after a state pass that changed an effect's latency or read the system output source's graph. Any thread.
platform::combine::PassthroughSubject<platform::combine::Void> effectsLatencyChanged();
