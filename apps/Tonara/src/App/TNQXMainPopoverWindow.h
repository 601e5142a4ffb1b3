// TNQXMainPopoverWindow: the main popover's window as the controller places, shows and hides it, recording what it is asked.
#pragma once

// The popover's content (its rows, its model) is not in this system yet: the
// window keeps what the controller sets (orientation, the target rectangle
// on screen, whether it has a target, where its top-left corner goes), how
// it was last shown (attached to its target or free) and hidden, and the
// shown state its persisted state would keep. Its level is observable
// ("level"), and a change of its pinned state asks for a levelling pass.
// The rows' warp targets are given by whoever stands for the rows (a test).
// Main thread.

#include <functional>
#include <optional>

#include "EffectEditorStandIns.h"
#include "QXPopover.h"
#include "QXView.h"

class QXModelBase;

class TNQXMainPopoverWindow : public QXPopover {
public:
    TNQXMainPopoverWindow(Key key, CGRect contentRect);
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

    // Shows it and orders it front, attached under its target (hanging from the middle of the target's bottom edge,
    // unless it was shown already) or free on screen; the persisted state says shown.
    void show(bool attached);
    // Whether the last showing was attached; none before the first.
    const std::optional<bool>& shownAttached() const { return m_shownAttached; }

    // Hidden and ordered out, unless a modal window runs, a sheet hangs on it or hiding is blocked; whether it was.
    bool hideIfAllowed(bool animated);
    bool isHidingBlocked() const;
    void setHidingBlocked(bool blocked) { m_hidingBlocked = blocked; }
    // How the last hide went; none before the first.
    const std::optional<bool>& lastHideAnimated() const { return m_lastHideAnimated; }
    // Hidden at once, whatever blocks hiding otherwise: attached popovers hidden, the persisted state not shown, a
    // pinned popover torn off (state 1) first.
    void hideAtOnce();

    // The shown state kept across launches.
    bool persistedShown() const { return m_persistedShown; }
    void setPersistedShown(bool shown) { m_persistedShown = shown; }

    bool isPinned() const { return state() == kStatePinned; }
    // A change of the pinned state: the popover no longer hides on deactivation, joins all spaces while pinned,
    // and asks the application controller for a levelling pass.
    void setState(int state) override;

    void setLevel(platform::appkit::WindowLevel level) override;

    // Where a warp for a source's row starts or ends while the popover is shown; none for a row it does not show.
    using RowGenieTargets = std::function<std::optional<TNGenieTarget>(const QXModelBase* source)>;
    void setRowGenieTargets(RowGenieTargets targets) { m_rowTargets = std::move(targets); }
    std::optional<TNGenieTarget> rowGenieTarget(const QXModelBase* source) const;

private:
    int m_orientation = 0;
    std::optional<CGRect> m_targetScreenRect;
    bool m_hasTarget = false;
    std::optional<bool> m_shownAttached;
    std::optional<bool> m_lastHideAnimated;
    bool m_hidingBlocked = false;
    bool m_persistedShown = false;
    RowGenieTargets m_rowTargets;
};
