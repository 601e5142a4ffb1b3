// AccessibilityObjectTests: what a view says of itself by default and when told, the elements its tree gives, cells
// and elements that are no views, the three wrappable members, and a control's cell tracking the queued pointer events
// until the release.
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Control.h"
#include "platform/AppKit/ImageView.h"
#include "platform/AppKit/Window.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::appkit;

// Builds small trees of views, cells and custom elements and asks them the questions an
// accessibility client would ask: role words, children, parents, frames, hits and actions. The
// helpers elementView and titles let the tree test name elements by title and compare whole child
// lists as strings. The cell tests cover mouse tracking from the shared application's event queue,
// and the ownership a cell shares with its control view. The last test wraps three View members
// through static hooks, which affect views in general and so must be restored before it ends.
TEST(AccessibilityObject, RoleDescriptionsFallBackToTheRolesWordsAndOnlyThePressIsTaken)
{
    auto view = View::create();
    EXPECT_FALSE(view->isAccessibilityElement());
    EXPECT_EQ(view->accessibilityRoleDescription(), std::nullopt);
    view->setAccessibilityRole(kAccessibilityCheckBoxRole);
    EXPECT_EQ(view->accessibilityRoleDescription(), "checkbox");
    view->setAccessibilityRoleDescription("mute switch");
    EXPECT_EQ(view->accessibilityRoleDescription(), "mute switch");
    EXPECT_EQ(ImageView::create()->accessibilityRoleDescription(), "image");

    struct Pressable : View {
        Pressable() : View(CGRectZero) { }
        int presses = 0;
        // Counts the press and answers true, so the count shows whether an action was routed here.
        bool accessibilityPerformPress() override { return ++presses > 0; }
    } pressable;
    EXPECT_TRUE(pressable.accessibilityPerformAction(kAccessibilityPressAction));
    // An action other than the press is refused without reaching the override; the count below
    // stays at 1.
    EXPECT_FALSE(pressable.accessibilityPerformAction("AXShowMenu"));
    EXPECT_EQ(pressable.presses, 1);
}

// The rows queue their events beforehand, because trackMouse takes what follows the mouse down
// from the application's queue. Each row states the answer expected from trackMouse and how much
// of the queue it should leave.
TEST(Cell, TracksTheQueuedEventsUntilTheRelease)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 200, 100), kWindowStyleMaskBorderless);
    auto view = View::create(CGRectMake(10, 10, 40, 20));
    window->contentView()->addSubview(view);
    auto at = [](EventType type, CGFloat x, CGFloat y) { return Event::mouseEvent(type, CGPointMake(x, y), 0, 0, 0, 1, 1); };
    struct Row {
        const char* name;
        std::vector<Event> queued;
        bool untilMouseUp;
        // The expected answer of trackMouse: whether the tracking ended with a release inside the
        // view.
        bool inside;
        size_t left;   // events still queued afterwards
    };
    // The view covers x 10 to 50 and y 10 to 30 of the window, so (20, 20) is inside and (150, 80)
    // outside. With untilMouseUp the drag outside is passed over and the later release decides.
    // Without it the same drag ends tracking at once with false, and the release stays queued,
    // hence 1 left. An empty queue ends tracking with false as well.
    const Row rows[] = {
        {"released inside", {at(EventType::LeftMouseDragged, 150, 80), at(EventType::LeftMouseUp, 20, 20)}, true, true, 0},
        {"released outside", {at(EventType::LeftMouseUp, 150, 80)}, true, false, 0},
        {"no release queued", {}, true, false, 0},
        {"a drag outside ends it early", {at(EventType::LeftMouseDragged, 150, 80), at(EventType::LeftMouseUp, 20, 20)}, false, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& event : row.queued)
            Application::shared().postEvent(event);
        // A new cell for each row, so that the track count of 1 belongs to this row alone.
        Cell cell;
        EXPECT_EQ(cell.trackMouse(at(EventType::LeftMouseDown, 20, 20), view->bounds(), *view, row.untilMouseUp), row.inside);
        EXPECT_EQ(cell.trackCount(), 1);
        size_t left = 0;
        // Counting also empties the queue. The release left by an early end would otherwise be
        // tracked by a row that came after it.
        while (Application::shared().nextEventMatchingMask(kEventMaskLeftMouseUp | kEventMaskLeftMouseDragged, std::nullopt))
            ++left;
        EXPECT_EQ(left, row.left);
    }
}

namespace {

// A control is a view that also inherits Control, which is where cell() comes from; Control alone
// is no view to put into a window.
struct TestControl : View, Control {
    TestControl(CGRect frame) : View(frame) { }
};

std::shared_ptr<View> elementView(CGRect frame, const char* title)
{
    auto view = View::create(frame);
    view->setAccessibilityElement(true);
    view->setAccessibilityTitle(title);
    return view;
}

// Flattens a child list for comparison. A missing list and an empty one both give an empty vector,
// a null element gives "null", and an element without a title gives "?".
std::vector<std::string> titles(const std::optional<AccessibilityElements>& elements)
{
    std::vector<std::string> result;
    for (const auto& element : elements.value_or(AccessibilityElements{}))
        result.push_back(element ? element->accessibilityTitle().value_or("?") : "null");
    return result;
}

} // namespace

// Most frames start at the origin of their parent, so a position can be worked out from the
// window's origin (100, 200) plus the element's own offset.
TEST(AccessibilityObject, TheTreeGivesChildrenParentsAndHitsThroughViewsThatAreNoElements)
{
    auto window = Window::create(CGRectMake(100, 200, 300, 200), kWindowStyleMaskBorderless);
    auto group = elementView(CGRectMake(0, 0, 300, 200), "group");
    window->contentView()->addSubview(group);
    auto plain = View::create(CGRectMake(0, 0, 300, 100));   // no element: its elements count as the group's
    group->addSubview(plain);
    auto first = elementView(CGRectMake(0, 0, 100, 50), "first");
    auto hidden = elementView(CGRectMake(100, 0, 100, 50), "hidden");
    hidden->setHidden(true);
    auto second = elementView(CGRectMake(200, 0, 100, 50), "second");
    plain->addSubview(first);
    plain->addSubview(hidden);
    plain->addSubview(second);
    auto top = elementView(CGRectMake(0, 150, 300, 50), "on top");
    group->addSubview(top);

    // The plain view is replaced, in its place, by the elements below it, so "first" and "second"
    // come before "on top", in subview order. The hidden element is left out.
    EXPECT_EQ(titles(group->accessibilityChildren()), (std::vector<std::string>{"first", "second", "on top"}));
    EXPECT_EQ(first->accessibilityParent(), group);
    EXPECT_EQ(titles(window->contentView()->accessibilityChildren()), std::vector<std::string>{"group"});
    EXPECT_EQ(window->contentView()->accessibilityParent(), nullptr);
    // The search begins with the view itself: a plain view climbs to the group, while an element
    // answers itself.
    EXPECT_EQ(accessibilityUnignoredAncestor(plain), group);
    EXPECT_EQ(accessibilityUnignoredAncestor(first), first);

    // Frames are given in screen coordinates: x is 100 + 200 = 300 and y is 200 + 0 = 200, as the
    // plain view and the group add no offset.
    EXPECT_TRUE(CGRectEqualToRect(second->accessibilityFrame(), CGRectMake(300, 200, 100, 50)));
    struct Row {
        const char* name;
        CGPoint point;
        const char* hit;   // null: none
    };
    // Points are on the screen, so take off (100, 200) first. (150, 210) becomes (50, 10), in
    // "first"; (350, 360) becomes (250, 160), in "on top", which begins at y 150. (250, 210)
    // becomes (150, 10), where only the hidden element lies, so the group behind it answers. (50,
    // 50) falls left of and below the window.
    const Row rows[] = {
        {"an element below a plain view", CGPointMake(150, 210), "first"},
        {"the later subview on top", CGPointMake(350, 360), "on top"},
        {"a hidden element lets the group answer", CGPointMake(250, 210), "group"},
        {"outside the window", CGPointMake(50, 50), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto hit = window->contentView()->accessibilityHitTest(row.point);
        if (!row.hit)
            EXPECT_EQ(hit, nullptr);
        else
            EXPECT_EQ(hit ? hit->accessibilityTitle() : std::nullopt, std::optional<std::string>(row.hit));
    }

    // This element is no view and has no place in the view tree, so its parent must be set by
    // hand; listing it among the group's children is a separate step.
    auto link = AccessibilityCustomElement::create();
    link->setAccessibilityElement(true);
    link->setAccessibilityTitle("link");
    link->setAccessibilityParent(group);
    // Children given explicitly replace those found through the subviews, so the three titles from
    // before are gone and only "link" remains.
    group->setAccessibilityChildren(AccessibilityElements{link});
    EXPECT_EQ(titles(group->accessibilityChildren()), std::vector<std::string>{"link"});
    EXPECT_EQ(link->accessibilityParent(), group);
}

TEST(AccessibilityObject, RoleDescriptionsOfRoleAndSubrole)
{
    struct Row {
        const char* role;
        std::optional<std::string> subrole;
        std::optional<std::string> words;
    };
    // A subrole the role knows gives the words, so a checkbox with the switch subrole is a
    // "switch". An unknown subrole falls back to the role's own words. An unknown role gives
    // nothing, even with a subrole that has words under another role.
    const Row rows[] = {
        {kAccessibilityCheckBoxRole, std::nullopt, "checkbox"},
        {kAccessibilityCheckBoxRole, std::string(kAccessibilitySwitchSubrole), "switch"},
        {kAccessibilityRadioButtonRole, std::string(kAccessibilityTabButtonSubrole), "tab"},
        {kAccessibilityButtonRole, std::string("AXSomethingElse"), "button"},
        {"AXUnheardOf", std::nullopt, std::nullopt},
        {"AXUnheardOf", std::string(kAccessibilitySwitchSubrole), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.role) + " " + row.subrole.value_or("-"));
        EXPECT_EQ(accessibilityRoleDescription(row.role, row.subrole), row.words);
    }
    auto view = View::create();
    view->setAccessibilityRole(kAccessibilityCheckBoxRole);
    // The view has no description of its own, so it answers from its stored role and subrole
    // together, the same as the free function above.
    view->setAccessibilitySubrole(std::string(kAccessibilitySwitchSubrole));
    EXPECT_EQ(view->accessibilityRoleDescription(), "switch");
}

TEST(Cell, IsAnElementSharedWithItsControlView)
{
    auto window = Window::create(CGRectMake(10, 20, 200, 100), kWindowStyleMaskBorderless);
    auto control = std::make_shared<TestControl>(CGRectMake(5, 5, 40, 20));
    window->contentView()->addSubview(control);
    Cell& cell = control->cell();
    EXPECT_TRUE(cell.isAccessibilityElement());
    EXPECT_EQ(cell.controlView(), control);
    // Points to the cell itself but shares ownership with the control view, as the cell lives
    // inside the control and has no count of its own.
    auto element = cell.accessibilityObjectPointer();
    EXPECT_EQ(element.get(), &cell);
    EXPECT_TRUE(CGRectEqualToRect(cell.accessibilityFrame(), control->accessibilityFrame()));
    EXPECT_EQ(cell.accessibilityParent(), nullptr);   // the control view is no element
    control->setAccessibilityElement(true);
    // The parent is worked out when asked: once the control becomes an element, the same cell
    // answers it without being told.
    EXPECT_EQ(cell.accessibilityParent(), control);

    std::weak_ptr<AccessibilityObject> kept = element;
    element.reset();
    // The content view holds the control too, so it has to let go before control.reset() can
    // release the last reference.
    control->removeFromSuperview();
    control.reset();
    EXPECT_TRUE(kept.expired());   // the cell kept its view alive only while held

    Cell alone;
    EXPECT_EQ(alone.controlView(), nullptr);
    // A cell on the stack without a control view has no owner to share, so it can give no shared
    // pointer to itself.
    EXPECT_EQ(alone.accessibilityObjectPointer(), nullptr);
}

// An action without a handler answers false instead of calling an empty function, the same answer
// as a handler that refuses.
TEST(AccessibilityCustomAction, AnswersItsHandlersResult)
{
    int performed = 0;
    EXPECT_TRUE(AccessibilityCustomAction::create("Mute", [&] { return ++performed > 0; })->perform());
    EXPECT_FALSE(AccessibilityCustomAction::create("Gone", [] { return false; })->perform());
    EXPECT_FALSE(AccessibilityCustomAction::create("None", nullptr)->perform());
    EXPECT_EQ(performed, 1);
}

TEST(View, ItsActionMembersGoThroughSlotsThatOverridesCallingTheBaseReach)
{
    // Reaches the hook, because it calls View's version and that call goes through the slot.
    struct CallsBase : View {
        CallsBase() : View(CGRectZero) { }
        std::optional<std::vector<std::string>> accessibilityActionNames() const override
        {
            auto names = View::accessibilityActionNames().value_or(std::vector<std::string>{});
            names.insert(names.begin(), "own");
            return names;
        }
    };
    // Never calls View's versions, so whatever is installed in the slots can't change its answers.
    struct OverridesAlone : View {
        OverridesAlone() : View(CGRectZero) { }
        std::optional<std::vector<std::string>> accessibilityActionNames() const override { return std::vector<std::string>{"own"}; }
        std::optional<AccessibilityCustomActions> accessibilityCustomActions() const override { return std::nullopt; }
    };
    // The hooks are static members of View: what is installed here reaches views made before or
    // after it, until it is restored.
    auto& names = View::accessibilityActionNamesHook();
    auto& perform = View::accessibilityPerformActionHook();
    auto& actions = View::accessibilityCustomActionsHook();
    // The wrapper gets the answer of what it replaced through previous and adds to it. Skipping
    // that call would lose the names a view was told.
    ASSERT_TRUE(names.install("test", [](const auto& previous, const View& view) {
        auto result = previous(view).value_or(std::vector<std::string>{});
        result.push_back("wrapped");
        return std::optional(result);
    }));
    std::vector<std::string> performed;
    // Takes "wrapped" itself and passes other actions on to previous. It notes each action first,
    // so refused ones are recorded too.
    ASSERT_TRUE(perform.install("test", [&](const auto& previous, View& view, const std::string& action) {
        performed.push_back(action);
        return action == "wrapped" || previous(view, action);
    }));
    ASSERT_TRUE(actions.install("test", [](const auto& previous, const View& view) {
        auto result = previous(view).value_or(AccessibilityCustomActions{});
        result.push_back(AccessibilityCustomAction::create("added", [] { return true; }));
        return std::optional(result);
    }));

    auto plain = View::create();
    plain->setAccessibilityActionNames(std::vector<std::string>{"told"});
    CallsBase callsBase;
    OverridesAlone alone;
    EXPECT_EQ(plain->accessibilityActionNames(), (std::vector<std::string>{"told", "wrapped"}));
    // The base call runs first and gives only "wrapped", then the override puts "own" in front of
    // it.
    EXPECT_EQ(callsBase.accessibilityActionNames(), (std::vector<std::string>{"own", "wrapped"}));
    EXPECT_EQ(alone.accessibilityActionNames(), std::vector<std::string>{"own"});
    EXPECT_TRUE(plain->accessibilityPerformAction("wrapped"));
    EXPECT_FALSE(plain->accessibilityPerformAction("AXShowMenu"));
    EXPECT_EQ(performed, (std::vector<std::string>{"wrapped", "AXShowMenu"}));
    // The view has no custom actions of its own, so the wrapper starts from an empty list and the
    // added action is the only one.
    EXPECT_EQ(plain->accessibilityCustomActions().value_or(AccessibilityCustomActions{}).size(), 1u);
    EXPECT_EQ(alone.accessibilityCustomActions(), std::nullopt);

    // Restoring goes by the name used at installation. It can't be left out: the perform wrapper
    // refers to the local vector performed, which is gone once the test returns.
    names.restore("test");
    perform.restore("test");
    actions.restore("test");
    EXPECT_EQ(plain->accessibilityActionNames(), std::vector<std::string>{"told"});
    EXPECT_EQ(plain->accessibilityCustomActions(), std::nullopt);
}
