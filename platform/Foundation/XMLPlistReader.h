// platform::foundation::XMLPlistReader: a strict reader of XML property lists into libplist trees.
#pragma once

#include "platform/Foundation/PlistNode.h"
#include "platform/Foundation/Result.h"

#include <span>

namespace platform::foundation {

// Our own reader over libxml2, since libplist's takes "<integer>x</integer>",
// "<date>garbage</date>" or undecodable data as 0, 1970 or nothing without
// a word. Every element must be one of the property-list elements with text
// of its type; anything else is an error. libxml2 loads no external entity
// or DTD, substitutes no entity of the document's own, and refuses nesting
// deeper than its limit of 256 elements.
class XMLPlistReader {
public:
    [[nodiscard]] static Result<PlistNode> read(std::span<const uint8_t> bytes);
};

} // namespace platform::foundation
