/*
 * Shows, hides, pins and places one popover according to two Boolean key paths of a model. Changes
 * of the model enter through presentedDidChange and pinnedDidChange; changes the user makes to the
 * window come back through the popover's hidden and state callbacks and are written with setBool,
 * whose m_syncing flag stops the echo. The window is built on first use by ensurePopover and kept
 * until invalidate. Anchor views register themselves, and the first usable one becomes the target;
 * without one the popover is shown detached and pinned.
 */
#include "QXMarkupPopoverController.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include "MWScreenGeometry.h"
#include "QXAnimationDriver.h"
#include "QXBuilderRenderer.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfoElement.h"
#include "QXKeyValue.h"
#include "QXModelBase.h"
#include "QXPopoverChrome.h"
#include "QXView.h"
#include "QXWindow.h"
#include "TNKeyStyledWindow.h"
#include "TNQXContainerView.h"
#include "TNQXInfoReaper.h"
#include "TNQXMarkupPopoverWindow.h"
#include "TNSetChildren.h"

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The event selectQuietly marked. Events are values here: the one marked is told by its kind, time, window and place.
std::optional<Event>& quietEvent()
{
    static std::optional<Event> event;
    return event;
}

bool sameEvent(const Event& a, const Event& b)
{
    return a.type == b.type && a.timestamp == b.timestamp && a.windowNumber == b.windowNumber
        && CGPointEqualToPoint(a.locationInWindow, b.locationInWindow) && a.keyCode == b.keyCode;
}

bool isKeyDownOrUp(const std::optional<Event>& event)
{
    return event && (event->type == EventType::KeyDown || event->type == EventType::KeyUp);
}

double roundHalfAway(double value)
{
    // Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::round(value);
}

CGFloat area(CGRect rect)
{
    // Null and empty rectangles count as 0, so the comparisons in orientationForAnchor can use the
    // result of any intersection.
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect))
        return 0;
    return rect.size.width * rect.size.height;
}

std::string integralText(CGRect rect)
{
    // CGRectIntegral grows outward to whole units: (0.5, 0.5, 10, 10) is printed as (0, 0, 11,
    // 11).
    const CGRect whole = CGRectIntegral(rect);
    char text[128];
    std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", whole.origin.x, whole.origin.y, whole.size.width, whole.size.height);
    return text;
}

// The body's top left corner as "{x, y}", and back; none for anything else.
std::string pointText(double x, double y)
{
    char text[96];
    // %g keeps six significant digits, so 1234.5678 is written as 1234.57.
    std::snprintf(text, sizeof text, "{%g, %g}", x, y);
    return text;
}

std::optional<CGPoint> parsePoint(const std::string& text)
{
    double x = 0, y = 0;
    char close = 0;
    // Three conversions are needed, the third being the closing brace: "{10, 20}" passes, "{10,
    // 20" stops at two. %lf also reads infinities and NaN, which the finite checks turn away.
    if (std::sscanf(text.c_str(), " {%lf ,%lf %c", &x, &y, &close) != 3 || close != '}' || !std::isfinite(x)
        || !std::isfinite(y))
        return std::nullopt;
    return CGPoint {x, y};
}

CGRect anchorTargetRect(const View& anchor)
{
    const CGRect bounds = anchor.bounds();
    // An anchor without a size still yields a 1 by 1 target at its origin, so there is a rectangle
    // to point at.
    return bounds.size.width > 0 && bounds.size.height > 0 ? bounds : CGRectMake(0, 0, 1, 1);
}

// The popover window class markup names, and the containers compiled markup wraps content in, made from now on.
void registerPopoverClasses()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXBuilderRenderer::registerBuilderClasses();
        TNQXRegisterContainerView();
        QXMarkupPopoverWindow::registerInfoClass();
        QXDeclarePopoverChromeClasses();
        // A class registered under this name earlier keeps its own maker.
        if (!QXIsInfoClassRegistered("TNQXMarkupPopoverWindow")) {
            platform::runtime::ClassRegistry::declareClass("TNQXMarkupPopoverWindow", "QXMarkupPopoverWindow");
            QXRegisterInfoClass("TNQXMarkupPopoverWindow", [] { return QXPopover::make<TNQXMarkupPopoverWindow>(); });
        }
    });
}

} // namespace

std::shared_ptr<QXMarkupPopoverController> QXMarkupPopoverController::make(const std::shared_ptr<QXModelBase>& model,
    std::string presentedKey, std::optional<std::string> pinnedKey, int preferredOrientation, QXPopoverStyle style,
    Content content)
{
    return std::make_shared<QXMarkupPopoverController>(
        model, std::move(presentedKey), std::move(pinnedKey), preferredOrientation, std::move(style), std::move(content));
}

QXMarkupPopoverController::QXMarkupPopoverController(const std::shared_ptr<QXModelBase>& model, std::string presentedKey,
    std::optional<std::string> pinnedKey, int preferredOrientation, QXPopoverStyle style, Content content)
    : m_model(model)
    , m_presentedKey(std::move(presentedKey))
    , m_pinnedKey(std::move(pinnedKey))
    , m_preferredOrientation(preferredOrientation)
    , m_style(std::move(style))
    , m_content(std::move(content))
{
    // An empty key means the same as no key; later code asks has_value() alone to decide whether
    // the popover can be torn off and pinned.
    if (m_pinnedKey && m_pinnedKey->empty())
        m_pinnedKey.reset();
}

QXMarkupPopoverController::~QXMarkupPopoverController()
{
    removeScrollObservers();
    if (m_mouseUpMonitor)
        Event::removeMonitor(m_mouseUpMonitor);
    // After invalidate both members are null, so the observer is not removed a second time.
    if (m_observedModel && m_element)
        m_observedModel->removeObserver(*m_element->changeObserver());
}

bool QXMarkupPopoverController::isShown() const
{
    return m_popover && m_popover->isShown();
}

// Model access

bool QXMarkupPopoverController::boolForKeyPath(const std::optional<std::string>& keyPath) const
{
    auto model = m_model.lock();
    // A lost model or an absent key path reads as false, as does a value that is neither Boolean
    // nor number.
    if (!model || !keyPath || keyPath->empty())
        return false;
    std::optional<Value> value = QXValueForKeyPath(*model, *keyPath);
    // A number in the model's own terms: a Boolean or any other number.
    if (!value || !(value->isBoolean() || value->isNumber()))
        return false;
    return value->boolValue().value_or(false);
}

void QXMarkupPopoverController::setBool(bool value, const std::optional<std::string>& keyPath)
{
    auto model = m_model.lock();
    // Writing a value the model already has is skipped, which avoids a needless commit and round
    // of notifications.
    if (!model || !keyPath || keyPath->empty() || boolForKeyPath(keyPath) == value)
        return;
    // While this is set, presentedDidChange and pinnedDidChange return at once; otherwise a write
    // made because the popover hid or changed state would drive the popover again.
    m_syncing = true;
    QXSetValueForKeyPath(*model, Value(value), *keyPath);
    model->modelChanged();
    model->commitModel();
    m_syncing = false;
}

bool QXMarkupPopoverController::wantedPinned() const
{
    return m_pinnedKey && boolForKeyPath(m_pinnedKey);
}

// The model's values

void QXMarkupPopoverController::presentedDidChange()
{
    if (m_syncing)
        return;
    if (boolForKeyPath(m_presentedKey))
        presentPopover();
    else if (isShown())
        hidePopover();
}

void QXMarkupPopoverController::pinnedDidChange()
{
    if (m_syncing || !m_popover || !m_popover->isShown())
        return;
    const bool wanted = wantedPinned();
    // When unpinning, the popover first gets the chance to close to its target; the state is set
    // to attached below only if closeToTarget returns false.
    if (!wanted && m_popover->closeToTarget())
        return;
    const bool pinned = m_popover->state() == QXPopover::kStatePinned;
    if (pinned != wanted)
        m_popover->setState(wanted ? QXPopover::kStatePinned : QXPopover::kStateAttached);
}

// Building

std::shared_ptr<TNQXMarkupPopoverWindow> QXMarkupPopoverController::ensurePopover()
{
    // One window serves every presentation until invalidate drops it.
    if (m_popover)
        return m_popover;
    auto model = m_model.lock();
    if (!model)
        return nullptr;
    (void)QXAnimationDriver::driver();
    TNInstallSetChildrenExchange();
    registerPopoverClasses();

    std::vector<QXMarkupNode> nodes = m_content ? m_content() : std::vector<QXMarkupNode> {};
    // A single node is used as it is; none or several are wrapped in a vertical stack, so that
    // exactly one root is compiled.
    QXMarkupNode node = nodes.size() == 1 ? nodes.front() : QXMarkupNode::vstack(std::move(nodes));
    MarkupDictionary content = QXMarkupNode::finalizeInfo(node.compileInfo());
    MarkupDictionary window = controllerPopoverWindowInfo(
        std::move(content), m_style, QXClass("TNQXMarkupPopoverWindow"), m_contentResizes);
    std::shared_ptr<QXInfo> info = QXBuilderRenderer::infoFromMarkup(Value(std::move(window)), kInfoKey);

    auto element = std::make_unique<QXInfoElement>(info, model);
    auto made = element->ensureView();
    // Markup may build some other object, so the cast is the test of success, together with the
    // result itself.
    auto popover = made ? std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(made.value()) : nullptr;
    if (!popover) {
        platform::foundation::systemLog(kBuildFailureMessage);
        // What the runtime said, or what it built instead, on a line of its own for whoever reads the log.
        if (!made)
            platform::foundation::systemLog("QXMarkupPopoverController: " + made.error().message);
        else if (auto* built = dynamic_cast<platform::appkit::Window*>(made.value().get()))
            platform::foundation::systemLog("QXMarkupPopoverController: built " + built->className());
        // Neither m_element nor m_popover has been set here, so the next presentation tries to
        // build again.
        element->discardView();
        return nullptr;
    }
    TNQXInfoReaper::reapInfo(info, popover.get());
    // The element is kept beside the popover because its change observer is registered with the
    // base model; both removal paths need it.
    m_element = std::move(element);
    m_observedModel = m_element->baseModel();
    if (m_observedModel)
        m_observedModel->addChangeObserver(*m_element->changeObserver());

    // A popover that prefers the left or right side is told to keep its orientation while
    // attached.
    const bool beside = m_preferredOrientation == QXPopover::kOrientationRight
        || m_preferredOrientation == QXPopover::kOrientationLeft;
    popover->setKeepsAttachedOrientation(beside);
    // The pinned key decides all three: without a key there is nowhere to record a pinned state,
    // so tearing off and dragging by the background are disabled.
    popover->setCanTearOff(m_pinnedKey.has_value());
    popover->setPinOnTearOff(m_pinnedKey.has_value());
    popover->setMovableByWindowBackground(m_pinnedKey.has_value());
    popover->setAlwaysAppearsKey(appearsActive());
    // The callbacks capture a weak pointer because the controller owns the popover; a strong one
    // would form a cycle that keeps both alive.
    std::weak_ptr<QXMarkupPopoverController> weak = weak_from_this();
    if (m_genieFallbackTarget) {
        popover->setGenieTargetProvider([weak]() -> std::optional<TNGenieTarget> {
            auto self = weak.lock();
            return self ? self->genieTarget() : std::nullopt;
        });
    }
    popover->setAccessibilityTitleProvider([weak]() -> std::optional<std::string> {
        auto self = weak.lock();
        return self && self->m_accessibilityTitle ? self->m_accessibilityTitle() : std::nullopt;
    });
    popover->setUsesAppKitTabOrder(m_usesAppKitTabOrder);
    popover->setOnHidden([weak] {
        if (auto self = weak.lock())
            self->popoverDidHide();
    });
    popover->setOnStateChanged([weak](int state) {
        if (auto self = weak.lock())
            self->popoverStateDidChange(state);
    });
    m_popover = popover;
    return popover;
}

// Presenting and hiding

void QXMarkupPopoverController::presentPopover()
{
    // When presenting is suppressed or the window cannot be built, the model's flag is put back to
    // false, so it does not claim a popover that isn't there.
    if (m_suppressPresentFromParentClick || m_suppressPresentUntilMouseUp || !ensurePopover()) {
        setBool(false, m_presentedKey);
        return;
    }
    // The local copy keeps the window alive if a callback during presentation resets m_popover.
    const std::shared_ptr<TNQXMarkupPopoverWindow> popover = m_popover;
    std::shared_ptr<View> anchor = firstUsableAnchor();
    if (popover->isShown()) {
        // An open popover that is torn off takes up a different usable anchor; one that is still
        // attached is left where it is.
        if (anchor && anchor != m_targetAnchor.lock() && popover->isTornOff())
            attachToAnchor(anchor);
        return;
    }
    // Read before attaching, because a state change on the way is written to the same key by
    // popoverStateDidChange.
    const bool pinned = wantedPinned();
    if (anchor) {
        attachToAnchor(anchor);
        setPopoverPinnedState(pinned);
        if (!pinned)
            popover->setOrientation(orientationForAnchor(anchor));
    } else {
        // Without an anchor there is nothing to attach to, so the model is told the popover is
        // pinned. With no pinned key setBool does nothing, and the window is still placed
        // detached.
        setBool(true, m_pinnedKey);
        placeDetachedPopover();
    }
    const bool animationOff = !TNQXMarkupPopoverWindow::animationAllowed();
    // Lifted before setShown, so that showing can animate; where animation is not allowed, the
    // disabling follows after the styles are applied.
    if (!animationOff)
        popover->setViewAnimationsDisabled(false);
    popover->setShown(true);
    // A restored position is applied once the window is shown. placeDetachedPopover then checks
    // the outcome and centres the popover if that position is on no screen.
    if (m_pinnedKey && boolForKeyPath(m_pinnedKey) && m_pendingBodyPosition) {
        applyPendingBodyPosition();
        placeDetachedPopover();
    }
    if (auto* styled = dynamic_cast<TNKeyStyledWindow*>(popover->styleParent().get()))
        styled->refreshKeyStyle();
    popover->applyStyles(false);
    popover->setViewAnimationsDisabled(animationOff);
    // The root element gets the setting too, and pushEffectiveAnimDisabled passes it on from
    // there.
    if (animationOff) {
        if (auto root = popover->markupRoot()) {
            if (QXElement* helper = vlHelperMaybe(*root)) {
                helper->setAnimDisabled(true);
                helper->pushEffectiveAnimDisabled();
            }
        }
    }
    popover->pushAnimDisabledThroughContent();
}

void QXMarkupPopoverController::hidePopover()
{
    if (!isShown())
        return;
    const std::shared_ptr<TNQXMarkupPopoverWindow> popover = m_popover;
    // Hiding is allowed just for this call, and both switches return to their resting values
    // afterwards: hides animate, and hiding is not allowed.
    popover->setAllowHide(true);
    popover->setAnimatesHide(!m_hidesWithoutAnimation);
    popover->setShown(false);
    popover->setAnimatesHide(true);
    popover->setAllowHide(false);
}

void QXMarkupPopoverController::withoutHideAnimation(const std::function<void()>& block)
{
    // The earlier value is restored rather than false, so a nested call does not end the effect
    // for the outer block.
    const bool was = m_hidesWithoutAnimation;
    m_hidesWithoutAnimation = true;
    if (block)
        block();
    m_hidesWithoutAnimation = was;
}

// Runs after any hide, whether hidePopover caused it or the window closed itself. If a mouse press
// is the current event, presenting is suppressed for a while: the press that closed the popover
// may also land on the control that opens it, and would otherwise open it again at once.
void QXMarkupPopoverController::popoverDidHide()
{
    removeScrollObservers();
    const std::optional<Event> event = Application::shared().currentEvent();
    const bool mouseDown = event
        && (event->type == EventType::LeftMouseDown || event->type == EventType::RightMouseDown
            || event->type == EventType::OtherMouseDown);
    std::weak_ptr<QXMarkupPopoverController> weak = weak_from_this();
    if (mouseDown) {
        m_suppressPresentFromParentClick = true;
        // A left press needs the second, longer suppression because a control may act on release.
        // If one is already running, its monitor is kept.
        if (event->type == EventType::LeftMouseDown && !m_suppressPresentUntilMouseUp) {
            m_suppressPresentUntilMouseUp = true;
            m_mouseUpMonitor = Event::addLocalMonitorForEventsMatchingMask(
                platform::appkit::kEventMaskLeftMouseDown | platform::appkit::kEventMaskLeftMouseUp,
                [weak](const Event& seen) -> std::optional<Event> {
                    // A new left press means the earlier click is over, so suppression ends before
                    // that press is delivered.
                    if (seen.type == EventType::LeftMouseDown) {
                        if (auto self = weak.lock())
                            self->releaseMouseUpSuppression();
                    } else if (seen.type == EventType::LeftMouseUp) {
                        // The release is put off to a later turn of the main queue, so an action
                        // triggered by this very mouse-up still finds presenting suppressed.
                        platform::dispatch::Queue::main()->async([weak] {
                            if (auto self = weak.lock())
                                self->releaseMouseUpSuppression();
                        });
                    }
                    // The event is passed on unchanged; the monitor just watches.
                    return seen;
                });
        }
    }
    // Written after the flags are raised, so whatever reacts to the change by presenting already
    // meets them.
    setBool(false, m_presentedKey);
    if (mouseDown) {
        platform::dispatch::RunLoop& loop = platform::dispatch::RunLoop::main();
        // The short suppression ends in a later pass of the run loop in its default mode; while
        // the loop runs in another mode, such as event tracking, it stays in force.
        loop.perform(
            [weak] {
                if (auto self = weak.lock())
                    self->m_suppressPresentFromParentClick = false;
            },
            platform::dispatch::RunLoop::kDefaultMode);
        // Without the wake-up a sleeping loop would hold the block until some other event arrived.
        loop.wakeUp();
    }
}

void QXMarkupPopoverController::releaseMouseUpSuppression()
{
    m_suppressPresentUntilMouseUp = false;
    // The token is taken out of the member before removal, so a second call, say from a queued
    // mouse-up after a new press, finds nothing to remove.
    if (auto monitor = std::move(m_mouseUpMonitor)) {
        m_mouseUpMonitor.reset();
        Event::removeMonitor(monitor);
    }
}

void QXMarkupPopoverController::popoverStateDidChange(int state)
{
    if (!m_pinnedKey || !m_model.lock())
        return;
    // Every state other than pinned is recorded as false, including a torn-off popover that is not
    // pinned.
    setBool(state == QXPopover::kStatePinned, m_pinnedKey);
}

void QXMarkupPopoverController::setPopoverPinnedState(bool pinned)
{
    const int wanted = pinned ? QXPopover::kStatePinned : QXPopover::kStateAttached;
    if (m_popover && m_popover->state() != wanted)
        m_popover->vlUpdateFromPlist(Dictionary {{"state", Value(int64_t(wanted))}});
}

// Body positions

std::optional<std::string> QXMarkupPopoverController::savedBodyPosition() const
{
    // A position not yet applied comes first, so saving before the popover has been shown returns
    // what was restored instead of losing it.
    if (m_pendingBodyPosition)
        return m_pendingBodyPosition;
    // An attached popover gets its place from its anchor, so there is no position of its own to
    // save.
    if (!m_popover || !m_popover->isTornOff())
        return std::nullopt;
    const Dictionary plist = m_popover->vlSaveToPlist();
    const Value* position = plist.find("bodyPosition");
    if (!position)
        return std::nullopt;
    if (const std::string* text = position->string())
        return *text;
    // The plist may hold the corner as two numbers instead of text: [120, 340] becomes "{120,
    // 340}".
    const Array* corner = position->array();
    if (!corner || corner->size() != 2 || !(*corner)[0].isNumber() || !(*corner)[1].isNumber())
        return std::nullopt;
    return pointText((*corner)[0].doubleValue().value_or(0), (*corner)[1].doubleValue().value_or(0));
}

void QXMarkupPopoverController::restoreBodyPosition(const std::string& position)
{
    m_pendingBodyPosition = position;
    // Otherwise the text waits until presentPopover shows the popover pinned; a second call before
    // then replaces the first.
    if (isShown() && m_popover->isTornOff())
        applyPendingBodyPosition();
}

void QXMarkupPopoverController::applyPendingBodyPosition()
{
    std::optional<std::string> position = std::move(m_pendingBodyPosition);
    // Moving from an optional leaves it engaged, so it must be reset for the position to be
    // applied just once.
    m_pendingBodyPosition.reset();
    if (!position || !m_popover)
        return;
    // A popover still attached is pinned, since a free position makes sense only away from the
    // anchor; a torn-off one keeps its state.
    const int state = m_popover->isTornOff() ? m_popover->state() : QXPopover::kStatePinned;
    Dictionary plist {{"state", Value(int64_t(state))}};
    // A text that is no point changes the state alone.
    if (std::optional<CGPoint> corner = parsePoint(*position))
        plist.set("bodyPosition", Value(Array {Value(corner->x), Value(corner->y)}));
    m_popover->vlUpdateFromPlist(plist);
}

void QXMarkupPopoverController::placeDetachedPopover()
{
    if (!m_popover)
        return;
    const std::shared_ptr<TNQXMarkupPopoverWindow> popover = m_popover;
    bool onScreen = false;
    if (popover->isTornOff()) {
        // The inset keeps a thin strip at a screen edge from counting as visible. A frame the
        // inset uses up entirely counts as off screen.
        const CGRect inset = CGRectInset(popover->frame(), kOnScreenInset, kOnScreenInset);
        for (const auto& screen : Screen::screens())
            onScreen = onScreen || (screen && !CGRectIsEmpty(inset) && CGRectIntersectsRect(inset, screen->frame()));
    }
    // Pinning happens before the early return, so a popover that is well placed is still pinned,
    // just not moved.
    if (popover->state() != QXPopover::kStatePinned)
        popover->vlUpdateFromPlist(Dictionary {{"state", Value(int64_t(QXPopover::kStatePinned))}});
    if (onScreen)
        return;
    auto main = Screen::mainScreen();
    if (!main)
        return;
    // The content is measured first because the frame below is derived from its size.
    popover->prepareContentSize();
    CGRect frame = popover->frameForContentSize(popover->contentBodySize());
    // Too small to be a real popover frame, so nothing is centred.
    if (frame.size.width < 2 || frame.size.height < 2)
        return;
    const CGRect visible = main->visibleFrame();
    // On a visible area from 0 to 1440, a 300 wide frame starts at 720 - 150 = 570.
    frame.origin.x = CGRectGetMidX(visible) - frame.size.width / 2;
    frame.origin.y = CGRectGetMidY(visible) - frame.size.height / 2;
    popover->setFrame(CGRectIntegral(frame), false);
}

// Anchors

void QXMarkupPopoverController::anchorDidAppear(const std::shared_ptr<View>& anchor)
{
    if (!anchor)
        return;
    // Anchors are held weakly, so entries whose views are gone are swept out here and in
    // anchorDidDisappear. The rest keep their order of arrival, which firstUsableAnchor follows.
    std::erase_if(m_anchors, [](const std::weak_ptr<View>& each) { return each.expired(); });
    bool known = false;
    for (const auto& each : m_anchors)
        known = known || each.lock() == anchor;
    if (!known)
        m_anchors.push_back(anchor);
    // A torn-off popover whose anchor view was replaced gets the new one as its target.
    if (isShown() && m_popover->isTornOff() && anchor != m_targetAnchor.lock() && isUsableAnchor(*anchor))
        attachToAnchor(anchor);
}

void QXMarkupPopoverController::anchorDidDisappear(const std::shared_ptr<View>& anchor)
{
    std::erase_if(m_anchors, [&](const std::weak_ptr<View>& each) { return each.expired() || each.lock() == anchor; });
    // An attached popover goes away with its target; a torn-off one stays open without it.
    if (anchor && anchor == m_targetAnchor.lock() && isShown() && !m_popover->isTornOff())
        hidePopover();
}

std::vector<std::shared_ptr<View>> QXMarkupPopoverController::anchors() const
{
    std::vector<std::shared_ptr<View>> living;
    for (const auto& each : m_anchors)
        if (auto anchor = each.lock())
            living.push_back(anchor);
    // The caller receives strong pointers, so the views outlive its loop.
    return living;
}

bool QXMarkupPopoverController::isUsableAnchor(const View& anchor)
{
    auto window = std::dynamic_pointer_cast<QXWindow>(anchor.window());
    // A registered anchor may still be unusable: scrolled out of sight, it has an empty visible
    // rectangle.
    return window && window->isVisible() && !anchor.isHiddenOrHasHiddenAncestor() && !CGRectIsEmpty(anchor.visibleRect());
}

std::shared_ptr<View> QXMarkupPopoverController::firstUsableAnchor() const
{
    for (const auto& anchor : anchors())
        if (isUsableAnchor(*anchor))
            return anchor;
    return nullptr;
}

std::string QXMarkupPopoverController::anchorReport() const
{
    std::string report;
    const auto target = m_targetAnchor.lock();
    for (const auto& anchor : anchors()) {
        if (!report.empty())
            report += "; ";
        // The asterisk marks the current target; entries are separated by semicolons.
        if (anchor == target)
            report += "*";
        report += "inWindow=" + integralText(anchor->convertRectToView(anchor->bounds(), nullptr));
        report += " visible=" + integralText(anchor->visibleRect());
        report += " window=";
        if (auto window = anchor->window()) {
            report += window->className() + " " + integralText(window->frame()) + " visible="
                + (window->isVisible() ? "true" : "false");
        } else {
            report += "nil";
        }
        report += std::string(" usable=") + (isUsableAnchor(*anchor) ? "true" : "false");
    }
    return report;
}

void QXMarkupPopoverController::attachToAnchor(const std::shared_ptr<View>& anchor)
{
    auto window = std::dynamic_pointer_cast<QXWindow>(anchor ? anchor->window() : nullptr);
    if (!window || !m_popover)
        return;
    const std::shared_ptr<TNQXMarkupPopoverWindow> popover = m_popover;
    auto host = m_hostWindow.lock();
    if (host != window) {
        // The old host gives the popover up before the new one takes it, so it is listed with one
        // window at a time.
        if (host)
            host->removePopover(popover);
        window->addPopover(popover);
        m_hostWindow = window;
    }
    // Pending layout is settled first, because the target rectangle is read from the anchor's
    // bounds.
    anchor->layoutSubtreeIfNeeded();
    popover->setTargetView(anchor, anchorTargetRect(*anchor));
    popover->setStyleParent(window);
    m_targetAnchor = anchor;
    observeAnchorScrolling(anchor);
}

void QXMarkupPopoverController::observeAnchorScrolling(const std::shared_ptr<View>& anchor)
{
    // The observers of an earlier anchor go first, so repeated attaching does not pile them up.
    removeScrollObservers();
    std::weak_ptr<View> weakAnchor = anchor;
    std::weak_ptr<TNQXMarkupPopoverWindow> weakPopover = m_popover;
    // The walk covers all ancestors, since an anchor in nested scroll views moves when any of them
    // scrolls.
    for (auto view = anchor ? anchor->superview() : nullptr; view; view = view->superview()) {
        if (!std::dynamic_pointer_cast<platform::appkit::ClipView>(view))
            continue;
        // AppKit views send bounds notifications only when asked to.
        view->setPostsBoundsChangedNotifications(true);
        m_scrollObservers.push_back(platform::observation::NotificationCenter::defaultCenter().addObserver(
            platform::appkit::kViewBoundsDidChangeNotification, view.get(), platform::dispatch::Queue::main(),
            [weakAnchor, weakPopover](const platform::observation::Notification&) {
                auto popover = weakPopover.lock();
                auto target = weakAnchor.lock();
                // The target moved with the clip view's content: an attached popover is placed on it again.
                if (!popover || !target || popover->targetView() != target || popover->isTornOff() || !popover->isShown())
                    return;
                // The target is renewed before the frame is computed, as the new place depends on
                // it.
                popover->setTargetView(target, anchorTargetRect(*target));
                popover->applyFrame(popover->frameForContentSize(popover->contentBodySize()), true);
            }));
    }
}

void QXMarkupPopoverController::removeScrollObservers()
{
    for (const auto& observer : m_scrollObservers)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(observer);
    m_scrollObservers.clear();
}

// Orientation

int QXMarkupPopoverController::orientationForAnchor(const std::shared_ptr<View>& anchor) const
{
    auto window = anchor ? anchor->window() : nullptr;
    auto screen = window ? window->screen() : nullptr;
    if (!screen || !m_popover)
        return m_preferredOrientation;
    TNQXMarkupPopoverWindow& popover = *m_popover;
    popover.prepareContentSize();
    const CGFloat pm = popover.tnPointerMargin();
    const CGFloat ov = popover.tnPlacementOverlap();
    const CGSize body = popover.bodyForFrame(popover.frameForContentSize(popover.contentBodySize())).size;
    // The margin goes on both sides: a 200 by 100 body with a margin of 10 gives W 220 and H 120.
    const CGFloat W = body.width + 2 * pm, H = body.height + 2 * pm;
    const CGRect T = window->convertRectToScreen(anchor->convertRectToView(anchorTargetRect(*anchor), nullptr));
    // The visible area grows by the same margin, so the empty rim may hang over the edge while the
    // body stays inside.
    const CGRect V = CGRectInset(screen->visibleFrame(), -pm, -pm);

    auto candidate = [&](int orientation) {
        double cx = MWLimit(roundHalfAway(CGRectGetMidX(T) - W / 2), CGRectGetMinX(V), CGRectGetMaxX(V) - W);
        // After centring on the target and limiting to V, this holds the frame between
        // left-aligned and right-aligned with the target. For a target from 100 to 140 and W 200,
        // x is centred at 20 and may range from -60 to 100.
        cx = MWLimit(cx, std::min(CGRectGetMinX(T), CGRectGetMaxX(T) - W), std::max(CGRectGetMinX(T), CGRectGetMaxX(T) - W));
        double cy = MWLimit(roundHalfAway(CGRectGetMidY(T) - H / 2), CGRectGetMinY(V), CGRectGetMaxY(V) - H);
        cy = MWLimit(cy, std::min(CGRectGetMinY(T), CGRectGetMaxY(T) - H), std::max(CGRectGetMinY(T), CGRectGetMaxY(T) - H));
        double x = cx, y = cy;
        // The orientation replaces one axis and keeps the centred value on the other. The overlap
        // pulls the frame onto the target: a right edge at 140 with an overlap of 5 gives x 135.
        switch (orientation) {
        case QXPopover::kOrientationRight:
            x = CGRectGetMaxX(T) - ov;
            break;
        case QXPopover::kOrientationLeft:
            x = CGRectGetMinX(T) - W + ov;
            break;
        case QXPopover::kOrientationAbove:
            y = CGRectGetMaxY(T) - ov;
            break;
        default:
            y = CGRectGetMinY(T) - H + ov;
            break;
        }
        return CGRectMake(roundHalfAway(x), roundHalfAway(y), W, H);
    };

    const int p = m_preferredOrientation;
    if (p == QXPopover::kOrientationRight || p == QXPopover::kOrientationLeft) {
        // Compares the room on both sides: with V from 0 to 1000 and a target from 300 to 340, the
        // right has 660 and the left 300.
        const bool moreRight = CGRectGetMaxX(V) - CGRectGetMaxX(T) > CGRectGetMinX(T) - CGRectGetMinX(V);
        const int order[4] = {moreRight ? 2 : 4, moreRight ? 4 : 2, 1, 3};
        const CGRect frame = window->frame();
        // The strip as wide as the target and as tall as its window, which the popover's body
        // should leave uncovered.
        const CGRect column = CGRectMake(CGRectGetMinX(T), CGRectGetMinY(frame), T.size.width, frame.size.height);
        int best = order[0];
        CGFloat bestArea = -1;
        for (int orientation : order) {
            CGRect placed = candidate(orientation);
            // A frame that runs off the screen is pushed back inside, which can slide it over the
            // column; that is why the overlap is measured after this step.
            placed.origin.x = MWLimit(placed.origin.x, CGRectGetMinX(V), CGRectGetMaxX(V) - W);
            placed.origin.y = MWLimit(placed.origin.y, CGRectGetMinY(V), CGRectGetMaxY(V) - H);
            const CGRect bodyRect = CGRectInset(placed, pm, pm);
            const CGFloat met = CGRectIntersectsRect(bodyRect, column) ? area(CGRectIntersection(bodyRect, column)) : 0;
            if (!CGRectIntersectsRect(bodyRect, column))
                return orientation;
            // The negative start marks that nothing has been measured yet. Equal overlaps keep the
            // earlier orientation.
            if (bestArea < 0 || met < bestArea) {
                best = orientation;
                bestArea = met;
            }
        }
        return best;
    }

    std::vector<int> order {p};
    // The opposite vertical side comes second, then the remaining orientations, with those already
    // listed left out.
    order.push_back(p == QXPopover::kOrientationAbove ? QXPopover::kOrientationBelow : QXPopover::kOrientationAbove);
    for (int more : {1, 2, 3, 4})
        if (std::find(order.begin(), order.end(), more) == order.end())
            order.push_back(more);
    // True when the body has no width or height; comparing areas would then say nothing.
    if (W <= 2 * pm || H <= 2 * pm)
        return p;
    int best = order.front();
    CGFloat bestArea = -1;
    for (int orientation : order) {
        const CGRect placed = candidate(orientation);
        if (CGRectContainsRect(V, placed))
            return orientation;
        const CGFloat inside = area(CGRectIntersection(V, placed));
        // If none fits whole, the one with the largest part inside wins; the strict comparison
        // favours the earlier one on a tie.
        if (inside > bestArea) {
            best = orientation;
            bestArea = inside;
        }
    }
    return best;
}

// The genie's target

std::optional<TNGenieTarget> QXMarkupPopoverController::genieTarget() const
{
    std::shared_ptr<View> anchor = m_targetAnchor.lock();
    bool registered = false;
    for (const auto& each : anchors())
        registered = registered || each == anchor;
    // The current target counts only while it is still registered and usable; otherwise the first
    // usable anchor stands in.
    if (!anchor || !registered || !isUsableAnchor(*anchor))
        anchor = firstUsableAnchor();
    if (auto window = anchor ? anchor->window() : nullptr) {
        // Just the part in sight is used, so the animation does not aim at an area that is clipped
        // away.
        const CGRect visible = CGRectIntersection(anchor->visibleRect(), anchor->bounds());
        if (!CGRectIsNull(visible) && !CGRectIsEmpty(visible))
            return TNGenieTarget {window->convertRectToScreen(anchor->convertRectToView(visible, nullptr)), anchor};
    }
    // Reached when no anchor can be seen.
    return m_genieFallbackTarget ? m_genieFallbackTarget() : std::nullopt;
}

// Looking at a pinned popover

void QXMarkupPopoverController::lookAtIfPinned()
{
    if (!isShown() || m_popover->state() != QXPopover::kStatePinned || m_lookAtPending)
        return;
    // Several requests before the queued block runs are merged into one.
    m_lookAtPending = true;
    std::weak_ptr<QXMarkupPopoverController> weak = weak_from_this();
    platform::dispatch::Queue::main()->async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_lookAtPending = false;
        // Checked again because the popover may have been hidden or unpinned since the request.
        if (self->isShown() && self->m_popover->state() == QXPopover::kStatePinned)
            self->m_popover->vlLookAtMe();
    });
}

bool QXMarkupPopoverController::selectionFollowsKeyboard()
{
    return isKeyDownOrUp(Application::shared().currentEvent());
}

void QXMarkupPopoverController::selectQuietly(const std::function<void()>& block)
{
    // The mark outlasts the block: a model update that comes later, while the same event is still
    // current, is quiet too. With no current event any earlier mark is cleared.
    quietEvent() = Application::shared().currentEvent();
    if (block)
        block();
}

bool QXMarkupPopoverController::selectionLooksAtPinnedPopover()
{
    const std::optional<Event> event = Application::shared().currentEvent();
    if (isKeyDownOrUp(event))
        return false;
    // A new event differs in at least one compared field, so an old mark does not silence it.
    if (event && quietEvent() && sameEvent(*event, *quietEvent()))
        return false;
    // A selection made with no current event also counts as one to look at.
    return true;
}

// Teardown

void QXMarkupPopoverController::invalidate()
{
    if (m_popover) {
        const std::shared_ptr<TNQXMarkupPopoverWindow> popover = m_popover;
        // The callbacks go before the hide, so closing here neither writes to the model nor starts
        // the click suppression.
        popover->setOnHidden(nullptr);
        popover->setOnStateChanged(nullptr);
        popover->setAllowHide(true);
        if (popover->isShown())
            popover->setShown(false);
        popover->setAllowHide(false);
        if (auto host = m_hostWindow.lock())
            host->removePopover(popover);
    }
    removeScrollObservers();
    // The observer belongs to the element, so it is removed from the model before the element is
    // discarded.
    if (m_observedModel && m_element)
        m_observedModel->removeObserver(*m_element->changeObserver());
    if (m_element)
        m_element->discardView();
    m_element.reset();
    m_observedModel.reset();
    // With this empty, a later presentation builds a new window. The registered anchors are kept
    // and can serve it.
    m_popover.reset();
    m_hostWindow.reset();
    m_targetAnchor.reset();
}
