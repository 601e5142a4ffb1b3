// TNWindowExchanges: the window replacements, the drag tracker, the move detection and the window queries.
#include "TNWindowExchanges.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/RunningApplication.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/ObjectRuntime/MemberTable.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/Displays.h"
#include "platform/System/WindowList.h"

#include "AppActivity.h"
#include "FocusedNotification.h"
#include "QXBuilderFunctions.h"
#include "QXInfo.h"
#include "QXPopover.h"
#include "QXView.h"
#include "TNApplicationWindowServices.h"
#include "TNRunEnvironment.h"
#include "TNSwizzleScan.h"

using platform::appkit::AccessibilityElements;
using platform::appkit::AccessibilityObject;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

constexpr const char* kInstallKey = "vlDoSwizzle";

// Process-wide, main thread: one window is clicked at a time.
struct DragTracker {
    bool armed = false;
    CGPoint location {0, 0};   // Screen coordinates of the arming mouse-down.
    // The arming mouse-down itself: the drag starts from it, so that the
    // window keeps the offset the pointer had at the press instead of
    // trailing it by the threshold.
    std::optional<Event> press;
};
DragTracker s_drag;

struct MoveCorners {
    CGPoint topLeft {0, 0};
    CGPoint bottomRight {0, 0};
};
MoveCorners s_corners;

// The key of the moved flag among a window's associated objects.
const char kMovedFlagKey = 0;

bool movedFlag(const Window& window)
{
    auto stored = std::static_pointer_cast<bool>(window.associatedObject(&kMovedFlagKey));
    // A live resize of an Audio Unit editor moves its window as a side effect; that is no move by the user.
    return stored && *stored && !TNApplicationWindowServices::shared().editorLiveResizeActive();
}

void setMovedFlag(Window& window, bool moved)
{
    window.setAssociatedObject(&kMovedFlagKey, std::make_shared<bool>(moved));
}

// The content view's superview where there is one; the content view is the top of a window's views here.
std::shared_ptr<View> frameView(const Window& window)
{
    const auto& content = window.contentView();
    if (!content)
        return nullptr;
    if (auto above = content->superview())
        return above;
    return content;
}

std::shared_ptr<View> hitInFrameView(const Window& window, CGPoint pointInWindow)
{
    auto top = frameView(window);
    if (!top)
        return nullptr;
    // A view's hit test takes its superview's coordinates: the window's for the top view.
    const CGPoint point = top->superview() ? top->superview()->convertPointFromView(pointInWindow, nullptr) : pointInWindow;
    return View::hitTestHook()(*top, point);
}

bool marksWindowDrag(const View& view, CGPoint pointInWindow)
{
    if (view.isHidden())
        return false;
    const auto* markup = dynamic_cast<const QXView*>(&view);
    if (!markup || !markup->vlInfo() || !markup->vlInfo()->boolForKey("qxCanMoveWindow", false))
        return false;
    return CGRectContainsPoint(view.bounds(), view.convertPointFromView(pointInWindow, nullptr));
}

} // namespace

bool TNWindowExchanges::isOverDragHandle(const Window& window, CGPoint pointInWindow)
{
    auto hit = hitInFrameView(window, pointInWindow);
    if (!hit)
        return false;
    auto top = frameView(window);
    for (auto view = hit; view; view = view->superview()) {
        // A press inside a control (a button's image or label) is the control's.
        if (!view->mouseDownCanMoveWindow())
            return false;
        if (marksWindowDrag(*view, pointInWindow))
            return true;
        for (const auto& subview : view->subviews()) {
            if (marksWindowDrag(*subview, pointInWindow))
                return true;
        }
        if (view == top)
            break;
    }
    return false;
}

namespace {

CGFloat distance(CGPoint a, CGPoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

void trackDrag(Window& window, const Event& event)
{
    switch (event.type) {
    case EventType::LeftMouseDown: {
        s_drag.armed = false;
        s_drag.press.reset();
        if (!window.isMovable())
            break;
        const CGPoint screenPoint = window.convertPointToScreen(event.locationInWindow);
        auto sheet = window.attachedSheet();
        if (sheet && CGRectContainsPoint(sheet->frame(), screenPoint))
            break;
        bool arm = false;
        if (auto* popover = dynamic_cast<QXPopover*>(&window)) {
            arm = sheet
                && (popover->isMovableByWindowBackground()
                    || (popover->styleMask() & platform::appkit::kWindowStyleMaskResizable));
        } else if ((window.styleMask() & platform::appkit::kWindowStyleMaskTitled)
            && event.locationInWindow.y >= CGRectGetMaxY(window.contentLayoutRect())) {
            // The platform drags a window by its title bar itself, but not while a sheet holds it.
            arm = bool(sheet);
        } else {
            arm = TNWindowExchanges::isOverDragHandle(window, event.locationInWindow);
        }
        if (arm) {
            s_drag.armed = true;
            s_drag.location = screenPoint;
            s_drag.press = event;
        }
        break;
    }
    case EventType::LeftMouseDragged:
        if (s_drag.armed && distance(window.convertPointToScreen(event.locationInWindow), s_drag.location) > TNWindowExchanges::kDragThreshold) {
            s_drag.armed = false;
            const Event press = s_drag.press.value_or(event);
            s_drag.press.reset();
            auto* popover = dynamic_cast<QXPopover*>(&window);
            if (popover && (popover->styleMask() & platform::appkit::kWindowStyleMaskResizable))
                popover->mouseDown(press);
            else
                window.performWindowDragWithEvent(press);
        }
        break;
    case EventType::LeftMouseUp:
        s_drag.armed = false;
        s_drag.press.reset();
        break;
    default:
        break;
    }
}

MoveCorners cornersOf(CGRect frame)
{
    return {CGPointMake(CGRectGetMinX(frame), CGRectGetMaxY(frame)), CGPointMake(CGRectGetMaxX(frame), CGRectGetMinY(frame))};
}

void detectMove(Window& window, const Event& event)
{
    bool moved = movedFlag(window);
    const bool dragOrUp = event.type == EventType::LeftMouseDragged || event.type == EventType::LeftMouseUp;
    if (moved || !dragOrUp || window.inLiveResize())
        return;
    // A resize by a corner or an edge moves one of the two corners only.
    const MoveCorners now = cornersOf(TNWindowExchanges::serverFrame(window));
    moved = distance(now.topLeft, s_corners.topLeft) > TNWindowExchanges::kMoveThreshold
        && distance(now.bottomRight, s_corners.bottomRight) > TNWindowExchanges::kMoveThreshold;
    setMovedFlag(window, moved);
}

void activateOnClick(Window& window, const Event& event)
{
    if (window.isKeyWindow() || !window.canBecomeKeyWindow() || (event.modifierFlags & platform::appkit::kEventModifierFlagCommand)
        || TNWindowExchanges::clickHitsNoKeyView(window, event))
        return;
    AppActivity::shared()->appActive.set(true);
    platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    platform::appkit::RunningApplication::current().activate(platform::appkit::kApplicationActivateAllWindows);
    window.makeKeyWindow();
}

void vlSendEvent(const std::function<void(Window&, const Event&)>& previous, Window& window, const Event& event)
{
    trackDrag(window, event);
    detectMove(window, event);
    if (event.type == EventType::LeftMouseDown) {
        activateOnClick(window, event);
        s_corners = cornersOf(TNWindowExchanges::serverFrame(window));
        setMovedFlag(window, false);
        auto focus = FocusedNotification::shared();
        if (focus->request())
            focus->setRequest(std::nullopt);
    } else if (event.type == EventType::LeftMouseUp) {
        const bool moved = movedFlag(window);
        setMovedFlag(window, false);
        if (moved)
            platform::observation::NotificationCenter::defaultCenter().post(
                platform::appkit::kWindowDidMoveNotification, window.shared_from_this());
    }
    previous(window, event);
}

// Closing a floating or hide-on-deactivate window at its own level loses the
// platform's close animation: it closes at normal level, its settings put back after.
bool closesAtNormalLevel(const Window& window)
{
    return window.isVisible() && !window.isSheet() && !window.parentWindow()
        && (window.styleMask() & platform::appkit::kWindowStyleMaskTitled)
        && window.animationBehavior() != platform::appkit::kWindowAnimationBehaviorNone
        && !dynamic_cast<const QXPopover*>(&window) && !window.isLayerAnimationWindow()
        && (window.level() != platform::appkit::kNormalWindowLevel || window.hidesOnDeactivate());
}

void vlClose(const std::function<void(Window&)>& previous, Window& window)
{
    const auto& services = TNApplicationWindowServices::shared();
    if (auto popover = services.currentMainPopoverWindow()) {
        const bool keyOtherThanPopover = window.isKeyWindow() && popover.get() != &window;
        platform::dispatch::Queue::main()->async([keyOtherThanPopover, weak = std::weak_ptr<Window>(popover)] {
            auto popover = weak.lock();
            if (keyOtherThanPopover && popover && TNApplicationWindowServices::shared().welcomeStarted() && popover->isVisible()
                && !platform::appkit::keyWindow())
                popover->makeKeyWindow();
        });
    }
    if (closesAtNormalLevel(window)) {
        const auto level = window.level();
        const bool hides = window.hidesOnDeactivate();
        window.setLevel(platform::appkit::kNormalWindowLevel);
        window.setHidesOnDeactivate(false);
        previous(window);
        window.setLevel(level);
        window.setHidesOnDeactivate(hides);
    } else {
        previous(window);
    }
    window.setOrderedFrontMarked(false);
}

std::shared_ptr<Window> visibleSheet(const Window& window)
{
    auto sheet = window.attachedSheet();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

std::optional<AccessibilityElements> vlAccessibilityChildren(
    const std::function<std::optional<AccessibilityElements>(const Window&)>& previous, const Window& window)
{
    // Assistive technologies must not reach behind a sheet the user has to answer first.
    if (auto sheet = visibleSheet(window))
        return AccessibilityElements {sheet->accessibilityElement()};
    return previous(window);
}

bool isHiddenView(const std::shared_ptr<AccessibilityObject>& element)
{
    auto* view = dynamic_cast<View*>(element.get());
    return view && view->isHidden();
}

std::shared_ptr<AccessibilityObject> vlAccessibilityHitTest(
    const std::function<std::shared_ptr<AccessibilityObject>(Window&, CGPoint)>& previous, Window& window, CGPoint point)
{
    if (auto sheet = visibleSheet(window)) {
        if (CGRectContainsPoint(sheet->frame(), point))
            return sheet->accessibilityHitTest(point);
        return window.accessibilityElement();
    }
    auto answer = previous(window, point);
    if (answer != window.accessibilityElement())
        return answer;
    // The platform stopped at the window: look for the element under the point ourselves.
    auto top = frameView(window);
    auto hit = hitInFrameView(window, window.convertPointFromScreen(point));
    std::shared_ptr<AccessibilityObject> element;
    for (auto view = hit; view; view = view->superview()) {
        if (view->isAccessibilityElement() && !view->isHidden()) {
            element = view->accessibilityHitTest(point);
            if (!element || Window::windowOfAccessibilityElement(element.get()))
                element = view;
            break;
        }
        if (view == top)
            break;
    }
    if (!element)
        return answer;
    for (int depth = 0; depth < TNWindowExchanges::kMaxHitTestDescent; ++depth) {
        auto children = element->accessibilityChildren();
        if (!children)
            break;
        std::shared_ptr<AccessibilityObject> next;
        for (auto child = children->rbegin(); child != children->rend(); ++child) {
            if (*child && !isHiddenView(*child) && CGRectContainsPoint((*child)->accessibilityFrame(), point)) {
                next = *child;
                break;
            }
        }
        if (!next)
            break;
        element = std::move(next);
    }
    return element;
}

// The helper's dimming update is left empty: it would tint a sheet's parent
// with a material the markup windows draw themselves.
void silenceSheetDimming()
{
    using platform::runtime::MemberTable;
    auto helper = platform::runtime::ClassRegistry::lookUpClass("NSSheetMoveHelper");
    // Once: a second exchange would put the helper's own update back.
    if (!helper || !MemberTable::defines(*helper, "updateDimmingMaterial") || MemberTable::defines(*helper, "vlUpdateDimmingMaterial"))
        return;
    MemberTable::add(*helper, "vlUpdateDimmingMaterial",
        platform::runtime::Implementation::make<void()>(std::function<void()>([] { })));
    swizzleInstanceMethods(*helper, "updateDimmingMaterial", "vlUpdateDimmingMaterial");
}

} // namespace

void TNWindowExchanges::vlDoSwizzle()
{
    vlDoSwizzle(isRunningForPreviews());
}

void TNWindowExchanges::vlDoSwizzle(bool previewHost)
{
    silenceSheetDimming();
    if (!previewHost) {
        Window::makeKeyAndOrderFrontHook().install(kInstallKey, [](const auto& previous, Window& window) {
            previous(window);
            // Through the window's own member, so that its subclass and the replacement below hear it.
            window.orderFrontRegardless();
            window.setOrderedFrontMarked(true);
        });
        Window::orderFrontRegardlessHook().install(kInstallKey, [](const auto& previous, Window& window) {
            previous(window);
            window.setOrderedFrontMarked(true);
        });
        Window::sendEventHook().install(kInstallKey, vlSendEvent);
    }
    Window::closeHook().install(kInstallKey, vlClose);
    Window::addChildWindowHook().install(kInstallKey,
        [](const auto& previous, Window& window, const std::shared_ptr<Window>& child, platform::appkit::WindowOrderingMode mode) {
            window.willChangeValueForKey("childWindows");
            previous(window, child, mode);
            window.didChangeValueForKey("childWindows");
        });
    Window::removeChildWindowHook().install(kInstallKey, [](const auto& previous, Window& window, const std::shared_ptr<Window>& child) {
        window.willChangeValueForKey("childWindows");
        previous(window, child);
        window.didChangeValueForKey("childWindows");
    });
    Window::accessibilityChildrenHook().install(kInstallKey, vlAccessibilityChildren);
    Window::accessibilityHitTestHook().install(kInstallKey, vlAccessibilityHitTest);
}

void TNWindowExchanges::restoreForTesting()
{
    Window::makeKeyAndOrderFrontHook().restore(kInstallKey);
    Window::orderFrontRegardlessHook().restore(kInstallKey);
    Window::sendEventHook().restore(kInstallKey);
    Window::closeHook().restore(kInstallKey);
    Window::addChildWindowHook().restore(kInstallKey);
    Window::removeChildWindowHook().restore(kInstallKey);
    Window::accessibilityChildrenHook().restore(kInstallKey);
    Window::accessibilityHitTestHook().restore(kInstallKey);
    s_drag = {};
}

bool TNWindowExchanges::clickHitsNoKeyView(Window& window, const Event& event)
{
    auto hit = hitInFrameView(window, event.locationInWindow);
    if (!hit)
        return false;
    if (auto refined = reorderRowClickTargetSlot()(hit, event.locationInWindow))
        hit = refined;
    return QXBuilderClickDoesNotMakeKey(hit.get());
}

bool TNWindowExchanges::tnAssociatedFlag(const Window& window)
{
    return window.associatedFlag();
}

void TNWindowExchanges::setFrameSwiftUISafe(Window& window, CGRect frame, bool display)
{
    window.setFrame(frame, display);
}

CGRect TNWindowExchanges::frameForContentSizeWithSize(const Window& window, CGSize size)
{
    return CGRectMake(window.frame().origin.x, window.frame().origin.y, size.width, size.height);
}

bool TNWindowExchanges::wasMovedByUser(const Window& window)
{
    return movedFlag(window);
}

CGRect TNWindowExchanges::serverFrame(const Window& window)
{
    const uint32_t number = window.windowNumber();
    if (number < 1)
        return window.frame();
    auto list = CGWindowListCopyWindowInfo(kCGWindowListOptionIncludingWindow, number);
    if (!list || !list->array() || list->array()->size() == 0)
        return window.frame();
    const platform::foundation::Value* bounds = (*list->array())[0].find(kCGWindowBounds);
    if (!bounds)
        return window.frame();
    auto number_ = [&](const char* key) -> double {
        const platform::foundation::Value* value = bounds->find(key);
        return value ? value->doubleValue().value_or(0) : 0;
    };
    const CGRect topLeft = CGRectMake(number_("X"), number_("Y"), number_("Width"), number_("Height"));
    if (CGRectIsEmpty(topLeft))
        return window.frame();
    const CGFloat displayHeight = CGDisplayBounds(CGMainDisplayID()).size.height;
    return CGRectMake(topLeft.origin.x, displayHeight - topLeft.origin.y - topLeft.size.height, topLeft.size.width,
        topLeft.size.height);
}

platform::runtime::HookSlot<std::shared_ptr<View>(const std::shared_ptr<View>&, CGPoint)>&
TNWindowExchanges::reorderRowClickTargetSlot()
{
    static auto* slot = new platform::runtime::HookSlot<std::shared_ptr<View>(const std::shared_ptr<View>&, CGPoint)>(
        "topmostSubviewAt:", [](const std::shared_ptr<View>& hit, CGPoint) { return hit; });
    return *slot;
}
