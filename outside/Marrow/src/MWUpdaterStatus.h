// MWUpdaterStatusDidChangeNotification: the updater's status changed (a check began or ended, a newer version was found);
// MWVersionCenter: what the last version check found.
#pragma once

#include <atomic>

// Posted on the default notification centre without an object, on the
// posting thread; observers that touch the interface ask for the main queue.
inline constexpr const char* MWUpdaterStatusDidChangeNotification = "MWUpdaterStatusDidChangeNotification";

// For the updater (and tests standing in for it). Any thread.
void MWPostUpdaterStatusDidChange();

// One per process. The updater records each check's finding; a finding that
// differs from the last posts MWUpdaterStatusDidChangeNotification. Any thread.
class MWVersionCenter {
public:
    static MWVersionCenter& shared();

    // Whether the last version check found a newer version; false before any check.
    bool pastVersionCheckFoundNewVersion() const { return m_foundNewVersion.load(); }
    void setPastVersionCheckFoundNewVersion(bool found);

private:
    std::atomic<bool> m_foundNewVersion{false};
};
