// RemoteMemoryEntry: memory entries: ports that stand for a region of shared memory, in process and across
// processes.
#pragma once

#include "platform/Mach/MachTypes.h"

#include <cstdint>

// A memory entry is a send right whose port is a sealed memfd of fixed size.
// Sent in a message it moves like any right; in another process it arrives as
// a right to the same memory, so both sides map one region. Mappings are
// shared, and not inherited by child processes. Any thread.
namespace platform::mach {

// A new zero-filled entry of `size` bytes (rounded up to whole pages), as a
// send right in `entry`. KERN_INVALID_ARGUMENT for 0 or more than 1 GiB.
[[nodiscard]] KernReturn makeMemoryEntry(uint64_t size, PortName* entry);

// Maps the whole entry read-write; `size` gets its length. The mapping stays
// valid after the right is released; end it with unmapMemoryEntry.
// KERN_INVALID_NAME or KERN_INVALID_RIGHT when `entry` is no memory entry.
[[nodiscard]] KernReturn mapMemoryEntry(PortName entry, void** address, uint64_t* size);
[[nodiscard]] KernReturn unmapMemoryEntry(void* address, uint64_t size);

} // namespace platform::mach
