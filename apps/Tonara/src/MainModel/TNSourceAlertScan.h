// TNSourceAlertScan: the answers of one pass of the main popover's alert scan, so that a device routed to
// many rows is asked once per pass.
#pragma once

// Made empty for a pass and dropped after it: answers are never carried to
// a later pass. Each entry keeps its device, so an identity is never reused
// for another device while the scan lives. Main thread.

#include <map>
#include <memory>

class HDXDevice;

class TNSourceAlertScan {
public:
    struct Answer {
        std::shared_ptr<HDXDevice> device;
        bool value = false;
    };
    using Answers = std::map<const HDXDevice*, Answer>;

    // Whether the device is held in hog mode by a process or plays an unmixable format; asked once.
    bool redirectBlocked(const std::shared_ptr<HDXDevice>& device);
    // deviceMuteWarning for the device; asked once.
    bool muteWarning(const std::shared_ptr<HDXDevice>& device);

    const Answers& muteWarnings() const { return m_muteWarnings; }
    const Answers& redirectBlockedAnswers() const { return m_redirectBlocked; }

private:
    Answers m_muteWarnings;
    Answers m_redirectBlocked;
};

// Hog mode by a process, or a format other audio cannot be mixed into.
bool deviceRedirectBlocked(const HDXDevice& device);
// Muted, not the system's current device of its kind, no placeholder, and connected.
bool deviceMuteWarning(const std::shared_ptr<HDXDevice>& device);
