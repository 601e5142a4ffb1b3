// QXMarkupNotificationFocusDriver: attaching, following the request, the model and the application's activity, the
// match, and the one scroll and keyboard focus of each request.
#include "QXMarkupNotificationFocusDriver.h"

#include <algorithm>
#include <deque>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "ObservedPublishers.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupFocusRingView.h"
#include "QXModelBase.h"
#include "QXNotificationFocusID.h"
#include "QXView.h"

using platform::appkit::View;

namespace {

constexpr const char* kFocusIDKey = "qxNotificationFocusID";

// The hook says whether a view accepts the keyboard. The hidden test looks at ancestors too, so a
// control inside a hidden container is passed over even when it is not hidden itself.
bool takesFocus(const View& view)
{
    return platform::appkit::Responder::acceptsFirstResponderHook()(view) && !view.isHiddenOrHasHiddenAncestor();
}

} // namespace

// The pointer lives on the heap and is never deleted, so the reference stays valid while other
// statics are torn down at exit. Returning a reference is what lets a caller swap the object.
std::shared_ptr<FocusedNotification>& QXMarkupNotificationFocusDriver::focusSource()
{
    static auto* source = new std::shared_ptr<FocusedNotification>(FocusedNotification::shared());
    return *source;
}

// Null when the view has no driver of this kind.
std::shared_ptr<QXMarkupNotificationFocusDriver> QXMarkupNotificationFocusDriver::driverFor(const View& view)
{
    return std::dynamic_pointer_cast<QXMarkupNotificationFocusDriver>(
        QXMarkupDriverOf(view, QXMarkupDriverKind::NotificationFocus));
}

// Attaching again reuses the view's driver and replaces only its identifier source. The scrolled
// and dismissed sequence numbers survive, so applying the info a second time does not scroll to a
// request already handled.
void QXMarkupNotificationFocusDriver::attachIfNeededTo(View& view, const QXInfo& info)
{
    const auto* held = info.objectForKey(kFocusIDKey);
    auto focusID = held ? std::dynamic_pointer_cast<const QXNotificationFocusID>(held->object()) : nullptr;
    if (!focusID)
        return;
    auto driver = driverFor(view);
    if (!driver)
        driver = std::make_shared<QXMarkupNotificationFocusDriver>();
    driver->m_view = view.weak_from_this();
    driver->m_focusID = std::move(focusID);
    QXMarkupAttachDriver(view, QXMarkupDriverKind::NotificationFocus, driver);
    driver->startObserving();
    driver->scheduleRefresh();
}

QXMarkupNotificationFocusDriver::~QXMarkupNotificationFocusDriver()
{
    // The model is told by reference, not through a weak pointer, so this driver has to leave its
    // observers before it goes.
    if (auto model = m_observedModel.lock())
        model->removeObserver(*this);
    if (m_requestCancellable)
        m_requestCancellable->cancel();
}

// Safe to call at each attach: the two subscriptions are made once, behind their own checks, while
// the model is looked up every time.
void QXMarkupNotificationFocusDriver::startObserving()
{
    // The driver holds both subscriptions, so closures holding it strongly would form a cycle and
    // keep it alive for good.
    std::weak_ptr<QXMarkupNotificationFocusDriver> weak = weak_from_this();
    if (!m_requestCancellable) {
        // The first value delivered is dropped because attachIfNeededTo() schedules the opening
        // refresh itself.
        m_requestCancellable = observedFocusRequestPublisher(
            [](FocusedNotification& focus) { return focus.request(); }, focusSource())
                                   .dropFirst()
                                   .sink([weak](const std::optional<FocusedNotification::FocusRequest>&) {
                                       if (auto driver = weak.lock())
                                           driver->scheduleRefresh();
                                   });
    }
    if (!m_resignObserver) {
        m_resignObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
            platform::appkit::kApplicationDidResignActiveNotification, nullptr, platform::dispatch::Queue::main(),
            [weak](const platform::observation::Notification&) {
                auto driver = weak.lock();
                // A driver that is not lit leaves the request alone, so its view can still match
                // the same request later.
                if (!driver || !driver->m_focused)
                    return;
                auto request = focusSource()->request();
                // The request itself is not cleared, only its number remembered here. With request
                // 7 dismissed, matches() turns 7 down and lets 8 through.
                driver->m_dismissedSequence = request ? std::optional<int64_t>(request->sequence) : std::nullopt;
                driver->refresh();
            });
    }
    selectObservedModel();
}

// The identifier is resolved from the element's model(), while selectObservedModel() follows its
// baseModel(). Without a view or an element this is null, and matches() passes that null on to the
// resolver.
std::shared_ptr<QXModelBase> QXMarkupNotificationFocusDriver::elementModel() const
{
    auto view = m_view.lock();
    auto* element = view ? vlHelperMaybe(*view) : nullptr;
    return element ? element->model() : nullptr;
}

void QXMarkupNotificationFocusDriver::selectObservedModel()
{
    auto view = m_view.lock();
    auto* element = view ? vlHelperMaybe(*view) : nullptr;
    auto model = element ? element->baseModel() : nullptr;
    auto observed = m_observedModel.lock();
    // Returning on an unchanged model keeps the driver from registering twice; otherwise the old
    // model is left before the new one is joined, so at most one is followed.
    if (model == observed)
        return;
    if (observed)
        observed->removeObserver(*this);
    m_observedModel = model;
    if (model)
        model->addChangeObserver(*this);
}

void QXMarkupNotificationFocusDriver::modelDidChange(QXModelBase&)
{
    scheduleRefresh();
}

void QXMarkupNotificationFocusDriver::hierarchyChanged()
{
    selectObservedModel();
    scheduleRefresh();
}

// Only the model is looked up again here; hierarchyChanged() is the call that also asks for a
// refresh.
void QXMarkupNotificationFocusDriver::viewDidMoveToWindow(View&)
{
    selectObservedModel();
}

void QXMarkupNotificationFocusDriver::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    std::weak_ptr<QXMarkupNotificationFocusDriver> weak = weak_from_this();
    platform::dispatch::Queue::main()->async([weak] {
        auto driver = weak.lock();
        if (!driver)
            return;
        // Cleared before the refresh, so a change caused by the refresh itself can still queue
        // another one.
        driver->m_refreshPending = false;
        driver->refresh();
    });
}

// Changes nothing, and runs the resolver last, only for a showing view in an acceptable window.
bool QXMarkupNotificationFocusDriver::matches(const std::optional<FocusedNotification::FocusRequest>& request) const
{
    if (!request)
        return false;
    if (m_dismissedSequence && *m_dismissedSequence == request->sequence)
        return false;
    auto view = m_view.lock();
    auto window = view ? view->window() : nullptr;
    if (!window || view->isHiddenOrHasHiddenAncestor())
        return false;
    if (request->windowNumber && *request->windowNumber != int64_t(window->windowNumber()))
        return false;
    if (!m_focusID || !m_focusID->resolve())
        return false;
    const auto identifier = m_focusID->resolve()(elementModel());
    // A view whose resolver gives no identifier matches no request.
    return identifier && *identifier == request->id;
}

// The ring follows the match both ways, on and off, whereas scrolling and focus are tied to the
// request's sequence number. A view hidden and shown again during request 5 loses and regains its
// ring but is not scrolled twice.
void QXMarkupNotificationFocusDriver::refresh()
{
    auto view = m_view.lock();
    if (!view)
        return;
    const auto request = focusSource()->request();
    const bool match = matches(request);
    if (match != m_focused) {
        m_focused = match;
        QXMarkupFocusRingView::setNotificationFocused(match, *view);
    }
    auto window = view->window();
    if (!match || !request || !window || m_scrolledSequence == request->sequence)
        return;
    // Recorded before the view is moved, so a refresh entered from the scroll or the focus change
    // finds this request already done.
    m_scrolledSequence = request->sequence;
    scrollIntoMiddle(*view);
    if (auto responder = findFirstResponder(*view))
        window->makeFirstResponder(responder);
}

void QXMarkupNotificationFocusDriver::scrollIntoMiddle(View& view)
{
    auto scrollView = view.enclosingScrollView();
    auto clip = scrollView ? scrollView->contentView() : nullptr;
    if (!clip)
        return;
    // The clip's bounds are converted into the view's own coordinates, so the two heights compared
    // below are in the same units.
    const CGFloat visibleHeight = view.convertRectFromView(clip->bounds(), clip.get()).size.height;
    const CGRect bounds = view.bounds();
    // A negative inset grows the rectangle to the visible height around the view; a taller view keeps its bounds.
    const CGFloat inset = std::min<CGFloat>(0, (bounds.size.height - visibleHeight) / 2);
    // A view 40 high with 400 visible gets an inset of (40 - 400) / 2 = -180, a rectangle 400 high
    // with the view in its middle. One 600 high would get +100, which min() turns into 0.
    view.scrollRectToVisible(CGRectInset(bounds, 0, inset));
}

// The queue makes a direct subview win over a deeper view under an earlier sibling.
std::shared_ptr<View> QXMarkupNotificationFocusDriver::findFirstResponder(View& view)
{
    std::deque<std::shared_ptr<View>> queue{view.shared_from_this()};
    while (!queue.empty()) {
        auto current = std::move(queue.front());
        queue.pop_front();
        if (takesFocus(*current))
            return current;
        for (const auto& subview : current->subviews())
            queue.push_back(subview);
    }
    // Only the direct line of superviews is tried, not their other subviews. If none accepts, the
    // result is null and refresh() leaves the keyboard focus where it is.
    for (auto above = view.superview(); above; above = above->superview())
        if (takesFocus(*above))
            return above;
    return nullptr;
}
