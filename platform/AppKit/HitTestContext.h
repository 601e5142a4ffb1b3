// platform::appkit::HitTestContext: what the system hands a hit test it runs after a touch: where, and whether it
// may be forgiving.
#pragma once

// The platform's context is private: code asks it whether it answers
// "allowsFuzzyHitTesting" and "point" before it sends them. Here each is an
// optional, none standing for a context that does not answer the selector.
// A value: copied to whatever thread runs the hit test.

#include <optional>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

struct HitTestContext {
    // Whether a touch may land on the nearest target rather than the exact one.
    std::optional<bool> allowsFuzzyHitTesting;
    // In window coordinates.
    std::optional<CGPoint> point;
};

} // namespace platform::appkit
