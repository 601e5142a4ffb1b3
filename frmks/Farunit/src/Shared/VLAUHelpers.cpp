// VLAUHelpers: the small shared functions of Audio Unit hosting.
#include "VLAUHelpers.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include <cstdlib>

extern "C" void VLAUInterleaveBuffer(float* const* channels, int32_t channelCount, int32_t frames, float* interleaved) noexcept
{
    for (int32_t c = 0; c < channelCount; ++c) {
        const float* source = channels[c];
        for (int32_t f = 0; f < frames; ++f)
            interleaved[size_t(f) * size_t(channelCount) + size_t(c)] = source[f] + 0.0f;
    }
}

extern "C" void VLAUDeinterleaveBuffer(const float* interleaved, int32_t channelCount, int32_t frames, float* const* channels) noexcept
{
    for (int32_t c = 0; c < channelCount; ++c) {
        float* destination = channels[c];
        for (int32_t f = 0; f < frames; ++f)
            destination[f] = interleaved[size_t(f) * size_t(channelCount) + size_t(c)] + 0.0f;
    }
}

std::string VLAUVisualizerTapPortName(std::string_view uid)
{
    return "com.velmora.Farunit.audioUnitVisualizerTap." + std::string(uid);
}

std::string VLAUHomeDirectory()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

bool VLAUIsRemoteHost()
{
    return platform::runtime::ClassRegistry::lookUpClass("FarunitHost") != nullptr;
}

void VLAUAsyncOnMainQueue(std::function<void()> work)
{
    if (platform::dispatch::isMainThread()) {
        work();
        return;
    }
    platform::dispatch::Queue::main()->async(std::move(work));
}

void VLAUSyncOnMainQueue(const std::function<void()>& work)
{
    if (platform::dispatch::isMainThread()) {
        work();
        return;
    }
    platform::dispatch::Queue::main()->sync([&] { work(); });
}

namespace VLAudioUnitLib {

void VLAUInterleaveBuffer(void* channels, int32_t channelCount, int32_t frames, float* interleaved) noexcept
{
    ::VLAUInterleaveBuffer(static_cast<float* const*>(channels), channelCount, frames, interleaved);
}

void VLAUDeinterleaveBuffer(const float* interleaved, int32_t channelCount, int32_t frames, void* channels) noexcept
{
    ::VLAUDeinterleaveBuffer(interleaved, channelCount, frames, static_cast<float* const*>(channels));
}

std::string VLAUVisualizerTapPortName(std::string_view uid)
{
    return ::VLAUVisualizerTapPortName(uid);
}

} // namespace VLAudioUnitLib
