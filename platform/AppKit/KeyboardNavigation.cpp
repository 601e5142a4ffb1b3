// platform::appkit keyboard navigation: the full keyboard access switch.
#include "platform/AppKit/KeyboardNavigation.h"

namespace platform::appkit {

namespace {

bool& fullKeyboardAccess()
{
    static bool enabled = false;
    return enabled;
}

} // namespace

bool isFullKeyboardAccessEnabled()
{
    return fullKeyboardAccess();
}

void setFullKeyboardAccessEnabled(bool enabled)
{
    fullKeyboardAccess() = enabled;
}

} // namespace platform::appkit
