// platform::mach guard-exception behaviour: what the task does when it breaks a guard on one of its resources.
#pragma once

// The behaviour is a set of bits per kind of guarded resource; for Mach ports
// the four bits 0xF0: deliver the exception (0x10), once only (0x20), make a
// corpse report (0x40), and treat it as fatal (0x80). A task starts with its
// port violations fatal (0x93 here, as a hardened process does). Linux keeps no
// such guards: the value is the task's record, read and written here and
// nowhere enforced. Any thread.
//
//     uint32_t behavior = 0;
//     if (taskGetExcGuardBehavior(&behavior) == KERN_SUCCESS && (behavior & 0x80))
//         taskSetExcGuardBehavior((behavior & ~0xF0u) | 0x50u);

#include "platform/Mach/MachTypes.h"

#include <cstdint>
#include <optional>

namespace platform::mach {

inline constexpr uint32_t kTaskExcGuardBehaviorInitial = 0x93;
// The bits a task may set; others are refused with KERN_INVALID_ARGUMENT.
inline constexpr uint32_t kTaskExcGuardBehaviorAll = 0x1FF;

[[nodiscard]] KernReturn taskGetExcGuardBehavior(uint32_t* behavior);
[[nodiscard]] KernReturn taskSetExcGuardBehavior(uint32_t behavior);

// For tests: the initial behaviour back, and a read that fails with `failure` (nothing: reads succeed).
void resetTaskExcGuardBehaviorForTesting(std::optional<KernReturn> failure = std::nullopt);

} // namespace platform::mach
