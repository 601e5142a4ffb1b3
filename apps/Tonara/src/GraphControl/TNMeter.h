// TNMeter: the level meter one view holds: the frame rate it wants, its flags, and its three maxima with hold and decay.
#pragma once

// Main thread only (checked): every call but fps(), holdTime() and
// decayPerSecond() stops the process when made on another thread; the meter
// controller reads fps() from its queues. The levels come from the meter
// controller, which registers the meters it makes; a meter without an address
// never receives any.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "TNAudioMeterProtocol.h"
#include "TNMeterTargets.h"
#include "TNSourceMeterNode.h"

#include "platform/Combine/Published.h"
#include "platform/Combine/Publisher.h"
#include "platform/Combine/Subject.h"

// One reading of a level-meter node.
struct WLLevelMeterSnapshot {
    float clipStereoMax = 0;
    float peakStereoMax = 0;
    float rmsStereoMax = 0;
    bool operator==(const WLLevelMeterSnapshot&) const = default;
};

// A source keeps its row's meter as its TNSourceMeterNode.
class TNMeter final : public TNAudioMeterProtocol, public TNSourceMeterNode, public std::enable_shared_from_this<TNMeter> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Registered meters come from TNMeterController::makeMeter(at:).
    static std::shared_ptr<TNMeter> create(std::optional<TNMeterAddress> address);
    // One shared meter without an address, for owners with nothing to meter.
    static const std::shared_ptr<TNMeter>& inactiveMeter();
    TNMeter(PassKey, std::optional<TNMeterAddress> address);
    // A registered meter leaves its address's table.
    ~TNMeter() override;
    TNMeter(const TNMeter&) = delete;
    TNMeter& operator=(const TNMeter&) = delete;

    const std::optional<TNMeterAddress>& address() const { return m_address; }

    // 0 is "not metering". Crossing 0 either way asks graph control for an
    // update, so that graphs add or drop their level-meter work.
    double fps() const { return m_fps.load(); }
    void setFps(double fps);
    bool disabled() const;
    void setDisabled(bool disabled);
    bool drawDisabled() const;
    void setDrawDisabled(bool drawDisabled);
    // fps above 0 and some maximum above 0; published from the main queue.
    bool active() const override;
    platform::combine::Publisher<bool> activePublisher() const { return m_active.publisher(); }
    // After every application or fade of levels.
    platform::combine::Publisher<platform::combine::Void> didMix() const { return m_didMix.publisher(); }

    // Each read first lets the maxima decay up to now.
    float clipStereoMax() override;
    float peakStereoMax() override;
    float rmsStereoMax() override;
    double holdUntil() const;
    void setHoldUntil(double holdUntil);
    // Level units a second, once the hold is over.
    static float decayPerSecond() { return 0.3f; }
    // The hold after new levels: 2 frames, or 0.2 s while not metering.
    double holdTime() const;

    // A new view starts with what another view of the address shows.
    void adoptLevelsFrom(const TNMeter& other);
    // New levels from the graph meter `origin`, held from now.
    void applyLevels(const TNMeterAddress& origin, const WLLevelMeterSnapshot& levels);
    // `origin` stops reporting: its last levels decay from now on.
    void fadeLevels(const TNMeterAddress& origin);

    // The host media time meters run on, in seconds.
    static double now();

private:
    const void* meterIdentity() const override { return this; }
    struct GraphLevels {
        WLLevelMeterSnapshot levels;
        double holdUntil = 0;
    };
    static WLLevelMeterSnapshot decayed(const GraphLevels& entry, double now);
    void decayMaxima();
    void recomputeMaxima(double now);
    void updateActive();

    const std::optional<TNMeterAddress> m_address;
    std::atomic<double> m_fps{0};  // written on the main thread only
    bool m_disabled = false;
    bool m_drawDisabled = false;
    platform::combine::Published<bool> m_active{false};
    platform::combine::PassthroughSubject<platform::combine::Void> m_didMix;
    float m_clipStereoMax = 0;
    float m_peakStereoMax = 0;
    float m_rmsStereoMax = 0;
    double m_holdUntil;
    double m_lastDecayTime;
    std::map<std::pair<std::string, std::string>, GraphLevels> m_graphLevels;  // by origin (graph, node)
};
