// TNScrollView: the overlay scroller's knob, the markup scroll view's placement and bounce, and the scroll views'
// category.
#include "TNScrollView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "platform/AppKit/AnimationContext.h"
#include "platform/AppKit/DelayedPerform.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/Transaction.h"

#include "AppActivity.h"
#include "ModifierFlagMonitor.h"

using platform::appkit::AnimationContext;
using platform::appkit::EdgeInsets;
using platform::appkit::Event;
using platform::appkit::ScrollerPart;
using platform::appkit::ScrollerStyle;
using platform::appkit::ScrollView;
using platform::appkit::View;
using platform::quartz::Layer;
using platform::quartz::Transaction;

namespace {

// All three scroll view hooks go in under this one key, and restoreForTesting() takes them out by
// it, so the two must stay the same.
constexpr const char* kInstallKey = "tn_scrollExchanges";
constexpr const char* kFadeOutSelector = "fadeOut";
constexpr double kSettleTime = 0.3;

// Shared by all scroll views: the wheel hook writes it from the event's own timestamp, so it may
// only be compared with other event timestamps, as scrollHasSettled() does.
double s_lastScrollWheelTime = 0;

// Turns fractional seconds into the nanoseconds the dispatch queue takes; the cast drops any part
// below a nanosecond, so 0.3 becomes about 300,000,000.
std::chrono::nanoseconds seconds(double value)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(value));
}

// Shift held without Control, Option or Command, as the modifier monitor last saw the keyboard.
bool shiftAloneHeld()
{
    constexpr uint64_t kCombination = platform::appkit::kEventModifierFlagShift | platform::appkit::kEventModifierFlagControl
        | platform::appkit::kEventModifierFlagOption | platform::appkit::kEventModifierFlagCommand;
    // The mask drops every flag outside the four, so another modifier does not spoil the match,
    // while Shift with Command leaves two bits set and fails the comparison.
    return (ModifierFlagMonitor::shared().modifiersPressed.get() & kCombination) == platform::appkit::kEventModifierFlagShift;
}

bool showsScrollBarsAlways()
{
    // The preference is read afresh on each call, so a change takes effect at the next knob
    // update. A missing value, or one that is not a string, counts as not always.
    auto stored = platform::defaults::standardUserDefaults()->objectForKey(TNOverlayScroller::kShowScrollBarsKey);
    const std::string* word = stored ? stored->string() : nullptr;
    return word && *word == "Always";
}

// Only the markup scroll view carries insets; any other scroll view gets zero insets, and its
// scrollers run the full length of the edge.
EdgeInsets indicatorInsets(const ScrollView& scroll)
{
    if (const auto* markup = dynamic_cast<const TNQXScrollView*>(&scroll))
        return markup->scrollIndicatorInsets();
    return {};
}

} // namespace

// MARK: - TNOverlayScroller

std::shared_ptr<TNOverlayScroller> TNOverlayScroller::create()
{
    auto scroller = std::make_shared<TNOverlayScroller>();
    scroller->adoptBackingLayer();
    // Registered here and not in the constructor, because the observer needs a weak pointer to an
    // object a shared pointer already owns. Holding it weakly keeps the observer from prolonging
    // the scroller's life.
    scroller->m_styleObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kPreferredScrollerStyleDidChangeNotification, nullptr, nullptr,
        [weak = std::weak_ptr<TNOverlayScroller>(scroller)](const platform::observation::Notification&) {
            if (auto self = weak.lock())
                self->updateLayer();
        });
    return scroller;
}

TNOverlayScroller::TNOverlayScroller() : QXScroller(CGRectZero), m_knobLayer(Layer::create())
{
    // The knob is drawn past the scroller's edges while it widens under the pointer.
    setClipsToBounds(false);
    setWantsLayer(true);
}

TNOverlayScroller::~TNOverlayScroller()
{
    if (m_pendingRecheck)
        m_pendingRecheck->cancel();
    // The delayed fade is keyed by this object's address and the selector name, the same pair
    // updateKnob() uses, so no entry under that address outlives the object.
    platform::appkit::DelayedPerform::cancelPrevious(this, kFadeOutSelector);
}

std::shared_ptr<ScrollView> TNOverlayScroller::scrollView() const
{
    return std::dynamic_pointer_cast<ScrollView>(superview());
}

// The area that counts as under the pointer: at least kStripWidth wide, with the far edge held in
// place. If the strip were 16 wide and the scroller 6, it would start 10 to the left of the
// scroller's bounds. Tracking, hit testing and refreshMouseInside() all use it and must agree.
CGRect TNOverlayScroller::pointerStrip() const
{
    const CGRect own = bounds();
    const CGFloat width = std::max(own.size.width, kStripWidth);
    return CGRectMake(own.origin.x + own.size.width - width, own.origin.y, width, own.size.height);
}

void TNOverlayScroller::updateLayer()
{
    auto scroll = scrollView();
    // The check for a different style comes first, so a scroll view that is already overlay is not
    // set again from within its scroller's layer update.
    if (scroll && scroll->scrollerStyle() != ScrollerStyle::Overlay)
        scroll->setScrollerStyle(ScrollerStyle::Overlay);
    // The base class goes first, since the steps after it strip whatever sublayers and background
    // it may have left, until the knob layer is all that is drawn.
    QXScroller::updateLayer();
    setWantsLayer(true);
    setLayerContentsRedrawPolicy(1);
    if (const auto& own = layer()) {
        if (m_knobLayer->superlayer() != own)
            own->addSublayer(m_knobLayer);
        // Works on a copy of the list, because removeFromSuperlayer() changes the layer's own list
        // during the loop.
        const auto sublayers = own->sublayers();
        for (const auto& sublayer : sublayers) {
            if (sublayer != m_knobLayer)
                sublayer->removeFromSuperlayer();
        }
        own->setBackgroundColor(std::nullopt);
    }
    updateKnob(false);
}

// Scrolling moves the knob through here. The outer transaction turns implicit layer animations off
// for the base class's changes too, so that the knob keeps up with the content instead of gliding
// after it.
void TNOverlayScroller::setDoubleValue(double value)
{
    QXScroller::setDoubleValue(value);
    Transaction::begin();
    Transaction::setDisableActions(true);
    updateKnob(false);
    Transaction::commit();
}

void TNOverlayScroller::setKnobProportion(double proportion)
{
    const double before = knobProportion();
    QXScroller::setKnobProportion(proportion);
    // Compares the value as the base class stored it, not the argument, so a proportion that ends
    // up unchanged costs no redraw and does not restart the fade timer.
    if (knobProportion() != before)
        updateKnob(false);
}

// The base class decides where a part lies along the scroller; only the position and size across
// it are replaced. For a vertical scroller 16 wide, a thickness of 6 and a margin of 2 would give
// x = 16 - 6 - 2 = 8. A scroller outside a scroll view is treated as vertical.
CGRect TNOverlayScroller::rectForPart(ScrollerPart part) const
{
    CGRect rect = QXScroller::rectForPart(part);
    const CGRect own = bounds();
    auto scroll = scrollView();
    const double thick = thickness();
    if (scroll && scroll->horizontalScroller().get() == this) {
        rect.size.height = thick;
        rect.origin.y = scroll->isFlipped() ? own.size.height - thick - kMargin : kMargin;
    } else {
        rect.origin.x = own.size.width - thick - kMargin;
        rect.size.width = thick;
    }
    return rect;
}

void TNOverlayScroller::updateTrackingAreas()
{
    QXScroller::updateTrackingAreas();
    // The previous area has to go before a new one is added, or each layout change would leave
    // another area behind, reporting enters and exits for an outdated strip.
    if (m_trackingArea)
        removeTrackingArea(*m_trackingArea);
    platform::appkit::TrackingArea area;
    area.rect = pointerStrip();
    area.options = platform::appkit::kTrackingMouseEnteredAndExited | platform::appkit::kTrackingActiveAlways;
    area.owner = std::static_pointer_cast<platform::appkit::Responder>(shared_from_this());
    addTrackingArea(area);
    m_trackingArea = area;
    // The strip can move under a pointer that stays still, so the flag is worked out from the
    // pointer's position and does not wait for an enter or exit event.
    refreshMouseInside();
}

void TNOverlayScroller::refreshMouseInside()
{
    auto owner = window();
    // Without a window the pointer cannot be converted, so the flag keeps its last value.
    if (!owner)
        return;
    const CGPoint inWindow = owner->convertPointFromScreen(Event::mouseLocation());
    m_mouseInside = CGRectContainsPoint(pointerStrip(), convertPointFromView(inWindow, nullptr));
}

void TNOverlayScroller::mouseDown(const Event& event)
{
    // The flag is brought up to date before the base class handles the press, so that any knob
    // drawing or hit testing during it starts from where the pointer really is.
    refreshMouseInside();
    QXScroller::mouseDown(event);
}

void TNOverlayScroller::mouseEntered(const Event& event)
{
    QXScroller::mouseEntered(event);
    m_mouseInside = true;
    // With the hooks of TNScrollExchanges installed this reaches flashOverlayScrollers(), which
    // updates the knobs of both scrollers and lays them out again. The call after it covers this
    // scroller even when they are not installed.
    if (auto scroll = scrollView())
        scroll->flashScrollers();
    updateKnob(true);
}

void TNOverlayScroller::mouseExited(const Event& event)
{
    QXScroller::mouseExited(event);
    // A drag that leaves the strip keeps the knob wide until it ends.
    m_mouseInside = m_dragging;
    updateKnob(true);
}

void TNOverlayScroller::trackKnob(const Event& event)
{
    // Set for the whole of the base class's tracking: meanwhile hitTest() keeps claiming the strip
    // and mouseExited() leaves m_mouseInside on.
    m_dragging = true;
    updateKnob(false);
    QXScroller::trackKnob(event);
    m_dragging = false;
    updateKnob(false);
    // An exit during the drag left m_mouseInside on, so the pointer's real position is read once
    // the drag is over.
    refreshMouseInside();
}

void TNOverlayScroller::viewDidChangeEffectiveAppearance()
{
    QXScroller::viewDidChangeEffectiveAppearance();
    updateKnob(false);
}

void TNOverlayScroller::viewFrameDidChange(CGRect oldFrame)
{
    QXScroller::viewFrameDidChange(oldFrame);
    CGRect frame = this->frame();
    auto scroll = scrollView();
    const bool horizontal = scroll && scroll->horizontalScroller().get() == this;
    // Too thin a frame grows away from the edge it sits on: leftwards, or upwards in a flipped scroll view.
    if (!horizontal && frame.size.width < kStripWidth) {
        frame.origin.x -= kStripWidth - frame.size.width;
        frame.size.width = kStripWidth;
        setFrame(frame);
        // The corrected frame has just been set, so this call stops here and does not go on to
        // compare oldFrame with a size that was too thin.
        return;
    }
    if (horizontal && frame.size.height < kStripWidth) {
        if (scroll->isFlipped())
            frame.origin.y -= kStripWidth - frame.size.height;
        frame.size.height = kStripWidth;
        setFrame(frame);
        return;
    }
    // A move alone changes neither the knob's proportion nor its place within the scroller, so
    // only a change of size goes on to reflect the scroll position and redraw.
    const bool resized = std::fabs(oldFrame.size.width - frame.size.width) > 0 || std::fabs(oldFrame.size.height - frame.size.height) > 0;
    if (resized && scroll) {
        scroll->reflectScrolledClipView();
        updateKnob(false);
    }
}

// The point arrives in the superview's coordinates. While the pointer is inside or a drag runs,
// the whole strip answers, including any part beyond the scroller's own bounds; at other times,
// and when hidden, the base class decides.
std::shared_ptr<View> TNOverlayScroller::hitTest(CGPoint point)
{
    if ((m_mouseInside || m_dragging) && !isHidden()) {
        auto above = superview();
        const CGPoint own = convertPointFromView(point, above.get());
        if (CGRectContainsPoint(pointerStrip(), own))
            return shared_from_this();
    }
    return QXScroller::hitTest(point);
}

// Compares the document with what is visible along this scroller's axis. The spare point absorbs
// rounding: content of 500 in a visible 499.5 does not overflow, content of 502 in 500 does. A
// visible length of 1 or less counts as no viewport, as before the first layout, and then nothing
// overflows.
TNOverlayScroller::Overflow TNOverlayScroller::overflowTest() const
{
    auto scroll = scrollView();
    if (!scroll)
        return {};
    auto document = scroll->documentView();
    const CGSize documentSize = document ? document->frame().size : CGSizeMake(0, 0);
    CGRect visibleRect = scroll->contentView()->documentVisibleRect();
    // A null visible rectangle carries no usable size, so the clip view's own bounds stand in for
    // it.
    CGSize visibleSize = CGRectIsNull(visibleRect) ? scroll->contentView()->bounds().size : visibleRect.size;
    const bool horizontal = scroll->horizontalScroller().get() == this;
    CGFloat visible = horizontal ? visibleSize.width : visibleSize.height;
    const CGFloat content = horizontal ? documentSize.width : documentSize.height;
    if (!horizontal) {
        if (const auto* markup = dynamic_cast<const TNQXScrollView*>(scroll.get())) {
            if (auto viewport = markup->viewportHeight())
                visible = std::max(visible, *viewport);
        }
    }
    Overflow overflow;
    overflow.viewport = visible > 1;
    overflow.overflowing = overflow.viewport && content > visible + 1;
    return overflow;
}

// The one place where the knob's frame, colour, opacity and fade timer are set. It first settles
// m_overflowing, which turns off at once but turns on only after a delay, then draws from it.
// Calling it repeatedly is fine: a recheck already pending is left to run, and the fade timer
// starts anew.
void TNOverlayScroller::updateKnob(bool animated)
{
    auto scroll = scrollView();
    if (!scroll)
        return;
    const Overflow overflow = overflowTest();
    if (!overflow.viewport || !overflow.overflowing) {
        if (m_pendingRecheck) {
            m_pendingRecheck->cancel();
            m_pendingRecheck.reset();
        }
        m_overflowing = false;
    } else if (m_overflowing) {
        if (m_pendingRecheck) {
            m_pendingRecheck->cancel();
            m_pendingRecheck.reset();
        }
    } else if (!m_pendingRecheck) {
        // Shown only once the overflow has lasted: a relayout passing through a tall frame shows nothing.
        m_pendingRecheck = platform::dispatch::WorkItem::create([weak = weak_from_this()] {
            auto self = std::static_pointer_cast<TNOverlayScroller>(weak.lock());
            if (!self)
                return;
            // The item clears itself first, so the updateKnob() call below finds no pending
            // recheck. The overflow is measured again at this point; if it has gone, the knob
            // stays hidden and a later overflow starts a new delay.
            self->m_pendingRecheck.reset();
            self->m_overflowing = self->overflowTest().overflowing;
            self->updateKnob(false);
        });
        platform::dispatch::Queue::main()->after(seconds(kShowDelay), m_pendingRecheck);
    }

    Transaction::begin();
    Transaction::setDisableActions(!animated);
    const CGRect knob = CGRectInset(rectForPart(ScrollerPart::Knob), 1, 1);
    // The backing layer lays its sublayers out from the top, whichever way the view runs.
    m_knobLayer->setFrame(isFlipped() ? knob : CGRectMake(knob.origin.x, bounds().size.height - CGRectGetMaxY(knob), knob.size.width, knob.size.height));
    m_knobLayer->setCornerRadius(std::min(knob.size.width, knob.size.height) / 2);
    auto owner = window();
    // A scroller without a window is drawn as if in the key window.
    const bool key = !owner || owner->isKeyWindow();
    m_knobLayer->setBackgroundColor(key ? AppActivity::shared()->currentAccentColor().withAlpha(kKeyKnobAlpha)
                                        : platform::graphics::Color::sRGB(0.5, 0.5, 0.5, kOtherKnobAlpha));
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        context.setDuration(animated ? kKnobAnimation : 0);
        // The opacity of the whole scroller follows the settled m_overflowing flag, not the fresh
        // measurement, so during the show delay it stays at 0.
        AnimationContext::animator(*this).setAlphaValue(m_overflowing ? 1 : 0);
    });
    Transaction::commit();

    // The old timer is cancelled before the early return below: with the pointer inside, or with
    // scroll bars set to always show, no earlier timer may still hide the knob.
    platform::appkit::DelayedPerform::cancelPrevious(this, kFadeOutSelector);
    if (m_mouseInside || showsScrollBarsAlways())
        return;
    // Each update that gets here starts the wait from the beginning, so the knob fades only after
    // kFadeOutDelay without scrolling or other updates.
    if (!m_alwaysVisible && m_overflowing) {
        platform::appkit::DelayedPerform::perform(shared_from_this(), kFadeOutSelector, kFadeOutDelay,
            [weak = weak_from_this()] {
                if (auto self = std::static_pointer_cast<TNOverlayScroller>(weak.lock()))
                    self->fadeOut();
            });
    }
}

// Only the opacity changes. m_overflowing stays on, so the next updateKnob() brings the knob back
// at once, without another show delay.
void TNOverlayScroller::fadeOut()
{
    const double duration = shiftAloneHeld() ? kSlowFadeOutDuration : kFadeOutDuration;
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        context.setDuration(duration);
        AnimationContext::animator(*this).setAlphaValue(0);
    });
}

// MARK: - Placement

void layoutOverlayScrollers(ScrollView& scroll)
{
    const EdgeInsets insets = indicatorInsets(scroll);
    scroll.setAutomaticallyAdjustsContentInsets(false);
    scroll.setContentInsets({});
    const auto& clip = scroll.contentView();
    clip->setAutomaticallyAdjustsContentInsets(false);
    clip->setContentInsets({});
    const CGRect bounds = scroll.bounds();
    clip->setFrame(bounds);
    const CGFloat bar = TNOverlayScroller::kStripWidth;
    if (const auto& vertical = scroll.verticalScroller(); vertical && !vertical->isHidden()) {
        // The scroller's origin is the top edge in a flipped scroll view and the bottom edge
        // otherwise. With a height of 300 and insets of 10 above and 20 below, y is 10 or 20 and
        // the length 270 in both cases; insets larger than the view give a length of 0.
        const CGFloat y = scroll.isFlipped() ? insets.top : insets.bottom;
        vertical->setFrame(CGRectMake(bounds.size.width - bar, y, bar, std::max<CGFloat>(0, bounds.size.height - insets.top - insets.bottom)));
    }
    if (const auto& horizontal = scroll.horizontalScroller(); horizontal && !horizontal->isHidden())
        horizontal->setFrame(CGRectMake(insets.left, 0, std::max<CGFloat>(0, bounds.size.width - insets.left - insets.right), bar));
    if (auto document = scroll.documentView()) {
        const CGFloat width = clip->bounds().size.width;
        // The document always takes the clip's width and keeps its height. The tolerance leaves
        // out resizes that are mere rounding, each of which could set off another layout.
        if (std::fabs(document->frame().size.width - width) > 0.001)
            document->setFrameSize(CGSizeMake(width, document->frame().size.height));
    }
}

void flashOverlayScrollers(ScrollView& scroll)
{
    for (const auto& scroller : {scroll.verticalScroller(), scroll.horizontalScroller()}) {
        // A missing scroller, or one of another class, fails the cast and is passed over.
        if (auto overlay = std::dynamic_pointer_cast<TNOverlayScroller>(scroller))
            overlay->updateKnob(true);
    }
    layoutOverlayScrollers(scroll);
}

// MARK: - TNQXScrollView

std::shared_ptr<TNQXScrollView> TNQXScrollView::create(CGRect frame)
{
    auto scroll = std::make_shared<TNQXScrollView>(frame);
    setUp(scroll);
    return scroll;
}

TNQXScrollView::TNQXScrollView(CGRect frame) : QXScrollView(frame) { }

void TNQXScrollView::setScrollIndicatorInsets(EdgeInsets insets)
{
    m_indicatorInsets = insets;
    layoutOverlayScrollers(*this);
}

void TNQXScrollView::setScrollBounceDisabled(bool disabled)
{
    m_bounceDisabled = disabled;
    updateElasticity();
}

platform::Result<void> TNQXScrollView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // No info is not an error: the view keeps its present settings and document.
    if (!info)
        return {};
    m_bounceDisabled = info->boolForKey("qxScrollBounceDisabled", false);
    m_vlName = info->stringForKey("qxViewName");
    // Cleared first, so that loading an info without insets does not keep those of an earlier one;
    // an edge missing from the info becomes 0.
    m_indicatorInsets = {};
    if (auto insets = info->childInfoForKey("qxScrollIndicatorInsets")) {
        m_indicatorInsets.top = insets->floatForKey("t", 0);
        m_indicatorInsets.left = insets->floatForKey("l", 0);
        m_indicatorInsets.bottom = insets->floatForKey("b", 0);
        m_indicatorInsets.right = insets->floatForKey("r", 0);
    }
    if (const auto* flex = info->objectForKey("qxFlex"))
        vlFlexLayout()->setStyle(QXFlexStyle::fromValue(flex));
    // A failed document load returns before the layout, but the bounce setting, name, insets and
    // flex style above have already been taken over.
    if (auto loaded = loadDocument(*info); !loaded)
        return loaded;
    // Runs before updateElasticity(), which compares the document with the clip and so needs both
    // at their final widths.
    layoutOverlayScrollers(*this);
    updateElasticity();
    return {};
}

// Takes the document from its own key or, failing that, from the children whose role is
// "document"; if several have it, the last one wins. An info without a document succeeds and
// leaves the current one in place.
platform::Result<void> TNQXScrollView::loadDocument(const QXInfo& info)
{
    auto documentInfo = info.childInfoForKey("qxDocumentView");
    if (!documentInfo) {
        if (auto parts = info.childInfoArrayForKey("qxChildren")) {
            for (const auto& part : *parts)
                if (part->stringForKey("qxRole") == "document")
                    documentInfo = part;
        }
    }
    if (!documentInfo)
        return {};
    auto made = vlObjectFromInfo(documentInfo, "QXView");
    if (!made)
        return made.error();
    auto document = std::dynamic_pointer_cast<View>(*made);
    if (!document)
        return QXNotOfKindError(*documentInfo, "view");
    // A vertical scroller that is already set is kept, so loading again does not replace it.
    if (!verticalScroller())
        setVerticalScroller(TNOverlayScroller::create());
    setAutohidesScrollers(info.boolForKey("qxAutohidesScrollers", autohidesScrollers()));
    // As the platform's clip views do: the clip runs as its document does, so a flipped document (a list)
    // shorter than the clip starts at the top, and scrolling starts at its top.
    contentView()->setFlipped(document->isFlipped());
    setDocumentView(document);
    return {};
}

// Created at first use with the view's hidden state of that moment. The layout is given a plain
// pointer to this view as its owner.
const std::shared_ptr<QXFlexLayout>& TNQXScrollView::vlFlexLayout()
{
    if (!m_flexLayout) {
        m_flexLayout = QXFlexLayout::create();
        m_flexLayout->setOwner(this);
        m_flexLayout->setHidden(isHidden());
    }
    return m_flexLayout;
}

std::vector<std::shared_ptr<QXView>> TNQXScrollView::vlMarkupChildren() const
{
    if (auto document = std::dynamic_pointer_cast<QXView>(documentView()))
        return {document};
    return {};
}

double TNQXScrollView::contentWidthForHeight(double)
{
    // The document takes the clip view's width (layoutOverlayScrollers): none of its own.
    return -1;
}

// Answers with the height the document has now, whatever width is asked about; without a document
// it is 0.
double TNQXScrollView::contentHeightForWidth(double)
{
    auto document = documentView();
    return document ? std::max<CGFloat>(document->frame().size.height, 0) : 0;
}

void TNQXScrollView::flexLayoutPlace(QXFlexLayout&, CGRect frame, const std::optional<QXSpring>&)
{
    CGRect local = frame;
    if (auto above = superview()) {
        const CGRect bounds = above->bounds();
        local.origin.x += bounds.origin.x;
        // The layout's frames are measured from the top. In an unflipped superview 400 high, a
        // frame at y = 30 with a height of 100 is placed at 400 - 30 - 100 = 270.
        local.origin.y = above->isFlipped() ? bounds.origin.y + frame.origin.y
                                            : CGRectGetMaxY(bounds) - frame.origin.y - frame.size.height;
    }
    setFrame(local);
    // A document that lays itself out (a list) does so in its new width.
    if (auto document = std::dynamic_pointer_cast<QXView>(documentView()); document && document->vlIsFlexDriver())
        document->vlLayoutFlexNow();
}

void TNQXScrollView::tile()
{
    // The base class tiles first and the overlay layout follows, so the frames set by
    // layoutOverlayScrollers() are the ones that stay.
    setScrollbarWidth(0);
    QXScrollView::tile();
    layoutOverlayScrollers(*this);
    updateElasticity();
}

void TNQXScrollView::viewFrameDidChange(CGRect oldFrame)
{
    QXScrollView::viewFrameDidChange(oldFrame);
    const CGSize size = frame().size;
    // Only a change of size tiles again; a view that merely moved keeps its inner layout.
    if (size.width != oldFrame.size.width || size.height != oldFrame.size.height) {
        tile();
        reflectScrolledClipView();
    }
}

void TNQXScrollView::reflectScrolledClipView()
{
    QXScrollView::reflectScrolledClipView();
    const CGPoint origin = contentView()->bounds().origin;
    // The base class calls this for layout changes as well, so the scroll time is stamped only
    // when the clip's origin has really moved.
    if (origin.x != m_lastClipOrigin.x || origin.y != m_lastClipOrigin.y) {
        m_lastClipOrigin = origin;
        m_lastScrollTime = CACurrentMediaTime();
    }
}

// The point comes in screen coordinates and is converted through the window and the clip to the
// document. It has to lie within both: a part of the document scrolled out of sight is not found,
// nor is the empty space beside a short one.
std::shared_ptr<platform::appkit::AccessibilityObject> TNQXScrollView::accessibilityHitTest(CGPoint point)
{
    auto document = documentView();
    auto owner = window();
    if (document && !document->isHiddenOrHasHiddenAncestor() && owner) {
        const auto& clip = contentView();
        const CGPoint inClip = clip->convertPointFromView(owner->convertPointFromScreen(point), nullptr);
        if (CGRectContainsPoint(clip->bounds(), inClip)
            && CGRectContainsPoint(document->bounds(), document->convertPointFromView(inClip, clip.get())))
            return document->accessibilityHitTest(point);
    }
    return QXScrollView::accessibilityHitTest(point);
}

void TNQXScrollView::updateElasticity()
{
    using Elasticity = ScrollView::Elasticity;
    if (m_bounceDisabled) {
        setVerticalScrollElasticity(Elasticity::None);
        setHorizontalScrollElasticity(Elasticity::None);
        return;
    }
    auto document = documentView();
    const CGSize content = document ? document->frame().size : CGSizeMake(0, 0);
    const CGSize visible = contentView()->bounds().size;
    // A direction bounces only if the content exceeds the clip by more than a point, the same
    // margin overflowTest() uses. After layoutOverlayScrollers() the document is as wide as the
    // clip, so the horizontal direction then gets None.
    setVerticalScrollElasticity(visible.height > 1 && content.height > visible.height + 1 ? Elasticity::Automatic : Elasticity::None);
    setHorizontalScrollElasticity(visible.width > 1 && content.width > visible.width + 1 ? Elasticity::Automatic : Elasticity::None);
}

// MARK: - The scroll views' category

void TNScrollExchanges::vlDoSwizzle()
{
    ScrollView::scrollWheelHook().install(kInstallKey, [](const auto& previous, ScrollView& scroll, const Event& event) {
        // Noted before the event is passed on, and for every scroll view, so code run by the
        // scrolling already sees the new time.
        s_lastScrollWheelTime = event.timestamp;
        if (dynamic_cast<QXScrollView*>(&scroll))
            previous(scroll, event);
        else
            QXScrollWheeler::startWithEvent(event, scroll);
    });
    ScrollView::setScrollerStyleHook().install(kInstallKey,
        [](const auto& previous, ScrollView& scroll, std::optional<ScrollerStyle>) { previous(scroll, ScrollerStyle::Overlay); });
    ScrollView::flashScrollersHook().install(kInstallKey, [](const auto& previous, ScrollView& scroll) {
        // One overlay scroller is enough to take this path; flashOverlayScrollers() then passes
        // over the other if it is of a different kind.
        const bool ours = std::dynamic_pointer_cast<TNOverlayScroller>(scroll.verticalScroller())
            || std::dynamic_pointer_cast<TNOverlayScroller>(scroll.horizontalScroller());
        if (ours)
            flashOverlayScrollers(scroll);
        else
            previous(scroll);
    });
}

void TNScrollExchanges::restoreForTesting()
{
    ScrollView::scrollWheelHook().restore(kInstallKey);
    ScrollView::setScrollerStyleHook().restore(kInstallKey);
    ScrollView::flashScrollersHook().restore(kInstallKey);
    // The time is cleared as well, so one test's scrolling does not make scrollHasSettled() answer
    // no in the next.
    s_lastScrollWheelTime = 0;
}

double lastScrollWheelTime()
{
    return s_lastScrollWheelTime;
}

bool scrollHasSettled(const Event& event)
{
    // With the last wheel event at 100.0, an event at 100.2 still counts as part of the scrolling
    // and one at 100.5 does not.
    return event.timestamp > s_lastScrollWheelTime + kSettleTime;
}

void TNQXRegisterScrollViews()
{
    static std::once_flag registered;
    // May be called from several places: the flag lets the two classes be registered once per
    // process.
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXScrollView", [] { return TNQXScrollView::create(); });
        QXRegisterInfoClass("TNOverlayScroller", [] { return TNOverlayScroller::create(); });
    });
}

// Searches depth first and returns the first match: a subview is tested before its descendants,
// and those before its next sibling. The root itself is not tested. Both casts are needed because
// the name is kept separately by QXView and by TNQXScrollView.
std::shared_ptr<platform::appkit::View> TNQXSubviewWithName(platform::appkit::View& root, const std::string& name)
{
    for (const auto& subview : root.subviews()) {
        const auto* markup = dynamic_cast<const QXView*>(subview.get());
        const auto* scroll = dynamic_cast<const TNQXScrollView*>(subview.get());
        if ((markup && markup->vlName() == name) || (scroll && scroll->vlName() == name))
            return subview;
        if (auto found = TNQXSubviewWithName(*subview, name))
            return found;
    }
    return nullptr;
}
