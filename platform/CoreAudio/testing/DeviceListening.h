// DeviceListening: the devices of the audio system this process reaches, by UID, and what they play, for tests and
// demonstrations that listen to the simulated world.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/ObjectReference.h"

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

// The first channel of what `device` (its first stream of `channels`) plays over at least `frames` frames from now,
// run by run: the device's own run and each aggregate over it play on timelines of their own, whose cycles do not
// join into one signal. Waits in real time at most `patience` for one run to reach `frames`; runs that played less
// give fewer (a device nobody plays to does not run).
inline std::vector<HeardRun> listenTo(AudioObjectID device, size_t frames, size_t channels = 2,
    std::chrono::milliseconds patience = std::chrono::seconds(5), HALBackend& backend = *HALBackend::current())
{
    backend.setRecording(device, true);
    std::vector<HeardRun> runs;
    size_t longest = 0;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (longest < frames && std::chrono::steady_clock::now() < deadline) {
        for (const auto& cycle : backend.takeRecording(device)) {
            if (cycle.streams.empty())
                continue;
            auto heard = std::find_if(runs.begin(), runs.end(), [&](const HeardRun& each) { return each.run == cycle.run; });
            if (heard == runs.end())
                heard = runs.insert(runs.end(), HeardRun {cycle.run, {}});
            for (size_t i = 0; i < cycle.streams[0].size(); i += std::max<size_t>(channels, 1))
                heard->left.push_back(cycle.streams[0][i]);
            longest = std::max(longest, heard->left.size());
        }
        if (longest < frames)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    backend.setRecording(device, false);
    return runs;
}

} // namespace platform::coreaudio::testing
