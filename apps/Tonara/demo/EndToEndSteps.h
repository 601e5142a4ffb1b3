// The run a person would see: the steps of the application's main job, each its commands and what each device
// should then play, shared by the end-to-end test and the demo.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "outside/Wireloom/src/Nodes/WLBiquad.h"

#include "platform/CoreAudio/testing/DeviceListening.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"

namespace endtoend {

inline constexpr double kSilent = -100;
inline constexpr double kUnchecked = 1000;
inline constexpr const char* kPlayer = "com.example.player";
// The system output's preferred order that puts the headphones first, and the notice it leaves once it moved the
// system output there.
inline constexpr const char* kPreferredOutputOrder = "preferred-order Headphones Speakers";
inline constexpr const char* kPreferredOutputNotice = "notice com.velmora.tonara.notification.PreferredOutputDevice \"Default Output Changed\"";
// How far a heard level may stand from the one expected (dB), and below which a frequency counts as silent; how far
// the level meter may stand from its expected reading.
inline constexpr double kLevelTolerance = 1.0;
inline constexpr double kSilentBelow = -60;
inline constexpr double kMeterTolerance = 1.5;

// The player's two tones, one from each of its processes.
inline constexpr double kTone = 1000;
inline constexpr double kToneLevel = -6;
inline constexpr double kSecondTone = 250;
inline constexpr double kSecondToneLevel = -12;

// What the equaliser's band at `band` Hz set to `gain` dB does to a tone of `frequency` Hz at 48 kHz (dB): its bands
// are peaks an octave wide, so a cut two octaves away still takes off a little.
inline double equaliserBandEffect(double band, double gain, double frequency)
{
    const WLBiquadCoefficients c = WLBiquadDesign(int(WLBiquadShape::Peak), band, gain, std::numbers::sqrt2, 48000);
    const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * frequency / 48000);
    const std::complex<double> response = (c[0] + c[1] * z + c[2] * z * z) / (1.0 + c[3] * z + c[4] * z * z);
    return 20 * std::log10(std::abs(response));
}

// The player plays two tones, one from each of its processes: 1 kHz at −6 dB and 250 Hz at −12 dB, on the system
// output, whichever it is, as a player that leaves its output to the system does.
inline std::string worldFor(pid_t first, pid_t second)
{
    return R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}}
  ],
  "processes": [
    {"pid": )" + std::to_string(first) + R"(, "bundleID": "com.example.player", "followsDefaultOutput": true, "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": )" + std::to_string(second) + R"(, "bundleID": "com.example.player", "followsDefaultOutput": true, "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 250, "level": -12}}
  ],
  "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
})";
}

// The level of `frequency` in each run that played on the device over the next 200 ms (dB, kSilent for nothing): the
// device's own run and each aggregate over it apart, as their cycles lie on timelines of their own, and joined in the
// order they came they would put a jump in both tones at every join. A run that started or stopped meanwhile is left
// for the next listen.
inline std::vector<double> levelsHeardOn(const char* device, double frequency)
{
    constexpr double kRate = 48000;
    std::vector<double> levels;
    for (const auto& heard : platform::coreaudio::testing::listenTo(
             platform::coreaudio::testing::deviceNamed(device), 12000, 2, std::chrono::seconds(3))) {
        if (heard.left.size() < 9600)
            continue;
        const std::vector<float> part(heard.left.begin() + 2400, heard.left.end());
        // Nine windows in ten may have lost a cycle between the processes on a loaded machine. An 8 ms window holds
        // whole cycles of both tones (2 and 8), so neither tone's phase nor the other tone moves a tone's level.
        levels.push_back(platform::coreaudio::testing::upperWindowLevel(part, frequency, kRate, kSilent, 0.9, 0.008));
    }
    return levels;
}

// The loudest of them; kSilent for nothing.
inline double heardOn(const char* device, double frequency)
{
    const std::vector<double> levels = levelsHeardOn(device, frequency);
    return levels.empty() ? kSilent : *std::max_element(levels.begin(), levels.end());
}

struct Heard {
    const char* device;
    double frequency;
    // kSilent: nothing of the frequency.
    double level;
};

struct Step {
    const char* name;
    std::vector<std::string> commands;
    std::vector<Heard> heard;
    // What the player's level meter shows then, in dB against what it showed in the first step; kSilent for
    // nothing, kUnchecked where the tones' sum has no simple peak.
    double meter = kUnchecked;
};

inline std::string command(const char* verb, const std::string& rest)
{
    return std::string(verb) + " " + kPlayer + (rest.empty() ? "" : " " + rest);
}

// From the arrangement of a first start, where the player plays on the speakers untouched.
inline std::vector<Step> mainJob()
{
    return {
        {"the player's tone on the speakers at its own level, kept as the Vedid Uvazod \"First\" (a saved arrangement of "
         "every source's volume, mute, output and effects, applied again later)", {"save-config First"},
            {{"Speakers", kTone, kToneLevel}, {"Headphones", kTone, kSilent}}, 0},
        {"its volume at one half: 6 dB down", {command("volume", "0.5")}, {{"Speakers", kTone, kToneLevel - 6}}, -6},
        {"back at its own level", {command("volume", "1")}, {{"Speakers", kTone, kToneLevel}}, 0},
        {"muted: silent", {command("mute", "on")}, {{"Speakers", kTone, kSilent}, {"Speakers", kSecondTone, kSilent}}, kSilent},
        {"unmuted: back", {command("mute", "off")}, {{"Speakers", kTone, kToneLevel}}, 0},
        {"boosted 2x, its volume at two: 6 dB up", {command("boost", "2x"), command("volume", "2")},
            {{"Speakers", kTone, kToneLevel + 6}, {"Speakers", kSecondTone, kSecondToneLevel + 6}}, 6},
        {"the boost taken away: back at its own level", {command("boost", "1x")}, {{"Speakers", kTone, kToneLevel}}, 0},
        {"its 1 kHz band cut by 12 dB: the 250 Hz tone stays", {command("eq", "1000 -12")},
            {{"Speakers", kTone, kToneLevel - 12},
                {"Speakers", kSecondTone, kSecondToneLevel + equaliserBandEffect(kTone, -12, kSecondTone)}}},
        {"the band back at 0 dB", {command("eq", "1000 0")}, {{"Speakers", kTone, kToneLevel}}, 0},
        {"moved to the headphones: the speakers fall silent", {command("output", "Headphones")},
            {{"Headphones", kTone, kToneLevel}, {"Headphones", kSecondTone, kSecondToneLevel}, {"Speakers", kTone, kSilent}}, 0},
        {"the Vedid Uvazod \"First\" applied: back on the speakers", {"apply-config First"},
            {{"Speakers", kTone, kToneLevel}, {"Speakers", kSecondTone, kSecondToneLevel}, {"Headphones", kTone, kSilent}}, 0},
        {"moved to the output group \"Both\" of the speakers and the headphones: heard on both",
            {"group Both Speakers Headphones", command("output", "group:Both")},
            {{"Speakers", kTone, kToneLevel}, {"Headphones", kTone, kToneLevel}, {"Headphones", kSecondTone, kSecondToneLevel}}, 0},
        {"the speakers at one half within the group: 6 dB down there only", {"group-volume Both Speakers 0.5"},
            {{"Speakers", kTone, kToneLevel - 6}, {"Headphones", kTone, kToneLevel}}, 0},
        {"moved to the headphones again", {command("output", "Headphones")},
            {{"Headphones", kTone, kToneLevel}, {"Speakers", kTone, kSilent}}, 0},
    };
}

// After the application quit at the end of the main job and started again.
inline std::vector<Step> afterRestart()
{
    return {
        {"started again: the stored arrangement plays as before", {},
            {{"Headphones", kTone, kToneLevel}, {"Headphones", kSecondTone, kSecondToneLevel}, {"Speakers", kTone, kSilent}}},
        {"moved to the output group \"Both\" again, kept with the speakers at one half within it: heard on both",
            {command("output", "group:Both")},
            {{"Speakers", kTone, kToneLevel - 6}, {"Headphones", kTone, kToneLevel}, {"Headphones", kSecondTone, kSecondToneLevel}}},
        {"the Vedid Uvazod \"First\" applied once more: back on the speakers", {"apply-config First"},
            {{"Speakers", kTone, kToneLevel}, {"Speakers", kSecondTone, kSecondToneLevel}, {"Headphones", kTone, kSilent}}},
    };
}

// After the restart's steps: the preferred output order puts the headphones first. The player leaves its output to
// the system, so it moves there with the system output, and the application keeps its volume on the new device.
inline std::vector<Step> preferredOrder()
{
    return {
        {"its volume at one half on the speakers", {command("volume", "0.5")},
            {{"Speakers", kTone, kToneLevel - 6}, {"Headphones", kTone, kSilent}}},
        {"the preferred output order puts the headphones first: the system output moves there, the player with it, "
         "still 6 dB down",
            {kPreferredOutputOrder},
            {{"Headphones", kTone, kToneLevel - 6}, {"Headphones", kSecondTone, kSecondToneLevel - 6}, {"Speakers", kTone, kSilent}}},
    };
}

} // namespace endtoend
