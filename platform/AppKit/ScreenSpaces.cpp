// platform::appkit::ScreenSpaces: the session's "displays have separate Spaces" setting.
#include "platform/AppKit/ScreenSpaces.h"

namespace platform::appkit {

namespace {
bool s_separateSpaces = true;
}

bool screensHaveSeparateSpaces()
{
    return s_separateSpaces;
}

void setScreensHaveSeparateSpaces(bool separate)
{
    s_separateSpaces = separate;
}

} // namespace platform::appkit
