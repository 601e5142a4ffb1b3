// KSAudiodMeterReply: reading the daemon's answer to a meter's creation: the size of the shared levels it maps.
#pragma once

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"
#include "platform/Mach/MachTypes.h"

#include <cstdint>

// The mapped levels of one meter: read-only, shared with the daemon, not
// inherited by child processes; `size` bytes from `address`.
struct KSAudiodSharedState {
    const void* address = nullptr;
    uint64_t size = 0;
};

// "size" of a reply, as an unsigned 64-bit number; 0 when absent or no number.
uint64_t KSAudiodSharedStateSize(const platform::foundation::Dictionary& reply);

// Maps `size` bytes of `entry` read-only. "shared state not valid" for a
// missing entry, a size of 0, one larger than the entry, or a failed mapping.
// The right to the entry stays the caller's.
[[nodiscard]] platform::Result<KSAudiodSharedState> KSAudiodMapSharedState(
    platform::mach::PortName entry, uint64_t size);
