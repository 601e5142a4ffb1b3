// TNQXMainModelPresenter: what the main popover model asks of the window that shows it: pinning, and the two halves
// of a change of the popover's width.
#pragma once

// The main popover controller is the presenter; the model holds it weakly.
// Main thread.

class TNQXMainModel;

class TNQXMainModelPresenter {
public:
    virtual ~TNQXMainModelPresenter() = default;

    virtual void mainModelSetPinned(TNQXMainModel& model, bool pinned) = 0;
    // The width is about to change: the transition is prepared.
    virtual void mainModelWillRefreshRowsForWindowWidth(TNQXMainModel& model) = 0;
    // The rows were refreshed for the new width: the window takes it.
    virtual void mainModelDidRefreshRowsForWindowWidth(TNQXMainModel& model) = 0;
    // The section lists place their rows now, unanimated, so that a reveal scrolls at once.
    virtual void placeSectionRowsNow() = 0;
};
