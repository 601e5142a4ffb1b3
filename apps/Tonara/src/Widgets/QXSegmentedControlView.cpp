// QXSegmentedControlView: equal slots, the selection by value, the capsule's eased glide (swept or timed) and its titles.
#include "QXSegmentedControlView.h"

#include <cmath>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StringDrawing.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/QuartzCore/MediaTime.h"

#include "MWVoiceOver.h"
#include "QXAnimationDriver.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupFocusRingCapture.h"
#include "QXMotion.h"
#include "QXPainter.h"
#include "QXView.h"
#include "TNAnimationStatus.h"
#include "TNContentsSweep.h"
#include "TNSweeps.h"

using platform::appkit::View;
using platform::graphics::GraphicsContext;

namespace {

// Gives the visible subviews equal slots and draws a capsule over the selected one. A new value or
// layout goes through syncSelection, which picks the index and glide time, to moveCapsule, which
// places the capsule at once, hands a sampled path to the sweep, or starts a timed glide on the
// animation driver. The control paints the track; the overlay paints capsule and titles through
// drawCapsule, which also renders the sweep's frames. The glide's state is shared by these paths:
// a positive m_sweepStart means that a timed glide is running, while during a sweep m_shownIndex
// already holds the target.
constexpr double kMinimumGlideTime = 0.0001;
// A glide of a whole number of frames (0.15 s at 60 Hz) is that many steps,
// not one more for the rounding of the division.
constexpr double kWholeFrameTolerance = 1e-6;

// The ease-out of the capsule: fast away, slow in.
double easedOut(double t)
{
    // The remaining distance shrinks with the cube of the remaining time: at t = 0.5 the rest is
    // 0.125, so 0.875 of the way is done.
    const double rest = 1 - t;
    return 1 - rest * rest * rest;
}

bool sameSegments(const std::vector<std::weak_ptr<View>>& aimed, const std::vector<std::shared_ptr<View>>& segments)
{
    // Order counts as well as membership: the same views in another order are a change.
    if (aimed.size() != segments.size())
        return false;
    for (size_t i = 0; i < aimed.size(); ++i) {
        const std::weak_ptr<View> now = segments[i];
        // Two pointers share an owner when neither orders before the other. This also holds for
        // expired ones, so nothing has to be locked.
        if (aimed[i].owner_before(now) || now.owner_before(aimed[i]))
            return false;
    }
    return true;
}

std::shared_ptr<QXInfo> infoOf(View& view)
{
    // Null stands both for a view without an element and for an element without info, so callers
    // need one check.
    auto* element = vlHelperMaybe(view);
    return element ? element->info() : nullptr;
}

} // namespace

// The driver's frames for as long as the control's element animates.
class QXSegmentedControlFrames final : public QXAnimationTarget {
public:
    explicit QXSegmentedControlFrames(std::weak_ptr<QXSegmentedControlView> control) : m_control(std::move(control)) { }

    bool animateFrame(double frameTime, bool) override
    {
        // The lock keeps the control alive through the frame; a control already gone ends the
        // animation.
        auto control = m_control.lock();
        if (!control)
            return true;
        control->vlAnimate(frameTime);
        // The answer is the element's flag, which vlAnimate clears once no timed glide is running.
        return !control->vlHelper().animating();
    }

private:
    // Weak, because the control owns this object through m_frames and a strong pointer back would
    // keep both alive.
    std::weak_ptr<QXSegmentedControlView> m_control;
};

QXSegmentedControlView::QXSegmentedControlView(CGRect frame) : QXDrawView(frame) { }

QXSegmentedControlView::~QXSegmentedControlView()
{
    // m_frames exists only after a first timed glide; without one there is nothing to stop.
    if (m_frames)
        QXAnimationDriver::driver()->stopAnimatingObject(m_frames.get());
}

const std::shared_ptr<QXSegmentedControlView::CapsuleOverlay>& QXSegmentedControlView::capsuleOverlay()
{
    // Made on first use and not in the constructor, because shared_from_this needs the control to
    // be owned by a shared_ptr already.
    if (!m_capsuleOverlay) {
        m_capsuleOverlay = std::make_shared<CapsuleOverlay>(CGRectZero);
        m_capsuleOverlay->host = std::static_pointer_cast<QXSegmentedControlView>(shared_from_this());
    }
    return m_capsuleOverlay;
}

TNContentsSweep& QXSegmentedControlView::sweep()
{
    if (!m_capsuleSweep) {
        // The sweep lives in the control, so the control outlives every render it asks for.
        m_capsuleSweep = std::make_unique<TNContentsSweep>(capsuleOverlay(), TNContentsSweep::Key(),
            [this](CGFloat at) { renderCapsuleFrame(at); });
    }
    return *m_capsuleSweep;
}

platform::Result<void> QXSegmentedControlView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // A failure of the base is returned before the overlay is made or added.
    auto taken = QXDrawView::vlSetInfo(info);
    if (!taken)
        return taken;
    vlFlexLayout()->setCustom(true);
    setClipsToBounds(true);
    // The accessor in the condition creates the overlay, so the member is set on the next line.
    // The superview test keeps a second info from adding it again.
    if (!capsuleOverlay()->superview())
        addSubview(m_capsuleOverlay);
    return {};
}

void QXSegmentedControlView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    capsuleOverlay()->setFrame(bounds());
    // With an empty area the segments keep their old frames until a real size arrives.
    if (bounds().size.width > 0 && bounds().size.height > 0) {
        // A copy, because layoutSegments adds the overlay again and so changes the list of
        // subviews while it works.
        const auto children = subviews();
        layoutSegments(children, bounds(), false);
    }
}

void QXSegmentedControlView::layoutChildren(
    const std::vector<std::shared_ptr<View>>& children, CGRect rect, bool animated)
{
    layoutSegments(children, rect, animated);
}

void QXSegmentedControlView::updateConstraints()
{
    QXDrawView::updateConstraints();
    // One fresh subview is enough to ask for a pass, since layoutSegments places the whole row.
    for (const auto& subview : subviews())
        if (auto* element = vlHelperMaybe(*subview); element && element->motionIfExists() && element->motionIfExists()->fresh()) {
            // Placed at the host's next pass, without a glide in from nowhere.
            vlFlexLayout()->markNeedsLayout();
            return;
        }
}

std::vector<std::shared_ptr<View>> QXSegmentedControlView::visibleSegments() const
{
    std::vector<std::shared_ptr<View>> segments;
    for (const auto& subview : subviews()) {
        if (subview == m_capsuleOverlay)
            continue;
        const auto* view = dynamic_cast<const QXView*>(subview.get());
        // A QXView answers with its own hidden state; a plain view has only isHidden.
        const bool hidden = view ? view->vlIsHidden() : subview->isHidden();
        const bool selfPlaced = view && view->vlIsSelfPlaced();
        if (!hidden && !selfPlaced)
            segments.push_back(subview);
    }
    return segments;
}

void QXSegmentedControlView::layoutSegments(const std::vector<std::shared_ptr<View>>& children, CGRect rect, bool animated)
{
    std::vector<std::shared_ptr<View>> segments;
    for (const auto& child : children) {
        // The same filter as in visibleSegments, applied to the given list. The two must agree,
        // because slot numbers from here are matched with the indices used in drawCapsule.
        if (!child || child == m_capsuleOverlay)
            continue;
        const auto* view = dynamic_cast<const QXView*>(child.get());
        if (!(view ? view->vlIsHidden() : child->isHidden()) && !(view && view->vlIsSelfPlaced()))
            segments.push_back(child);
    }
    const size_t n = segments.size();
    // Returns before the division by n. The count stays at 1, so drawCapsule has a slot width to
    // work with.
    if (n == 0) {
        m_capsuleSegmentCount = 1;
        capsuleOverlay()->setFrame(bounds());
        vlSetNeedsDisplay();
        return;
    }
    // A width of 300 with three segments gives slots of 100 at x offsets 0, 100 and 200.
    const CGFloat width = rect.size.width / CGFloat(n);
    for (size_t i = 0; i < n; ++i) {
        const CGRect frame = CGRectMake(rect.origin.x + CGFloat(i) * width, rect.origin.y, width, rect.size.height);
        View& segment = *segments[i];
        auto* element = vlHelperMaybe(segment);
        auto* motion = element ? element->motionIfExists() : nullptr;
        if (motion && motion->fresh()) {
            // A segment never placed appears in its slot: no glide in from nowhere, no fade.
            if (auto* view = dynamic_cast<QXView*>(&segment))
                view->vlSetFrame(frame, false);
            motion->setTargetFrame(frame, 0);
            motion->finishChannels(QXMotion::kFrameChannels);
            motion->setTarget(1, QXMotion::kOpacity, false);
            motion->finishChannels(QXMotion::kOpacity);
        } else if (auto* view = dynamic_cast<QXView*>(&segment)) {
            view->vlSetFrame(frame, animated);
        } else {
            QXHelper::applyFrame(frame, segment, animated);
        }
    }
    m_capsuleSegmentCount = CGFloat(n);
    // Passes the filtered list on, so that the selected index refers to the slots just laid out.
    syncSelection(segments);
    // Added again, so that it lies above the segments.
    addSubview(capsuleOverlay());
    m_capsuleOverlay->setFrame(bounds());
    vlSetNeedsDisplay();
}

void QXSegmentedControlView::syncSelection(const std::optional<std::vector<std::shared_ptr<View>>>& given)
{
    const auto segments = given ? *given : visibleSegments();
    m_capsuleSegmentCount = std::max<CGFloat>(CGFloat(segments.size()), 1);
    const size_t selected = selectedSegmentIndex(segments);
    // Compared before the next line overwrites the remembered segments. On the first call that
    // list is empty, so a row with segments counts as changed.
    const bool same = sameSegments(m_aimedSegments, segments);
    m_aimedSegments.assign(segments.begin(), segments.end());
    // A glide of 0 tells moveCapsule to place the capsule at once; it stays 0 unless all the
    // conditions below hold.
    double glide = 0;
    if (same && !TNAnimationStatus::disabledByLaunch()
        && !platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion() && !MWIsVoiceOverActive())
        glide = std::chrono::duration<double>(TNAnimationStatus::slowMotionDuration()).count();
    moveCapsule(CGFloat(selected), glide);
}

bool QXSegmentedControlView::valuesMatch(const std::optional<Value>& a, const std::optional<Value>& b)
{
    // A missing optional and a null Value count as the same absence; an absent value does not
    // match a present one such as 0 or false.
    const bool aAbsent = !a || a->isNull();
    const bool bAbsent = !b || b->isNull();
    if (aAbsent || bAbsent)
        return aAbsent && bAbsent;
    return *a == *b;
}

std::shared_ptr<View> QXSegmentedControlView::sourceView(const std::shared_ptr<View>& segment)
{
    auto view = segment;
    // Loops because wrappers may be nested. A wrapper without subviews is returned itself, and a
    // null segment comes back as null.
    while (view && view->className() == QXMarkupFocusRingCapture::kFocusRingViewClassName && !view->subviews().empty())
        view = view->subviews().front();
    return view;
}

bool QXSegmentedControlView::isSegmentOn(View& segment)
{
    auto isTrue = [](const std::optional<Value>& value) {
        // Only numbers and booleans can be on; a string such as "true" does not count.
        return value && (value->isNumber() || value->isBoolean()) && value->boolValue().value_or(false);
    };
    auto* view = dynamic_cast<QXView*>(&segment);
    // The view's own value is asked first; the element's bound "value" decides when that is not
    // true.
    if (view && isTrue(view->vlViewValue()))
        return true;
    auto* element = vlHelperMaybe(segment);
    return element && isTrue(element->boundValue("value"));
}

size_t QXSegmentedControlView::selectedSegmentIndex(const std::vector<std::shared_ptr<View>>& segments) const
{
    // All segments are tried by value before one is asked whether it is on, so a match further
    // along beats an earlier segment that is on. Of duplicate values the first wins, and while the
    // control has no value, the first segment without one matches.
    for (size_t i = 0; i < segments.size(); ++i) {
        auto source = sourceView(segments[i]);
        auto info = source ? infoOf(*source) : nullptr;
        const auto* value = info ? info->objectForKey("qxSegmentValue") : nullptr;
        if (valuesMatch(value ? std::optional<Value>(*value) : std::nullopt, m_boundValue))
            return i;
    }
    for (size_t i = 0; i < segments.size(); ++i)
        if (auto source = sourceView(segments[i]); source && isSegmentOn(*source))
            return i;
    return 0;
}

void QXSegmentedControlView::redrawOverlay()
{
    // Uses the member and not the accessor, so that a request to redraw does not create the
    // overlay.
    if (m_capsuleOverlay) {
        m_capsuleOverlay->setNeedsDisplay(true);
        m_capsuleOverlay->vlSetNeedsDisplay();
    }
}

void QXSegmentedControlView::startFrames()
{
    // Set before the driver is started, because animateFrame reports the animation as done when
    // this flag is off.
    vlHelper().setAnimating(true);
    if (!m_frames)
        m_frames = std::make_shared<QXSegmentedControlFrames>(
            std::static_pointer_cast<QXSegmentedControlView>(shared_from_this()));
    QXAnimationDriver::driver()->startAnimatingObject(m_frames);
}

void QXSegmentedControlView::moveCapsule(CGFloat k, double glide)
{
    // Both kinds of glide are ended here, the timed one by clearing m_sweepStart and the sweep by
    // cancelling it; otherwise one could go on moving the capsule after it was placed.
    if (!m_hasPlacedCapsule || glide <= 0) {
        m_hasPlacedCapsule = true;
        m_shownIndex = m_targetIndex = k;
        m_sweepStart = 0;
        if (m_capsuleSweep)
            m_capsuleSweep->cancel();
        redrawOverlay();
        return;
    }
    // A glide already heading for k goes on undisturbed and is not started again.
    if (k == m_targetIndex)
        return;
    const double now = CACurrentMediaTime();
    // During a sweep the stored index is already the target, so the capsule's visible place has to
    // come from the sweep. A new choice in mid-glide then starts from there without a jump.
    const std::optional<CGFloat> swept = m_capsuleSweep ? m_capsuleSweep->value(now) : std::nullopt;
    const CGFloat p = swept ? *swept : glidePosition();
    auto& overlay = *capsuleOverlay();
    if (TNViewIsOnScreenForAnimation(overlay)) {
        // The stored state goes straight to the end, since the sweep's samples supply the places
        // in between.
        m_shownIndex = m_targetIndex = k;
        m_sweepStart = 0;
        int rate = 60;
        if (auto window = overlay.window())
            if (auto screen = window->screen())
                rate = std::max(rate, screen->maximumFramesPerSecond());
        const double step = 1.0 / rate;
        TNSweepPath path{now, step, {}};
        if (k != p) {
            // The time is cut into whole steps, at least one: 0.15 s at 60 Hz gives 9 steps and,
            // with the end point, 10 samples.
            const int n = std::max(1, int(std::ceil(glide / step - kWholeFrameTolerance)));
            path.samples.reserve(size_t(n) + 1);
            for (int i = 0; i < n; ++i)
                path.samples.push_back(CGFloat(p + (k - p) * easedOut(double(i) / n)));
            // The end is added as k itself, so that the last sample carries no rounding from the
            // easing.
            path.samples.push_back(k);
            // Stretches or shrinks the step so that n steps last exactly the glide time: 0.16 s at
            // 60 Hz gives 10 steps of 0.016 s.
            path.step = glide / n;
        } else {
            // The capsule is already at k, so a single sample replaces whatever path was playing.
            path.samples = {k};
        }
        sweep().begin(std::move(path));
        return;
    }
    // The overlay has left the screen during a sweep: its last place becomes the start of the
    // timed glide. Without a sweep, glidePosition above has already brought m_shownIndex up to
    // date.
    if (swept) {
        m_shownIndex = *swept;
        m_capsuleSweep->cancel();
    }
    m_targetIndex = k;
    m_sweepFrom = m_shownIndex;
    // Must be the driver's clock, because glidePosition subtracts this from the same clock; the
    // sweep's path uses CACurrentMediaTime instead.
    m_sweepStart = QXAnimationDriver::now();
    m_glideTime = glide;
    startFrames();
}

CGFloat QXSegmentedControlView::glidePosition()
{
    // No timed glide is running, so the capsule rests at its stored index.
    if (m_sweepStart <= 0)
        return m_shownIndex;
    // The lower bound on the glide time avoids a division by zero. Halfway through a glide from 0
    // to 2, t is 0.5 and the position 1.75.
    const double t = std::clamp((QXAnimationDriver::now() - m_sweepStart) / std::max(m_glideTime, kMinimumGlideTime), 0.0, 1.0);
    m_shownIndex = CGFloat(m_sweepFrom + (m_targetIndex - m_sweepFrom) * easedOut(t));
    if (t >= 1) {
        // Lands on the exact target and clears the start, which is how vlAnimate learns that the
        // glide is over.
        m_shownIndex = m_targetIndex;
        m_sweepStart = 0;
    }
    return m_shownIndex;
}

bool QXSegmentedControlView::vlAnimate(double)
{
    // The glide's time runs out here too, so that a glide whose overlay is never drawn ends.
    glidePosition();
    if (m_sweepStart > 0) {
        redrawOverlay();
        return false;
    }
    if (vlHelper().animating())
        vlHelper().setAnimating(false);
    // One more redraw after the end, so that the overlay shows the capsule at its final place.
    redrawOverlay();
    return true;
}

bool QXSegmentedControlView::vlSetViewValue(const std::optional<Value>& value)
{
    const std::optional<Value> old = m_boundValue;
    // Stored before syncSelection, which reads it to find the segment. It is stored even when the
    // values match, as when null replaces a missing value, though nothing then moves.
    m_boundValue = value;
    if (valuesMatch(old, value))
        return false;
    syncSelection();
    vlSetNeedsDisplay();
    return true;
}

void QXSegmentedControlView::vlSetNeedsDisplay(bool needs)
{
    QXDrawView::vlSetNeedsDisplay(needs);
    if (!needs)
        return;
    setNeedsDisplay(true);
    // The overlay draws the segments' titles, so it has to be redrawn along with the control.
    redrawOverlay();
}

void QXSegmentedControlView::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    GraphicsContext::Scope scope(GraphicsContext::borrowing(&context));
    if (auto track = painter("qxBackPainter"))
        track->drawInRect(CGRectMake(0, 0, bounds().size.width, bounds().size.height), std::nullopt);
}

void QXSegmentedControlView::CapsuleOverlay::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    // The overlay holds its control weakly and draws nothing once the control is gone.
    auto control = host.lock();
    if (!control)
        return;
    if (control->m_capsuleSweep)
        control->m_capsuleSweep->tick();
    // drawCapsule and drawSegmentTitle look up the current graphics context, so the overlay's
    // context is made current for the call.
    GraphicsContext::Scope scope(GraphicsContext::borrowing(&context));
    control->drawCapsule(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
}

void QXSegmentedControlView::drawCapsule(CGRect area)
{
    const auto segments = visibleSegments();
    // The larger of the visible count and the stored count: if one of three segments is hidden
    // before the next layout, slots stay a third of the width and the capsule keeps its size.
    const CGFloat slots = std::max<CGFloat>(std::max<CGFloat>(CGFloat(segments.size()), 1), m_capsuleSegmentCount);
    const CGFloat width = area.size.width / slots;
    // A frame of the sweep brings its own position; otherwise the timed or resting one is used.
    // Position 1.5 with slots 100 wide puts the capsule at x = 150.
    const CGFloat position = m_renderIndex ? *m_renderIndex : glidePosition();
    const CGRect capsule = CGRectMake(position * width, 0, width, area.size.height);
    if (auto fore = painter("qxForePainter"))
        fore->drawInRect(capsule, std::nullopt);
    auto current = GraphicsContext::current();
    auto* context = current ? current->drawingContext() : nullptr;
    if (!context)
        return;
    context->save();
    context->beginPath();
    // The clip to the capsule's shape lets the white titles show only where the capsule lies, so a
    // title it half covers is white on that half alone.
    context->addRoundedRect(capsule, capsule.size.height * 0.5);
    context->clipToPath(platform::graphics::FillRule::NonZero);
    const auto styles = vlParentStyles();
    const bool key = std::find(styles.begin(), styles.end(), "keyWindow") != styles.end();
    const auto info = vlInfo();
    // Without info the scene counts as active.
    if (key && !(info && info->boolForKey("qxScenePhaseInactive", false)))
        for (size_t j = 0; j < segments.size(); ++j)
            drawSegmentTitle(*segments[j], CGRectMake(CGFloat(j) * width, 0, width, area.size.height));
    context->restore();
}

void QXSegmentedControlView::renderCapsuleFrame(CGFloat position)
{
    // Set for this one drawing and reset after it, so that later live draws follow glidePosition
    // again. The stored glide state is not touched.
    m_renderIndex = position;
    const CGRect overlay = capsuleOverlay()->bounds();
    drawCapsule(CGRectMake(0, 0, overlay.size.width, overlay.size.height));
    m_renderIndex.reset();
}

void QXSegmentedControlView::drawSegmentTitle(View& segment, CGRect slot) const
{
    // Title and font size are read from the view inside the focus-ring wrappers, as the value is
    // in selectedSegmentIndex.
    auto source = sourceView(std::static_pointer_cast<View>(segment.shared_from_this()));
    auto info = source ? infoOf(*source) : nullptr;
    const auto* title = info ? info->objectForKey("qxTitle") : nullptr;
    if (!title || !title->string() || title->string()->empty())
        return;
    auto current = GraphicsContext::current();
    auto* context = current ? current->drawingContext() : nullptr;
    if (!context)
        return;
    const auto font = platform::graphics::Font::system(info->floatForKey("qxSegmentFontSize", kDefaultFontSize),
        platform::graphics::fontWeightNearest(kTitleWeight));
    // Measured in a box far larger than a slot, so the slot's width does not limit the text.
    const CGSize size = platform::appkit::sizeWithString(*title->string(), font, CGRectMake(0, 0, 1e6, 1e6), 2);
    // Centred on the slot: a title 40 wide in a slot from 100 to 200 starts at 130, and one wider
    // than its slot runs over equally on both sides.
    const CGRect at = CGRectMake(CGRectGetMidX(slot) - size.width / 2, CGRectGetMidY(slot) - size.height / 2, size.width, size.height);
    platform::appkit::drawString(*context, *title->string(), {font, platform::graphics::Color::white(), 0, 0, 2}, at);
}
