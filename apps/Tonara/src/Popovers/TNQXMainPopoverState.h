// TNQXMainPopoverState: the main popover's state kept across launches: whether it was shown, whether it was pinned,
// and the frame a pinned popover comes back at.
#pragma once

// One object for the process (shared()), made on first use from the
// standard defaults; each change is stored there at once, so the next launch
// reads what this one left. The window writes it and its controller and
// model read it. Main thread.
//
//     TNQXMainPopoverState::shared().setPinned(true);
//     if (auto frame = TNQXMainPopoverState::shared().restoredWindowFrame()) ...

#include <optional>

#include "platform/Combine/Subject.h"
#include "platform/Foundation/Geometry.h"

class TNQXMainPopoverState {
public:
    static constexpr const char* kShownKey = "TNMainPopoverShown";
    static constexpr const char* kPinnedKey = "TNMainPopoverPinned";
    // Four numbers: x, y, width, height.
    static constexpr const char* kRestoredFrameKey = "TNMainPopoverRestoredFrame";

    static TNQXMainPopoverState& shared();

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    bool isPinned() const { return m_pinned; }
    // A change is stored, then sent on pinnedChanges.
    void setPinned(bool pinned);
    platform::combine::PassthroughSubject<bool> pinnedChanges;
    // Sending true asks the main popover to bounce into view.
    platform::combine::PassthroughSubject<bool> bounceRequests;
    // Consumed once, when a pinned popover is restored; a frame with no area or of numbers that are not finite reads
    // as none.
    const std::optional<CGRect>& restoredWindowFrame() const { return m_restoredFrame; }
    void setRestoredWindowFrame(std::optional<CGRect> frame);

    // Reads the standard defaults again, for a test that stored into them.
    void reload();

private:
    TNQXMainPopoverState();

    bool m_shown = false;
    bool m_pinned = false;
    std::optional<CGRect> m_restoredFrame;
};
