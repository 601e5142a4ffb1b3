// TNQXVoiceOverSourceExpansion: the source row that VoiceOver's focus moves into, expanded.
#pragma once

// One per process (shared()); start() observes VoiceOver's focus for the
// rest of the process. While VoiceOver runs, focus on a control inside a
// source row of the main popover expands that source, which collapses the
// source expanded before (the source's own rule); focus on a whole row or
// on a containing group expands nothing, and leaving a row collapses
// nothing. Main thread.
//
//     TNQXVoiceOverSourceExpansion::shared().start();

#include <memory>

#include "platform/Observation/NotificationCenter.h"

class TNModelSource;

namespace platform::appkit {
class AccessibilityObject;
}

class TNQXVoiceOverSourceExpansion {
public:
    static TNQXVoiceOverSourceExpansion& shared();

    // Once; later calls do nothing.
    void start();
    bool started() const { return m_observer != nullptr; }
    // What one focus change does.
    void focusDidMove(const std::shared_ptr<platform::appkit::AccessibilityObject>& element);
    std::shared_ptr<TNModelSource> currentSource() const { return m_currentSource.lock(); }

private:
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_observer;
    std::weak_ptr<TNModelSource> m_currentSource;
};
