/*
 * Runs the main popover's window: its setup, showing and hiding, placing, frame changes during a
 * motion, and resizing by height. install() ties the payload to the model once and subscribes the
 * window to its own state changes and to the application's activity, so that TNQXMainPopoverState
 * follows pinning and visibility. setFrame() and applyFrame() adjust a frame to a running motion
 * and take the inactive overlay along. A resize opens with m_beginResize, passes each height
 * change through m_resize and closes with m_endResize, either when the live drag ends or in a
 * later main queue turn.
 */
#include "TNQXMainPopoverWindow.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/ColorCatalog.h"
#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/SavePanel.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/Layer.h"

#include "AppActivity.h"
#include "MWScreenGeometry.h"
#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXMarkupEnvironmentWindows.h"
#include "QXModelBase.h"
#include "QXMotion.h"
#include "QXObjectFromInfo.h"
#include "QXPopoverChrome.h"
#include "MarkupFlexHostView.h"
#include "QXView.h"
#include "TNQXMainPopoverController.h"

using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Glide channels of a window's frame motion: y and height glide on, x and width end where they are.
constexpr QXMotion::Channels kVerticalChannels = QXMotion::kY | QXMotion::kHeight;
constexpr QXMotion::Channels kHorizontalChannels = QXMotion::kX | QXMotion::kWidth;

platform::dispatch::Duration secondsAsDuration(double seconds)
{
    return std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(seconds));
}

// Depth first: the view, then each subview's subtree in order.
void forEachView(View& view, const std::function<void(View&)>& visit)
{
    visit(view);
    for (const auto& subview : view.subviews())
        forEachView(*subview, visit);
}

} // namespace

// The overlay.

TNQXInactiveOverlayView::TNQXInactiveOverlayView() : View(CGRectZero)
{
    setWantsLayer(true);
    // The backing layer is adopted before layer() is asked for, so that the corner curve can be
    // set right here.
    adoptBackingLayer();
    if (const auto& backing = layer())
        backing->setCornerCurve(platform::graphics::CornerStyle::Continuous);
}

std::shared_ptr<TNQXInactiveOverlayView> TNQXInactiveOverlayView::initWithCoder()
{
    platform::fail("init(coder:) has not been implemented");
}

// The overlay lies above the payload; answering with no view lets clicks reach the payload beneath
// it.
std::shared_ptr<View> TNQXInactiveOverlayView::hitTest(CGPoint)
{
    return nullptr;
}

platform::graphics::Color TNQXInactiveOverlayView::washColour() const
{
    platform::graphics::Color colour;
    // Resolved under the view's own appearance, so a dynamic colour comes out in the variant for
    // this view and not for whichever appearance is current. A missing catalog colour falls back
    // to the window background; the alpha is replaced in both cases.
    effectiveAppearance()->performAsCurrentDrawingAppearance([&] {
        const std::optional<platform::appkit::DynamicColor> named = platform::appkit::ColorCatalog::colorNamed(kColourName);
        colour = named ? named->resolved() : platform::appkit::SystemColors::windowBackgroundColor().resolved();
    });
    colour.alpha = kAlpha;
    return colour;
}

void TNQXInactiveOverlayView::updateLayer()
{
    if (const auto& backing = layer())
        backing->setBackgroundColor(washColour());
}

// The window.

TNQXMainPopoverWindow::ApplicationHooks& TNQXMainPopoverWindow::applicationHooks()
{
    // Allocated once and never freed, so the hooks can still be read while static objects are
    // destroyed at exit.
    static ApplicationHooks& hooks = *new ApplicationHooks();
    return hooks;
}

TNQXMainPopoverWindow::TNQXMainPopoverWindow(Key key, CGRect contentRect)
    : TNQXMarkupPopoverWindow(key, contentRect), m_mainState(TNQXMainPopoverState::shared())
{
    registerKey("level", [this] { return platform::observation::AnyValue(level()); }, nullptr, false);
}

TNQXMainPopoverWindow::~TNQXMainPopoverWindow() = default;

void TNQXMainPopoverWindow::setLevel(platform::appkit::WindowLevel level)
{
    // An unchanged level still goes to the base class but without notices. A real change is
    // bracketed by the two calls, so key observers can read the old value before it and the new
    // one after.
    if (level == this->level())
        return TNQXMarkupPopoverWindow::setLevel(level);
    willChangeValueForKey("level");
    TNQXMarkupPopoverWindow::setLevel(level);
    didChangeValueForKey("level");
}

std::optional<TNGenieTarget> TNQXMainPopoverWindow::rowGenieTarget(const QXModelBase* source) const
{
    // These tests come first, so the row lookup is not asked about a null source or on behalf of a
    // window that is not on screen.
    if (!source || !isShown() || !isVisible() || !m_rowTargets)
        return std::nullopt;
    return m_rowTargets(source);
}

void TNQXMainPopoverWindow::registerInfoClass()
{
    static std::once_flag registered;
    // Runs once per process even with concurrent callers. The classes are declared from parent to
    // child, and the last step lets the window be created by its class name.
    std::call_once(registered, [] {
        QXMarkupPopoverWindow::registerInfoClass();
        QXDeclarePopoverChromeClasses();
        // The payload the controller's markup names.
        TNQXRegisterMarkupFlexHostView();
        platform::runtime::ClassRegistry::declareClass("TNQXMarkupPopoverWindow", "QXMarkupPopoverWindow");
        platform::runtime::ClassRegistry::declareClass("TNQXMainPopoverWindow", "TNQXMarkupPopoverWindow");
        QXRegisterInfoClass("TNQXMainPopoverWindow", [] { return QXPopover::make<TNQXMainPopoverWindow>(); });
    });
}

void TNQXMainPopoverWindow::install(const std::shared_ptr<QXModelBase>& model)
{
    // Without this guard a second call would add another overlay and another activity
    // subscription. The flag is set before the work starts, so a nested call returns too.
    if (m_installed)
        return;
    m_installed = true;
    setAcceptsMouseMovedEvents(true);

    const std::shared_ptr<QXView>& payload = payloadView();
    // shared_from_this() needs an existing shared owner, so install() cannot be moved into the
    // constructor.
    auto self = std::static_pointer_cast<TNQXMainPopoverWindow>(shared_from_this());
    if (payload) {
        if (model) {
            QXMarkupEnvironment environment;
            // The environment already attached is copied and extended, so its other entries
            // survive when the model is added under its own type.
            if (auto carried = QXAttachedEnvironment(*payload))
                environment = *carried;
            environment[QXEnvironmentTypeIdentifier(*model)] = model;
            QXAttachEnvironment(*payload, std::move(environment));
        }
        QXAttachEnvironmentWindow(*payload, {typeid(TNQXMainPopoverWindow), typeid(Window), typeid(QXWindow)}, self);
        if (model) {
            // Bound at once, so the first show does not animate the model's values in.
            QXElement* helper = vlHelperMaybe(*payload);
            if (helper)
                helper->setAnimDisabled(true);
            vlAttachViewsToModel(*payload, model);
            if (helper) {
                model->addChangeObserver(helper->changeObserver());
                helper->setAnimDisabled(false);
            }
        }
    }
    if (!animationAllowed()) {
        if (const auto& content = contentView()) {
            if (QXElement* helper = vlHelperMaybe(*content)) {
                helper->setAnimDisabled(true);
                helper->pushEffectiveAnimDisabled();
            }
        }
    }
    setCollectionBehavior(kCollectionBehavior);
    setPinOnTearOff(true);

    // The window's own callbacks hold it weakly; a strong pointer in them would form a cycle and
    // keep the window alive.
    std::weak_ptr<TNQXMainPopoverWindow> weak = self;
    setOnHidden([weak] {
        if (auto window = weak.lock())
            window->setMainStateShown(false);
    });
    setOnStateChanged([weak](int state) {
        auto window = weak.lock();
        if (!window)
            return;
        // Every state other than kStatePinned counts as unpinned here, so going from pinned to
        // torn off sends false on pinnedChanges.
        window->m_mainState.setPinned(state == kStatePinned);
        window->setHidesOnDeactivate(false);
        window->applyStationaryRule();
        if (const auto& levels = applicationHooks().updateWindowLevels)
            levels();
    });
    // Comes after the state callback is in place. The shared state is already pinned, so the
    // callback's setPinned() changes and sends nothing; the frame is placed once the window has
    // its pinned state.
    if (m_mainState.isPinned()) {
        setState(kStatePinned);
        m_mainState.restorePlacementOf(*this);
    }
    // Needed besides the call in the state callback, because an unpinned window does not go
    // through setState() here.
    applyStationaryRule();
    installInactiveOverlay();
}

void TNQXMainPopoverWindow::applyStationaryRule()
{
    using platform::appkit::kWindowCollectionBehaviorStationary;
    const auto behaviour = collectionBehavior();
    // Pinned clears the stationary bit and every other state sets it; the remaining behaviour bits
    // are kept.
    setCollectionBehavior(state() == kStatePinned ? (behaviour & ~kWindowCollectionBehaviorStationary)
                                                  : (behaviour | kWindowCollectionBehaviorStationary));
}

void TNQXMainPopoverWindow::installInactiveOverlay()
{
    const std::shared_ptr<QXView>& payload = payloadView();
    // The overlay becomes a sibling directly above the payload, so it needs the payload's
    // superview. Without one no overlay is made, which is why its users test inactiveOverlay()
    // first.
    const std::shared_ptr<View> container = payload ? payload->superview() : nullptr;
    if (!container)
        return;
    auto overlay = std::make_shared<TNQXInactiveOverlayView>();
    overlay->setCornerRadius(cornerRadius());
    if (const auto& backing = overlay->layer())
        backing->setCornerRadius(cornerRadius());
    overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(overlay, platform::appkit::WindowOrderingMode::Above, payload);
    using platform::appkit::LayoutAttribute;
    using platform::appkit::LayoutConstraint;
    using platform::appkit::LayoutRelation;
    for (LayoutAttribute edge : {LayoutAttribute::Leading, LayoutAttribute::Trailing, LayoutAttribute::Top, LayoutAttribute::Bottom})
        LayoutConstraint::make(overlay, edge, LayoutRelation::Equal, payload, edge, 1, 0)->setActive(true);
    m_inactiveOverlay = overlay;
    syncOverlayFrame();

    std::weak_ptr<TNQXMainPopoverWindow> weak = std::static_pointer_cast<TNQXMainPopoverWindow>(shared_from_this());
    m_cancellables.insert(AppActivity::shared()->appActive.publisher().removeDuplicates().sink([weak](bool active) {
        auto window = weak.lock();
        if (!window)
            return;
        // Numbers each activity change so that a delayed block can tell whether it is still the
        // latest. Going inactive as change 4 and active as change 5 leaves the block holding 4
        // with nothing to do. Hiding happens at once; only showing waits.
        const uint64_t change = ++window->m_activityChanges;
        if (active) {
            if (auto shown = window->inactiveOverlay())
                shown->setHidden(true);
            return;
        }
        platform::dispatch::Queue::main()->after(secondsAsDuration(kOverlayDelay), [weak, change] {
            auto later = weak.lock();
            if (!later || later->m_activityChanges != change || later->isScalingOut() || AppActivity::shared()->appActive.get())
                return;
            if (auto shown = later->inactiveOverlay()) {
                // The payload may have moved or been resized during the delay, so the frame is
                // matched before the overlay appears.
                later->syncOverlayFrame();
                shown->setHidden(false);
            }
        });
    }));
}

void TNQXMainPopoverWindow::setMainStateShown(bool shown)
{
    m_mainState.setShown(shown);
    // Against what was last told, so that a change someone else wrote into the state is told when this window follows it.
    if (m_toldMainStateShown == shown)
        return;
    // Stored before the send, so a subscriber that calls back with the same value does not set off
    // a second one.
    m_toldMainStateShown = shown;
    mainStateShownChanges.send(shown);
}

void TNQXMainPopoverWindow::syncOverlayFrame()
{
    // The edge constraints say where it belongs; their positions are not solved here, so its frame follows the payload's.
    auto overlay = inactiveOverlay();
    const std::shared_ptr<QXView>& payload = payloadView();
    if (overlay && payload && !CGRectEqualToRect(overlay->frame(), payload->frame()))
        overlay->setFrame(payload->frame());
}

void TNQXMainPopoverWindow::show(bool attached)
{
    setAnimatesHide(true);
    setMainStateShown(true);
    // Overlay, orientation and state are chosen only on the way from hidden to shown; calling
    // show() on a popover already up does not switch it between attached and torn off.
    if (!isShown()) {
        if (auto overlay = inactiveOverlay())
            overlay->setHidden(AppActivity::shared()->appActive.get());
        setOrientation(kOrientationBelow);
        // A pinned popover keeps its state. Otherwise the state is set only when it differs.
        if (!m_mainState.isPinned()) {
            const int wanted = attached ? kStateAttached : kStateTornOff;
            if (state() != wanted)
                setState(wanted);
        }
    }
    // A pinned window keeps its own place instead of following a target, so it is pulled back onto
    // a screen before it is shown. An empty frame has no place to keep and is left alone.
    if (isPinned() && !CGRectIsEmpty(frame()))
        setFrame(ensureFrameOnscreen(frame()), false);
    setShown(true);
    syncOverlayFrame();
}

void TNQXMainPopoverWindow::placeRestoredFrame(CGRect frame)
{
    // The frame was stored on the screens of the last run: a display removed since would leave it out of reach.
    setFrame(constrainFrameRect(ensureFrameOnscreen(frame), screen()), false);
}

void TNQXMainPopoverWindow::attachToRect(const std::shared_ptr<View>& view, CGRect rect)
{
    setOrientation(kOrientationBelow);
    // The rectangle can be converted to screen coordinates only through the view's window. The
    // target is set before show(true), so the popover already has it when it appears.
    if (const std::shared_ptr<Window> window = view ? view->window() : nullptr) {
        setTargetScreenRect(window->convertRectToScreen(rect));
        show(true);
        return;
    }
    clearTarget();
    const CGRect onScreen = ensureFrameOnscreen(frame());
    // Keeps the top edge of the corrected frame with the window's present height: a top at 900 and
    // a height of 300 give an origin y of 600.
    setFrameOrigin(CGPointMake(CGRectGetMinX(onScreen), CGRectGetMaxY(onScreen) - frame().size.height));
    show(false);
}

CGRect TNQXMainPopoverWindow::targetRect() const
{
    CGRect target = TNQXMarkupPopoverWindow::targetRect();
    // A target with width but no height would count as an empty rectangle, so 40 by 0 becomes 40
    // by 1. A null target, or one without width, passes unchanged.
    if (!CGRectIsNull(target) && target.size.width > 0 && target.size.height == 0)
        target.size.height = 1;
    return target;
}

double TNQXMainPopoverWindow::tnAttachedBodyMaxY() const
{
    const CGRect target = targetScreenRect();
    const CGPoint centre = CGPointMake(CGRectGetMidX(target), CGRectGetMidY(target));
    // The screen that holds the target's centre decides; if none does, the window's own screen is
    // used, and without that there is no upper limit.
    std::shared_ptr<platform::appkit::Screen> holding;
    for (const auto& candidate : platform::appkit::Screen::screens()) {
        if (CGRectContainsPoint(candidate->frame(), centre)) {
            holding = candidate;
            break;
        }
    }
    if (!holding)
        holding = screen();
    if (!holding)
        return std::numeric_limits<double>::max();
    // The lower of the two edges wins, less one point: a visible top of 875 and a menu bar bottom
    // of 870 give 869.
    const double top = std::min(CGRectGetMaxY(holding->visibleFrame()), holding->menuBarBottomY());
    return top - 1;
}

bool TNQXMainPopoverWindow::canHide() const
{
    if (associatedFlag())
        return false;
    // A modal window anywhere in the application keeps the popover open, not only one that belongs
    // to it.
    if (platform::appkit::Application::shared().modalWindow())
        return false;
    if (platform::appkit::isSavePanel(attachedSheet().get()))
        return false;
    return !hasBlockingChild();
}

void TNQXMainPopoverWindow::hideIfAllowed(bool animated)
{
    if (!isShown() || !canHide())
        return;
    setAnimatesHide(animated && animationAllowed());
    hideAttachedPopovers();
    // Told before the window goes away. The hidden callback reports the same value again, and
    // setMainStateShown() does not send it twice.
    setMainStateShown(false);
    // Leaving the pinned state runs the state callback, which unpins the shared state as well, so
    // the next show() is free to attach the popover again.
    if (isPinned())
        setState(kStateTornOff);
    setShown(false);
}

void TNQXMainPopoverWindow::showForSheet()
{
    if (isShown())
        return;
    if (!isPinned() && !m_mainState.isPinned() && m_presentsFromStatusItem)
        m_presentsFromStatusItem();
    // Asked again because the status item route may just have shown the popover. Only if it did
    // not does the application hook run, or the base class when no hook is set.
    if (isShown())
        return;
    if (const auto& showMain = applicationHooks().showMainPopoverWithActivate)
        showMain(true);
    else
        TNQXMarkupPopoverWindow::showForSheet();
}

void TNQXMainPopoverWindow::contentSizeDidSettle()
{
    TNQXMarkupPopoverWindow::contentSizeDidSettle();
    // While the window still follows its content the size is not final, so the controller is not
    // told yet.
    if (isFollowingContent())
        return;
    if (auto owner = controller())
        owner->popoverContentSizeDidSettle();
}

bool TNQXMainPopoverWindow::contentLayoutUsesTarget() const
{
    // setFrame() raises this flag around its base class call, so a layout during that call does
    // not go by the target.
    return !m_placingImposedWidth && TNQXMarkupPopoverWindow::contentLayoutUsesTarget();
}

bool TNQXMainPopoverWindow::noImposedWidthPause()
{
    // Read anew at each call, so a changed default takes effect without a restart. A missing
    // value, or one that gives no Bool, means false.
    const std::optional<platform::foundation::Value> value = platform::defaults::standardUserDefaults()->objectForKey(kNoImposedWidthPauseKey);
    return value && value->boolValue().value_or(false);
}

void TNQXMainPopoverWindow::setFrame(CGRect frame, bool display)
{
    QXMotion* motion = motionIfExists();
    // Only a width change during a running motion needs the steps below; with the same width, no
    // motion, a motion at rest or the default set, the base class handles the frame alone.
    if (frame.size.width == this->frame().size.width || !motion || !motion->moving() || noImposedWidthPause()) {
        TNQXMarkupPopoverWindow::setFrame(frame, display);
        syncOverlayFrame();
        return;
    }
    m_placingImposedWidth = true;
    setPlacingImposedWidth(*this, true);
    TNQXMarkupPopoverWindow::setFrame(frame, display);
    setPlacingImposedWidth(*this, false);
    m_placingImposedWidth = false;
    const CGRect target = motion->targetFrame();
    const CGRect placed = this->frame();
    // The new x and width hold at once, while y and height keep their goal. Placed at width 340
    // during a glide to height 500, the window stands at 340 and its height goes on to 500.
    motion->setTargetFrame(CGRectMake(placed.origin.x, target.origin.y, placed.size.width, target.size.height), kVerticalChannels);
    motion->finishChannels(kHorizontalChannels);
    syncOverlayFrame();
}

void TNQXMainPopoverWindow::applyFrame(CGRect frame, bool display)
{
    QXMotion* motion = motionIfExists();
    if (motion && motion->moving()) {
        const CGRect target = motion->targetFrame();
        const double off = std::abs(frame.size.height - target.size.height);
        // A height less than one point from the motion's goal is taken as that goal. With a target
        // of y 100 and height 500, a frame of y 100.4 and height 499.6 has the same top, 600, and
        // becomes y 100, height 500.
        if (off > 0 && off < 1) {
            const CGFloat top = CGRectGetMaxY(frame);
            frame.size.height = target.size.height;
            // A top within one point of the target's is held. Otherwise y is taken from the target
            // only if the bottom edge is also more than one point off; a bottom that already fits
            // stays.
            if (std::abs(top - CGRectGetMaxY(target)) <= 1)
                frame.origin.y = top - target.size.height;
            else if (std::abs(CGRectGetMinY(frame) - CGRectGetMinY(target)) > 1)
                frame.origin.y = target.origin.y;
        }
    }
    TNQXMarkupPopoverWindow::applyFrame(frame, display);
    syncOverlayFrame();
}

void TNQXMainPopoverWindow::sendEvent(const Event& event)
{
    // The model's keys go first, except while a sheet is attached. Without a hook, or when it
    // returns false, the event goes on to the base class.
    if (event.type == platform::appkit::EventType::KeyDown && !attachedSheet()) {
        // The model's keys may drop the last other reference to this window.
        auto self = shared_from_this();
        if (const auto& keys = applicationHooks().mainModelHandleKeyDown; keys && keys(event, *this))
            return;
    }
    TNQXMarkupPopoverWindow::sendEvent(event);
}

void TNQXMainPopoverWindow::setQxMotionSuppressed(bool suppressed)
{
    // A repeated call must stop here: suppressing twice would save the forced true as the root's
    // earlier setting and restore that later.
    if (suppressed == m_motionSuppressed)
        return;
    m_motionSuppressed = suppressed;
    const std::shared_ptr<View>& content = contentView();
    if (!content)
        return;
    QXElement* root = vlHelperMaybe(*content);
    if (suppressed) {
        m_savedRootAnimationDisabled = root ? std::optional<bool>(root->animDisabled()) : std::nullopt;
        if (root)
            root->setAnimDisabled(true);
        // The root flag is not the only thing changed: pending layout animations are taken back
        // and running motions cancelled throughout the tree. Ending the suppression restores the
        // root's flag but does not restart those motions.
        forEachView(*content, [](View& view) {
            if (auto* markup = dynamic_cast<QXView*>(&view))
                if (const auto& layout = markup->vlFlexLayout())
                    layout->setAnimateNextLayout(false);
            if (QXElement* helper = vlHelperMaybe(view)) {
                if (QXMotion* motion = helper->motionIfExists())
                    motion->cancel();
                helper->setAnimating(false);
            }
        });
        return;
    }
    if (root) {
        root->setAnimDisabled(m_savedRootAnimationDisabled.value_or(false));
        root->pushEffectiveAnimDisabled();
    }
    m_savedRootAnimationDisabled.reset();
}

QXMarkupAxis TNQXMainPopoverWindow::contentResizeAxes() const
{
    // Only the height is offered, and only on a resizable window, in keeping with
    // windowWillResize(), which holds the width.
    return (styleMask() & platform::appkit::kWindowStyleMaskResizable) ? QXMarkupAxis::y : QXMarkupAxis();
}

// Resizing: only the height, turned into the controller's callbacks.

void TNQXMainPopoverWindow::windowWillStartLiveResize()
{
    m_inLiveResizeSession = true;
    // A tile resize still waiting to finish has already recorded its start size and called
    // m_beginResize, so the drag continues it instead of opening a second one.
    if (m_tileResizeHeight)
        return;
    m_resizeStartSize = frame().size;
    m_beginResize();
}

CGSize TNQXMainPopoverWindow::windowWillResize(CGSize proposed)
{
    if (m_inLiveResizeSession) {
        // The change is measured from the size at the start, not from the last step, and the
        // callback answers with the change it allows: starting at 400 with 520 proposed and 80
        // allowed, the height becomes 480.
        const CGFloat allowed = m_resize(proposed.height - m_resizeStartSize.height, true);
        return CGSizeMake(frame().size.width, m_resizeStartSize.height + allowed);
    }
    // Outside a live drag the first proposal opens the resize; further ones before the queued
    // finish reuse its start size.
    if (!m_tileResizeHeight) {
        m_resizeStartSize = frame().size;
        m_beginResize();
    }
    const CGFloat allowed = m_resize(proposed.height - m_resizeStartSize.height, false);
    m_tileResizeHeight = m_resizeStartSize.height + allowed;
    // Each proposal queues a finish. The first to run takes the stored height, and the others then
    // find none and return.
    platform::dispatch::Queue::main()->async(
        [weak = std::weak_ptr<TNQXMainPopoverWindow>(std::static_pointer_cast<TNQXMainPopoverWindow>(shared_from_this()))] {
            if (auto window = weak.lock())
                window->finishTileResize();
        });
    return CGSizeMake(m_resizeStartSize.width, m_resizeStartSize.height + allowed);
}

void TNQXMainPopoverWindow::finishTileResize()
{
    // If a live drag has begun in the meantime, windowDidEndLiveResize() settles the stored height
    // instead.
    if (!m_tileResizeHeight || m_inLiveResizeSession)
        return;
    // The height is taken out before the callback runs, so a nested call finds nothing left to
    // finish.
    const CGFloat height = *std::exchange(m_tileResizeHeight, std::nullopt);
    (void)m_resize(height - m_resizeStartSize.height, true);
    m_endResize();
}

void TNQXMainPopoverWindow::windowDidResize()
{
    TNQXMarkupPopoverWindow::windowDidResize();
    syncOverlayFrame();
    // Reports the height the window really got, which may differ from the proposed one. A stored
    // tile height holds this back until the drag ends.
    if (m_inLiveResizeSession && !m_tileResizeHeight)
        (void)m_resize(frame().size.height - m_resizeStartSize.height, true);
}

void TNQXMainPopoverWindow::windowDidEndLiveResize()
{
    TNQXMarkupPopoverWindow::windowDidEndLiveResize();
    m_inLiveResizeSession = false;
    // A tile height taken over by the drag is handed on once here; m_endResize then closes the
    // single m_beginResize, whichever path opened it.
    if (m_tileResizeHeight) {
        const CGFloat height = *std::exchange(m_tileResizeHeight, std::nullopt);
        (void)m_resize(height - m_resizeStartSize.height, true);
    }
    m_endResize();
}
