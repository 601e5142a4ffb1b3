// MessageLayout: the bounded walk over a message's body and descriptors.
#pragma once

#include "platform/Foundation/Result.h"
#include "platform/Mach/MachTypes.h"

#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::mach {

// One descriptor of a complex message, where it lies and how big it is.
struct DescriptorView {
    uint32_t offset = 0; // From the start of the header.
    uint32_t size = 0;   // 12 for a port descriptor, 16 for the others.
    uint8_t type = 0;

    bool operator==(const DescriptorView&) const = default;
};

// The views of one message's descriptors: a message carries a few, so they
// live where their walker keeps them, and only a long list spills to the heap.
using DescriptorViews = boost::container::small_vector<DescriptorView, 8>;

// Error domain of layout failures; the code is the send status that fits.
inline constexpr const char* kMachLayoutErrorDomain = "platform.mach.layout";

// The size a descriptor of `type` takes, or 0 for an unknown type.
uint32_t descriptorSize(uint8_t type);

// Walks the message in `bytes` (header first): checks that the header's size
// is at least 24, a multiple of 4 and within `bytes`, and for a complex
// message that the body and every descriptor lie within that size and have a
// known type. Never reads outside `bytes`. The descriptor count is bounded by
// the size, so a forged count costs no more than the bytes it claims.
[[nodiscard]] Result<std::vector<DescriptorView>> messageDescriptors(std::span<const std::byte> bytes);
// The same walk into `views` (emptied first), for a caller that keeps them on
// its stack: a message of a few descriptors is walked without allocating. The
// span is `views`; on failure `views` is left empty.
[[nodiscard]] Result<std::span<const DescriptorView>> messageDescriptors(
    std::span<const std::byte> bytes, DescriptorViews& views);

} // namespace platform::mach
