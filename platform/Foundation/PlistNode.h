// platform::foundation::PlistNode: an owned libplist tree, with parsing and serialising that report errors.
#pragma once

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"

#include <plist/plist.h>

#include <memory>
#include <span>

namespace platform::foundation {

enum class PropertyListFormat {
    XML,
    Binary,
};

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// Parses binary ("bplist00") or XML property-list bytes into a tree; the
// format found is stored in `format` when given.
[[nodiscard]] Result<PlistNode> parsePlist(std::span<const uint8_t> bytes, PropertyListFormat* format = nullptr);
[[nodiscard]] Result<Data> serializePlist(plist_t root, PropertyListFormat format);

} // namespace platform::foundation
