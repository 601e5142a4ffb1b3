// QXMarkupHoverKeyDriver: whether the pointer is over a markup view, written into its model through the info's
// "qxHoverKey" and the "hover" binding, followed through tracking areas, window moves and scrolling.
#pragma once

// Main queue only. Attached when the info has "qxHoverKey"; held by its
// view, holding it weakly. The pointer counts over the view only in a key
// window (or one that always looks key, as a markup popover can) and inside
// the visible part of its bounds. A view scrolled under a still pointer
// hears its clip view's bounds change; a model swapped while hovered is
// told NO first. Without element, model or bindings the state is kept but
// written nowhere.
//
//     QXMarkupHoverKeyDriver::attachIfNeededTo(*row, *info);   // "qxHoverKey": "hovered"
//     driver->recomputeHovering();                            // the model's "hovered" follows

#include <functional>
#include <memory>
#include <optional>

#include "platform/AppKit/View.h"
#include "platform/ObjectRuntime/HookSlot.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXMarkupDriver.h"

class QXInfo;
class QXModelBase;

class QXMarkupHoverKeyDriver final : public QXMarkupDriver, public std::enable_shared_from_this<QXMarkupHoverKeyDriver> {
public:
    static std::shared_ptr<QXMarkupHoverKeyDriver> driverFor(const platform::appkit::View& view);
    static void attachIfNeededTo(platform::appkit::View& view, const QXInfo& info);
    ~QXMarkupHoverKeyDriver() override;

    // A markup popover window that always looks key ("alwaysAppearsKey"):
    // its views track and count as hovered as in the key window. The
    // popovers, above these views, fill it; NO for every window until then.
    static platform::runtime::HookSlot<bool(const platform::appkit::Window&)>& windowAlwaysAppearsKeySlot();

    // In a window: tracking made again and hovering recomputed; out of one: no clip observed, not hovering.
    void hierarchyChanged();
    void viewDidMoveToWindow(platform::appkit::View&) override { hierarchyChanged(); }
    void updateTrackingAreas(platform::appkit::View&) override { installTracking(); }
    // The tracking area made again (empty rectangle, in the visible rectangle, assume-inside while hovering,
    // always active in an always-key window, else in the key window), and the scroll view's clip observed.
    void installTracking();
    void recomputeHovering();
    void setHovering(bool hovering);
    void mouseEntered() { setHovering(true); }
    void mouseExited() { setHovering(false); }

    bool hovering() const { return m_hovering; }
    const std::optional<platform::appkit::TrackingArea>& tracking() const { return m_tracking; }
    std::shared_ptr<platform::appkit::View> observedClip() const { return m_observedClip.lock(); }

private:
    void observeClip(const std::shared_ptr<platform::appkit::View>& clip);

    std::weak_ptr<platform::appkit::View> m_view;
    std::optional<platform::appkit::TrackingArea> m_tracking;
    // What the tracking area names as its owner: the window tells views of crossings, so a view of ours hears them.
    std::shared_ptr<platform::appkit::View> m_trackingOwner;
    bool m_hovering = false;
    bool m_installing = false;
    std::weak_ptr<platform::appkit::View> m_observedClip;
    std::weak_ptr<QXModelBase> m_hoverModel;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_scrollObserver;
};
