// QXMarkupAccessibilityActionsTests: the markup modifiers, a view's markup actions, the actions a host gathers from its
// children and the buttons that are no elements, and actions that outlive their views.
#include "QXMarkupAccessibilityActions.h"

#include <gtest/gtest.h>

#include "AccessibilityTesting.h"
#include "QXBuilderButtonView.h"
#include "QXMarkupAccessibilityActionList.h"
#include "QXVoiceOverHooks.h"
#include "platform/Dispatch/testing/World.h"

using namespace accessibilitytest;
using platform::appkit::AccessibilityCustomActions;

namespace {

// Follows accessibility actions from the modifiers that store them in a node's attributes, through
// the list a view reads from its info, to the set a host gathers from the views inside it. The
// tests compare names in order and perform actions, with local counters and string lists recording
// what ran. The name helper turns no list and an empty list into the same empty result, so tests
// that need the difference compare with nullopt. Some tests release the view first and perform
// afterwards, because an action can be held longer than the view it acts on.
std::vector<std::string> namesOf(const std::optional<AccessibilityCustomActions>& actions)
{
    std::vector<std::string> names;
    for (const auto& action : actions.value_or(AccessibilityCustomActions{}))
        names.push_back(action->name());
    return names;
}

// Reads the stored list back under the same key a view's info uses, so a test sees what a view
// would be given.
std::shared_ptr<QXMarkupAccessibilityActionList> listOf(const QXMarkupNode& node)
{
    return QXMarkupAccessibilityActionList::fromValue(node.attributes.find("axCustomActions"));
}

// Only attaches the info; it is the caller who adds the control that makes the button no element.
std::shared_ptr<QXBuilderButtonView> button(Dictionary info)
{
    // A button whose content holds a control is no element; its info names it.
    return withInfo(std::make_shared<QXBuilderButtonView>(CGRectMake(0, 0, 40, 20)), std::move(info));
}

} // namespace

// Takes one node from the modifiers to a live view and then to a released one. Each modifier
// returns the changed node, which has to be assigned back. The press and the custom actions write
// to the same list, so its content shows exactly what ran: the press, then Reset.
TEST(QXMarkupAccessibilityActions, ModifiersStoreThePressAndAppendActionsInCallOrder)
{
    std::vector<std::string> performed;
    QXMarkupNode node;
    node = accessibilityPressAction(node, [&](const auto&) { performed.push_back("press"); });
    auto press = QXBuilderAction::fromValue(node.attributes.find("axPressAction"));
    ASSERT_TRUE(press);
    press->performWithView(nullptr);

    node = accessibilityCustomAction(node, "Mute", [&](const auto&) { performed.push_back("Mute"); });
    // Held across the second modifier call, so a modifier that appended in place would show up as
    // two entries in this list.
    auto first = listOf(node);
    node = accessibilityCustomAction(node, "Reset", [&](const auto&) { performed.push_back("Reset"); });
    ASSERT_TRUE(first && listOf(node));
    EXPECT_EQ(first->entries().size(), 1u) << "the earlier list is left as it was";
    ASSERT_EQ(listOf(node)->entries().size(), 2u);
    EXPECT_EQ(listOf(node)->entries()[0].name, "Mute");
    EXPECT_EQ(listOf(node)->entries()[1].name, "Reset");
    EXPECT_TRUE(node.children.empty());

    // The attribute can be dereferenced here because the assertion above has already found a list
    // under that key.
    auto view = withInfo(std::make_shared<Element>(), {{"axCustomActions", *node.attributes.find("axCustomActions")}});
    auto actions = markupCustomActions(*view);
    EXPECT_EQ(namesOf(actions), (std::vector<std::string>{"Mute", "Reset"}));
    EXPECT_TRUE(actions[1]->perform());
    EXPECT_EQ(performed, (std::vector<std::string>{"press", "Reset"}));

    // The modifier installed the view class's hook: every view now offers its markup actions after its own.
    view->setAccessibilityCustomActions(AccessibilityCustomActions{platform::appkit::AccessibilityCustomAction::create("Own", nullptr)});
    EXPECT_EQ(namesOf(view->accessibilityCustomActions()), (std::vector<std::string>{"Own", "Mute", "Reset"}));
    auto plain = element();
    EXPECT_EQ(plain->accessibilityCustomActions(), std::nullopt) << "a view without a list keeps what it had";

    // Released, its actions do nothing and say so.
    view.reset();
    EXPECT_FALSE(actions[0]->perform());
    // Still the press and Reset; a Mute that ran after the release would have made it three.
    EXPECT_EQ(performed.size(), 2u);
}

// The once-per-name rule is seen among the gathered actions, not between them and the host's own:
// the markup Mute and the first control's Mute both stay, giving Mute, Mute, Reset. The twin
// control, the unnamed box's press, the action with an empty name and the slider add nothing.
TEST(QXMarkupAccessibilityActions, AHostOffersEachNameOnceMarkupActionsFirst)
{
    platform::testing::World world;
    // Installed by hand because this test creates its list directly and calls no modifier; it then
    // does not depend on another test having run first.
    installCustomActionsHook();
    std::vector<std::string> pressed;
    auto markupAction = QXMarkupAccessibilityActionList::create(
        {{"Mute", QXBuilderAction::initWithViewBlock([&](const auto&) { pressed.push_back("markup Mute"); })}});
    auto subject = host({{"axChildren", Value("contain")}, {"axCustomActions", Value(markupAction)}});

    auto mute = control({"Mute", std::nullopt, Value(0), std::nullopt, platform::appkit::kAccessibilityButtonRole});
    auto twin = control({"Mute", std::nullopt, Value(0), std::nullopt, platform::appkit::kAccessibilityButtonRole});
    // Its empty title leaves its own press without a name to offer, so only its named custom
    // action can come through.
    auto unnamedBox = control({"", std::nullopt, Value(0), std::nullopt, platform::appkit::kAccessibilityCheckBoxRole});
    unnamedBox->setAccessibilityCustomActions(AccessibilityCustomActions{
        platform::appkit::AccessibilityCustomAction::create("Reset", [&] {
            pressed.push_back("Reset");
            return true;
        }),
        platform::appkit::AccessibilityCustomAction::create("", [] { return true; })});
    // Has a title and a value but the slider role, and no action of that name is expected from it.
    auto slider = element({"Volume", std::nullopt, Value(0.5), std::nullopt, platform::appkit::kAccessibilitySliderRole});
    for (const auto& view : std::vector<std::shared_ptr<View>>{mute, twin, unnamedBox, slider})
        subject->addSubview(view);

    auto actions = subject->accessibilityCustomActions();
    EXPECT_EQ(namesOf(actions), (std::vector<std::string>{"Mute", "Mute", "Reset"}));
    // Each offered action must reach its own target: the first runs the markup block, the second
    // presses the first control, the third runs the box's block.
    for (const auto& action : *actions)
        EXPECT_TRUE(action->perform());
    EXPECT_EQ(mute->presses, 1);
    EXPECT_EQ(twin->presses, 0) << "the first of two alike is the one offered";
    EXPECT_EQ(unnamedBox->presses, 0);
    EXPECT_EQ(pressed, (std::vector<std::string>{"markup Mute", "Reset"}));

    // Released, the gathered press answers NO.
    auto gathered = subject->childActions();
    // The actions were gathered while the tree stood. Now the host, the superview link and the
    // test's own pointer go, so that nothing here keeps the control alive when its action is
    // tried.
    subject.reset();
    mute->removeFromSuperview();
    mute.reset();
    EXPECT_FALSE(gathered->front()->perform());
}

// The label is taken before the tool tip, and the tool tip before the help. A label that is
// present but empty ends the search: with the tool tip Resets beside it, nothing is offered. A
// disabled button offers nothing either.
TEST(QXMarkupAccessibilityActions, ButtonsThatAreNoElementsAreNamedByLabelToolTipOrHelp)
{
    struct Row {
        const char* name;
        Dictionary info;
        bool enabled;
        std::vector<std::string> offered;
    };
    const Row rows[] = {
        {"by its label", {{"axIsIgnored", Value(false)}, {"axLabel", Value("Reset")}, {"qxToolTip", Value("Resets")}}, true, {"Reset"}},
        {"by its tool tip", {{"qxToolTip", Value("Resets")}, {"axHelp", Value("Help")}}, true, {"Resets"}},
        {"by its help", {{"axHelp", Value("Help")}}, true, {"Help"}},
        {"an empty label hides the tool tip", {{"axLabel", Value("")}, {"qxToolTip", Value("Resets")}}, true, {}},
        {"disabled", {{"qxToolTip", Value("Resets")}}, false, {}},
        {"nameless", {}, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto subject = host({{"axChildren", Value("contain")}});
        // A button holding a control is no element itself.
        auto outer = button(row.info);
        outer->addSubview(control({"inner"}));
        outer->setEnabled(row.enabled);
        subject->addSubview(outer);
        // A precondition of the row: the naming rule tried here is the one for buttons that are no
        // elements.
        ASSERT_FALSE(outer->isAccessibilityElement());
        auto names = namesOf(subject->childActions());
        // Takes out the inner control's name, if it is there, so that only what the outer button
        // offers is compared.
        std::erase(names, "inner");
        EXPECT_EQ(names, row.offered);
    }
}

// Each button has its position as its tool tip, so a failure tells which branch was searched. Of
// the four named buttons just one is expected: an element button is not gathered itself, yet the
// search goes on below it.
TEST(QXMarkupAccessibilityActions, HiddenIgnoredNestedAndElementButtonsAreNotGathered)
{
    auto subject = host({{"axChildren", Value("contain")}});
    auto named = [](const char* tip) {
        auto outer = button({{"qxToolTip", Value(tip)}});
        outer->addSubview(control({""}));   // makes it no element, and offers nothing itself
        return outer;
    };
    auto hiddenParent = std::make_shared<QXView>();
    hiddenParent->setHidden(true);
    hiddenParent->addSubview(named("under a hidden view"));
    auto ignoredParent = withInfo(std::make_shared<QXView>(), {{"axIsIgnored", Value(true)}});
    ignoredParent->addSubview(named("under an ignored view"));
    auto nested = host({{"axChildren", Value("contain")}});
    nested->addSubview(named("inside a nested host"));
    // A button below makes a builder button no element; this one says it is one all the same.
    struct ElementButton : QXBuilderButtonView {
        bool isAccessibilityElement() const override { return true; }
    };
    auto elementButton = withInfo(std::make_shared<ElementButton>(), {{"axLabel", Value("an element")}});
    elementButton->addSubview(named("below an element button"));
    for (const auto& view : std::vector<std::shared_ptr<View>>{hiddenParent, ignoredParent, nested, elementButton})
        subject->addSubview(view);

    auto buttons = inaccessibleButtons(*subject);
    // Stops the test here when the count is wrong, as front() on an empty list is undefined.
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(effectiveToolTip(*buttons.front()), "below an element button");
}

// Mute can be pressed but has no custom actions, so the host answers nullopt rather than an empty
// list or a press action.
TEST(QXMarkupAccessibilityActions, OneElementModesTakeTheFirstChildsActionsAndNoneIsNone)
{
    auto subject = host({{"axChildren", Value("ignore")}});
    subject->addSubview(element({"Mute"}));
    EXPECT_EQ(subject->accessibilityCustomActions(), std::nullopt);
    auto second = element({"Volume"});
    second->setAccessibilityCustomActions(AccessibilityCustomActions{platform::appkit::AccessibilityCustomAction::create("Louder", nullptr)});
    subject->addSubview(second);
    EXPECT_EQ(subject->accessibilityCustomActions(), std::nullopt) << "only the first child's count";
    auto combining = host({{"axChildren", Value("combine")}});
    // The same view is now the first child of its host, so its Louder counts.
    combining->addSubview(second);
    EXPECT_EQ(namesOf(combining->accessibilityCustomActions()), std::vector<std::string>{"Louder"});
}

// The action needs no more of its target than setDismissed, so a small local type will do. The
// last call has no expectation after it: with the notice gone it must simply return.
TEST(QXMarkupAccessibilityActions, TheNoticeListsActionDismissesOnlyWhileTheNoticeLives)
{
    struct Notice {
        void setDismissed(bool dismissed) { dismissals.push_back(dismissed); }
        std::vector<bool> dismissals;
    };
    auto notice = std::make_shared<Notice>();
    auto perform = dismissNoticeAction(std::weak_ptr<Notice>(notice));
    // The view argument is null, so the dismissal cannot depend on the view that was pressed.
    perform(nullptr);
    EXPECT_EQ(notice->dismissals, std::vector<bool>{true});
    std::weak_ptr<Notice> watched = notice;
    notice.reset();
    EXPECT_TRUE(watched.expired()) << "the action holds the notice weakly";
    perform(nullptr);
}
