// TNVODuckingController: follows VoiceOver's ducking of other audio from its log messages, as a level that fades towards each reported value.
#pragma once

// One follower per process (shared()), made by the first read of a device's
// duckVolume(). It hears from the process model when VoiceOver starts,
// changes and ends; while VoiceOver runs, a log reader streams its
// "AudioDeviceDuck(<device id>, <level>," messages, and each new level starts
// a fade: down in two steps (the start at once, the target after 100 ms), up
// over one second in 100 ms steps, every step announced as a change of
// virtualVolume on the VoiceOver device. Each fade's target is remembered in
// the standard defaults ("lastDuckVolume") and applied again when an active
// VoiceOver is seen before its device is known. Log texts go to the engine's
// debug log.
//
// Process events and fades run on the main queue; log lines on the reader's
// queue. duckVolume() may be read on any thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "HDXProcessManager.h"

class TNLogReader;

inline constexpr const char* TNVoiceOverBundleID = "com.apple.VoiceOver";
inline constexpr const char* TNLastDuckVolumeKey = "lastDuckVolume";
// The level remembered before any fade was ever made.
inline constexpr double TNDefaultDuckVolume = 0.425;

class TNVODuckingController : public std::enable_shared_from_this<TNVODuckingController> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Made once, on first use, and kept for the process.
    static TNVODuckingController& shared();
    // A follower of its own, following `manager` (tests).
    static std::shared_ptr<TNVODuckingController> create(const std::shared_ptr<HDXProcessManager>& manager);

    explicit TNVODuckingController(PassKey);
    ~TNVODuckingController();
    TNVODuckingController(const TNVODuckingController&) = delete;
    TNVODuckingController& operator=(const TNVODuckingController&) = delete;

    // The current level; 1.0 until VoiceOver ducks. Any thread.
    double duckVolume() const { return m_duckVolume.load(); }

    // Main queue: VoiceOver appearing starts a monitor, ending stops it and
    // fades back to 1; an updated VoiceOver names the device it plays on.
    void processesChanged(const HDXProcessSet& appeared, const HDXProcessSet& terminated, const HDXProcessSet& updated,
        double rememberedLevel);
    // Main queue: replaces the log reader with a new one.
    void startMonitor();
    // The reader's queue: one log line, and the last level its monitor reported.
    void handleDuckLine(const std::string& line, double& lastReportedLevel);
    // Any thread: cancels the running fade and starts one towards `target`.
    void fadeDuckVolume(double target);

    // Main queue.
    const TNLogReader* logReader() const { return m_logReader.get(); }

private:
    struct Fade;
    void registerWith(const std::shared_ptr<HDXProcessManager>& manager);
    void step(const std::shared_ptr<Fade>& fade);
    void setDuckVolume(double level);

    std::atomic<double> m_duckVolume{1.0};
    HDXProcessManager::Notifier m_observer;
    std::weak_ptr<HDXProcessManager> m_manager;   // The one m_observer is registered with.
    std::unique_ptr<TNLogReader> m_logReader;   // Main queue.
    std::mutex m_fadeMutex;
    std::shared_ptr<Fade> m_duckTask;   // Guarded by m_fadeMutex.
};
