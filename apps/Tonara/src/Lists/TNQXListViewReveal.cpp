// TNQXListView: bringing a row into view, at once or by a spring glide of the clip view on a display link, and the
// keyboard's reveals, one per main-queue turn.
#include "TNQXListView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/DisplayLink.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXElement.h"
#include "QXListScrollView.h"
#include "QXMotion.h"
#include "QXView.h"
#include "QXScrollView.h"
#include "TNQXListServices.h"

using platform::appkit::ScrollView;

namespace {

// The longest step of the glide's integration, and the most time one frame integrates.
constexpr double kGlideSubstep = 1.0 / 120;
// In seconds. After a stall the glide resumes where it was instead of leaping ahead.
constexpr double kGlideFrameCap = 0.1;
constexpr double kGlideResidue = 1e-9;
// Settled: this close, this slow.
constexpr CGFloat kGlideSettleDistance = 0.5;
constexpr CGFloat kGlideSettleSpeed = 5;
// A clip view this far from where the glide left it was scrolled by someone else.
constexpr CGFloat kGlideUserScroll = 1;

} // namespace

// Read again on every glide frame, so pressing or releasing Shift changes a glide already running.
QXSpring TNQXListView::listSpring()
{
    return QXSpringMake(TNQXListServices::shared().shiftAloneHeld() ? 1.0 : 0.25, 0.9);
}

// Scrolls the least distance that shows the row. Does nothing outside a QXScrollView or when the
// row has no computed top and height yet.
void TNQXListView::scrollToRow(size_t row, bool glide, bool shiftMovingRows)
{
    auto scroll = enclosingScrollView();
    if (!scroll || !dynamic_cast<QXScrollView*>(scroll.get()) || row >= m_tops.size() || row >= m_heights.size())
        return;
    const CGFloat top = m_tops[row], height = m_heights[row], margin = revealMargin(row);
    const auto& clip = scroll->contentView();
    // The margin is required above the row but not below it. With a margin of 20, a visible top of
    // 100 and a visible height of 300, a row from 120 to 400 counts as in view.
    if (auto* list = dynamic_cast<QXListScrollView*>(scroll.get())) {
        const CGFloat visibleTop = CGRectGetMinY(clip->documentVisibleRect());
        if (top >= visibleTop + margin && visibleTop + list->visibleDocumentHeight() >= top + height)
            return;   // Already in view: a running glide goes on.
    }
    auto document = scroll->documentView();
    CGRect rect = CGRectMake(0, top, 1, height);
    // The row's rectangle starts in the list's coordinates and goes through the document view's to
    // the clip view's, the space its bounds use.
    if (document && document.get() != this)
        rect = document->convertRectFromView(rect, this);
    // Stopped before the bounds are read, so an older glide cannot go on pulling toward its own
    // target after this scroll.
    stopRevealGlide();
    if (document)
        rect = clip->convertRectFromView(rect, document.get());
    const CGRect bounds = clip->bounds();
    // Take bounds from 100 to 400 and a margin of 20. A row at 90 to 130 moves y to 70, its top
    // less the margin; a row at 380 to 430 moves y to 130, so its bottom just fits. A row taller
    // than 280 is aligned by its top, even when it lies below.
    CGFloat y = bounds.origin.y;
    if (rect.size.height > bounds.size.height - margin || CGRectGetMinY(bounds) > CGRectGetMinY(rect) - margin)
        y = CGRectGetMinY(rect) - margin;
    else if (CGRectGetMaxY(bounds) < CGRectGetMaxY(rect))
        y = CGRectGetMaxY(rect) - bounds.size.height;
    // Constrained before comparing, so a row at the document's end starts no scroll that the clip
    // view could not carry out.
    const CGPoint origin = clip->constrainBoundsRect(CGRectMake(bounds.origin.x, y, bounds.size.width, bounds.size.height)).origin;
    if (CGPointEqualToPoint(origin, bounds.origin))
        return;
    if (glide) {
        startRevealGlide(scroll, origin.y);
        return;
    }
    std::optional<RowViewSet> shifted;
    CGFloat delta = 0;
    if (shiftMovingRows) {
        // The distance is measured in the list's own coordinates, because row frames are moved by
        // it.
        delta = convertPointFromView(origin, clip.get()).y - convertPointFromView(bounds.origin, clip.get()).y;
        shifted = shiftRowsBeforeScroll(delta);
    }
    clip->setBoundsOrigin(origin);
    scroll->reflectScrolledClipView();
    // Rows that became movable during the scroll still need the shift. Without a first set no row
    // was moving, and nothing is shifted.
    if (shifted)
        shiftRowsAfterScroll(*shifted, delta);
}

// Leaves out hidden views, which include pooled ones, and pinned rows.
std::vector<std::shared_ptr<platform::appkit::View>> TNQXListView::movableRowViews() const
{
    Keys pinned;
    if (m_storedItems) {
        for (size_t index : m_pinnedIndexCache) {
            // The cached indexes may outlast a shorter item list, so each is checked before use.
            if (index < m_storedItems->size())
                pinned.insert(rowKey((*m_storedItems)[index]));
        }
    }
    std::vector<std::shared_ptr<platform::appkit::View>> views;
    for (const auto& [key, view] : m_viewMap) {
        if (!view->isHidden() && !pinned.contains(key))
            views.push_back(view);
    }
    return views;
}

namespace {

// Moves `row` by `delta` on screen's behalf: where it shows stays put, and it glides on to where it belongs.
void shiftRow(platform::appkit::View& row, CGFloat delta)
{
    auto* helper = vlHelperMaybe(row);
    if (!helper)
        return;
    auto& motion = helper->motion();
    const CGRect shifted = CGRectOffset(row.frame(), 0, delta);
    if (motion.moving()) {
        // The target is read before the seeding and set again after it, so the row keeps its
        // destination and only its present position jumps.
        const CGRect target = motion.targetFrame();
        motion.seedFrame(shifted);
        row.setFrame(shifted);   // Shown there now, not only from the motion's next frame.
        motion.setTargetFrame(target, QXMotion::kFrameChannels);
        return;
    }
    const QXSpring spring = TNQXListView::listSpring();
    auto& services = TNQXListServices::shared();
    services.applySpring(motion, spring);
    if (services.shiftAloneHeld())
        services.stampSpring(motion, spring);
    // Saved before setFrame overwrites it: this resting frame is where the row must glide back to.
    // A row at 200 shifted by 30 is seeded at 230 and then aimed at 200.
    const CGRect place = row.frame();
    motion.setTargetFrame(shifted, QXMotion::kFrameChannels);
    motion.seedFrame(shifted);
    row.setFrame(shifted);
    motion.setTargetFrame(place, QXMotion::kFrameChannels);
}

} // namespace

// Returns no set when the distance is zero or no row is moving, which tells scrollToRow to skip
// both shifts. Once a single row moves, all movable rows are shifted, so that they keep their
// places relative to each other.
std::optional<TNQXListView::RowViewSet> TNQXListView::shiftRowsBeforeScroll(CGFloat delta)
{
    if (delta == 0)
        return std::nullopt;
    const bool anyMoving = std::any_of(m_viewMap.begin(), m_viewMap.end(), [](const auto& entry) {
        auto* helper = vlHelperMaybe(*entry.second);
        auto* motion = helper ? helper->motionIfExists() : nullptr;
        return motion && motion->moving();
    });
    if (!anyMoving)
        return std::nullopt;
    // Holds raw pointers for membership tests only; they are not dereferenced.
    RowViewSet shifted;
    for (const auto& view : movableRowViews()) {
        shiftRow(*view, delta);
        shifted.insert(view.get());
    }
    return shifted;
}

void TNQXListView::shiftRowsAfterScroll(const RowViewSet& shifted, CGFloat delta)
{
    for (const auto& view : movableRowViews()) {
        // A row shifted before the scroll must not be shifted again: 30 would become 60.
        if (!shifted.contains(view.get()))
            shiftRow(*view, delta);
    }
}

// Expects a target already constrained by scrollToRow. Without a window it jumps straight there.
void TNQXListView::startRevealGlide(const std::shared_ptr<ScrollView>& scroll, CGFloat y)
{
    const auto& clip = scroll->contentView();
    auto window = this->window();
    if (!window) {
        clip->setBoundsOrigin(CGPointMake(clip->bounds().origin.x, y));
        scroll->reflectScrolledClipView();
        return;
    }
    std::weak_ptr<TNQXListView> weak = std::static_pointer_cast<TNQXListView>(shared_from_this());
    auto fired = [weak](platform::quartz::DisplayLink& link) {
        if (auto self = weak.lock())
            self->revealGlideFired(link);
        else
            link.invalidate();
    };
    auto screen = platform::appkit::Screen::mainScreen();
    // Only one branch of the conditional is evaluated, so the callback is moved from once.
    auto link = screen ? screen->displayLink(std::move(fired)) : platform::quartz::DisplayLink::create(60, std::move(fired));
    // The glide starts at rest from the clip view's present position.
    m_revealGlide = RevealGlide{link, scroll, y, clip->bounds().origin.y, 0, CACurrentMediaTime()};
}

void TNQXListView::stopRevealGlide()
{
    if (!m_revealGlide)
        return;
    m_revealGlide->link->invalidate();
    m_revealGlide.reset();
}

// Advances the spring by the time since the last frame, moves the clip view, and ends the glide
// once it settles, is blocked or is interrupted.
void TNQXListView::revealGlideFired(platform::quartz::DisplayLink& link)
{
    if (!m_revealGlide || m_revealGlide->link.get() != &link) {
        link.invalidate();   // A stray link never fires twice.
        return;
    }
    // The glide holds the scroll view weakly, so it may have gone between frames.
    auto scroll = m_revealGlide->scrollView.lock();
    if (!scroll || !window()) {
        link.invalidate();
        m_revealGlide.reset();
        return;
    }
    auto& glide = *m_revealGlide;
    const auto& clip = scroll->contentView();
    const CGRect bounds = clip->bounds();
    // The stored position is the constrained one from the last frame, so the glide's own scrolling
    // is not mistaken for the user's.
    if (std::abs(bounds.origin.y - glide.position) >= kGlideUserScroll) {
        stopRevealGlide();   // The user scrolled: the glide never fights them.
        return;
    }
    const QXSpring spring = listSpring();
    const double now = CACurrentMediaTime();
    const double dt = std::min(now - glide.lastTime, kGlideFrameCap);
    // Set to the real time even when the step was capped: after a stall of 0.5 s, 0.1 s is
    // integrated and the other 0.4 s is dropped, not carried over.
    glide.lastTime = now;
    double x = glide.position, v = glide.velocity;
    if (dt > 0) {
        // The floor keeps a spring with zero mass from dividing by zero.
        const double mass = std::max(spring.mass, 0.0001);
        // What the sub-steps leave below a nanosecond is rounding, not time: a capped frame takes twelve, not thirteen.
        for (double remaining = dt; remaining > kGlideResidue; remaining -= kGlideSubstep) {
            // A frame of 20 ms runs as two steps of 8.33 ms and one of 3.33 ms. The velocity is
            // updated first and the new value moves the position, which keeps the integration
            // steadier than using the old one.
            const double step = std::min(kGlideSubstep, remaining);
            v += (-spring.stiffness * (x - glide.target) - spring.damping * v) / mass * step;
            x += v * step;
        }
        glide.velocity = static_cast<CGFloat>(v);
    }
    // Both tests are needed: a spring passing its target at speed is close but not settled.
    const bool settled = std::abs(x - glide.target) < kGlideSettleDistance && std::abs(glide.velocity) < kGlideSettleSpeed;
    if (settled)
        x = glide.target;
    const CGPoint origin = clip->constrainBoundsRect(CGRectMake(bounds.origin.x, x, bounds.size.width, bounds.size.height)).origin;
    glide.position = origin.y;
    if (!CGPointEqualToPoint(origin, bounds.origin)) {
        clip->setBoundsOrigin(origin);
        scroll->reflectScrolledClipView();
    }
    if (settled || origin.y != static_cast<CGFloat>(x))
        stopRevealGlide();   // Settled, or held back by the document's end.
}

// The pending key doubles as the flag for a posted turn. Further calls before that turn replace
// the key, so several quick steps cause one scroll, to the last row.
void TNQXListView::scheduleKeyboardScroll(const Key& key)
{
    const bool wasPending = m_pendingKeyboardScrollKey.has_value();
    m_pendingKeyboardScrollKey = key;
    if (wasPending)
        return;
    std::weak_ptr<TNQXListView> weak = std::static_pointer_cast<TNQXListView>(shared_from_this());
    platform::dispatch::Queue::main()->async([weak] {
        if (auto self = weak.lock())
            self->performKeyboardScroll();
    });
}

void TNQXListView::performKeyboardScroll()
{
    // Emptied before scrolling, so that a key scheduled during the scroll posts a turn of its own.
    auto key = std::exchange(m_pendingKeyboardScrollKey, std::nullopt);
    if (!key)
        return;
    // Looked up now because the rows may have changed since the key was scheduled. A key without a
    // row scrolls nothing.
    auto index = indexForKey(*key);
    if (index && *index < m_tops.size())
        scrollToRow(*index, false, true);
}
