// TNQXMarkupPopoverWindow: showing and hiding with the scale-out, ordering out and closing around it, the sheets of a
// leaving popover, the warp back into the target, and where on a target a closing popover aims.
#include "TNQXMarkupPopoverWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/AppKit/MainThreadChecker.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Transaction.h"

#include "MWModifierKeys.h"
#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "QXMarkupHoverKeyDriver.h"
#include "TNAnimationStatus.h"

using platform::appkit::Screen;
using platform::appkit::Window;
using platform::quartz::Transaction;

namespace {

// Time between a popover going out and its sheets getting their alpha back; used by
// restoreHiddenSheetsLater().
constexpr auto kSheetRestoreDelay = std::chrono::milliseconds(100);
// Time the finished warp stays on the ordered-out window before stopWarp() takes it off.
constexpr auto kWarpReleaseDelay = std::chrono::milliseconds(100);

// One callback shared by every popover, empty until setStatusButtonTarget() fills it.
// genieTarget() therefore tests the function itself before calling it.
TNQXMarkupPopoverWindow::StatusButtonTarget& statusButtonTarget()
{
    static TNQXMarkupPopoverWindow::StatusButtonTarget target;
    return target;
}

bool reduceMotion()
{
    return platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion();
}

platform::dispatch::Duration secondsAsDuration(double seconds)
{
    return std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(seconds));
}

} // namespace

// The slot is filled once, by the first popover built, because the initialiser of a function-local
// static runs a single time. Windows of other classes are handed on to the answer installed
// before.
TNQXMarkupPopoverWindow::TNQXMarkupPopoverWindow(Key key, CGRect contentRect)
    : QXMarkupPopoverWindow(key, contentRect)
{
    // The hover of the markup below counts a popover that always looks key as the key window.
    static const bool alwaysKeyTold = QXMarkupHoverKeyDriver::windowAlwaysAppearsKeySlot().install(
        "TNQXMarkupPopoverWindow", [](const auto& previous, const Window& window) {
            const auto* popover = dynamic_cast<const TNQXMarkupPopoverWindow*>(&window);
            return popover ? popover->alwaysAppearsKey() : previous(window);
        });
    (void)alwaysKeyTold;
}

// Gates the scale-out in beginScaleOut(); when this is false the hide orders the window out at
// once.
bool TNQXMarkupPopoverWindow::animationAllowed()
{
    return !TNAnimationStatus::disabledByLaunch() && !reduceMotion() && !MWIsVoiceOverActive();
}

// Shift must be the only one of the four modifiers held to slow the run: Shift alone gives 0.8 s,
// Shift with Command gives 0.2 s, as does no key. Modifiers outside the mask are ignored.
double TNQXMarkupPopoverWindow::scaleOutDuration()
{
    constexpr uint64_t modifiers = ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kControlKeyMask
        | ModifierFlagMonitor::kOptionKeyMask | ModifierFlagMonitor::kCommandKeyMask;
    const uint64_t held = ModifierFlagMonitor::shared().modifiersPressed.get() & modifiers;
    return held == ModifierFlagMonitor::kShiftKeyMask ? 0.8 : 0.2;
}

// Showing first undoes whatever an earlier hide left behind (warp, scale-out, hidden sheets, layer
// animations), then the base class changes the state. Hiding goes straight to the base class, and
// the scale-out starts from orderOut(). The notification is posted only when the requested state
// differs from the one before the call.
void TNQXMarkupPopoverWindow::setShown(bool shown)
{
    if (shown) {
        // Set by a child popover around its own hide or close, see the guards below and in
        // close().
        if (m_refusesShowFromChild)
            return;
        if (!isShown()) {
            observeEditorResizeDrags();
            recordMouseDowns();
            m_holdsKeyLookForGenie = false;
            stopWarp();
            // A close() put off until the end of the warp is cancelled too, or the popover would
            // close after being shown again.
            m_closeAfterGenie = false;
            if (m_isScalingOut) {
                // The running scale-out's completions find a newer generation and do nothing.
                ++m_scaleOutGeneration;
                m_isScalingOut = false;
                m_closeAfterScaleOut = false;
                m_holdsKeyLookForGenie = false;
                setIgnoresMouseEvents(false);
                resetScaleOutLayer();
            }
            // Sheets made transparent by the last hide must be opaque again before the window
            // returns; this also makes a pending delayed restore stale.
            restoreHiddenSheets();
            // Set when a scale-out ran to its end: its animations still hold the layer tiny and
            // transparent, so the popover would come up invisible without this reset.
            if (m_scaledOutLayerNeedsReset) {
                m_scaledOutLayerNeedsReset = false;
                resetScaleOutLayer();
            }
            setAnimationBehavior(platform::appkit::kWindowAnimationBehaviorNone);
            applyStyles(true);
            prepareContentForShow();
        }
    } else if (m_holdsShownThroughParentClick) {
        // A hide request is dropped while this hold is set, leaving state and window as they are.
        return;
    }

    const bool wasShown = isShown();
    // Read before the base class runs, so that a window still on screen after a hide, as during
    // the scale-out, can be put back on the level it had.
    const platform::appkit::WindowLevel level = this->level();
    auto parent = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(styleParent());
    // A show request reaching a hidden parent while its child hides is not the user's: ignore it.
    const bool guardParent = !shown && parent && !parent->isShown();
    if (guardParent)
        parent->setRefusesShowFromChild(true);
    // The notification's observers may drop the last other reference to this window.
    auto self = shared_from_this();
    QXMarkupPopoverWindow::setShown(shown);
    if (guardParent)
        parent->setRefusesShowFromChild(false);
    if (!shown && isVisible())
        setLevel(level);
    if (shown != wasShown)
        platform::observation::NotificationCenter::defaultCenter().post(TNQXMarkupPopoverShownDidChangeNotification, self);
}

// The base class goes first, and its failure is returned before any style is applied. Calling this
// again is harmless for the sheet observer, which is registered once.
platform::Result<void> TNQXMarkupPopoverWindow::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto base = QXMarkupPopoverWindow::vlSetInfo(info);
    if (!base)
        return base;
    setIgnoresMouseEvents(false);
    applyStyles(true);
    observeSheetsBeginning();
    return base;
}

void TNQXMarkupPopoverWindow::showForSheet()
{
    if (!isShown())
        setShown(true);
}

// A single observer serves all popovers for the life of the process, so it looks the popover up
// from the notification instead of capturing one.
void TNQXMarkupPopoverWindow::observeSheetsBeginning()
{
    static std::shared_ptr<platform::observation::NotificationCenter::Observer> observer;
    if (observer)
        return;
    // Delivered on the posting thread, before the sheet attaches: the popover must be up by then.
    observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kWindowWillBeginSheetNotification, nullptr, nullptr,
        [](const platform::observation::Notification& notification) {
            platform::appkit::requireMainThread("NSWindowWillBeginSheetNotification");
            auto window = std::static_pointer_cast<Window>(notification.object);
            if (!window)
                return;
            // Climbs from a sheet to the window at the bottom of the stack: for a sheet beginning
            // on another sheet of a popover, it is the popover that gets shown.
            while (auto parent = window->sheetParent())
                window = parent;
            if (auto popover = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(window))
                popover->showForSheet();
        });
}

// May leave the window on screen: during a running scale-out or warp nothing more is done, since
// the end of that run orders the window out through the base class. Otherwise a scale-out is tried
// first, and the window goes at once when none can start.
void TNQXMarkupPopoverWindow::orderOut()
{
    finishBodyGlide();
    if (m_isScalingOut || warpIsRunning())
        return;
    // After a finished scale-out the layer still carries its end state, so no second run starts
    // until the next show has reset it.
    if (!m_scaledOutLayerNeedsReset && beginScaleOut())
        return;
    QXMarkupPopoverWindow::orderOut();
}

// While a warp or a scale-out runs, the close is only noted, and warpGenieDidFinish() or
// finishScaleOut() carries it out. Closing straight away would cut the animation short.
void TNQXMarkupPopoverWindow::close()
{
    finishBodyGlide();
    if (warpIsRunning()) {
        m_closeAfterGenie = true;
        return;
    }
    if (m_isScalingOut) {
        m_closeAfterScaleOut = true;
        return;
    }
    // A field that will not give up its edit must not keep the editor in a window that is going.
    if (std::dynamic_pointer_cast<platform::appkit::TextView>(firstResponder()) && !makeFirstResponder(nullptr))
        endEditingFor(nullptr);
    // The same guard as in setShown(): a parent that is already hidden must not be brought back by
    // its closing child.
    auto parent = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(styleParent());
    const bool guardParent = parent && !parent->isShown();
    if (guardParent)
        parent->setRefusesShowFromChild(true);
    QXMarkupPopoverWindow::close();
    if (guardParent)
        parent->setRefusesShowFromChild(false);
}

// Returns true when a run has started, and the caller must then leave the window on screen. The
// shown state has to be false already, so an orderOut() on a popover that still counts as shown
// does not animate. An empty layer is refused as well, having nothing to scale.
bool TNQXMarkupPopoverWindow::beginScaleOut()
{
    const auto& content = contentView();
    const auto layer = content ? content->layer() : nullptr;
    if (isShown() || !isVisible() || !m_animatesHide || !animationAllowed() || !layer
        || !(layer->bounds().size.width > 0 && layer->bounds().size.height > 0))
        return false;
    hideAttachedPopovers();
    hideAttachedSheets();
    m_isScalingOut = true;
    // Numbers this run, so that completions left over from an earlier one are recognised in
    // finishScaleOut().
    const int generation = ++m_scaleOutGeneration;
    // Remembered for resetScaleOutLayer(), which gives the shadow back at the next show.
    m_shadowBeforeScaleOut = hasShadow();
    setHasShadow(false);
    // The window stays on screen during the run although it is hidden by state, so it must not
    // take clicks.
    setIgnoresMouseEvents(true);
    const double duration = scaleOutDuration();

    auto self = std::static_pointer_cast<TNQXMarkupPopoverWindow>(shared_from_this());
    // Whichever comes first ends the run; the other finds nothing to do.
    Transaction::begin(std::nullopt, [self, generation] { self->finishScaleOut(generation); });
    // The transaction's completion holds the window strongly and keeps it alive through the run,
    // while this timer holds it weakly and does nothing once it is gone.
    platform::dispatch::Queue::main()->after(secondsAsDuration(duration),
        [weak = std::weak_ptr<TNQXMarkupPopoverWindow>(self), generation] {
            if (auto window = weak.lock())
                window->finishScaleOut(generation);
        });
    auto scale = platform::quartz::BasicAnimation::animationWithKeyPath("transform");
    scale->setFromValue(CATransform3DIdentity);
    scale->setToValue(scaleOutTransform(0.01));
    scale->setDuration(duration);
    scale->setTimingFunction(platform::quartz::TimingFunction::easeInEaseOut());
    // Filling forwards without removal keeps the layer at its end values until the window is
    // ordered out; otherwise the content would flash back at full size for a moment.
    scale->setFillMode(platform::quartz::FillMode::Forwards);
    scale->setRemovedOnCompletion(false);
    layer->addAnimation(scale, kScaleOutKey);
    auto fade = platform::quartz::BasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(1.0);
    fade->setToValue(0.0);
    // The fade ends before the scaling does: at 0.15 s of a 0.2 s run, at 0.6 s of a 0.8 s one.
    fade->setDuration(0.75 * duration);
    fade->setTimingFunction(platform::quartz::TimingFunction::easeInEaseOut());
    fade->setFillMode(platform::quartz::FillMode::Forwards);
    fade->setRemovedOnCompletion(false);
    layer->addAnimation(fade, kFadeOutKey);
    Transaction::commit();
    return true;
}

// Reached twice for a run, from the transaction and from the timer. The first call clears
// m_isScalingOut, so the second returns here, as does a call from a run that a new show cancelled.
void TNQXMarkupPopoverWindow::finishScaleOut(int generation)
{
    if (generation != m_scaleOutGeneration || !m_isScalingOut)
        return;
    const bool closeAfter = m_closeAfterScaleOut;
    m_isScalingOut = false;
    m_closeAfterScaleOut = false;
    m_holdsKeyLookForGenie = false;
    // The base version is called directly: the window is still visible and the flags are clear, so
    // the override could start another scale-out.
    QXMarkupPopoverWindow::orderOut();
    setIgnoresMouseEvents(false);
    restoreHiddenSheetsLater();
    // The finished animations stay on the invisible layer until the next show takes them off.
    m_scaledOutLayerNeedsReset = true;
    if (closeAfter)
        close();
}

// The animations never changed the layer's own transform and opacity, so removing them brings back
// the normal look. The shadow value comes from beginScaleOut(), so this must follow a run.
void TNQXMarkupPopoverWindow::resetScaleOutLayer()
{
    if (const auto& content = contentView(); content && content->layer()) {
        content->layer()->removeAnimationForKey(kScaleOutKey);
        content->layer()->removeAnimationForKey(kFadeOutKey);
    }
    setHasShadow(m_shadowBeforeScaleOut);
}

// The point that stays fixed while the popover shrinks, in layer coordinates. A pivot set by
// closeToTarget() wins; next comes the middle of the target's edge facing an attached popover;
// failing both, the centre of the layer. Example: with a target spanning x 100 to 140 and y 200 to
// 220 and the popover below it, the screen point is (120, 200).
CGPoint TNQXMarkupPopoverWindow::scaleOutPivot() const
{
    const auto& content = contentView();
    if (!content || !content->layer())
        return CGPointZero;
    const CGRect bounds = content->layer()->bounds();
    std::optional<CGPoint> onScreen = m_scaleOutScreenPivot;
    const CGRect target = targetScreenRect();
    if (!onScreen && state() == kStateAttached && hasTarget() && !CGRectEqualToRect(target, CGRectZero)) {
        const CGPoint c = CGPointMake(CGRectGetMidX(target), CGRectGetMidY(target));
        switch (orientation()) {
        case kOrientationRight: onScreen = CGPointMake(CGRectGetMaxX(target), c.y); break;
        case kOrientationAbove: onScreen = CGPointMake(c.x, CGRectGetMaxY(target)); break;
        case kOrientationLeft: onScreen = CGPointMake(CGRectGetMinX(target), c.y); break;
        case kOrientationNone:
        case kOrientationBelow: onScreen = CGPointMake(c.x, CGRectGetMinY(target)); break;
        default: break;
        }
    }
    if (!onScreen)
        return CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds));
    // Screen → window → the content view → its layer (top left, y down).
    const CGPoint inContent = content->convertPointFromView(convertPointFromScreen(*onScreen), nullptr);
    const CGPoint inLayer = content->convertPointToLayer(inContent);
    // A target normally lies outside the popover, so the point is pulled to the nearest place
    // within the layer's bounds.
    return CGPointMake(std::clamp(inLayer.x, CGRectGetMinX(bounds), CGRectGetMaxX(bounds)),
        std::clamp(inLayer.y, CGRectGetMinY(bounds), CGRectGetMaxY(bounds)));
}

// A layer scales about its anchor point, so a translation is added that keeps the pivot in place.
// Example: for a layer 200 wide with its origin at 0 and its anchor in the middle (x 100), a pivot
// at x 150 and scale 0.01 give m41 = 50 × 0.99 = 49.5, and the pivot lands on 100 + 0.5 + 49.5 =
// 150.
CATransform3D TNQXMarkupPopoverWindow::scaleOutTransform(double scale) const
{
    const auto& content = contentView();
    if (!content || !content->layer())
        return CATransform3DIdentity;
    const auto& layer = content->layer();
    const CGRect bounds = layer->bounds();
    const CGPoint pivot = scaleOutPivot();
    const CGPoint anchor = CGPointMake(bounds.origin.x + bounds.size.width * layer->anchorPoint().x,
        bounds.origin.y + bounds.size.height * layer->anchorPoint().y);
    CATransform3D transform = CATransform3DIdentity;
    transform.m11 = scale;
    transform.m22 = scale;
    transform.m41 = (pivot.x - anchor.x) * (1 - scale);
    transform.m42 = (pivot.y - anchor.y) * (1 - scale);
    return transform;
}

// Walks down the chain of sheets upon sheets and makes each visible one transparent, keeping its
// alpha. The new generation makes a pending delayed restore stale.
void TNQXMarkupPopoverWindow::hideAttachedSheets()
{
    ++m_sheetHideGeneration;
    for (auto sheet = attachedSheet(); sheet; sheet = sheet->attachedSheet()) {
        // A sheet already at alpha 0 is skipped, so a second hide before the restore cannot record
        // 0 as the value to go back to.
        if (sheet->isVisible() && sheet->alphaValue() > 0) {
            m_sheetsHiddenForHide.push_back({sheet, sheet->alphaValue()});
            sheet->setAlphaValue(0);
        }
    }
}

void TNQXMarkupPopoverWindow::restoreHiddenSheets()
{
    ++m_sheetHideGeneration;
    for (const HiddenSheet& hidden : m_sheetsHiddenForHide)
        if (auto sheet = hidden.sheet.lock())
            sheet->setAlphaValue(hidden.alpha);
    m_sheetsHiddenForHide.clear();
}

// Gives the sheets back once the window is off screen. The list is copied into the block because
// the popover, and its own list with it, may be gone by then.
void TNQXMarkupPopoverWindow::restoreHiddenSheetsLater()
{
    if (m_sheetsHiddenForHide.empty())
        return;
    Transaction::flush();
    platform::dispatch::Queue::main()->after(kSheetRestoreDelay,
        [weak = std::weak_ptr<TNQXMarkupPopoverWindow>(std::static_pointer_cast<TNQXMarkupPopoverWindow>(shared_from_this())),
            sheets = m_sheetsHiddenForHide, generation = m_sheetHideGeneration] {
            auto window = weak.lock();
            if (!window) {
                // The popover has gone; its sheets must not stay invisible.
                for (const HiddenSheet& hidden : sheets)
                    if (auto sheet = hidden.sheet.lock())
                        sheet->setAlphaValue(hidden.alpha);
                return;
            }
            // A newer hide or restore has changed the generation, and a window visible again is
            // not touched here, as setShown() has its own restore.
            if (window->m_sheetHideGeneration == generation && !window->isVisible())
                window->restoreHiddenSheets();
        });
}

// Takes the warp off the window before letting go of it; does nothing without one.
void TNQXMarkupPopoverWindow::stopWarp()
{
    if (m_warpGenie)
        m_warpGenie->restore();
    m_warpGenie.reset();
}

// Returns false when no warp can run: under VoiceOver, without a screen, with reduced motion or
// when none can be created. closeToTarget() then falls back to performGenieToTarget().
bool TNQXMarkupPopoverWindow::startWarpGenie(CGPoint point, double duration)
{
    m_holdsKeyLookForGenie = false;
    stopWarp();
    if (MWIsVoiceOverActive() || !screen() || reduceMotion())
        return false;
    auto genie = TNWindowWarpGenie::create(shared_from_this(), point, duration);
    if (!genie)
        return false;
    m_warpGenie = genie;
    hideAttachedSheets();
    // Both references are weak: the window owns the warp, and a strong one held by the warp's
    // completion would keep the two alive through each other.
    genie->startWithCompletion(
        [weak = std::weak_ptr<TNQXMarkupPopoverWindow>(std::static_pointer_cast<TNQXMarkupPopoverWindow>(shared_from_this())),
            weakGenie = std::weak_ptr<TNWindowWarpGenie>(genie)] {
            auto window = weak.lock();
            auto warp = weakGenie.lock();
            if (window && warp)
                window->warpGenieDidFinish(warp);
        });
    return true;
}

void TNQXMarkupPopoverWindow::warpGenieDidFinish(const std::shared_ptr<TNWindowWarpGenie>& genie)
{
    // Called on the base class because the override returns early while a warp counts as running.
    QXMarkupPopoverWindow::orderOut();
    m_holdsKeyLookForGenie = false;
    Transaction::flush();
    // The window stays warped and transparent while it is out; the warp is taken off a moment later.
    platform::dispatch::Queue::main()->after(kWarpReleaseDelay,
        [weak = std::weak_ptr<TNQXMarkupPopoverWindow>(std::static_pointer_cast<TNQXMarkupPopoverWindow>(shared_from_this())),
            weakGenie = std::weak_ptr<TNWindowWarpGenie>(genie)] {
            auto window = weak.lock();
            // A show in the meantime has dropped this warp, and a later close may have started
            // another, which must not be stopped by the old timer. The null test comes first
            // because two empty pointers would compare equal.
            if (!window || !window->m_warpGenie || window->m_warpGenie != weakGenie.lock())
                return;
            window->m_holdsKeyLookForGenie = false;
            window->stopWarp();
        });
    restoreHiddenSheetsLater();
    if (m_closeAfterGenie) {
        m_closeAfterGenie = false;
        close();
    }
}

// Keeps a value away from the ends of an edge. The inset is a fifth of the span from 60 points up,
// 12 points between 24 and 60, and half the span below that, which leaves just the midpoint.
// Examples from 0: a span of 100 allows 20 to 80, so 95 becomes 80; a span of 40 allows 12 to 28;
// a span of 20 always gives 10.
double TNQXMarkupPopoverWindow::clampIntoEdge(double value, double low, double high)
{
    const double span = high - low;
    double inset = span / 2;
    if (span / 5 >= 12)
        inset = span / 5;
    else if (span / 2 > 12)
        inset = 12;
    // The upper limit is never let below the lower one, which std::clamp requires; rounding could
    // otherwise cross them when the inset is half the span.
    return std::clamp(value, low + inset, std::max(low + inset, high - inset));
}

// Picks the point on target r that faces the popover's frame f. A positive value is the gap along
// that axis, and the wider gap chooses the edge, the horizontal one on a tie. Example: r spans x 0
// to 100 and y 0 to 20, f spans x 300 to 500 and y 0 to 200; the horizontal gap is 200, the
// vertical value is -20, so the point is (100, 10) on r's right edge.
CGPoint TNQXMarkupPopoverWindow::genieTargetPoint(CGRect r, CGRect f)
{
    const double vertical = std::max(CGRectGetMinY(f) - CGRectGetMaxY(r), CGRectGetMinY(r) - CGRectGetMaxY(f));
    const double horizontal = std::max(CGRectGetMinX(f) - CGRectGetMaxX(r), CGRectGetMinX(r) - CGRectGetMaxX(f));
    // Without a gap on either axis the two overlap or touch, and no edge faces the popover.
    if (!(vertical > 0) && !(horizontal > 0))
        return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    if (horizontal >= vertical) {
        const double x = CGRectGetMidX(r) <= CGRectGetMidX(f) ? CGRectGetMaxX(r) : CGRectGetMinX(r);
        return CGPointMake(x, clampIntoEdge(CGRectGetMidY(f), CGRectGetMinY(r), CGRectGetMaxY(r)));
    }
    const double y = CGRectGetMidY(r) <= CGRectGetMidY(f) ? CGRectGetMaxY(r) : CGRectGetMinY(r);
    return CGPointMake(clampIntoEdge(CGRectGetMidX(f), CGRectGetMinX(r), CGRectGetMaxX(r)), y);
}

void TNQXMarkupPopoverWindow::setStatusButtonTarget(StatusButtonTarget target)
{
    statusButtonTarget() = std::move(target);
}

// Searches level by level, so the match nearest the content view wins. Edges are compared on the
// screen and must each differ by less than a point. Returns null when nothing fits or the window
// has no content view.
std::shared_ptr<platform::appkit::View> TNQXMarkupPopoverWindow::findTargetView(const Window& window, CGRect rect)
{
    std::vector<std::shared_ptr<platform::appkit::View>> level;
    if (window.contentView())
        level.push_back(window.contentView());
    const CGPoint centre = CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect));
    while (!level.empty()) {
        std::vector<std::shared_ptr<platform::appkit::View>> next;
        for (const auto& view : level) {
            if (!view->isHidden()) {
                const CGRect c = window.convertRectToScreen(view->convertRectToView(view->bounds(), nullptr));
                bool matches = std::abs(CGRectGetMinX(c) - CGRectGetMinX(rect)) < 1 && std::abs(CGRectGetMaxX(c) - CGRectGetMaxX(rect)) < 1;
                // A target of no height is an edge segment and cannot match a view's top and
                // bottom. Its centre has to lie within the view instead, which is widened by a
                // point above and below because CGRectContainsPoint leaves out a rectangle's
                // maximum edges.
                if (rect.size.height != 0)
                    matches = matches && std::abs(CGRectGetMinY(c) - CGRectGetMinY(rect)) < 1
                        && std::abs(CGRectGetMaxY(c) - CGRectGetMaxY(rect)) < 1;
                else
                    matches = matches && CGRectContainsPoint(CGRectInset(c, 0, -1), centre);
                if (matches)
                    return view;
            }
            next.insert(next.end(), view->subviews().begin(), view->subviews().end());
        }
        level = std::move(next);
    }
    return nullptr;
}

void TNQXMarkupPopoverWindow::performClose(const void* sender)
{
    if (!closeToTarget())
        QXMarkupPopoverWindow::performClose(sender);
}

// Tries in turn the provider, the parent window, the frontmost other window under the target, and
// the status button. Without any of them it answers the popover's own centre and no view, which
// closeToTarget() turns into a plain shrink.
TNQXMarkupPopoverWindow::GenieAim TNQXMarkupPopoverWindow::genieTarget() const
{
    const CGRect frame = this->frame();
    if (m_genieTargetProvider) {
        const std::optional<TNGenieTarget> target = m_genieTargetProvider();
        if (!target)
            return {nullptr, CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame))};
        return {target->view.lock(), genieTargetPoint(target->frame, frame)};
    }
    const CGRect t = targetScreenRect();
    CGPoint point = CGPointMake(CGRectGetMidX(t), CGRectGetMidY(t));
    std::shared_ptr<Window> g = styleParent();
    if (!g)
        g = parentWindow();
    if (g && g->isVisible()) {
        if (CGRectContainsPoint(g->frame(), point))
            return {findTargetView(*g, t), genieTargetPoint(t, frame)};
        // The target's centre is not over the visible parent, so the parent's middle stands in,
        // with no view to receive the warp.
        return {nullptr, CGPointMake(CGRectGetMidX(g->frame()), CGRectGetMidY(g->frame()))};
    }
    // Reached with a hidden parent or with none. A popover with a hidden parent skips this block
    // and goes on to the status button.
    if (!g && !isApplicationMainPopover() && !CGRectIsEmpty(t)) {
        bool onScreen = false;
        for (const auto& screen : Screen::screens())
            onScreen = onScreen || CGRectContainsPoint(screen->frame(), point);
        if (onScreen) {
            std::shared_ptr<Window> under;
            for (const auto& window : platform::appkit::orderedWindows()) {
                if (window.get() != this && window->isVisible() && CGRectContainsPoint(window->frame(), point)) {
                    under = window;
                    break;
                }
            }
            return {under ? findTargetView(*under, t) : nullptr, CGPointMake(CGRectGetMidX(t), CGRectGetMinY(t))};
        }
    }
    const auto status = statusButtonTarget() ? statusButtonTarget()() : std::nullopt;
    if (!status)
        return {nullptr, CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame))};
    return {status->second, CGPointMake(CGRectGetMidX(status->first), CGRectGetMinY(status->first))};
}

// Closes a pinned popover toward its target, by shrinking it or by warping it. Returns false when
// it is not pinned, not shown or already on its way, and performClose() then takes the base
// class's route.
bool TNQXMarkupPopoverWindow::closeToTarget()
{
    if (state() != kStatePinned || !isShown() || isGenieing() || warpIsRunning())
        return false;
    // Hiding may drop the last other reference to this window.
    auto self = std::static_pointer_cast<TNQXMarkupPopoverWindow>(shared_from_this());
    // Settled before the state changes and the hide below, both of which could alter what the aim
    // is worked out from.
    const GenieAim aim = genieTarget();
    hideAttachedPopovers();
    setState(kStateTornOff);
    const CGRect frame = this->frame();
    const bool inside = CGRectContainsPoint(frame, aim.point);
    const bool atCentre = aim.point.x == CGRectGetMidX(frame) && aim.point.y == CGRectGetMidY(frame);
    // A warp needs a point outside the frame to travel to. With the point inside, or with warps
    // turned off, the popover shrinks through the ordinary scale-out.
    const bool shrink = !TNWindowWarpGenie::isEnabled() || (aim.view ? inside : (inside || atCentre));
    const bool receives = aim.view && !MWIsVoiceOverActive() && !reduceMotion();
    if (shrink) {
        m_holdsKeyLookForGenie = false;
        stopWarp();
        // Read before hiding, since a window that is going may lose its key state.
        const bool wasKey = isKeyWindow();
        if (inside) {
            m_scaleOutScreenPivot = aim.point;
            if (TNWindowWarpGenie::isEnabled() && receives)
                TNWindowWarpGenie::playGenieReceive(*aim.view, frame, aim.point, scaleOutDuration(), 1.0);
        } else {
            m_scaleOutScreenPivot.reset();
        }
        m_animatesHide = true;
        // Hiding is allowed just for this call and shut off again right after it.
        setAllowHide(true);
        setShown(false);
        setAllowHide(false);
        // The pivot is read while the scale-out is set up. Left in place, it would override the
        // target in scaleOutPivot() at later hides.
        m_scaleOutScreenPivot.reset();
        if (inside)
            passKeyToTarget(aim.view, wasKey, m_isScalingOut);
        return true;
    }
    const double duration = MWIsShiftDown() ? 4.0 : 0.65;
    const bool wasKey = isKeyWindow();
    const bool started = startWarpGenie(aim.point, duration);
    if (!started) {
        // Runs a close() that arrived during the fallback, as warpGenieDidFinish() does for a real
        // warp.
        performGenieToTarget(aim.point, duration, [weak = std::weak_ptr<TNQXMarkupPopoverWindow>(self)] {
            auto window = weak.lock();
            if (window && window->m_closeAfterGenie) {
                window->m_closeAfterGenie = false;
                window->close();
            }
        });
    }
    // The last argument is the slowdown against the normal duration: 1 at 0.65 s and about 6.15 at
    // 4 s with Shift.
    if (receives)
        TNWindowWarpGenie::playGenieReceive(*aim.view, frame, aim.point, duration, duration / 0.65);
    // Done after the warp has started, so orderOut() finds it running and leaves the window up
    // until it ends.
    setAllowHide(true);
    setShown(false);
    setAllowHide(false);
    passKeyToTarget(aim.view, wasKey, started);
    return true;
}

// Hands the keyboard to the popover holding the target view, provided this one had it and the
// other is visible and can become key. Nothing happens without a view or when the view sits in
// this same window.
void TNQXMarkupPopoverWindow::passKeyToTarget(const std::shared_ptr<platform::appkit::View>& view, bool wasKey, bool hold)
{
    if (!view || !wasKey)
        return;
    auto holder = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(view->window());
    if (!holder || holder.get() == this || !holder->isVisible() || !holder->canBecomeKeyWindow())
        return;
    // Set before the other window becomes key, so the hold is in place when this one loses that
    // status. The end of the scale-out or the warp clears it.
    m_holdsKeyLookForGenie = hold;
    holder->makeKeyWindow();
}

// Ignores the point and the duration: the window goes out at once and the completion, if there is
// one, runs before this returns.
void TNQXMarkupPopoverWindow::performGenieToTarget(CGPoint, double, std::function<void()> completion)
{
    QXMarkupPopoverWindow::orderOut();
    if (completion)
        completion();
}
