// platform::coreaudio::AudioWorkIntervalCreate: the audio stack's work groups for threads that run IO cycles.
#include "platform/CoreAudio/AudioWorkInterval.h"

#include <atomic>
#include <string>

namespace platform::coreaudio {

namespace {
// Creates work groups on the host-time clock and answers null to other requests; a process-wide
// flag can make every creation fail. The flag protects no other data, so relaxed access is enough.
std::atomic<bool> s_creationFails{false};
}

std::shared_ptr<system::WorkGroup> AudioWorkIntervalCreate(std::string_view name, uint32_t clockID, const void* attributes)
{
    if (name.empty() || clockID != kAudioWorkIntervalClockMachAbsoluteTime || attributes
        || s_creationFails.load(std::memory_order_relaxed))
        return nullptr;
    return std::make_shared<system::WorkGroup>(std::string(name), clockID);
}

void setAudioWorkIntervalCreationFails(bool fails)
{
    s_creationFails.store(fails, std::memory_order_relaxed);
}

} // namespace platform::coreaudio
