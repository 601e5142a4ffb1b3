// platform::coreaudio::AudioWorkIntervalCreate: the audio stack's work groups for threads that run IO cycles.
#pragma once

#include "platform/System/WorkGroup.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace platform::coreaudio {

// The clock a work interval's start and deadline are read on: host time.
inline constexpr uint32_t kAudioWorkIntervalClockMachAbsoluteTime = 32;

// A new work group of the interval kind, or null when the audio stack refuses
// it: for an empty name, a clock other than host time, or while a test has
// made creation fail. Attributes are not modelled; pass null. Any thread.
std::shared_ptr<system::WorkGroup> AudioWorkIntervalCreate(std::string_view name, uint32_t clockID,
    const void* attributes);

// For tests: every creation fails while set.
void setAudioWorkIntervalCreationFails(bool fails);

} // namespace platform::coreaudio
