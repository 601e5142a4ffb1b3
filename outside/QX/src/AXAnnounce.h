// AXAnnounce: announcements for assistive technology, kept by a recorder since this system has no screen reader to hand them to.
#pragma once

// Any thread. The recorder keeps the latest kMaxKept announcements in order.

#include <string>
#include <vector>

struct AXAnnouncement {
    std::string text;
    int priority = 0;  // 90 and above: high, spoken at once.
    bool operator==(const AXAnnouncement&) const = default;
};

inline constexpr int AXAnnouncementPriorityHigh = 90;

void AXAnnounce(const std::string& text, int priority = 50);

class AXAnnouncementRecorder {
public:
    static constexpr size_t kMaxKept = 256;
    static std::vector<AXAnnouncement> announcements();
    static void clear();
};
