// MenuExtraSearch: one search of the menu-bar agent's and Control Center's accessibility trees for the Sound
// item (or else the Control Center item), against a deadline.
#pragma once

// Built on the calling thread from the screens and running applications; run
// on any thread (it holds no window-toolkit object). Frames are in screen
// coordinates (bottom left, y upwards).

#include "platform/AppKit/Screen.h"
#include "platform/Foundation/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

// Seconds since the reference date on the world's clock, as deadlines are kept.
double TNAbsoluteTimeNow();
// The screen's "NSScreenNumber" as an unsigned 32-bit number; none when it has none.
std::optional<uint32_t> TNScreenDisplayNumber(const platform::appkit::Screen& screen);

struct MenuExtraSearch {
    struct Result {
        enum class Kind { found, notFound, timedOut };
        Kind kind = Kind::notFound;
        CGRect frame{};   // found only
    };

    std::vector<pid_t> pids;
    std::optional<CGRect> screenFrame;
    CGFloat primaryHeight = 0;
    double deadline = 0;

    MenuExtraSearch(const std::shared_ptr<platform::appkit::Screen>& screen, double timeout);
    Result run() const;
};
