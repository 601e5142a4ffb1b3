// VirtualMemory: out-of-line memory handed to a receiver already holding its bytes.
#pragma once

#include "platform/Mach/MachTypes.h"

#include <cstddef>
#include <span>

namespace platform::mach::detail {

// As vmAllocate for `bytes.size()`, the region holding `bytes` and zeroes
// after them: a page from the pool is not zeroed first only to be copied
// over. The caller gives it back with vmDeallocate.
[[nodiscard]] KernReturn vmAllocateCopy(void** address, std::span<const std::byte> bytes);

// Pages of the pool holding `bytes` and zeroes after them, as vmAllocateCopy
// gives them, or null when they take more pages than a packet carries or the
// pool has no such run left.
[[nodiscard]] void* pooledPageCopy(std::span<const std::byte> bytes);

} // namespace platform::mach::detail
