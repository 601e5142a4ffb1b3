// TNWindowLevelPolicy: the level every window of the application should have, and how a level is applied.
#pragma once

// The application's windows float above other applications' (level 3)
// unless a pinned main popover sits lower, in which case they share its
// level. While a permission is being granted (the permission window is up,
// or settings mode is on) and System Settings is in front, every window
// steps down to 0 and none is raised. A modal window caps the others; alerts
// are never lowered. The policy holds no state: one shared object, whose
// rules read the controller and the windows they are given. Main thread.
//
//     const auto policy = TNWindowLevelPolicy::shared().level(controller, markedWindows());
//     TNWindowLevelPolicy::shared().apply(*window, policy);

#include "platform/AppKit/Window.h"

#include <memory>
#include <vector>

class TNAppController;

class TNWindowLevelPolicy {
public:
    struct Policy {
        // The level ordinary windows take.
        platform::appkit::WindowLevel baseLevel = platform::appkit::kFloatingWindowLevel;
        // A permission is being granted and System Settings is the frontmost application.
        bool systemSettingsFront = false;
        // The main popover is pinned, or there is none yet.
        bool popoverPinnedOrAbsent = true;
        // The controller's interface lock when the policy was made.
        bool userInterfaceLocked = false;
        bool operator==(const Policy&) const = default;
    };

    static TNWindowLevelPolicy& shared();

    Policy level(const TNAppController& controller, const std::vector<std::shared_ptr<platform::appkit::Window>>& windows) const;
    platform::appkit::WindowLevel targetLevel(const platform::appkit::Window& window, const Policy& policy) const;
    // The target level set, only lowering while System Settings is in front; whether the level changed.
    bool apply(platform::appkit::Window& window, const Policy& policy) const;
};
