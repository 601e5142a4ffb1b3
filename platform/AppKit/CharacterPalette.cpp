// platform::appkit characterPaletteIsAbove: the scene's windows in front of one, and their owners.
#include "platform/AppKit/CharacterPalette.h"

#include <sys/types.h>
#include <vector>

#include "platform/AppKit/Window.h"
#include "platform/System/RunningApplications.h"
#include "platform/System/WindowList.h"

namespace platform::appkit {

// Walks the on-screen window list from the front, gathering owner process ids until it meets the
// given window, then looks for a running application that has one of those ids and the palette's
// bundle identifier.
bool characterPaletteIsAbove(const Window& window)
{
    auto list = CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
    const foundation::Array* windows = list ? list->array() : nullptr;
    if (!windows)
        return false;
    std::vector<pid_t> above;
    bool found = false;
    for (const foundation::Value& info : *windows) {
        const foundation::Value* number = info.find(kCGWindowNumber);
        // Stopping here leaves out the window itself and everything behind it, so a palette
        // further back does not count.
        if (number && number->intValue() == int32_t(window.windowNumber())) {
            found = true;
            break;
        }
        if (const foundation::Value* pid = info.find(kCGWindowOwnerPID); pid && pid->intValue())
            above.push_back(pid_t(*pid->intValue()));
    }
    // Without a match, the ids gathered cover the whole list and say nothing about what is in
    // front.
    if (!found)
        return false;
    const auto applications = system::RunningApplications::shared()->applications();
    for (pid_t pid : above) {
        for (const auto& application : applications) {
            if (application.pid == pid && application.bundleIdentifier == kCharacterPaletteBundleIdentifier)
                return true;
        }
    }
    return false;
}

} // namespace platform::appkit
