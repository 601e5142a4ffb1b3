// WindowMode: the main popover's width: narrow or expanded, with or without the alert strip; the expanded flag kept.
#pragma once

// Observable through its registrar: currentWidth() and alertProgress()
// register interest in the flags they read, so views and observation bridges
// follow them. The expanded flag is read from "windowExpanded" once, at
// creation (anything but a Boolean reads as expanded), and written on every
// set, changed or not; later writes by others are not picked up. Each change
// of either flag counts in widthChangeCount. Main thread.

#include <cstdint>
#include <memory>
#include <optional>

#include "ObservedValue.h"
#include "platform/Foundation/Geometry.h"

class WindowMode {
public:
    static constexpr const char* kExpandedDefaultsKey = "windowExpanded";
    static constexpr CGFloat expandedWidth = 676;
    static constexpr CGFloat narrowWidth = 410;
    static constexpr CGFloat alertWidth = 24;

    static WindowMode& shared();

    WindowMode();
    WindowMode(const WindowMode&) = delete;
    WindowMode& operator=(const WindowMode&) = delete;

    bool showingAlerts() const { return m_showingAlerts.get(); }
    // A different value notifies and counts; the same value does neither.
    void setShowingAlerts(bool showing);

    bool windowExpanded() const { return m_windowExpanded.get(); }
    // Stores the value under "windowExpanded" always; notifies and counts only when it changed.
    void setWindowExpanded(bool expanded);

    int64_t widthChangeCount() const { return m_widthChangeCount; }

    // While an alert transition runs, the width at its start (the main popover model sets and clears it).
    std::optional<CGFloat> alertTransitionBaseWidth;

    // 410 or 676 by the expanded flag, 24 more while alerts show.
    CGFloat currentWidth() const;
    // How far the alert strip has come in at `width`: 0 to 1 over the alert
    // width from the transition's base; without a transition, 1 while alerts
    // show, else 0. A quotient that is no number gives 0.
    CGFloat alertProgress(CGFloat width) const;

    platform::observation::ObservationRegistrar registrar;

private:
    ObservedValue<bool> m_showingAlerts;
    ObservedValue<bool> m_windowExpanded;
    int64_t m_widthChangeCount = 0;
};
