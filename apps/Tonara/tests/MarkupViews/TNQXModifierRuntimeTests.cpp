// TNQXModifierRuntimeTests: installing once, missing members skipping their own steps, the class list and the
// wrapped own overrides, hidden views out of the responder chain, the steps after an info, value tracking, the
// key-equivalent mask, the touch press area and the drivers told of window moves.
#include "TNQXModifierRuntime.h"

#include "platform/AppKit/Window.h"
#include "platform/ObjectRuntime/ClassImages.h"
#include "platform/ObjectRuntime/MemberTable.h"

#include "ModifierRuntimeTesting.h"
#include "QXButtonDragger.h"
#include "QXButtonView.h"
#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupModifierRuntime.h"

using namespace modifierruntime;
using platform::appkit::AccessibilityObject;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Responder;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::runtime::ClassRegistry;
using platform::runtime::Implementation;
using platform::runtime::ImplementationPtr;
using platform::runtime::MemberTable;

namespace {

std::shared_ptr<QXInfo> infoOf(Dictionary dictionary)
{
    return QXInfo::infoWithDictionary(Value(std::move(dictionary)));
}


// Where each installed member of the platform and the runtime answers whether the runtime is in it.
struct Step {
    const char* name;
    // Asked afresh at each call, so one list can be read before and after an installation.
    std::function<bool()> installed;
    std::function<void(bool)> setMissing;   // Set only for the private members.
};

// Lists the seventeen places the runtime installs itself. A new installation step needs its row
// here, or the tests that walk the list will not notice when it is absent. Names have to be
// unique, because EachMissingPrivateMemberSkipsItsOwnStepOnly tells the steps apart by name.
std::vector<Step> steps()
{
    // The lambda is generic because the slots have different types. It captures the slot by
    // reference and the key as a pointer, so slot accessors must return long-lived objects and
    // keys must be string literals. A key identifies the runtime only within its slot:
    // "qx_mod_viewDidMoveToWindow" is used both in the view's hook and in the element's slot. For
    // a public member setMissing stays empty, which is how the tests recognise it.
    auto step = [](const char* name, auto& slot, const char* key, bool isPrivate) {
        return Step {name, [&slot, key] { return slot.isInstalled(key); },
            isPrivate ? std::function<void(bool)>([&slot](bool missing) { slot.setMissing(missing); }) : nullptr};
    };
    return {
        step("vlSetInfo:", QXView::vlSetInfoSlot(), "qx_mod_vlSetInfo:", false),
        step("button vlSetViewValue:", QXButtonView::buttonSetViewValueSlot(), "qx_mod_vlSetViewValue:", false),
        step("button vlSetInfo:", QXButtonView::buttonSetInfoSlot(), "qx_shortcut_vlSetInfo:", false),
        step("_updateValue", QXElement::updateValueSlot(), "qx_mod_updateValue", true),
        step("viewDidMoveToWindow", View::viewDidMoveToWindowHook(), "qx_mod_viewDidMoveToWindow", false),
        step("updateTrackingAreas", View::updateTrackingAreasHook(), "qx_mod_updateTrackingAreas", false),
        step("element viewDidMoveToWindow", QXElement::viewDidMoveToWindowSlot(), "qx_mod_viewDidMoveToWindow", false),
        step("canBecomeKeyView", View::canBecomeKeyViewHook(), "qx_mod_canBecomeKeyView", false),
        step("acceptsFirstResponder", Responder::acceptsFirstResponderHook(), "qx_mod_acceptsFirstResponder", false),
        step("isAccessibilityElement", AccessibilityObject::isAccessibilityElementHook(), "qx_mod_isAccessibilityElement", false),
        step("hitTest:", View::hitTestHook(), "qx_mod_hitTest:", false),
        step("ignoreHitTest", View::ignoreHitTestHook(), "qx_mod_ignoreHitTest", true),
        step("hitTestForContext:", View::hitTestForContextHook(), "qx_mod_hitTestForContext:", true),
        step("window hitTestForContext:", Window::hitTestForContextHook(), "qx_mod_windowHitTestForContext:", true),
        step("_needsToBecomeFirstResponderOnTouchDown", View::needsToBecomeFirstResponderOnTouchDownHook(),
            "qx_mod_needsToBecomeFirstResponderOnTouchDown", true),
        step("dragMoved:", QXButtonDragger::dragMovedSlot(), "qx_mod_dragMoved:", false),
        step("updateConstraints", View::updateConstraintsHook(), "qx_mod_updateConstraints", false),
    };
}

// A markup view whose class is one a test declares, answering from that class's table.
class DeclaredView : public QXView {
public:
    explicit DeclaredView(std::string name) : m_name(std::move(name)) { }
    std::string className() const override { return m_name; }

private:
    std::string m_name;
};

// Claims to be an accessibility element whatever its state, so a no in the hidden-view test can
// come only from the runtime.
class EagerElementView : public QXView {
public:
    bool isAccessibilityElement() const override { return true; }
};

// Makes a left-button drag and then marks its subtype, which is what tells a touch from a pointer.
// Callers pass 0 for a pointer.
Event touchDragAt(CGPoint point, int16_t subtype = platform::appkit::kEventSubtypeTouch)
{
    auto event = Event::mouseEvent(EventType::LeftMouseDragged, point, 0, 0, 0, 1, 1);
    event.subtype = subtype;
    return event;
}

} // namespace

TEST_F(ModifierRuntimeTest, ASecondInstallationChangesNothing)
{
    installQXModifierRuntime();
    std::vector<size_t> counts;
    // The counts are copied out before the second installation. They cover one slot each of the
    // view, the markup view, the responder and the element, and a second wrapper in one of them
    // would raise its count.
    for (const auto& slotCount : {View::hitTestHook().installCount(), QXView::vlSetInfoSlot().installCount(),
             Responder::acceptsFirstResponderHook().installCount(), QXElement::updateValueSlot().installCount()})
        counts.push_back(slotCount);
    // A copy, not a reference, so the comparison below is with the set as it was after the first
    // installation.
    const auto defaults = defaultIntrinsicSizeImplementations();
    installQXModifierRuntime();
    EXPECT_EQ(counts, (std::vector<size_t> {View::hitTestHook().installCount(), QXView::vlSetInfoSlot().installCount(),
                          Responder::acceptsFirstResponderHook().installCount(), QXElement::updateValueSlot().installCount()}));
    EXPECT_EQ(defaultIntrinsicSizeImplementations(), defaults);
    EXPECT_TRUE(modifierRuntimeInstalled());
    for (const auto& step : steps())
        EXPECT_TRUE(step.installed()) << step.name;
}

TEST_F(ModifierRuntimeTest, EachMissingPrivateMemberSkipsItsOwnStepOnly)
{
    for (const auto& missing : steps()) {
        // An empty setMissing marks a public member, which is expected to exist. That leaves five
        // private ones to try.
        if (!missing.setMissing)
            continue;
        SCOPED_TRACE(missing.name);
        // Marked before installing, because the installer looks for the member while it runs.
        missing.setMissing(true);
        installQXModifierRuntime();
        EXPECT_TRUE(modifierRuntimeInstalled());
        // Each step has to be installed exactly when it is not the missing one. With
        // "ignoreHitTest" missing, for example, "hitTest:" and the other fifteen still have to be
        // in. The names are compared as strings, since comparing the char pointers would compare
        // addresses.
        for (const auto& step : steps())
            EXPECT_EQ(step.installed(), std::string(step.name) != missing.name) << step.name;
        missing.setMissing(false);
        // Without the reset the next round's installation would change nothing, and the step
        // skipped in this round would still be absent.
        resetModifierRuntimeForTesting();
    }
}

TEST_F(ModifierRuntimeTest, TheClassListHoldsTheToolkitsViewClassesOutsideTheSystemImages)
{
    QXDeclareClasses();
    struct Row {
        const char* name;
        const char* superclass;
        bool system;
        std::optional<bool> listedEndingWithView;   // None: not listed.
    };
    // The rows vary one condition at a time around the first. The second drops the View ending and
    // stays listed, but marked so. The third drops the QX prefix and is left out, though its
    // superclass and image are the same. The model has the prefix but descends from NSObject, so
    // it is left out as well.
    const Row rows[] = {
        {"QXListTestPanelView", "QXDrawView", false, true},
        {"QXListTestPanelCell", "QXDrawView", false, false},
        {"ListTestPanelView", "QXDrawView", false, std::nullopt},
        {"NSQXListTestSystemView", "NSView", true, std::nullopt},
        {"QXListTestModel", "NSObject", false, std::nullopt},
        {"QXListTestView", "QXView", false, true},
    };
    // NSView goes in first, so the checks on the size and on the first entry also show that it is
    // passed over.
    std::vector<std::shared_ptr<platform::runtime::RuntimeClass>> classes {QXClass("NSView")};
    for (const Row& row : rows) {
        auto cls = ClassRegistry::declareClass(row.name, row.superclass);
        // The image is set after the declaration and before the list is made, since the listing
        // depends on whether a class belongs to a system image.
        platform::runtime::setClassImage(*cls, {row.system ? "ListTestKit" : "ListTestApp", row.system});
        classes.push_back(cls);
    }
    const auto listed = qxViewClassesAmong(classes);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto found = std::find_if(listed.begin(), listed.end(), [&](const auto& entry) { return entry.cls->name() == row.name; });
        EXPECT_EQ(found != listed.end(), row.listedEndingWithView.has_value());
        if (found != listed.end()) {
            EXPECT_EQ(found->endsWithView, *row.listedEndingWithView);
        }
    }
    EXPECT_EQ(listed.size(), 3u) << "NSView itself is not listed";
    EXPECT_EQ(listed.front().cls->name(), "QXListTestPanelView") << "in the order given";
    // Declared classes stay in the registry until removed, where the tests that follow would meet
    // them.
    for (const Row& row : rows)
        ClassRegistry::unregisterClass(row.name);
}

TEST_F(ModifierRuntimeTest, OnlyOwnOverridesAreWrappedAndOnlyViewNamedClassesGetTheHitTestAndDrawWrappers)
{
    QXDeclareClasses();
    auto own = ClassRegistry::declareClass("QXWrapTestOwnView", "QXDrawView");
    // Defines nothing itself, so each member it answers comes from QXWrapTestOwnView. It shows
    // whether the installer wraps a class for what it merely inherits.
    auto inheriting = ClassRegistry::declareClass("QXWrapTestInheritingView", "QXWrapTestOwnView");
    auto cell = ClassRegistry::declareClass("QXWrapTestCell", "QXDrawView");
    // Each call makes a new implementation, so the own view and the cell do not share one and are
    // compared apart.
    auto answerYes = [] { return Implementation::make<QXViewAnswerMember>([](const View&) { return true; }, kQXBoolMemberTypes); };
    for (const auto& cls : {own, cell}) {
        MemberTable::define(*cls, "acceptsFirstResponder", answerYes());
        MemberTable::define(*cls, "hitTest:",
            Implementation::make<QXHitTestMember>([](View& view, CGPoint) { return view.shared_from_this(); }));
        MemberTable::define(*cls, "drawRect:",
            Implementation::make<QXDrawRectMember>([](const View&, platform::graphics::DrawingContext&, CGRect) { }, kQXRectMemberTypes));
        MemberTable::define(*cls, "intrinsicContentSize",
            Implementation::make<QXIntrinsicContentSizeMember>([](const View&) { return CGSizeMake(30, 12); }, kQXSizeMemberTypes));
    }
    // Looks the member up at the time of the call, inherited ones included. Despite its name it is
    // also used after the installation, where it returns the wrapper if there is one.
    auto before = [&](const auto& cls, const char* selector) { return MemberTable::implementation(*cls, selector); };
    struct Row {
        std::shared_ptr<platform::runtime::RuntimeClass> cls;
        const char* selector;
        bool wrapped;
    };
    // The cell defines the same four members as the own view, so the difference in "hitTest:" and
    // "drawRect:" is down to its name not ending with View. The other two are wrapped for both.
    const Row rows[] = {
        {own, "acceptsFirstResponder", true}, {own, "hitTest:", true}, {own, "drawRect:", true}, {own, "intrinsicContentSize", true},
        {cell, "acceptsFirstResponder", true}, {cell, "hitTest:", false}, {cell, "drawRect:", false},
        {cell, "intrinsicContentSize", true},
    };
    // Filled before the installation and in the order of rows, so old[index] belongs to
    // rows[index]. The check after the reset relies on this too: old[1] is the own view's
    // "hitTest:", so moving that row means changing the index there.
    std::vector<ImplementationPtr> old;
    for (const Row& row : rows)
        old.push_back(before(row.cls, row.selector));
    const auto plainDrawRect = before(QXClass("QXDrawView"), "drawRect:");

    installQXModifierRuntime();
    for (size_t index = 0; index < std::size(rows); ++index) {
        SCOPED_TRACE(std::string(rows[index].cls->name()) + " " + rows[index].selector);
        EXPECT_EQ(before(rows[index].cls, rows[index].selector) != old[index], rows[index].wrapped);
    }
    // A wrapper defined on the subclass would call the superclass's wrapper in turn and do the
    // work twice. Its table has to stay empty, and the lookup then finds the one wrapper on the
    // superclass.
    EXPECT_FALSE(MemberTable::defines(*inheriting, "drawRect:")) << "an inherited drawRect: is left alone";
    EXPECT_EQ(before(inheriting, "drawRect:"), before(own, "drawRect:"));
    EXPECT_NE(before(QXClass("QXDrawView"), "drawRect:"), plainDrawRect) << "the drawing view's own override of NSView's";
    EXPECT_EQ(before(QXClass("QXLabelView"), "drawRect:"), before(QXClass("QXDrawView"), "drawRect:")) << "inherited by the label";
    // Both lookups run after the installation, so the set has to hold the implementations now in
    // the tables, wrappers included, and not the ones the classes were declared with.
    EXPECT_TRUE(defaultIntrinsicSizeImplementations().count(before(own, "intrinsicContentSize")));
    EXPECT_TRUE(defaultIntrinsicSizeImplementations().count(before(QXClass("NSView"), "intrinsicContentSize")));

    // The wrapped answer of a hidden view.
    DeclaredView view("QXWrapTestOwnView");
    // The function is fetched once and called before and after hiding, so the wrapper has to read
    // the hidden state at each call. The class's own implementation always says yes.
    auto accepts = MemberTable::function<QXViewAnswerMember>(*own, "acceptsFirstResponder");
    EXPECT_TRUE(accepts(view));
    view.setHidden(true);
    EXPECT_FALSE(accepts(view));

    // The reset comes before the classes are unregistered, while the tables it restores are still
    // in the registry.
    resetModifierRuntimeForTesting();
    EXPECT_EQ(before(own, "hitTest:"), old[1]) << "the reset puts the own implementations back";
    // The subclass goes first, so that no registered class is left with a superclass already
    // removed.
    for (const char* name : {"QXWrapTestInheritingView", "QXWrapTestOwnView", "QXWrapTestCell"})
        ClassRegistry::unregisterClass(name);
}

TEST_F(ModifierRuntimeTest, HiddenViewsAndViewsUnderHiddenOnesNeverTakeFirstResponderKeyViewOrElementStatus)
{
    installQXModifierRuntime();
    auto window = Window::create(CGRectMake(0, 0, 300, 200));
    auto container = std::make_shared<QXView>(CGRectMake(0, 0, 200, 100));
    auto button = std::make_shared<QXButtonView>(CGRectMake(10, 10, 40, 20));
    auto element = std::make_shared<EagerElementView>();
    // Both tested views sit in one container, so hiding it gives the case of a visible view under
    // a hidden ancestor.
    window->contentView()->addSubview(container);
    container->addSubview(button);
    container->addSubview(element);

    struct Row {
        const char* name;
        std::function<bool()> answer;
    };
    // The answers are asked through the hooks, which is where the runtime's steps sit. The last
    // row goes through the window instead, to show that makeFirstResponder respects the same
    // answer.
    const Row rows[] = {
        {"first responder", [&] { return Responder::acceptsFirstResponderHook()(*button); }},
        {"key view", [&] { return View::canBecomeKeyViewHook()(*button); }},
        {"element", [&] { return AccessibilityObject::isAccessibilityElementHook()(*element); }},
        {"made first responder", [&] {
             // The result is kept and the first responder cleared again, so the next question does
             // not start with the button already holding that place.
             const bool taken = window->makeFirstResponder(button);
             (void)window->makeFirstResponder(nullptr);
             return taken;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        container->setHidden(false);
        EXPECT_TRUE(row.answer()) << "the class's own answer while shown";
        container->setHidden(true);
        EXPECT_FALSE(row.answer()) << "under a hidden ancestor";
        container->setHidden(false);
        // The rows ask either the button or the element, so both are hidden for the check and both
        // shown again for the next row.
        button->setHidden(true);
        element->setHidden(true);
        EXPECT_FALSE(row.answer()) << "hidden itself";
        button->setHidden(false);
        element->setHidden(false);
    }
    // The hook serves every responder. A window has no hidden ancestors to look at, so its own
    // answer has to pass through unchanged.
    EXPECT_EQ(Responder::acceptsFirstResponderHook()(*window), window->acceptsFirstResponder()) << "a responder that is no view";
}

TEST_F(ModifierRuntimeTest, AfterItsInfoAViewRunsTheStepsInOrderThenMarksWhetherItTracksItsValue)
{
    std::vector<std::string> order;
    // The returned callout holds the order list by reference and the name by value, so it stays
    // usable after record has returned.
    auto record = [&](const char* name) { return [&order, name](View&, const QXInfo&) { order.push_back(name); }; };
    auto& callouts = modifierCallouts();
    callouts.focusRingSettings = record("focus ring");
    callouts.inactiveOpacity = record("inactive opacity");
    // This callout also takes the progress and where the call came from, so it writes both into
    // its entry. An info without a progress is expected to give 0 from the window.
    callouts.widthProgressOpacity = [&](View&, double progress, bool fromWindow) {
        order.push_back("width progress " + std::to_string(int(progress)) + (fromWindow ? " from the window" : ""));
        return false;
    };
    callouts.rotationDriver = record("rotation");
    callouts.scaleDriver = record("scale");
    callouts.hideOnKeyDriver = record("hide on key");
    callouts.animationDriver = record("animation");
    callouts.appearDisappearHoverDrivers = record("appear, disappear, hover");
    callouts.notificationFocusDriver = record("notification focus");
    callouts.transitionBox = record("transition");
    callouts.listDropRegistration = record("list drop");
    installQXModifierRuntime();

    auto view = std::make_shared<QXView>();
    ASSERT_TRUE(view->vlSetInfo(infoOf(Dictionary {{"qxViewName", "row"}})));
    EXPECT_EQ(order, (std::vector<std::string> {"focus ring", "inactive opacity", "width progress 0 from the window", "rotation",
                         "scale", "hide on key", "animation", "appear, disappear, hover", "notification focus", "transition",
                         "list drop"}));
    // An info with nothing but a view name gives no reason to follow the value. The mark is worked
    // out again for each info, as the next two infos show by setting and clearing it.
    EXPECT_FALSE(tracksValue(*view));

    ASSERT_TRUE(view->vlSetInfo(infoOf(Dictionary {{"qxInactiveOpacity", 0.5}})));
    EXPECT_TRUE(tracksValue(*view)) << "an inactive opacity";
    ASSERT_TRUE(view->vlSetInfo(infoOf(Dictionary {})));
    EXPECT_FALSE(tracksValue(*view)) << "cleared by an info without it";

    auto driver = std::make_shared<RecordingDriver>();
    // Replaced after the installation and still called, so the runtime looks the callouts up when
    // an info arrives. The driver it attaches already counts for the tracking mark of that same
    // info, which requires the mark to be set after the steps.
    callouts.hideOnKeyDriver = [&](View& of, const QXInfo& info) {
        if (info.hasKey("qxHideOnKey"))
            QXMarkupAttachDriver(of, QXMarkupDriverKind::HideOnKey, driver);
    };
    ASSERT_TRUE(view->vlSetInfo(infoOf(Dictionary {{"qxHideOnKey", "muted"}})));
    EXPECT_TRUE(tracksValue(*view)) << "a hide-on-key driver";
    // Unlike the inactive opacity, a driver outlives the info that brought it. The view therefore
    // goes on tracking its value although this info is empty.
    ASSERT_TRUE(view->vlSetInfo(infoOf(Dictionary {})));
    EXPECT_EQ(QXMarkupDriverOf(*view, QXMarkupDriverKind::HideOnKey), driver) << "a later info without its key leaves the driver";
    EXPECT_TRUE(tracksValue(*view));
}

TEST_F(ModifierRuntimeTest, AValueUpdateTellsTheValueDriversWhenTheValueChangedOrTheyHaveNoneYet)
{
    // Beneath the runtime: an element whose own check answers as the row says while the view takes a value.
    bool ownAnswer = false;
    std::optional<Value> next;
    auto below = restoring(QXElement::updateValueSlot());
    // Installed before the runtime, so the runtime's step lies on top and gets this answer from
    // below. The captures are by reference: each row changes next and ownAnswer without installing
    // again.
    below.slot.install("test", [&](const auto&, QXElement& element) {
        (void)element.view().QXView::vlSetViewValue(next);
        return ownAnswer;
    });
    installQXModifierRuntime();

    struct Row {
        const char* name;
        std::optional<Value> before;
        std::optional<Value> after;
        bool ownAnswer;
        bool seenValue;
        std::vector<std::string> heard;
    };
    // The drivers hear the value if it changed, if the element's check said yes, or if the driver
    // has seen none so far. From 2 to 2 with a value seen and a no, nothing is heard. The same
    // step with seenValue false gives "value 2", and so does a yes from the check. A value that
    // goes away is heard as "value none".
    const Row rows[] = {
        {"none to a value, the element's check saying no", std::nullopt, Value(2), false, true, {"value 2"}},
        {"unchanged", Value(2), Value(2), false, true, {}},
        {"unchanged, but no value seen yet", Value(2), Value(2), false, false, {"value 2"}},
        {"a value to none", Value(2), std::nullopt, false, true, {"value none"}},
        {"the element's check saying yes", Value(2), Value(2), true, true, {"value 2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = std::make_shared<QXView>();
        ASSERT_TRUE(view->vlSetInfo(infoOf(Dictionary {})));
        auto rotation = std::make_shared<RecordingDriver>();
        rotation->seenValue = row.seenValue;
        QXMarkupAttachDriver(*view, QXMarkupDriverKind::Rotation, rotation);
        // The mark is set only when an info is applied, so the driver attached after the first
        // info needs this second one to count.
        ASSERT_TRUE(view->vlSetInfo(infoOf(Dictionary {})));   // Now tracking its value.
        (void)view->QXView::vlSetViewValue(row.before);
        next = row.after;
        ownAnswer = row.ownAnswer;
        // The runtime uses the element's answer but does not alter it: in the first row the value
        // changes and the driver is told, yet the update still returns false.
        EXPECT_EQ(QXElement::updateValueSlot()(view->vlHelper()), row.ownAnswer) << "the element's own answer";
        EXPECT_EQ(rotation->heard, row.heard);
    }

    // Gets a driver but no info, so its mark was never set. Having a driver is not enough by
    // itself to hear of a value.
    auto untracked = std::make_shared<QXView>();
    auto rotation = std::make_shared<RecordingDriver>();
    QXMarkupAttachDriver(*untracked, QXMarkupDriverKind::Rotation, rotation);
    next = Value(5);
    (void)QXElement::updateValueSlot()(untracked->vlHelper());
    EXPECT_TRUE(rotation->heard.empty()) << "a view that does not track its value";
}

TEST_F(ModifierRuntimeTest, TheHideOnKeyAndAnimationDriversHearTheirPartsOfAValueUpdate)
{
    installQXModifierRuntime();
    auto view = std::make_shared<QXView>();
    auto hide = std::make_shared<RecordingDriver>();
    // With a binding the driver hears "bindings" before "value 1", so both entries and their order
    // are checked. Its seenValue is true, so the value is passed on because it changed from none
    // to 1.
    hide->hideBinding = true;
    hide->seenValue = true;
    auto animation = std::make_shared<RecordingDriver>();
    QXMarkupAttachDriver(*view, QXMarkupDriverKind::HideOnKey, hide);
    QXMarkupAttachDriver(*view, QXMarkupDriverKind::Animation, animation);
    // Applied after both drivers are attached, so that the view tracks its value during the
    // updates below.
    ASSERT_TRUE(view->vlSetInfo(infoOf(Dictionary {})));
    view->vlHelper().setDisplayValue(Value(1));
    (void)QXElement::updateValueSlot()(view->vlHelper());
    EXPECT_EQ(hide->heard, (std::vector<std::string> {"bindings", "value 1"}));
    EXPECT_EQ(animation->heard, std::vector<std::string> {"value change"});
    (void)QXElement::updateValueSlot()(view->vlHelper());
    EXPECT_EQ(animation->heard.size(), 1u) << "unchanged, and a value seen";
}

TEST_F(ModifierRuntimeTest, AButtonTakesItsKeyEquivalentMaskOnlyFromANumberAndHandsItsValueToItsRotation)
{
    installQXModifierRuntime();
    auto button = std::make_shared<QXButtonView>();
    struct Row {
        const char* name;
        Dictionary info;
        uint64_t mask;
    };
    // The rows share one button and depend on their order. The first sets 0x100000, and the next
    // three have to leave it: a missing key does not clear it, the text "0x20000" is not parsed,
    // and true is not taken as 1. The last row shows that a later number still replaces it.
    const Row rows[] = {
        {"a number", {{"qxKeyEquivalentModifierMask", 0x100000}}, 0x100000},
        {"no key", {}, 0x100000},
        {"a text", {{"qxKeyEquivalentModifierMask", "0x20000"}}, 0x100000},
        {"a Boolean", {{"qxKeyEquivalentModifierMask", true}}, 0x100000},
        {"another number", {{"qxKeyEquivalentModifierMask", 0x20000}}, 0x20000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(button->vlSetInfo(infoOf(row.info)));
        EXPECT_EQ(button->keyEquivalentModifierMask(), row.mask);
    }

    auto rotation = std::make_shared<RecordingDriver>();
    rotation->seenValue = true;
    // No info follows the attachment, unlike in the element tests above. The button's own
    // vlSetViewValue step hands the value to the rotation directly.
    QXMarkupAttachDriver(*button, QXMarkupDriverKind::Rotation, rotation);
    (void)button->vlSetViewValue(Value(1));
    EXPECT_EQ(rotation->heard, std::vector<std::string> {"value 1"}) << "the value set, whether or not it changed";
}

TEST_F(ModifierRuntimeTest, ATouchKeepsASmallButtonPressedWithinItsEnlargedArea)
{
    installQXModifierRuntime();
    auto window = Window::create(CGRectMake(0, 0, 300, 200));
    auto pane = std::make_shared<QXView>(CGRectMake(0, 0, 300, 200));
    auto button = std::make_shared<QXButtonView>(CGRectMake(100, 100, 20, 20));
    window->contentView()->addSubview(pane);
    pane->addSubview(button);
    struct Case {
        const char* name;
        CGPoint point;   // In the window, whose content is the pane's frame.
        int16_t subtype;
        bool pressed;
    };
    // The button covers 100 to 120 both ways, so distances count from its edges: x 130 is 10 past
    // the right edge, x 150 is 30 past it. With y growing upwards, 90 is 10 below and 150 is 30
    // above. The enlarged area has to take in the 10 points but not the 30.
    const Case cases[] = {
        {"on the button", CGPointMake(110, 110), platform::appkit::kEventSubtypeTouch, true},
        {"10 points to the right", CGPointMake(130, 110), platform::appkit::kEventSubtypeTouch, true},
        {"10 points below", CGPointMake(110, 90), platform::appkit::kEventSubtypeTouch, true},
        {"30 points to the right", CGPointMake(150, 110), platform::appkit::kEventSubtypeTouch, false},
        {"30 points above", CGPointMake(110, 150), platform::appkit::kEventSubtypeTouch, false},
        {"a pointer 10 points to the right", CGPointMake(130, 110), 0, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QXButtonDragger dragger;
        // Each drag starts as a touch at the button's centre, also in the pointer row. Only the
        // subtype of the move differs there, so it is the move that decides whether the enlarged
        // area applies.
        dragger.dragStarted(touchDragAt(CGPointMake(110, 110)), *button);
        dragger.dragMoved(touchDragAt(row.point, row.subtype));
        EXPECT_EQ(button->vlHelper().pressed(), row.pressed);
        // Ends the press, so the shared button does not carry its state into the next case.
        dragger.dragEnded(touchDragAt(row.point, row.subtype));
    }
}

TEST_F(ModifierRuntimeTest, DriversHearTheirViewMoveBetweenWindowsAndMakeTrackingAreasAgain)
{
    installQXModifierRuntime();
    auto window = Window::create(CGRectMake(0, 0, 300, 200));
    auto view = std::make_shared<QXView>();
    std::vector<std::shared_ptr<RecordingDriver>> drivers;
    // The order of the kinds fixes the indexes used at the end: drivers[2] is the hover driver and
    // drivers[0] the one for appearing.
    for (auto kind : {QXMarkupDriverKind::OnAppear, QXMarkupDriverKind::OnDisappear, QXMarkupDriverKind::HoverKey,
             QXMarkupDriverKind::NotificationFocus}) {
        drivers.push_back(std::make_shared<RecordingDriver>());
        QXMarkupAttachDriver(*view, kind, drivers.back());
    }
    window->contentView()->addSubview(view);
    // The runtime sits both in the view's hook and in the element's slot. Adding the view reaches
    // the drivers once and this call on the helper a second time, which is why "in a window" is
    // expected twice but "out of it" once.
    view->vlHelper().viewDidMoveToWindow();
    view->removeFromSuperview();
    for (const auto& driver : drivers)
        EXPECT_EQ(driver->heard, (std::vector<std::string> {"in a window", "in a window", "out of it"}));
    View::updateTrackingAreasHook()(*view);
    EXPECT_EQ(drivers[2]->heard.back(), "tracking areas");
    EXPECT_EQ(drivers[0]->heard.size(), 3u) << "only the hover driver makes areas";
}

TEST_F(ModifierRuntimeTest, MarkupThatNeedsTheRuntimeInstallsItOnceTheViewsHandedItIn)
{
    // The request and the installer are kept for the whole process, so the test starts by
    // forgetting earlier requests.
    resetMarkupRuntimeInstallsForTesting();
    // With no installer handed in, the request is only remembered. TNQXRegisterModifierRuntime
    // then hands one in and has to act on it at once, so markup may ask before or after the
    // registration.
    installMarkupModifierRuntime();
    EXPECT_FALSE(modifierRuntimeInstalled()) << "nothing handed in yet";
    TNQXRegisterModifierRuntime();
    EXPECT_TRUE(modifierRuntimeInstalled()) << "run at once: the markup asked before";
    // Takes the installer out before the requests are forgotten, leaving neither behind for a
    // later test.
    setMarkupModifierRuntimeInstaller(nullptr);
    resetMarkupRuntimeInstallsForTesting();
}
