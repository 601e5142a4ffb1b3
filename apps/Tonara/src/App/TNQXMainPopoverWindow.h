// TNQXMainPopoverWindow: the main popover's window as the controller places and shows it, recording what it is asked.
#pragma once

// The popover's content (its rows, its model) is not in this system yet: the
// window keeps what the controller sets (orientation, the target rectangle
// on screen, whether it has a target, where its top-left corner goes) and
// how it was last shown (attached to its target or free). Main thread.

#include <optional>

#include "QXPopover.h"
#include "QXView.h"

class TNQXMainPopoverWindow : public QXPopover {
public:
    TNQXMainPopoverWindow(Key key, CGRect contentRect) : QXPopover(key, contentRect) { }
    std::string className() const override { return "TNQXMainPopoverWindow"; }

    int orientation() const { return m_orientation; }
    void setOrientation(int orientation) { m_orientation = orientation; }
    const std::optional<CGRect>& targetScreenRect() const { return m_targetScreenRect; }
    void setTargetScreenRect(CGRect rect)
    {
        m_targetScreenRect = rect;
        m_hasTarget = true;
    }
    bool hasTarget() const { return m_hasTarget; }
    void setHasTarget(bool hasTarget) { m_hasTarget = hasTarget; }
    void setFrameTopLeftPoint(CGPoint point) { setFrameOrigin(CGPointMake(point.x, point.y - frame().size.height)); }

    // Shows it and orders it front, attached under its target or free on screen.
    void show(bool attached)
    {
        m_shownAttached = attached;
        QXPopover::show();
    }
    // Whether the last showing was attached; none before the first.
    const std::optional<bool>& shownAttached() const { return m_shownAttached; }

private:
    int m_orientation = 0;
    std::optional<CGRect> m_targetScreenRect;
    bool m_hasTarget = false;
    std::optional<bool> m_shownAttached;
};
