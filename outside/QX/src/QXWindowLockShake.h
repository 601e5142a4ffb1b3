// QXWindowLockShake: the shake a markup window gives when the user tries to change a locked view.
#pragma once

// Nothing here draws: the shake is counted on the window (its associated
// storage), where tests and tools read it. Main thread.

namespace platform::appkit {
class Window;
}

void lockShake(platform::appkit::Window& window);
// How often the window shook for a lock; 0 for one that never did.
int lockShakeCount(const platform::appkit::Window& window);
