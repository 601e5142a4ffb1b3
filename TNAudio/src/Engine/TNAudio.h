// TNAudio: the engine-wide settings: the sample rate and frame counts, switches, the driver-removal watch, exclusions.
#pragma once

#include "TNAudioLatencyMode.h"
#include "TNAudioRemovalWatch.h"
#include "TNAudioVolumeSmoothing.h"

#include "HDXProcessReference.h"

#include "platform/Observation/Observable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

class HDXDeviceManager;
class TNAudioDaemon;

namespace platform::dispatch {
class WorkItem;
}

// User-defaults keys the application's settings offer (standard defaults).
inline constexpr std::string_view TNAudioBluetoothAutoSwitchCompatibilityModeKey = "bluetoothAutoSwitchCompatibilityModeKey";
inline constexpr std::string_view TNAudioLatencyModeKey = "latencyMode";
inline constexpr std::string_view TNAudioAllowDoubleCaptureKey = "allowDoubleCapture";

// One instance, shared(), made the first time anything asks (the application
// at start-up) and kept for the process. It follows the system output
// device's sample rate (44.1 to 192 kHz), scales the frame count of the
// latency mode with that rate, watches the daemon connection so that a
// removal of the driver component ends the application with an alert while an
// announced update or restart does not, follows the login session, and keeps
// the daemon's virtual output devices out of capture.
//
// Observable keys: "sampleRate", "frames", "tapsEnabled", "metersEnabled",
// "multiChannel", "directOutputGroupFanout", "allowDoubleCapture",
// "isActiveSession", "virtualDeviceExclusions", "enforceOnDemandTaps",
// "smartRouting", "onDemandBluetoothAudio".
//
// Threads: the main thread, except sampleRate and frames, which any thread
// reads (the rate follows the device on the thread that announces it).
class TNAudio : public platform::observation::Observable, public std::enable_shared_from_this<TNAudio> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static const std::shared_ptr<TNAudio>& shared();
    // An instance set up as shared() sets up its own, for tests.
    static std::shared_ptr<TNAudio> create();
    explicit TNAudio(PassKey);
    ~TNAudio() override;

    double sampleRate() const { return m_sampleRate.load(std::memory_order_acquire); }
    // Stores the rate, announced, without any other effect.
    void setSampleRate(double rate);
    // framesForRate() of the current rate.
    uint32_t frames() const { return framesForRate(sampleRate()); }
    // The latency mode's count: as it is up to 48 kHz, doubled up to 96 kHz
    // (not capped), else quadrupled and capped at maxFrames.
    uint32_t framesForRate(double rate) const;

    bool tapsEnabled() const { return m_tapsEnabled.load(); }
    void setTapsEnabled(bool enabled);
    bool metersEnabled() const { return m_metersEnabled.load(); }
    void setMetersEnabled(bool enabled);
    bool multiChannel() const { return m_multiChannel.load(); }
    void setMultiChannel(bool multiChannel);
    bool directOutputGroupFanout() const { return m_directOutputGroupFanout.load(); }
    void setDirectOutputGroupFanout(bool fanout);

    // Read from the user's "latencyMode" every time; setting it announces "frames".
    TNAudioLatencyMode latencyMode() const;
    void setLatencyMode(TNAudioLatencyMode mode);
    bool allowDoubleCapture() const;
    void setAllowDoubleCapture(bool allow);
    // A screen capture runs and double capture is not allowed.
    bool doubleCapturePrevented() const;

    bool isActiveSession() const { return m_isActiveSession.load(); }

    bool onDemandBluetoothAudio() const { return m_onDemandBluetoothAudio.load(); }
    void setOnDemandBluetoothAudio(bool onDemand);
    // Setting it also tells the platform (smart-routing eligibility).
    bool smartRouting() const { return m_smartRouting.load(); }
    void setSmartRouting(bool smartRouting);

    std::vector<HDXProcessReference> virtualDeviceExclusions() const;
    void setVirtualDeviceExclusions(std::vector<HDXProcessReference> exclusions);

    bool enforceOnDemandTaps() const { return m_enforceOnDemandTaps.load(); }
    void setEnforceOnDemandTaps(bool enforce);
    // Forces on-demand taps for `timeout` seconds (10 when none); a new call
    // while on only moves the end, and the superseded completion never runs.
    void temporarilyEnforceOnDemandTaps(std::optional<double> timeout, std::function<void()> complete);

    // The removal watch.
    UnexpectedORBRemovalState unexpectedORBRemovalState() const { return m_removalWatch.state(); }
    void daemonStatusDidChange();
    void beginExpectedORBRestart();
    void endExpectedORBRestart();
    void handleORBUninstall();
    // Shown at once on the main thread, otherwise queued there; the
    // application ends when the alert does.
    void presentORBRemovedAlert();

    // Asks the daemon which connected outputs are its virtual devices (off
    // the main thread) and keeps one reference per such device; of several
    // updates in flight only the last started is applied. Main thread.
    void updateVirtualDeviceExclusions();
    uint64_t virtualDeviceExclusionsGeneration() const { return m_virtualDeviceExclusionsGeneration; }

    static bool smoothVolume() { return TNAudioVolumeSmoothing::smoothVolume(); }
    static void setSmoothVolume(bool smooth) { TNAudioVolumeSmoothing::setSmoothVolume(smooth); }
    static double smoothVolumeDuration() { return TNAudioVolumeSmoothing::smoothVolumeDuration(); }
    template<typename Body>
    static auto performWithVolumeSmoothing(double duration, Body&& body)
    {
        return TNAudioVolumeSmoothing::performWithVolumeSmoothing(duration, std::forward<Body>(body));
    }

private:
    void start();
    void registerKeys();
    // Makes this engine the one the device extensions ask for the session state and on-demand taps.
    void installEngineLink();
    // Keeps activity observers on every connected device, updated on the device-change queue.
    void followDeviceActivity(HDXDeviceManager& manager);
    void followSystemOutput();
    void adoptRate(double rate);
    void sessionDidChange();
    void setAnnounced(std::atomic<bool>& field, bool value, const char* key);

    std::atomic<double> m_sampleRate{44100.0};
    std::atomic<bool> m_tapsEnabled{false};
    std::atomic<bool> m_metersEnabled{false};
    std::atomic<bool> m_multiChannel{false};
    std::atomic<bool> m_directOutputGroupFanout{true};
    std::vector<std::shared_ptr<void>> m_cancellable;
    bool m_hadAudiodConnection = false;
    TNAudioRemovalWatch m_removalWatch;
    std::atomic<bool> m_isActiveSession{true};
    uint64_t m_virtualDeviceExclusionsGeneration = 0;
    std::atomic<bool> m_onDemandBluetoothAudio{false};
    mutable std::mutex m_exclusionsMutex;
    std::vector<HDXProcessReference> m_virtualDeviceExclusions;   // Guarded by m_exclusionsMutex.
    std::atomic<bool> m_smartRouting{false};
    std::atomic<bool> m_enforceOnDemandTaps{false};
    std::shared_ptr<platform::dispatch::WorkItem> m_onDemandEnforcementDebounce;
    std::shared_ptr<void> m_outputRateObservation;
};
