// TNAudioTapConfig: what one per-source tap manager captures, where it plays it, and with which options.
#pragma once

#include "HDXDevice.h"
#include "HDXProcessReference.h"
#include "MWApplicationReference.h"
#include "TNAudioExclusions.h"
#include "TNAudioTapActivityTracker.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A value. Device sets hold the engine's devices and placeholders, compared
// by identity; wherever they are listed (descriptions, process lists) they
// are taken in UID order, so two runs list them alike. Equality leaves out
// what a running manager may keep from its old configuration (the VoiceOver
// ducking, the leadout, the priority, and whether it redirects), so it
// answers whether anything must be applied again. Any thread.
struct TNAudioTapConfig {
    // Every field but the four arguments takes its default below.
    TNAudioTapConfig(std::string variety, HDXDeviceSet players, std::vector<HDXProcessReference> targetProcesses, bool isExclusive,
        std::shared_ptr<TNAudioTapActivityTracker> tapActivity);

    // Everything on the default output but the user's exclusions, `exclusions`,
    // the never-captured processes, the system's own sound and speech services
    // and VoiceOver, played back to the default output. The user's exclusions
    // are read at the call (TNAudioExclusions::shared()).
    static TNAudioTapConfig defaultOutputConfig(std::shared_ptr<TNAudioTapActivityTracker> tapActivity,
        const TNAudioApplicationSet& exclusions);
    // The same with the user's exclusions given.
    static TNAudioTapConfig defaultOutputConfig(std::shared_ptr<TNAudioTapActivityTracker> tapActivity,
        const TNAudioApplicationSet& exclusions, const TNAudioApplicationSet& userExclusions);
    // The system's sound effects on the effects output, always muted there.
    static TNAudioTapConfig systemEffectsConfig(std::shared_ptr<TNAudioTapActivityTracker> tapActivity);
    // One application's processes, played to `players`.
    static TNAudioTapConfig applicationConfig(MWApplicationReference& application,
        std::shared_ptr<TNAudioTapActivityTracker> tapActivity, HDXDeviceSet players);

    // Whether a manager running this configuration can take `other` without
    // being made anew: it can take new players (unless both play locally), a
    // new frame count, new processes and a new tracker, nothing else.
    bool canUpdate(const TNAudioTapConfig& other) const;

    // An application source that plays to chosen devices; fixed when the value was made.
    bool isRedirecting() const { return m_isRedirecting; }

    // One field a line, in declaration order, devices by UID in UID order.
    std::string description() const;

    friend bool operator==(const TNAudioTapConfig& a, const TNAudioTapConfig& b);

    HDXDeviceSet targetDevice;      // The outputs the capture is bound to; empty for an application.
    HDXDeviceSet excludeDevices;    // Outputs left out of this source's taps.
    std::string variety;            // HDXTapVarietyApplication or HDXTapVarietySystem.
    HDXDeviceSet players;           // The outputs that play the processed audio.
    bool isExclusive = false;       // True: `processes` are left out and everything else is captured.
    std::vector<HDXProcessReference> processes;
    std::shared_ptr<TNAudioTapActivityTracker> tapActivity;   // Compared by identity.
    bool ducksForVO = true;
    double leadout = 10.0;          // Seconds a device tap runs on after its audio stops.
    double playerVolume = 1.0;      // Linear gain of every player.
    bool needsLocalPlayback = false;
    std::optional<uint32_t> frames;
    std::optional<std::string> mutingMode;   // Forced on every device source; none lets the manager choose.
    bool supportsOnDemand = true;
    bool stereoMixDown = false;
    int32_t priority = 0;

private:
    bool m_isRedirecting = false;
};

// The devices of a set in the order of their UIDs (a device without one first).
std::vector<std::shared_ptr<HDXDevice>> TNAudioTapDevicesInOrder(const HDXDeviceSet& devices);
