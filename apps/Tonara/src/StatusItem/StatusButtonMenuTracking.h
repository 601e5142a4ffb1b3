// StatusButtonMenuTracking: the process's count of status buttons holding the menu bar in its tracking state.
#pragma once

// The status buttons' menus are not in this system yet; what they share is
// the count. Rising from 0 posts "com.apple.HIToolbox.beginMenuTrackingNotification",
// falling to 0 "com.apple.HIToolbox.endMenuTrackingNotification", both on the
// distributed centre with no object, so other programs see the menu bar free
// again. A release at 0 does nothing. Main thread.

inline constexpr const char* StatusButtonBeginMenuTrackingNotification = "com.apple.HIToolbox.beginMenuTrackingNotification";
inline constexpr const char* StatusButtonEndMenuTrackingNotification = "com.apple.HIToolbox.endMenuTrackingNotification";

class StatusButtonMenuTracking {
public:
    static int holdCount();
    static void hold();
    static void release();
    // The count back at 0 without a post, as in a new process; for tests.
    static void reset();
};
