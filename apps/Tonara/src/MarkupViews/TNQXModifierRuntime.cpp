// TNQXModifierRuntime: the class list, the installation in its order, and what each installed member adds.
#include "TNQXModifierRuntime.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/ObjectRuntime/ClassImages.h"

#include "QXButtonDragger.h"
#include "QXButtonView.h"
#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupDriver.h"
#include "QXMarkupFocusRingView.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupTransition.h"
#include "TNQXConstraintOptOut.h"
#include "TNQXHitTesting.h"
#include "TNQXTransformedDrawing.h"

using platform::appkit::AccessibilityObject;
using platform::appkit::Event;
using platform::appkit::HitTestContext;
using platform::appkit::Responder;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Value;
using platform::runtime::ClassRegistry;
using platform::runtime::Implementation;
using platform::runtime::ImplementationPtr;
using platform::runtime::MemberTable;
using platform::runtime::RuntimeClass;

namespace {

// Main thread only, as installing is.
struct RuntimeState {
    bool installing = false;   // Set when installing starts: a second run returns at once.
    // Set only once install() has returned, so modifierRuntimeInstalled() still answers false
    // while the steps are running.
    bool installed = false;
    // Filled on first use and then kept: a class registered later is not in it until the state is
    // reset.
    std::optional<std::vector<QXViewClassEntry>> classList;
    // NSView's own intrinsicContentSize and the wrappers made around the classes' overrides, held
    // by identity.
    std::set<ImplementationPtr> defaultIntrinsicSizes;
    // What installing wrapped, to be put back for tests.
    struct Wrapped {
        std::shared_ptr<RuntimeClass> cls;
        std::string selector;
        ImplementationPtr old;
    };
    std::vector<Wrapped> wrapped;
    std::vector<std::function<void()>> restorers;
};

// Allocated once and never deleted, so the state stays usable while other statics are being
// destroyed at exit.
RuntimeState& state()
{
    static auto* shared = new RuntimeState();
    return *shared;
}

// Only its address matters, as the key of the associated object; the value is not read.
const char kTracksValue = 0;

bool isHiddenView(const View& view)
{
    return view.isHiddenOrHasHiddenAncestor();
}

template<class Slot, class Replacement>
void exchange(Slot& slot, const std::string& key, Replacement replacement)
{
    // A missing member refuses the install: that step is skipped.
    if (slot.install(key, std::move(replacement)))
        state().restorers.push_back([&slot, key] { slot.restore(key); });
}

// Compares what the class answers with against what its superclass answers with. The same
// implementation on both sides means it is inherited, while a class without a superclass owns
// whatever it has.
bool hasOwnOverride(const RuntimeClass& cls, std::string_view selector)
{
    auto own = MemberTable::implementation(cls, selector);
    if (!own)
        return false;
    const auto& superclass = cls.runtimeSuperclass();
    if (!superclass)
        return true;
    auto inherited = MemberTable::implementation(*superclass, selector);
    return !inherited || inherited != own;
}

// Wraps the own overrides of `selector` in the listed classes (those ending
// in "View" only, when asked): each new implementation reaches the one it replaced.
template<class Signature, class MakeWrapper>
void wrapOwnOverrides(const std::string& selector, bool viewNamesOnly, MakeWrapper makeWrapper,
    const std::function<void(const ImplementationPtr&)>& made = {})
{
    // The test for an own override runs as the loop goes. Once a superclass is wrapped, a subclass
    // that merely inherits finds the same new wrapper on both sides and is passed over, so an
    // inherited member is not wrapped a second time.
    for (const auto& entry : enumerateQXViewClasses()) {
        if (viewNamesOnly && !entry.endsWithView)
            continue;
        if (!hasOwnOverride(*entry.cls, selector))
            continue;
        auto old = MemberTable::implementation(*entry.cls, selector);
        const auto* oldFunction = old->function<Signature>();
        if (!oldFunction)
            continue;   // Stated with another signature: not a member this wraps.
        // The makers capture the old function by value, so a wrapper keeps working whatever
        // happens to the table entry it replaced. The type encoding is carried over, as the
        // signature is the same.
        auto wrapper = Implementation::make<Signature>(makeWrapper(*oldFunction), old->typeEncoding());
        // An own override is one the class defines: the wrapper takes its place.
        MemberTable::define(*entry.cls, selector, wrapper);
        // The replaced implementation is kept with its class and selector, since resetting has to
        // define exactly that one again.
        state().wrapped.push_back({entry.cls, selector, old});
        if (made)
            made(wrapper);
    }
}

std::shared_ptr<QXMarkupDriver> driverOf(const View& view, QXMarkupDriverKind kind)
{
    return QXMarkupDriverOf(view, kind);
}

// An empty callout means the feature has not been supplied, and its step is skipped.
void runInfoStep(const TNQXModifierCallouts::InfoStep& step, View& view, const QXInfo& info)
{
    if (step)
        step(view, info);
}

// After the view's own vlSetInfo: part, in this order.
void afterSetInfo(View& view, const QXInfo& info)
{
    // Copied: a step may fill the others.
    const TNQXModifierCallouts callouts = modifierCallouts();
    runInfoStep(callouts.focusRingSettings, view, info);
    runInfoStep(callouts.inactiveOpacity, view, info);
    if (callouts.widthProgressOpacity)
        (void)callouts.widthProgressOpacity(view, 0, true);
    runInfoStep(callouts.rotationDriver, view, info);
    runInfoStep(callouts.scaleDriver, view, info);
    runInfoStep(callouts.hideOnKeyDriver, view, info);
    runInfoStep(callouts.animationDriver, view, info);
    runInfoStep(callouts.appearDisappearHoverDrivers, view, info);
    runInfoStep(callouts.notificationFocusDriver, view, info);
    runInfoStep(callouts.transitionBox, view, info);
    runInfoStep(callouts.listDropRegistration, view, info);

    // Worked out after the steps above, so that a driver one of them gives the view is counted.
    // The opacity goes by its key in the info instead of by a driver.
    const bool tracks = info.hasKey("qxInactiveOpacity") || driverOf(view, QXMarkupDriverKind::Rotation)
        || driverOf(view, QXMarkupDriverKind::Scale) || driverOf(view, QXMarkupDriverKind::HideOnKey)
        || driverOf(view, QXMarkupDriverKind::Animation);
    // Null takes the mark off, so a view whose new info names none of these features goes back to
    // the plain path in updateValue().
    view.setAssociatedObject(&kTracksValue, tracks ? std::make_shared<bool>(true) : nullptr);
}

// Two missing values are equal and a missing one differs from any present one; only two present
// values are compared by content.
bool sameValue(const std::optional<Value>& a, const std::optional<Value>& b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

// A value-driven driver hears the value when it changed or has not had one yet.
void handValue(const std::shared_ptr<QXMarkupDriver>& driver, bool changed, const std::optional<Value>& value)
{
    // The second condition serves a driver attached after the view got its value: it is handed
    // that value once, even though nothing changed.
    if (driver && driver->isValueDriven() && (changed || !driver->hasSeenValue()))
        driver->takeValue(value);
}

// Wraps the element's own value update and then passes the result on to the view's drivers. The
// return value is always the element's own answer; the wider notion of change worked out here
// decides only what the drivers hear.
bool updateValue(const std::function<bool(QXElement&)>& previous, QXElement& element)
{
    QXView& view = element.view();
    // Views without the mark set by afterSetInfo() cost one lookup and nothing more.
    if (!tracksValue(view))
        return previous(element);
    // Has to be read before previous() runs, as that may replace the value and leave nothing to
    // compare with.
    const auto old = view.vlViewValue();
    const bool answer = previous(element);
    bool changed = answer;
    // The element's own check misses a value that came from none.
    if (!changed)
        changed = !sameValue(old, view.vlViewValue());
    // Runs at each update of a tracked view, whether or not the value changed.
    if (const auto& info = view.vlInfo(); info && info->hasKey("qxInactiveOpacity"))
        runInfoStep(modifierCallouts().inactiveOpacity, view, *info);
    handValue(driverOf(view, QXMarkupDriverKind::Rotation), changed, view.vlViewValue());
    handValue(driverOf(view, QXMarkupDriverKind::Scale), changed, view.vlViewValue());
    // Bindings are refreshed at each update, because what they are bound to can change while the
    // view's own value stays the same. The value itself is still handed over only on a change or
    // the first time.
    if (auto hide = driverOf(view, QXMarkupDriverKind::HideOnKey)) {
        if (hide->hasHideBinding())
            hide->refreshFromBindings();
        handValue(hide, changed, view.vlViewValue());
    }
    // Unlike the drivers above, this one is not asked whether it is value driven, and it runs its
    // change without being handed the value.
    if (auto animation = driverOf(view, QXMarkupDriverKind::Animation); animation && (changed || !animation->hasSeenValue()))
        animation->runValueChange();
    return answer;
}

// Shared by the view hook and the element slot. Kinds for which the view has no driver are
// skipped.
void tellDriversOfWindowMove(View& view)
{
    for (auto kind : {QXMarkupDriverKind::OnAppear, QXMarkupDriverKind::OnDisappear, QXMarkupDriverKind::HoverKey,
             QXMarkupDriverKind::NotificationFocus}) {
        if (auto driver = driverOf(view, kind))
            driver->viewDidMoveToWindow(view);
    }
}

// For a rectangle from y 0 to 10, a flipped view counts 0 as inside and 10 as outside; an
// unflipped one counts 10 as inside and 0 as outside. The left edge is inside and the right edge
// outside in both.
bool mouseInRect(CGPoint point, CGRect rect, bool flipped)
{
    // As the platform tests a pointer against a rectangle: the edge the origin lies on counts as inside.
    const bool x = point.x >= CGRectGetMinX(rect) && point.x < CGRectGetMaxX(rect);
    const bool y = flipped ? point.y >= CGRectGetMinY(rect) && point.y < CGRectGetMaxY(rect)
                           : point.y > CGRectGetMinY(rect) && point.y <= CGRectGetMaxY(rect);
    return x && y;
}

// Runs after the dragger's own handling, so for a touch the pressed state set here is the one that
// stands. Other events keep what the dragger decided, as does a button without a superview or
// helper.
void holdTouchPress(QXButtonDragger& dragger, const Event& event)
{
    if (event.subtype != platform::appkit::kEventSubtypeTouch)
        return;
    auto view = dragger.view();
    auto superview = view ? view->superview() : nullptr;
    auto* element = view ? vlHelperMaybe(*view) : nullptr;
    if (!superview || !element)
        return;
    // A fingertip covers more than a small button: at least 36 points square, and 16 more on every side.
    constexpr CGFloat kMinimumTouchSide = 36;
    constexpr CGFloat kTouchSlack = 16;
    // A negative inset grows the rectangle, and std::min keeps a large side from shrinking. A 20
    // by 30 button is inset by -8 and -3 to 36 by 36, then by the slack to 68 by 68; one 100 wide
    // keeps its width in the first step.
    CGRect area = view->frame();
    area = CGRectInset(area, std::min<CGFloat>(0, (area.size.width - kMinimumTouchSide) / 2),
        std::min<CGFloat>(0, (area.size.height - kMinimumTouchSide) / 2));
    area = CGRectInset(area, -kTouchSlack, -kTouchSlack);
    // The frame is in the superview's coordinates, so the point is converted there and the
    // superview's flippedness decides the edges.
    const CGPoint point = superview->convertPointFromView(event.locationInWindow, nullptr);
    element->setPressed(mouseInRect(point, area, superview->isFlipped()));
}

// Each step keeps the previous behaviour reachable and adds to it. The hooks and slots go through
// exchange(), the classes' own overrides through wrapOwnOverrides(), and both record what
// resetting needs.
void install()
{
    // 1 to 4: what infos and values switch on.
    exchange(QXView::vlSetInfoSlot(), "qx_mod_vlSetInfo:",
        [](const auto& previous, QXView& view, const std::shared_ptr<QXInfo>& info) -> platform::Result<void> {
            // The modifier steps run only when the view has accepted the info; a failure is handed
            // back unchanged and leaves drivers and marks as they were.
            auto taken = previous(view, info);
            if (taken && info)
                afterSetInfo(view, *info);
            return taken;
        });
    exchange(QXButtonView::buttonSetViewValueSlot(), "qx_mod_vlSetViewValue:",
        [](const auto& previous, QXButtonView& button, const std::optional<Value>& value) {
            const bool answer = previous(button, value);
            // Here the rotation gets each value the button is given, without the test for a change
            // that handValue() makes.
            if (auto rotation = driverOf(button, QXMarkupDriverKind::Rotation); rotation && rotation->isValueDriven())
                rotation->takeValue(value);
            return answer;
        });
    exchange(QXButtonView::buttonSetInfoSlot(), "qx_shortcut_vlSetInfo:",
        [](const auto& previous, QXButtonView& button, const std::shared_ptr<QXInfo>& info) -> platform::Result<void> {
            auto taken = previous(button, info);
            // Without the key, or with something other than a number under it, the button keeps
            // the mask it has.
            if (const Value* mask = info ? info->objectForKey("qxKeyEquivalentModifierMask") : nullptr; mask && mask->number())
                button.setKeyEquivalentModifierMask(mask->number()->uint64Value());
            return taken;
        });
    exchange(QXElement::updateValueSlot(), "qx_mod_updateValue", &updateValue);

    // 5 to 7: windows entered and left, tracking areas made again.
    exchange(View::viewDidMoveToWindowHook(), "qx_mod_viewDidMoveToWindow", [](const auto& previous, View& view) {
        previous(view);
        tellDriversOfWindowMove(view);
    });
    exchange(View::updateTrackingAreasHook(), "qx_mod_updateTrackingAreas", [](const auto& previous, View& view) {
        previous(view);
        if (auto hover = driverOf(view, QXMarkupDriverKind::HoverKey))
            hover->updateTrackingAreas(view);
    });
    exchange(QXElement::viewDidMoveToWindowSlot(), "qx_mod_viewDidMoveToWindow", [](const auto& previous, QXElement& element) {
        previous(element);
        tellDriversOfWindowMove(element.view());
    });

    // 8 to 11: hidden views leave the responder chain, the key-view loop and the accessibility tree.
    exchange(View::canBecomeKeyViewHook(), "qx_mod_canBecomeKeyView",
        [](const auto& previous, const View& view) { return previous(view) && !isHiddenView(view); });
    exchange(Responder::acceptsFirstResponderHook(), "qx_mod_acceptsFirstResponder", [](const auto& previous, const Responder& responder) {
        const bool answer = previous(responder);
        // Responders that are not views have no hidden state, so their answer passes through as it
        // is.
        const auto* view = dynamic_cast<const View*>(&responder);
        return answer && (!view || !isHiddenView(*view));
    });
    exchange(AccessibilityObject::isAccessibilityElementHook(), "qx_mod_isAccessibilityElement",
        [](const auto& previous, const AccessibilityObject& object) {
            const bool answer = previous(object);
            const auto* view = dynamic_cast<const View*>(&object);
            return answer && (!view || !isHiddenView(*view));
        });
    // Classes with an override of their own get the same hidden test, whatever their names end in.
    // The view is asked at each call, so hiding an ancestor takes effect without installing
    // anything again.
    for (const char* selector : {"canBecomeKeyView", "acceptsFirstResponder", "isAccessibilityElement"}) {
        wrapOwnOverrides<QXViewAnswerMember>(selector, false, [](const std::function<QXViewAnswerMember>& old) {
            return std::function<QXViewAnswerMember>([old](const View& view) { return old(view) && !isHiddenView(view); });
        });
    }

    // 12 to 17: hit testing.
    exchange(View::hitTestHook(), "qx_mod_hitTest:",
        [](const auto& previous, View& view, CGPoint point) { return hitTestDenyingHits(view, point, previous); });
    // Only classes whose names end in "View" are wrapped here. The replaced override is handed on
    // as the previous hit test, so both routes share the rule in hitTestDenyingHits().
    wrapOwnOverrides<QXHitTestMember>("hitTest:", true, [](const std::function<QXHitTestMember>& old) {
        return std::function<QXHitTestMember>([old](View& view, CGPoint point) {
            return hitTestDenyingHits(view, point, [&](View& of, CGPoint at) { return old(of, at); });
        });
    });
    exchange(View::ignoreHitTestHook(), "qx_mod_ignoreHitTest",
        [](const auto& previous, const View& view) { return ignoresHitTest(view, previous(view)); });
    exchange(View::hitTestForContextHook(), "qx_mod_hitTestForContext:",
        [](const auto& previous, View& view, const HitTestContext& context) { return viewHitTestForContext(view, context, previous); });
    // The window's own answer is worked out first and passed as a result, whereas the view version
    // above receives the previous function and decides itself whether to call it.
    exchange(Window::hitTestForContextHook(), "qx_mod_windowHitTestForContext:",
        [](const auto& previous, Window& window, const HitTestContext& context) {
            return windowHitTestForContext(window, context, previous(window, context));
        });
    exchange(View::needsToBecomeFirstResponderOnTouchDownHook(), "qx_mod_needsToBecomeFirstResponderOnTouchDown",
        [](const auto& previous, View& view) { return needsToBecomeFirstResponderOnTouchDown(view, previous); });

    // 18: a touch keeps a button pressed over a wider area.
    exchange(QXButtonDragger::dragMovedSlot(), "qx_mod_dragMoved:", [](const auto& previous, QXButtonDragger& dragger, const Event& event) {
        previous(dragger, event);
        holdTouchPress(dragger, event);
    });

    // 19: drawing transformed or translucent.
    wrapOwnOverrides<QXDrawRectMember>("drawRect:", true, [](const std::function<QXDrawRectMember>& old) {
        return std::function<QXDrawRectMember>([old](const View& view, platform::graphics::DrawingContext& context, CGRect dirty) {
            // Read at each drawing, so a wrapper supplied or removed after installing takes effect
            // with the next one. The copy keeps it alive should the callout be replaced while it
            // draws.
            const auto wrapper = modifierCallouts().drawWrapper;
            if (!wrapper) {
                old(view, context, dirty);
                return;
            }
            // The closure refers to this call's arguments, so the wrapper must run it before
            // returning and must not store it.
            wrapper(view, context, dirty, [&] { old(view, context, dirty); });
        });
    });

    // 20 and 21: views placed by the flex layout leave Auto Layout.
    exchange(View::updateConstraintsHook(), "qx_mod_updateConstraints", [](const auto& previous, View& view) {
        // Opting out comes first, so the previous update already meets a view that has left Auto
        // Layout.
        optOutOfConstraintsIfFree(view);
        previous(view);
    });
    // NSView itself is not in the class list, so the wrapping below does not touch it, and its
    // implementation is recorded here separately.
    if (auto view = QXClass("NSView"))
        if (auto own = MemberTable::implementation(*view, "intrinsicContentSize"))
            state().defaultIntrinsicSizes.insert(own);
    wrapOwnOverrides<QXIntrinsicContentSizeMember>(
        "intrinsicContentSize", false,
        [](const std::function<QXIntrinsicContentSizeMember>& old) {
            return std::function<QXIntrinsicContentSizeMember>([old](const View& view) {
                // The old override is not even asked: a view placed by the flex layout reports no
                // metric in either direction, whatever size its content has.
                if (isConstraintFree(view))
                    return CGSizeMake(platform::appkit::kViewNoIntrinsicMetric, platform::appkit::kViewNoIntrinsicMetric);
                return old(view);
            });
        },
        [](const ImplementationPtr& wrapper) { state().defaultIntrinsicSizes.insert(wrapper); });
}

} // namespace

// Keeps the order of the classes given. NSView itself, classes from system images and names
// without "QX" anywhere are left out: "TNQXMaterialView" passes the name test,
// "NSVisualEffectView" does not.
std::vector<QXViewClassEntry> qxViewClassesAmong(const std::vector<std::shared_ptr<RuntimeClass>>& classes)
{
    std::vector<QXViewClassEntry> list;
    auto view = QXClass("NSView");
    if (!view)
        return list;
    for (const auto& cls : classes) {
        if (cls == view || !cls->isSubclassOfClass(*view) || platform::runtime::classImage(*cls).system)
            continue;
        const std::string& name = cls->name();
        if (std::strstr(name.c_str(), "QX") == nullptr)
            continue;
        // The length is tested first because for a shorter name the subtraction would wrap round
        // and compare() would throw.
        const bool endsWithView = name.size() >= 4 && name.compare(name.size() - 4, 4, "View") == 0;
        list.push_back({cls, endsWithView});
    }
    return list;
}

const std::vector<QXViewClassEntry>& enumerateQXViewClasses()
{
    auto& shared = state();
    if (!shared.classList) {
        // Declared before the registry is read, so that these classes are part of the list, which
        // is built only once.
        QXDeclareClasses();
        shared.classList = qxViewClassesAmong(platform::runtime::classesInImageOrder());
    }
    return *shared.classList;
}

// One shared set that callers fill in place. It lies outside the runtime state, so resetting for
// tests leaves the callouts as they are.
TNQXModifierCallouts& modifierCallouts()
{
    static auto* callouts = new TNQXModifierCallouts();
    return *callouts;
}

// A second call returns at once, whether it comes from within the first or long after it; only
// resetResetting the state allows another run.
void installQXModifierRuntime()
{
    platform::check(platform::dispatch::isMainThread(), "the modifier run time installed off the main thread");
    auto& shared = state();
    if (shared.installing)
        return;
    shared.installing = true;
    install();
    shared.installed = true;
}

bool modifierRuntimeInstalled()
{
    return state().installed;
}

const std::set<ImplementationPtr>& defaultIntrinsicSizeImplementations()
{
    // Empty until installing reaches the intrinsic size step. The reference stays valid across a
    // reset, which empties the set.
    return state().defaultIntrinsicSizes;
}

bool tracksValue(const View& view)
{
    return view.associatedObject(&kTracksValue) != nullptr;
}

// Nothing is installed here: the installer is only handed over, to be run later by whoever needs
// the modifiers.
void TNQXRegisterModifierRuntime()
{
    TNQXRegisterViewMotion();
    TNQXRegisterMarkupTransitions();
    QXRegisterFocusRingView();
    setMarkupModifierRuntimeInstaller(&installQXModifierRuntime);
}

void resetModifierRuntimeForTesting()
{
    platform::check(platform::dispatch::isMainThread(), "the modifier run time reset off the main thread");
    auto& shared = state();
    // Undone last to first, so where one change was laid over another, the later one comes off
    // before the earlier.
    for (auto restorer = shared.restorers.rbegin(); restorer != shared.restorers.rend(); ++restorer)
        (*restorer)();
    for (auto wrapped = shared.wrapped.rbegin(); wrapped != shared.wrapped.rend(); ++wrapped)
        MemberTable::define(*wrapped->cls, wrapped->selector, wrapped->old);
    // Clears the flags and the cached class list as well, so a following install runs in full and
    // lists the classes afresh.
    shared = RuntimeState();
}
