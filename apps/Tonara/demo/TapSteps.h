// TapSteps: the engine's tap manager in the demo's own process over the player's sound: made quieter, louder, muted
// and let go, each step's name and what each device plays, in dB, as the daemon stand-in feeds the tap.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "HDXDevice+TNAudioKeys.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioKeys.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "HDXProcessReferenceWith.h"
#include "KSAudiodClient.h"
#include "TNAudio.h"
#include "TNAudioTap.h"
#include "TNAudioTapActivityTracker.h"
#include "TNAudioTapConfig.h"
#include "TNAudioTapModel.h"
#include "apps/Tonara/demo/EndToEndSteps.h"
#include "platform/AppKit/Application.h"
#include "platform/Dispatch/RunLoop.h"

namespace endtoend {

// The main queue served, in real time, until `predicate` holds or `patience` went by; whether it held.
inline bool servingUntil(const std::function<bool()>& predicate, std::chrono::milliseconds patience)
{
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        while (platform::dispatch::RunLoop::main().runReady(platform::dispatch::RunLoop::kDefaultMode)) { }
        if (predicate())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The engine made ready for a tap manager in this process, as the application's start makes it: the device keys,
// the system devices tracked (for as long as `tracking` holds), taps on at 48 kHz; then the daemon stand-in waited
// for (10 s). Whether it answered; `program` says on standard error when not.
inline bool readyForTapManager(platform::combine::AnyCancellable& tracking, const char* program)
{
    // The daemon's end reads as the driver's removal, whose alert would end the program before it says goodbye.
    platform::appkit::Application::shared().setTerminateHook([] { });
    TNAudioRegisterDeviceKeys();
    TNAudioRegisterStandInDeviceKeys();
    TNAudioRegisterDeviceManagerKeys();
    tracking = startSystemDeviceTracking(*HDXDeviceManager::sharedDeviceManager());
    TNAudio::shared()->setSampleRate(48000);
    TNAudio::shared()->setTapsEnabled(true);
    if (!servingUntil([] { return KSAudiodClient::sharedClient()->isConnected(); }, std::chrono::seconds(10))) {
        std::fprintf(stderr, "%s: the daemon stand-in did not answer\n", program);
        return false;
    }
    return true;
}

// The tap manager let go (invalidated, its device taps and contexts given up within 5 s) and the engine as before
// readyForTapManager().
inline void endTapManager(std::shared_ptr<TNAudioTap>& tap, platform::combine::AnyCancellable& tracking)
{
    if (tap) {
        tap->invalidate();
        (void)servingUntil([&] { return tap->deviceTaps().empty() && tap->contexts().empty(); }, std::chrono::seconds(5));
        tap.reset();
    }
    TNAudio::shared()->setTapsEnabled(false);
    tracking.cancel();
}

// What a manager of the application `bundleID` captures: its sound on the devices it plays on, played there.
inline TNAudioTapConfig applicationTapConfig(const std::string& bundleID)
{
    static const auto tracker = TNAudioTapActivityTracker::create(60);
    return TNAudioTapConfig(std::string(HDXTapVarietyApplication), {noRedirectDevice()},
        {HDXProcessReferenceWith(bundleID, std::nullopt, true)}, false, tracker);
}

inline TNAudioTapModel playerTapModel(float volume)
{
    return TNAudioTapModel(volume, false, {}, "Player", false, false);
}

// `config` with its players on the output `uid`, or none when there is no such output now.
inline std::optional<TNAudioTapConfig> playedOn(TNAudioTapConfig config, const std::string& uid)
{
    auto device = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, false);
    if (!device)
        return std::nullopt;
    config.players = {device};
    return config;
}

// The manager's model step by step over the player's tone on its own device: each step's volume, and the tone's level
// there then. The last leaves it at half the volume.
struct TapStep {
    const char* name;
    float volume;
    double level;   // kSilent: nothing of the tone.
};
inline const TapStep kTapSteps[] = {
    {"tapped at full volume: the player's sound goes through the tap, as loud as before", 1.0f, kToneLevel},
    {"half the volume: a quarter of the amplitude", 0.5f, kToneLevel - 12},
    // Not louder: with the second tone the peaks would pass full scale and the limiter would hold them.
    {"a quarter louder: above unity", 1.25f, kToneLevel + 20 * std::log10(1.25)},
    {"muted: taken from the speakers, played nowhere", 0.0f, kSilent},
    {"full volume again", 1.0f, kToneLevel},
    {"half the volume again", 0.5f, kToneLevel - 12},
};

// The steps on the audio system and daemon the demo started: one manager of the player, on the speakers (the
// default output, so its stream is processed in place), whose model each step sets; the speakers play the tone at
// the gain the volume gives (its square up to unity, the volume itself above); then its players move to the headphones
// and back. `settled(speakers, headphones)` shows what the devices play until they play the tone at those levels
// (kSilent: not at all) and says whether they came to. Last the
// daemon stand-in is killed mid-tone (`killDaemon`): the player's own sound comes back on the speakers, and how long
// that took is said. The number of steps that did not sound as expected.
inline int runTapSteps(const std::function<bool(double speakers, double headphones)>& settled, const std::function<void()>& killDaemon)
{
    platform::combine::AnyCancellable tracking;
    if (!readyForTapManager(tracking, "tonara-demo"))
        return 1;
    TNAudioTapConfig config = applicationTapConfig(kPlayer);
    auto tap = TNAudioTap::create(config, playerTapModel(1.0f));
    int unexpected = 0;
    int number = 0;
    for (const TapStep& each : kTapSteps) {
        std::printf("%d. %s\n", ++number, each.name);
        std::fflush(stdout);
        tap->setModel(playerTapModel(each.volume));
        unexpected += settled(each.level, kSilent) ? 0 : 1;
    }
    // The source's players moved to the headphones: the speakers are not the player's any more, so its stream is muted
    // there and played on the headphones, at the same gain.
    std::printf("%d. moved to the headphones: the speakers silent\n", ++number);
    std::fflush(stdout);
    if (const auto moved = playedOn(config, "Headphones"))
        (void)tap->update(*moved);
    unexpected += settled(kSilent, kToneLevel - 12) ? 0 : 1;
    config.players = {noRedirectDevice()};
    (void)tap->update(config);
    std::printf("%d. back on the speakers\n", ++number);
    std::fflush(stdout);
    unexpected += settled(kToneLevel - 12, kSilent) ? 0 : 1;
    std::printf("%d. the daemon stand-in killed mid-tone: the player's own sound comes back on the speakers\n", ++number);
    std::fflush(stdout);
    const auto killed = std::chrono::steady_clock::now();
    killDaemon();
    unexpected += settled(kToneLevel, kSilent) ? 0 : 1;
    std::printf("    back after %lld ms\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed).count()));
    std::fflush(stdout);
    endTapManager(tap, tracking);
    return unexpected;
}

} // namespace endtoend
