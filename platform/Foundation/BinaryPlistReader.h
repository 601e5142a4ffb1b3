// platform::foundation::BinaryPlistReader: a bounded reader of binary property lists into libplist trees.
#pragma once

#include "platform/Foundation/PlistNode.h"
#include "platform/Foundation/Result.h"

#include <span>

namespace platform::foundation {

// Our own reader, since libplist's stops the process (an assertion) on a
// dictionary whose keys are not strings, and keeps no sign or range for
// dates. It checks every offset, count and reference against the input
// before using it, refuses cycles, nesting beyond kMaxNestingDepth and trees
// that shared references would expand beyond kMaxNodes, and refuses what
// libplist cannot hold (sets, NUL characters in strings, dates beyond the
// int32 seconds libplist keeps).
class BinaryPlistReader {
public:
    static constexpr size_t kMaxNodes = 1 << 18;

    [[nodiscard]] static Result<PlistNode> read(std::span<const uint8_t> bytes);
};

} // namespace platform::foundation
