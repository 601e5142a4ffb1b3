// TNQXMainPopoverState: how the main popover was left: shown, pinned, whether it reopens pinned at launch, and the
// frame a pinned popover comes back at; read from the defaults once and written back at quit.
#pragma once

// One object for the process (shared()), loaded on first use from the
// record under "mainPopoverState" or, when that is absent, from the record
// earlier versions left under "TNAppPopover" (read, never written or
// removed). Changes stay in memory until saveFrom() writes the seven-entry
// record, which the application does while it terminates. isShown always
// starts false: only reopensPinned carries the previous run's shown state.
// The restored frame is consumed once, by restorePlacementOf() or by the
// window when it is attached pinned. Main thread.
//
//     TNQXMainPopoverState::shared().setPinned(true);
//     TNQXMainPopoverState::shared().restorePlacementOf(*popover);
//     TNQXMainPopoverState::shared().saveFrom(*popover);   // at quit

#include <optional>

#include "platform/Combine/Subject.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Geometry.h"

class TNQXMainPopoverWindow;

class TNQXMainPopoverState {
public:
    static constexpr const char* kRecordKey = "mainPopoverState";
    static constexpr const char* kLegacyRecordKey = "TNAppPopover";
    static constexpr const char* kRecordType = "TNPopoverState";
    // The legacy record's "state" value of a pinned popover.
    static constexpr int kLegacyPinnedState = 2;

    static TNQXMainPopoverState& shared();

    bool isShown() const { return m_shown; }
    void setShown(bool shown) { m_shown = shown; }
    bool isPinned() const { return m_pinned; }
    // A change is sent on pinnedChanges.
    void setPinned(bool pinned);
    platform::combine::PassthroughSubject<bool> pinnedChanges;
    // Sending true asks the main popover to come forward and become key; false, only to come forward.
    platform::combine::PassthroughSubject<bool> bounceRequests;
    bool reopensPinned() const { return m_reopensPinned; }
    void setReopensPinned(bool reopens) { m_reopensPinned = reopens; }
    const std::optional<CGRect>& restoredWindowFrame() const { return m_restoredFrame; }
    // Gives the window the restored frame, placed on a screen, and clears it in every case.
    void restorePlacementOf(TNQXMainPopoverWindow& window);
    // Clears the restored frame without placing it: the window placed it itself.
    void consumeRestoredWindowFrame() { m_restoredFrame.reset(); }
    // Writes the record for the next launch: the window's frame only while pinned.
    void saveFrom(const TNQXMainPopoverWindow& window);

    // Loads the stored record again, as a new process would; for tests that stored one.
    void reload();

    // The record saveFrom() writes, with `uuid` as its identity.
    static platform::foundation::Dictionary record(std::string uuid, bool pinned, bool shown, CGRect frame);

private:
    TNQXMainPopoverState();
    void load(const platform::foundation::Dictionary& record);
    void loadLegacy(const platform::foundation::Dictionary& record);

    bool m_shown = false;
    bool m_pinned = false;
    bool m_reopensPinned = false;
    std::optional<CGRect> m_restoredFrame;
};
