// platform::foundation::describeList: the classic multi-line description of arrays and sets.
#pragma once

#include "platform/Foundation/Value.h"

#include <span>
#include <string>
#include <string_view>

namespace platform::foundation {

// `open`, then each member on a line of its own one level deeper, separated
// by commas, then `close` at `indentLevel`: "(\n    a,\n    b\n)".
std::string describeList(
    std::span<const Value> members, unsigned indentLevel, std::string_view open, std::string_view close);

} // namespace platform::foundation
