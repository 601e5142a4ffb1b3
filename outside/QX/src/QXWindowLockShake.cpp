// QXWindowLockShake: lock shakes counted under a key of this file.
#include "QXWindowLockShake.h"

#include <memory>

#include "platform/AppKit/Window.h"

namespace {

// Only its address matters: it is the key the count is stored under.
const char kLockShakesKey = 0;

} // namespace

void lockShake(platform::appkit::Window& window)
{
    window.setAssociatedObject(&kLockShakesKey, std::make_shared<int>(lockShakeCount(window) + 1));
}

int lockShakeCount(const platform::appkit::Window& window)
{
    const auto stored = std::static_pointer_cast<const int>(window.associatedObject(&kLockShakesKey));
    return stored ? *stored : 0;
}
