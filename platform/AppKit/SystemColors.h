// platform::appkit::SystemColors: the system's own dynamic colours that the application reads.
#pragma once

// Values of this platform's own design, each with a light, a dark and two
// high-contrast looks; sRGB throughout. Any thread.

#include "platform/AppKit/DynamicColor.h"

namespace platform::appkit {

class SystemColors {
public:
    static DynamicColor labelColor();
    static DynamicColor secondaryLabelColor();
    static DynamicColor systemRedColor();
    static DynamicColor systemBlueColor();
    static DynamicColor systemOrangeColor();
    static DynamicColor systemGrayColor();
    // The background of a window's content: a light grey, near black when dark.
    static DynamicColor windowBackgroundColor();
};

} // namespace platform::appkit
