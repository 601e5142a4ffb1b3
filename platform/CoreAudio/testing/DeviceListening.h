// DeviceListening: the devices of the audio system this process reaches, by UID, and what they play, for tests and
// demonstrations that listen to the simulated world.
#pragma once

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/CoreAudio/RecordedCycle.h"

namespace platform::coreaudio::testing {

// The device of `uid` in the audio system `backend` answers for (the process's own by default); 0 for none.
inline AudioObjectID deviceNamed(const std::string& uid, HALBackend& backend = *HALBackend::current())
{
    foundation::Value key(uid);
    ObjectReference input = &key;
    AudioObjectID found = 0;
    AudioValueTranslation translation {&input, sizeof input, &found, sizeof found};
    UInt32 size = sizeof translation;
    const AudioObjectPropertyAddress address {kFourCC("duid"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    (void)backend.getPropertyData(kAudioObjectSystemObject, address, 0, nullptr, size, &translation);
    return found;
}

// What one run played on a device: the device's own cycles, or those of an aggregate over it.
struct HeardRun {
    AudioObjectID run = 0;
    // The first channel, cycle after cycle.
    std::vector<float> left;
};

// Adds the first channel of `cycles` (`channels` to a frame) to the runs they belong to, a run not heard before after
// the others.
inline void addToRuns(std::vector<HeardRun>& runs, const std::vector<RecordedCycle>& cycles, size_t channels = 2)
{
    for (const RecordedCycle& cycle : cycles) {
        if (cycle.streams.empty())
            continue;
        auto heard = std::find_if(runs.begin(), runs.end(), [&](const HeardRun& each) { return each.run == cycle.run; });
        if (heard == runs.end())
            heard = runs.insert(runs.end(), HeardRun {cycle.run, {}});
        for (size_t i = 0; i < cycle.streams[0].size(); i += std::max<size_t>(channels, 1))
            heard->left.push_back(cycle.streams[0][i]);
    }
}

// The first channel of `cycles`, run by run.
inline std::vector<HeardRun> runsOf(const std::vector<RecordedCycle>& cycles, size_t channels = 2)
{
    std::vector<HeardRun> runs;
    addToRuns(runs, cycles, channels);
    return runs;
}

// The first channel of what `device` (its first stream of `channels`) plays over at least `frames` frames from now,
// run by run: the device's own run and each aggregate over it play on timelines of their own, whose cycles do not
// join into one signal. Waits in real time at most `patience` for one run to reach `frames`; runs that played less
// give fewer. A device nobody plays to does not run: when no run played a cycle within `quiet`, dozens of cycles of
// any run, there is nothing to wait for, and a listener to such a device would otherwise wait out all its patience.
inline std::vector<HeardRun> listenTo(AudioObjectID device, size_t frames, size_t channels = 2,
    std::chrono::milliseconds patience = std::chrono::seconds(5), HALBackend& backend = *HALBackend::current(),
    std::chrono::milliseconds quiet = std::chrono::milliseconds(500))
{
    backend.setRecording(device, true);
    std::vector<HeardRun> runs;
    auto longest = [&] {
        size_t most = 0;
        for (const HeardRun& heard : runs)
            most = std::max(most, heard.left.size());
        return most;
    };
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + patience;
    while (longest() < frames && std::chrono::steady_clock::now() < deadline) {
        if (runs.empty() && std::chrono::steady_clock::now() - start > quiet)
            break;
        addToRuns(runs, backend.takeRecording(device), channels);
        if (longest() < frames)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    backend.setRecording(device, false);
    return runs;
}

// A tone's level on a device from what each of its runs played (`levelOf` gives one run's level, in dB, from its
// first channel): the level of the one run that carries the tone (at `audibleFrom` or louder), the loudest run's when
// none does (`silent` when nothing ran), and NaN when several do: a sound played twice has no one level, and NaN fails
// every comparison a test makes of it.
template <typename LevelOf>
double heardOnce(const std::vector<HeardRun>& runs, LevelOf levelOf, double audibleFrom, double silent)
{
    double loudest = silent;
    int carrying = 0;
    for (const HeardRun& heard : runs) {
        const double level = levelOf(heard.left);
        carrying += level >= audibleFrom ? 1 : 0;
        loudest = std::max(loudest, level);
    }
    return carrying > 1 ? std::numeric_limits<double>::quiet_NaN() : loudest;
}

} // namespace platform::coreaudio::testing
