// MWWindowShake: the shake a window gives to say no, kept as a count on the window.
#pragma once

// Nothing here draws: the shake is recorded on the window (its associated
// storage), so a test or an assistive client can tell that a window refused,
// and the window's frame stays where it was. Main thread, as windows are.
//
//     if (window->attachedSheet()) vlShake(*window);
//     ASSERT_EQ(MWWindowShakeCount(*window), 1);

namespace platform::appkit {
class Window;
}

void vlShake(platform::appkit::Window& window);

// How often the window has been shaken; 0 for one never shaken.
int MWWindowShakeCount(const platform::appkit::Window& window);
