// platform::appkit::X11StatusStrips: a strip at the top of each screen of the display, under the status items, so
// that what hangs from the menu bar hangs from something drawn.
#pragma once

// One override-redirect dock window a screen, kHeight points high, in the
// desktop's bar colour and below every window of the application; strips of
// screens that went are destroyed. Main thread.

#include "platform/Foundation/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::appkit {

class X11ScreenLayout;
struct X11Server;

class X11StatusStrips {
public:
    static constexpr CGFloat kHeight = 24;
    // The main screen's strip leaves its right end to what a desktop's bar keeps there (its clock and system
    // menus), as the menu bar does: the application's status items end left of it, so that what hangs centred
    // under them has the room to stay on the screen.
    static constexpr CGFloat kDesktopAreaWidth = 360;

    // One strip for each screen of `layout`, placed across its top.
    void sync(const X11Server& server, const X11ScreenLayout& layout);
    // The strip of the screen at `index`; 0 when none.
    uint32_t windowOf(size_t index) const { return index < m_windows.size() ? m_windows[index] : 0; }

private:
    std::vector<uint32_t> m_windows;
};

} // namespace platform::appkit
