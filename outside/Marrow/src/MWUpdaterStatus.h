// MWUpdaterStatusDidChangeNotification: the updater's status changed (a check began or ended, a newer version was found).
#pragma once

// Posted on the default notification centre without an object, on the
// posting thread; observers that touch the interface ask for the main queue.
inline constexpr const char* MWUpdaterStatusDidChangeNotification = "MWUpdaterStatusDidChangeNotification";

// For the updater (and tests standing in for it). Any thread.
void MWPostUpdaterStatusDidChange();
