// TNVoiceOver: spoken announcements, the "VoiceOver is running" state and the return of the focus after an alert.
#pragma once

// Announcements are posted for the application after their delay, only when
// VoiceOver ran at the call. A focus restorer, made before an alert, puts
// VoiceOver back on the control the user was on once the alert is gone,
// unless that control left its window or its row shows another model by
// then. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Published.h"

namespace platform::appkit {
class View;
class Window;
}

void TNAnnounceForVoiceOver(const std::string& text, int priority, double delay);
// One name as it is; otherwise the count and the plural word ("3 apps", "0 apps").
std::string TNAnnouncementSubject(const std::vector<std::string>& names, const std::string& plural);

class TNVoiceOverState {
public:
    // Follows the accessibility display options' notice, settled for 0.1 s.
    static constexpr double kSettleDelay = 0.1;

    static const std::shared_ptr<TNVoiceOverState>& shared();
    // One of its own, for tests.
    static std::shared_ptr<TNVoiceOverState> make();

    platform::combine::Published<bool> active;

    struct PassKey {
        explicit PassKey() = default;
    };
    explicit TNVoiceOverState(PassKey);

private:
    platform::combine::AnyCancellable m_cancellable;
};

// Used once: schedules the return of the focus 0.3 s later.
class TNVoiceOverFocusRestorer {
public:
    static constexpr double kRestoreDelay = 0.3;

    TNVoiceOverFocusRestorer(std::weak_ptr<platform::appkit::View> view, std::weak_ptr<platform::appkit::Window> window,
        std::shared_ptr<const void> rowModel);
    void operator()() const;

private:
    std::weak_ptr<platform::appkit::View> m_view;
    std::weak_ptr<platform::appkit::Window> m_window;
    std::shared_ptr<const void> m_rowModel;
};

// A restorer for the view last focused, when VoiceOver runs and that view is in a window.
std::optional<TNVoiceOverFocusRestorer> makeVoiceOverFocusRestorer();
