// QXMarkupHoverKeyDriver: the tracking area, the clip view observed while scrolling, and the hover state written.
#include "QXMarkupHoverKeyDriver.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXModelBase.h"
#include "QXView.h"

using platform::appkit::View;

namespace {

// Hears the crossings of the driver's tracking area for it.
class TrackingOwner final : public View {
public:
    // The driver owns this object through m_trackingOwner, so the way back is weak; a strong
    // pointer would keep both alive forever.
    explicit TrackingOwner(std::weak_ptr<QXMarkupHoverKeyDriver> driver)
        : View(CGRectZero)
        , m_driver(std::move(driver))
    {
    }
    void mouseEntered(const platform::appkit::Event&) override
    {
        if (auto driver = m_driver.lock())
            driver->mouseEntered();
    }
    void mouseExited(const platform::appkit::Event&) override
    {
        if (auto driver = m_driver.lock())
            driver->mouseExited();
    }

private:
    std::weak_ptr<QXMarkupHoverKeyDriver> m_driver;
};

bool countsAsKey(const platform::appkit::Window& window)
{
    // The hook is asked first and its default answers false, which leaves the decision to the
    // window's real key state.
    return QXMarkupHoverKeyDriver::windowAlwaysAppearsKeySlot()(window) || window.isKeyWindow();
}

} // namespace

platform::runtime::HookSlot<bool(const platform::appkit::Window&)>& QXMarkupHoverKeyDriver::windowAlwaysAppearsKeySlot()
{
    // Allocated once and never destroyed, so the slot stays usable while other statics are torn
    // down at exit.
    static auto& slot = *new platform::runtime::HookSlot<bool(const platform::appkit::Window&)>(
        "alwaysAppearsKey", [](const platform::appkit::Window&) { return false; });
    return slot;
}

std::shared_ptr<QXMarkupHoverKeyDriver> QXMarkupHoverKeyDriver::driverFor(const View& view)
{
    return std::static_pointer_cast<QXMarkupHoverKeyDriver>(QXMarkupDriverOf(view, QXMarkupDriverKind::HoverKey));
}

void QXMarkupHoverKeyDriver::attachIfNeededTo(View& view, const QXInfo& info)
{
    if (!info.hasKey("qxHoverKey"))
        return;
    auto driver = driverFor(view);
    if (!driver) {
        driver = std::make_shared<QXMarkupHoverKeyDriver>();
        QXMarkupAttachDriver(view, QXMarkupDriverKind::HoverKey, driver);
    }
    driver->m_view = view.weak_from_this();
    driver->installTracking();
    driver->recomputeHovering();
    // Once more when the tree has settled: the pointer may be over a view only placed later in this turn.
    platform::dispatch::Queue::main()->async([weak = driver->weak_from_this()] {
        if (auto driver = weak.lock())
            driver->recomputeHovering();
    });
}

QXMarkupHoverKeyDriver::~QXMarkupHoverKeyDriver()
{
    if (m_scrollObserver)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(m_scrollObserver);
}

void QXMarkupHoverKeyDriver::hierarchyChanged()
{
    auto view = m_view.lock();
    if (!view)
        return;
    // Entering or changing a window rebuilds the tracking, because its options and the observed
    // clip view depend on the window. Leaving one ends the scroll observation and writes hover
    // false, as no exit event can be counted on.
    if (view->window()) {
        installTracking();
        recomputeHovering();
        return;
    }
    observeClip(nullptr);
    setHovering(false);
}

void QXMarkupHoverKeyDriver::installTracking()
{
    auto view = m_view.lock();
    // Recomputing below writes to the model, which may lead back here; the flag makes such a
    // nested call return instead of adding a second tracking area.
    if (!view || m_installing)
        return;
    m_installing = true;
    if (m_tracking)
        view->removeTrackingArea(*m_tracking);
    // The hover state has to be current before the options are chosen, since one of them depends
    // on it.
    recomputeHovering();
    if (!m_trackingOwner)
        m_trackingOwner = std::make_shared<TrackingOwner>(weak_from_this());
    using namespace platform::appkit;
    TrackingAreaOptions options = kTrackingMouseEnteredAndExited | kTrackingInVisibleRect;
    // AppKit then starts from "pointer inside" and reports the next exit. Without the option the
    // pointer would have to enter first, and hover could stay on after it left.
    if (m_hovering)
        options |= kTrackingAssumeInside;
    auto window = view->window();
    // A window that merely appears key would get no events from an area active only in the key
    // window, so there the area is active always.
    options |= window && windowAlwaysAppearsKeySlot()(*window) ? kTrackingActiveAlways : kTrackingActiveInKeyWindow;
    // The empty rectangle is fine: with kTrackingInVisibleRect AppKit ignores it and follows the
    // view's visible rectangle.
    m_tracking = TrackingArea{CGRectZero, options, m_trackingOwner, {}};
    view->addTrackingArea(*m_tracking);
    auto scroll = window ? view->enclosingScrollView() : nullptr;
    // Scrolling can move the view under a pointer that stands still, so the enclosing clip view is
    // watched as well.
    observeClip(scroll ? std::static_pointer_cast<View>(scroll->contentView()) : nullptr);
    m_installing = false;
}

void QXMarkupHoverKeyDriver::observeClip(const std::shared_ptr<View>& clip)
{
    auto observed = m_observedClip.lock();
    // Nothing to do when this clip is already observed, or when none is wanted and none is
    // observed. If the observed clip has died, its token is still set, so the code goes on and
    // removes it.
    if ((clip && clip == observed && m_scrollObserver) || (!clip && !observed && !m_scrollObserver))
        return;
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    if (m_scrollObserver)
        center.removeObserver(std::exchange(m_scrollObserver, nullptr));
    m_observedClip = clip;
    if (!clip)
        return;
    clip->setPostsBoundsChangedNotifications(true);
    m_scrollObserver = center.addObserver(platform::appkit::kViewBoundsDidChangeNotification, clip.get(),
        platform::dispatch::Queue::main(), [weak = weak_from_this()](const auto&) {
            auto driver = weak.lock();
            if (!driver)
                return;
            driver->recomputeHovering();
            // And once the scroll's own layout has run.
            platform::dispatch::Queue::main()->async([weak] {
                if (auto driver = weak.lock())
                    driver->recomputeHovering();
            });
        });
}

void QXMarkupHoverKeyDriver::recomputeHovering()
{
    auto view = m_view.lock();
    auto window = view ? view->window() : nullptr;
    bool over = false;
    // A view without a window, or in one that does not count as key, is not hovered wherever the
    // pointer is.
    if (view && window && countsAsKey(*window)) {
        const CGPoint inWindow = window->convertPointFromScreen(platform::appkit::Event::mouseLocation());
        // A null source view means the point is in window coordinates, hence the step from screen
        // to window first.
        const CGPoint point = view->convertPointFromView(inWindow, nullptr);
        // Only the part in sight counts: with bounds from y 0 to 100 scrolled so that 60 to 100
        // shows, a pointer at y 30 is not over the view.
        const CGRect area = CGRectIntersection(view->bounds(), view->visibleRect());
        over = !CGRectIsEmpty(area) && CGRectContainsPoint(area, point);
    }
    setHovering(over);
}

void QXMarkupHoverKeyDriver::setHovering(bool hovering)
{
    auto view = m_view.lock();
    auto* element = view ? vlHelperMaybe(*view) : nullptr;
    auto model = element ? element->model() : nullptr;
    auto previous = m_hoverModel.lock();
    // Recomputing runs often, on each scroll step and again afterwards; an unchanged model and
    // state end here, so the model is written and notified only on a real change.
    if (model == previous && hovering == m_hovering)
        return;
    if (model != previous) {
        // The old model hears the hover end before the new one may begin.
        auto* markup = dynamic_cast<QXView*>(view.get());
        const auto& info = markup ? markup->vlInfo() : nullptr;
        const auto* key = info ? info->objectForKey("qxHoverKey") : nullptr;
        // When a hovered view passes from model A to model B, A gets false here and B gets the
        // current state below. The write goes straight to A by key path, because the element
        // already points at B.
        if (m_hovering && previous && key && key->string()) {
            (void)QXSetValueForKeyPath(*previous, platform::foundation::Value(false), *key->string());
            previous->modelChanged();
        }
        m_hoverModel = model;
    }
    // Stored before the element is written, so a recompute set off by that write finds the state
    // unchanged and stops at the test above.
    m_hovering = hovering;
    // Without an element the state is only remembered. A model that arrives later differs from the
    // stored empty one, so the next call passes the test above and writes it.
    if (!element)
        return;
    if (!element->hasBinding("hover"))
        if (auto* markup = dynamic_cast<QXView*>(view.get()); markup && markup->vlInfo())
            element->loadKeyPath(markup->vlInfo()->stringForKey("qxHoverKey"), "hover");
    (void)element->setValue(platform::foundation::Value(hovering), "hover");
    if (model)
        model->modelChanged();
}
