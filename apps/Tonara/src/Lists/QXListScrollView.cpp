// QXListScrollView: the vertical clip, following the list's height, and the wheel while rows move.
#include "QXListScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/QuartzEvent.h"
#include "platform/AppKit/Window.h"
#include "platform/QuartzCore/Layer.h"

#include "MarkupFlexHostView.h"
#include "QXAfterAnimationTick.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXMotion.h"
#include "QXView.h"
#include "QXWindow.h"
#include "TNQXListView.h"
#include "TNQXPopoverContentFollow.h"

using platform::appkit::ClipView;
using platform::appkit::Event;
using platform::appkit::View;
using platform::observation::NotificationCenter;

namespace {

// Borrowed from the list view so that one value governs both; the height checks below count
// differences within it as no change.
constexpr CGFloat kTolerance = TNQXListView::kTolerance;
// The window's axes a content fit follows: the height.
constexpr unsigned kFitHeightAxes = 2;

// The flex layout of a view the markup lays out, or none.
std::shared_ptr<QXFlexLayout> flexLayoutOf(View& view)
{
    // Either kind of view can carry a flex layout. Other views fall through to null, and the walks
    // up the superviews then skip them.
    if (auto* markup = dynamic_cast<QXView*>(&view))
        return markup->vlFlexLayout();
    if (auto* scroll = dynamic_cast<TNQXScrollView*>(&view))
        return scroll->vlFlexLayout();
    return nullptr;
}

// The outermost markup flex host above `view`.
MarkupFlexHostView* outermostMarkupHost(const View& view)
{
    MarkupFlexHostView* outermost = nullptr;
    // The walk goes on to the top of the hierarchy and overwrites its find at each host, so with
    // nested hosts the last one met wins. `view` itself is not tested.
    for (auto above = view.superview(); above; above = above->superview()) {
        if (auto* host = dynamic_cast<MarkupFlexHostView*>(above.get()))
            outermost = host;
    }
    return outermost;
}

} // namespace

CGRect QXVerticalClipView::constrainBoundsRect(CGRect bounds) const
{
    // The base clamps first, so the vertical origin keeps its usual limits; x is overwritten
    // afterwards, whatever the base chose.
    CGRect constrained = ClipView::constrainBoundsRect(bounds);
    constrained.origin.x = 0;
    return constrained;
}

// The origin can be changed through this setter, a scroll or the whole bounds, so each of those
// overrides zeroes x before the base sees it. A request for (12, 40) arrives as (0, 40). Dropping
// one override would let a sideways offset in by that route.
void QXVerticalClipView::setBoundsOrigin(CGPoint origin)
{
    ClipView::setBoundsOrigin(CGPointMake(0, origin.y));
}

void QXVerticalClipView::scrollToPoint(CGPoint point)
{
    ClipView::scrollToPoint(CGPointMake(0, point.y));
}

void QXVerticalClipView::setBounds(CGRect bounds)
{
    bounds.origin.x = 0;
    ClipView::setBounds(bounds);
}

// Make scroll views here, not with the bare constructor: the clip view is swapped in and setUp run
// on an object a shared_ptr already owns, which the later shared_from_this calls rely on.
std::shared_ptr<QXListScrollView> QXListScrollView::create(CGRect frame)
{
    auto scroll = std::make_shared<QXListScrollView>(frame);
    // Before the base follows the clip view's bounds, so that it follows this one's.
    scroll->installVerticalClipView();
    setUp(scroll);
    return scroll;
}

QXListScrollView::QXListScrollView(CGRect frame) : TNQXScrollView(frame) { }

QXListScrollView::~QXListScrollView()
{
    // The document can outlive the scroll view, so its row callback and the frame observer are
    // taken off here.
    stopObservingDocument();
}

void QXListScrollView::registerClass()
{
    // The initialiser of a function-local static runs on the first call only, so calling this
    // again registers nothing more.
    static const bool registered = [] {
        QXRegisterInfoClass("QXListScrollView", [] { return QXListScrollView::create(); });
        return true;
    }();
    (void)registered;
}

void QXListScrollView::setHasHorizontalScroller(bool)
{
    // The argument is dropped and false handed down, which keeps the base's state in step with the
    // getter that answers false.
    TNQXScrollView::setHasHorizontalScroller(false);
}

void QXListScrollView::setHorizontalScrollElasticity(Elasticity)
{
    TNQXScrollView::setHorizontalScrollElasticity(Elasticity::None);
}

void QXListScrollView::updateLayer()
{
    if (layer())
        layer()->setContents(nullptr);
}

platform::Result<void> QXListScrollView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The result is held back until the document has been looked at again, so observation is
    // brought up to date even when the base reports a failure.
    auto taken = TNQXScrollView::vlSetInfo(info);
    observeDocument();
    return taken;
}

void QXListScrollView::viewDidMoveToWindow()
{
    TNQXScrollView::viewDidMoveToWindow();
    observeDocument();
    followDocumentHeight();
}

double QXListScrollView::contentHeightForWidth(double)
{
    return preferredHeight();
}

void QXListScrollView::installVerticalClipView()
{
    const auto& current = contentView();
    // A second call leaves an installed vertical clip view alone, along with its scroll position.
    if (dynamic_cast<QXVerticalClipView*>(current.get()))
        return;
    auto clip = std::make_shared<QXVerticalClipView>(current->frame());
    clip->setDrawsBackground(current->drawsBackground());
    setContentView(clip);
}

// --- Document observation.

void QXListScrollView::observeDocument()
{
    auto document = documentView();
    if (!document) {
        if (!m_observedDocument.expired() || m_documentFrameObservation)
            stopObservingDocument();
        return;
    }
    // This runs on each vlSetInfo and each window move, so an unchanged document must return here,
    // or its observers would be torn down and rebuilt every time.
    if (document == m_observedDocument.lock())
        return;
    stopObservingDocument();
    m_observedDocument = document;
    installAnimationTickHook();
    // The callbacks are held by the list and the notification center; a strong pointer in them
    // would keep the scroll view alive from outside.
    std::weak_ptr<QXListScrollView> weak = std::static_pointer_cast<QXListScrollView>(shared_from_this());
    if (auto* list = dynamic_cast<TNQXListView*>(document.get())) {
        list->setOnRowFrameChange([weak] {
            if (auto self = weak.lock())
                self->rowsDidChangeFrames();
        });
    }
    // The observer below hears nothing unless the document posts its frame changes. Naming the
    // document as the sender keeps other views' frame changes out.
    document->setPostsFrameChangedNotifications(true);
    m_documentFrameObservation = NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kViewFrameDidChangeNotification, document.get(), nullptr,
        [weak](const platform::observation::Notification&) {
            if (auto self = weak.lock())
                self->documentFrameDidChange();
        });
}

void QXListScrollView::stopObservingDocument()
{
    // The list's callback can be cleared only while the list lives, but the observer is removed in
    // either case.
    if (auto document = m_observedDocument.lock()) {
        if (auto* list = dynamic_cast<TNQXListView*>(document.get()))
            list->setOnRowFrameChange(nullptr);
    }
    if (m_documentFrameObservation) {
        NotificationCenter::defaultCenter().removeObserver(m_documentFrameObservation);
        m_documentFrameObservation.reset();
    }
    m_observedDocument.reset();
}

void QXListScrollView::rowsDidChangeFrames()
{
    // Three cases need no follow from here: a follow is already running and its own layout moved
    // the rows; a hugging list is sized from the document's frame, which documentFrameDidChange
    // reports; a growing list gets its height from the free space, not from its rows.
    if (m_isFollowingRows || hugsVertically() || vlFlexLayout()->style().grow > 0)
        return;
    // When the outermost host answers that it has synchronized the layout itself, a second follow
    // from here would repeat the work.
    if (auto* host = outermostMarkupHost(*this); host && host->synchronizeLayoutToBoundaryWhileMoving())
        return;
    followAfterFrameOrNow(true);
}

void QXListScrollView::documentFrameDidChange()
{
    if (insideAnimationTick())
        followAfterFrameOrNow(true);
    else
        followDocumentHeight();
}

void QXListScrollView::followAfterFrameOrNow(bool guardRows)
{
    // The closure may run after the frame that queued it, when the scroll view could be gone, so
    // it holds a weak pointer and does nothing if that fails to lock.
    std::weak_ptr<QXListScrollView> weak = std::static_pointer_cast<QXListScrollView>(shared_from_this());
    auto follow = [weak, guardRows] {
        auto self = weak.lock();
        if (!self)
            return;
        // While the flag is up, rowsDidChangeFrames ignores the row changes this layout causes;
        // without it a follow could set off the next one.
        if (guardRows)
            self->m_isFollowingRows = true;
        self->followDocumentHeight();
        if (guardRows)
            self->m_isFollowingRows = false;
    };
    if (insideAnimationTick())
        enqueueAfterAnimationTick(this, std::move(follow));
    else
        follow();
}

// --- Heights.

bool QXListScrollView::hugsVertically()
{
    return vlFlexLayout()->style().hugs(QXFlexAxis::Vertical);
}

bool QXListScrollView::hugsVertically() const
{
    return const_cast<QXListScrollView*>(this)->vlFlexLayout()->style().hugs(QXFlexAxis::Vertical);
}

CGFloat QXListScrollView::documentHeight() const
{
    auto document = documentView();
    if (!document)
        return 0;
    if (auto* list = dynamic_cast<TNQXListView*>(document.get()))
        return std::max<CGFloat>(list->contentHeight(), 0);
    return std::max<CGFloat>(document->frame().size.height, 0);
}

std::optional<CGFloat> QXListScrollView::preferredViewportHeight() const
{
    if (m_preferredViewportHeight)
        return m_preferredViewportHeight;
    // Negative means no height was fixed; 0 is a real height and is returned as such.
    return m_specifiedSize.height >= 0 ? std::optional(m_specifiedSize.height) : std::nullopt;
}

bool QXListScrollView::setPreferredViewportHeight(CGFloat height)
{
    // With 300 asked for, a hugging list whose document is 180 high takes 180, and one of 500
    // takes 300. A list that does not hug takes 300 whatever its rows. A negative request counts
    // as 0.
    m_preferredViewportHeight = std::max<CGFloat>(height, 0);
    if (hugsVertically()) {
        auto document = documentView();
        setHugHeight(withinPreferredViewport(document ? document->frame().size.height : 0), false);
    } else {
        setHugHeight(*m_preferredViewportHeight, false);
    }
    return true;
}

CGFloat QXListScrollView::withinPreferredViewport(CGFloat height) const
{
    return m_preferredViewportHeight ? std::min(height, *m_preferredViewportHeight) : height;
}

CGFloat QXListScrollView::viewportHeightOrBounds() const
{
    return m_specifiedSize.height >= 0 ? m_specifiedSize.height : bounds().size.height;
}

CGFloat QXListScrollView::visibleDocumentHeight() const
{
    if (hugsVertically())
        return withinPreferredViewport(documentHeight());
    return std::min(documentHeight(), viewportHeightOrBounds());
}

CGFloat QXListScrollView::contentHeight() const
{
    auto document = documentView();
    // Unlike documentHeight, this asks a list for its displayed height. Following and
    // preferredHeight use this one, while the wheel test uses documentHeight.
    if (auto* list = dynamic_cast<TNQXListView*>(document.get()))
        return std::max<CGFloat>(list->displayedContentHeight(), 0);
    return documentHeight();
}

CGFloat QXListScrollView::preferredHeight() const
{
    if (hugsVertically()) {
        auto document = documentView();
        return withinPreferredViewport(document ? std::max<CGFloat>(document->frame().size.height, 0) : 0);
    }
    const CGFloat viewport = std::max<CGFloat>(viewportHeightOrBounds(), 0);
    const CGFloat content = contentHeight();
    const auto minimum = const_cast<QXListScrollView*>(this)->vlFlexLayout()->style().minimum[int(QXFlexAxis::Vertical)];
    // With a viewport of 400, content of 250 gives 250 and content of 900 gives 400. Empty content
    // with no minimum height keeps the full 400, so an empty list does not collapse; with a
    // minimum above 0 it gives 0.
    if (content > kTolerance || minimum.value_or(0) > 0)
        return std::min(viewport, content);
    return viewport;
}

void QXListScrollView::followDocumentHeight()
{
    const auto& layout = vlFlexLayout();
    // Hugging lists take a separate route: setHugHeight does its own comparison, marking and
    // layout, and m_followCount stays as it was.
    if (hugsVertically()) {
        // Rows beyond the preferred viewport scroll, so the list hugs no more of them than it shows.
        auto document = documentView();
        setHugHeight(withinPreferredViewport(document ? document->frame().size.height : 0), false);
        return;
    }
    if (layout->style().grow > 0)
        return;
    const CGFloat content = contentHeight();
    // The remembered height starts at -1, so even a first content height of 0 counts as a change.
    if (std::abs(content - m_lastLiveDocumentHeight) <= kTolerance)
        return;
    // Recorded before the next check, so this content height counts as followed even if nothing
    // has to move. Content going from 900 to 950 in a viewport of 400 still prefers 400 and stops
    // there.
    m_lastLiveDocumentHeight = content;
    if (std::abs(preferredHeight() - bounds().size.height) <= kTolerance)
        return;
    ++m_followCount;
    auto window = this->window();
    if (auto* markupWindow = dynamic_cast<QXWindow*>(window.get())) {
        // A window motion still under way is cancelled before the new fit is requested below.
        // motionIfExists is asked so that no motion is created just to be cancelled.
        if (auto* motion = markupWindow->motionIfExists(); motion && motion->moving())
            motion->cancel();
    }
    if (auto* popover = dynamic_cast<TNQXPopoverContentFollow*>(window.get()))
        popover->startContentFollow();
    layout->markNeedsLayout();
    for (auto above = superview(); above; above = above->superview()) {
        if (auto node = flexLayoutOf(*above))
            node->markNeedsLayout();
        if (auto* host = dynamic_cast<QXFlexHostView*>(above.get())) {
            host->setNeedsLayout(true);
            // A host usually ends the walk. When its own superview is laid out by flex too, that
            // outer layout also depends on this height, so the marking continues upwards.
            auto outer = host->superview();
            if (!outer || !flexLayoutOf(*outer))
                break;
        }
    }
    if (auto* markupWindow = dynamic_cast<QXWindow*>(window.get()))
        markupWindow->requestContentFitOnAxes(kFitHeightAxes, false);
    // Layout runs at once, after all the marks and the fit request are in place, so the new height
    // holds when this returns.
    if (window && window->contentView())
        window->contentView()->layoutSubtreeIfNeeded();
}

void QXListScrollView::setHugHeight(CGFloat height, bool animated)
{
    if (std::abs(m_specifiedSize.height - height) < kTolerance)
        return;
    // Only the height changes; a width fixed by the markup is carried over. The height set here is
    // the one viewportHeightOrBounds reads back.
    m_specifiedSize = CGSizeMake(m_specifiedSize.width, std::max<CGFloat>(height, 0));
    if (animated) {
        if (auto* host = outermostMarkupHost(*this))
            host->vlFlexLayout()->setAnimateNextLayout(true);
    }
    vlFlexLayout()->markNeedsLayout();
    for (auto above = superview(); above; above = above->superview()) {
        if (auto node = flexLayoutOf(*above))
            node->markNeedsLayout();
        // This walk ends at the nearest host, whereas followDocumentHeight may go on past it.
        if (auto* host = dynamic_cast<QXFlexHostView*>(above.get())) {
            host->setNeedsLayout(true);
            break;
        }
    }
    if (auto window = this->window(); window && window->contentView())
        window->contentView()->layoutSubtreeIfNeeded();
}

// --- The wheel.

bool QXListScrollView::passesWheelWhileRowsMove() const
{
    auto* list = dynamic_cast<TNQXListView*>(documentView().get());
    if (!list)
        return false;
    auto* motion = const_cast<TNQXListView*>(list)->vlHelper().motionIfExists();
    // Motion shows up in two places, the rows and the list's own motion object, and either one is
    // enough.
    const bool moving = list->hasMovingRows() || (motion && motion->moving());
    // A document of 250 in a viewport of 400 shows 250 of 250, so the wheel is passed on. One of
    // 900 shows only 400 and keeps scrolling itself.
    return moving && visibleDocumentHeight() >= documentHeight() - kTolerance;
}

void QXListScrollView::scrollWheel(const Event& event)
{
    if (passesWheelWhileRowsMove()) {
        // With no next responder the event is dropped.
        if (auto next = nextResponder())
            next->scrollWheel(event);
        return;
    }
    TNQXScrollView::scrollWheel(event);
}

void QXListScrollView::superScrollWheel(const Event& event)
{
    if (passesWheelWhileRowsMove())
        return;
    TNQXScrollView::superScrollWheel(stripHorizontalScroll(event));
}

Event QXListScrollView::stripHorizontalScroll(const Event& event)
{
    if (event.scrollingDeltaX == 0)
        return event;
    auto quartz = platform::appkit::QuartzEvent::of(event);
    // An event with no window-server form is handed back as it came, horizontal part included.
    if (!quartz)
        return event;
    using platform::appkit::QuartzEvent;
    // The horizontal delta is axis 2 and is stored in three forms: lines, fixed point and points.
    // All three are zeroed, because one left over would still carry sideways movement.
    for (int field : {QuartzEvent::kScrollWheelEventDeltaAxis2, QuartzEvent::kScrollWheelEventFixedPtDeltaAxis2,
             QuartzEvent::kScrollWheelEventPointDeltaAxis2})
        quartz->setIntegerValueField(field, 0);
    return quartz->event();
}
