// MWWindowShake: shakes counted in the window's associated storage under a key of this file.
#include "MWWindowShake.h"

#include <memory>

#include "platform/AppKit/Window.h"

namespace {

// Only its address matters: it is the key the count is stored under.
const char kShakesKey = 0;

} // namespace

void vlShake(platform::appkit::Window& window)
{
    // The count object is replaced rather than changed, so a reader never sees it half-written.
    const int shakes = MWWindowShakeCount(window) + 1;
    window.setAssociatedObject(&kShakesKey, std::make_shared<int>(shakes));
}

int MWWindowShakeCount(const platform::appkit::Window& window)
{
    const auto stored = std::static_pointer_cast<const int>(window.associatedObject(&kShakesKey));
    return stored ? *stored : 0;
}
