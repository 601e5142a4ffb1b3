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

// The first channel of what `device` (its first stream of `channels`) plays over at least `frames` frames from now,
// waiting in real time at most `patience`; fewer frames when the device did not run that long (a device nobody
// plays to does not run).
inline std::vector<float> listenTo(AudioObjectID device, size_t frames, size_t channels = 2,
    std::chrono::milliseconds patience = std::chrono::seconds(5), HALBackend& backend = *HALBackend::current())
{
    backend.setRecording(device, true);
    std::vector<float> left;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (left.size() < frames && std::chrono::steady_clock::now() < deadline) {
        for (const auto& cycle : backend.takeRecording(device)) {
            if (cycle.streams.empty())
                continue;
            for (size_t i = 0; i < cycle.streams[0].size(); i += std::max<size_t>(channels, 1))
                left.push_back(cycle.streams[0][i]);
        }
        if (left.size() < frames)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    backend.setRecording(device, false);
    return left;
}

} // namespace platform::coreaudio::testing
