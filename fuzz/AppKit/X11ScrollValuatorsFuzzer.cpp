// X11ScrollValuatorsFuzzer: any bytes as an XInput 2 pointer event from the X server; the valuators read stay within
// the bytes, and the deltas a touchpad's axes make of them are finite.
#include "platform/AppKit/X11ScrollValuators.h"

#include <cmath>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::appkit::X11ScrollValuators;
    const auto values = X11ScrollValuators::valuesOf(std::span(data, size));
    if (!values)
        return 0;
    // Each value takes 8 bytes after the 84 of the fixed part and a mask word.
    if (!values->empty() && values->size() * 8 + 88 > size)
        std::abort();
    X11ScrollValuators valuators;
    valuators.setAxes(2, {{2, false, 15}, {3, true, -0.001}});
    for (int pass = 0; pass < 2; ++pass) {
        if (auto delta = valuators.motion(2, *values); delta && (!std::isfinite(delta->x) || !std::isfinite(delta->y)))
            std::abort();
    }
    return 0;
}
