// VLAUHelpers: buffer layout conversions, the visualizer tap's name, the host test and the main-queue helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Real-time: copy `frames` samples of each of `channelCount` channels between
// per-channel buffers and one interleaved buffer
// (interleaved[f * channelCount + c] = channel c [f]). No allocation; a
// count of 0 or below copies nothing.
extern "C" void VLAUInterleaveBuffer(float* const* channels, int32_t channelCount, int32_t frames, float* interleaved) noexcept;
extern "C" void VLAUDeinterleaveBuffer(const float* interleaved, int32_t channelCount, int32_t frames, float* const* channels) noexcept;

// "com.velmora.Farunit.audioUnitVisualizerTap." followed by the uid: the tap's
// port name and the name of the notification that announces it.
std::string VLAUVisualizerTapPortName(std::string_view uid);

// Whether this process is the Audio Unit host: a class "FarunitHost" is registered.
bool VLAUIsRemoteHost();

// The user's home folder: $HOME, else "/".
std::string VLAUHomeDirectory();

// On the main thread, runs `work` at once; elsewhere submits it to the main
// queue, asynchronously or waiting until it ran.
void VLAUAsyncOnMainQueue(std::function<void()> work);
void VLAUSyncOnMainQueue(const std::function<void()>& work);

// The module's forms of the buffer and tap-name functions: the same
// operations, the channel-pointer array untyped.
namespace VLAudioUnitLib {
void VLAUInterleaveBuffer(void* channels, int32_t channelCount, int32_t frames, float* interleaved) noexcept;
void VLAUDeinterleaveBuffer(const float* interleaved, int32_t channelCount, int32_t frames, void* channels) noexcept;
std::string VLAUVisualizerTapPortName(std::string_view uid);
}
