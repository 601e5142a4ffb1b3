// PipeWireDriftResampler: the factory installed from above.
#include "platform/CoreAudio/PipeWireDriftResampler.h"

#include <mutex>

namespace platform::coreaudio {

namespace {

// Holds one process-wide factory, replaced and copied under the lock but called outside it, so a
// slow build does not hold up other callers.
std::mutex s_lock;
PipeWireDriftResamplerFactory s_factory; // Guarded by s_lock.

} // namespace

void setDriftResamplerFactory(PipeWireDriftResamplerFactory factory)
{
    std::lock_guard lock(s_lock);
    s_factory = std::move(factory);
}

std::unique_ptr<PipeWireDriftResampler> makeDriftResampler(uint32_t channels, uint32_t maxFrames)
{
    PipeWireDriftResamplerFactory factory;
    {
        std::lock_guard lock(s_lock);
        factory = s_factory;
    }
    // Works on the copy, so a factory that itself calls setDriftResamplerFactory does not
    // deadlock; zero channels or frames give null without calling it.
    return factory && channels > 0 && maxFrames > 0 ? factory(channels, maxFrames) : nullptr;
}

} // namespace platform::coreaudio
