// MWWindowGenie: a window shrunk into a point of the screen and ordered out, then a completion, as a recorded call.
#pragma once

// There is no genie to draw here: the window is ordered out at once, the
// call is recorded (the window, the point, the duration) and the completion
// runs right after, on the calling turn. isGenieing() holds while the window
// is being ordered out, so what the order-out sets off can tell a genie from
// a plain close. Main thread, as windows are.
//
//     performGenieToTarget(*popover, MWCenterOfRect(anchorOnScreen), 0.35, [weak] { ... });

#include <functional>
#include <memory>
#include <vector>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class Window;
}

struct MWGenieRecord {
    std::weak_ptr<platform::appkit::Window> window;
    CGPoint target;
    double duration;   // Seconds.
};

bool isGenieing(const platform::appkit::Window& window);
// `completion` may be empty. The window need not be visible: it is ordered out all the same.
void performGenieToTarget(platform::appkit::Window& window, CGPoint target, double duration, std::function<void()> completion);

// Every genie asked for since the last clear, oldest first.
const std::vector<MWGenieRecord>& MWRecordedGenies();
void MWClearRecordedGenies();
