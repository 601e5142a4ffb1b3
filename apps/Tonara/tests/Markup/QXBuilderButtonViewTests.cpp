// QXBuilderButtonViewTests: builder buttons' accessibility from info and content, the pressed opacity, the focus
// rules, the action button's clicks, keys and window-drag area, and the walks they ask of the views around them.
#include "QXBuilderActionButtonView.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Control.h"
#include "platform/AppKit/ImageView.h"
#include "platform/AppKit/Scroller.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "QXBuilderFunctions.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXListItemView.h"

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Wraps a plain dictionary as an info, so that the tables below can list only the keys that matter
// to a row.
std::shared_ptr<QXInfo> infoOf(Dictionary dictionary)
{
    return QXInfo::infoWithDictionary(Value(std::move(dictionary)));
}

// Makes a button of either class with its info applied. The default frame covers x from 10 to 50
// and y from 10 to 30, so the default mouse point (20, 20) is inside it and (150, 80) is outside.
template<typename ViewType = QXBuilderButtonView>
std::shared_ptr<ViewType> button(Dictionary info = {}, CGRect frame = CGRectMake(10, 10, 40, 20))
{
    auto made = std::make_shared<ViewType>(frame);
    EXPECT_TRUE(made->vlSetInfo(infoOf(std::move(info))).ok());
    return made;
}

// A small view of 10 by 10 points to put inside a button. What it tells accessibility comes
// entirely from its info.
std::shared_ptr<QXView> content(Dictionary info)
{
    auto view = std::make_shared<QXView>(CGRectMake(0, 0, 10, 10));
    EXPECT_TRUE(view->vlSetInfo(infoOf(std::move(info))).ok());
    return view;
}

// A host that speaks for its focused control.
struct Host : View, QXFocusedControlAXAnswering {
    Host() : View(CGRectMake(0, 0, 200, 100)) { }
    // An empty optional means that the host has no answer, which lets the button go on to its next
    // source. A test that sets one of these decides how far the search gets.
    std::optional<std::string> label, help;
    std::optional<Value> value;
    std::optional<std::string> focusedControlAXLabel() const override { return label; }
    std::optional<Value> focusedControlAXValue() const override { return value; }
    std::optional<std::string> focusedControlAXHelp() const override { return help; }
};

// A row that records being asked to select itself.
struct ListRow : QXListItemView, QXControlClickSelecting {
    ListRow() : QXListItemView(CGRectMake(0, 0, 180, 40)) { }
    int selections = 0;
    // Counts the calls instead of setting a flag, so a row that is selected twice by one click
    // would be noticed.
    void qxSelectForControlClick() override { ++selections; }
};

// A window that records the mouse downs passed on to it.
struct DragWindow : Window {
    DragWindow(Key key, CGRect rect) : Window(key, rect, platform::appkit::kWindowStyleMaskBorderless) { }
    std::vector<int> mouseDowns;
    // Keeps the click count of each event and does nothing else with it, so the list shows which
    // clicks a button passed on and in what order.
    void mouseDown(const Event& event) override { mouseDowns.push_back(event.clickCount); }
};

Event mouse(EventType type, int clicks, CGPoint at = CGPointMake(20, 20))
{
    return Event::mouseEvent(type, at, 0, 0, 0, clicks, 1);
}

// Puts the view into the content of a borderless window of 200 by 100 points. The window is
// returned because the caller has to keep it alive while focus and events are tested.
std::shared_ptr<Window> windowWith(const std::shared_ptr<View>& view)
{
    auto window = Window::create(CGRectMake(0, 0, 200, 100), platform::appkit::kWindowStyleMaskBorderless);
    window->contentView()->addSubview(view);
    return window;
}

} // namespace

// The button's type picks the role, and the role decides whether the value is the button's own
// state or the answer of its host.
TEST(QXBuilderButtonView, TheRoleAndValueFollowTheButtonTypeAndClass)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        bool actionButton;
        Dictionary info;
        int64_t state;
        std::string role;
        std::optional<Value> value;
    };
    // The state counts as the value only for the checkbox and radio roles that come from the type.
    // An explicit role turns that off even for a tab, an action button ignores the tab type, and a
    // bound value is preferred to the state: the last row gives "own" although its state is 1.
    const Row rows[] = {
        {"a plain button", false, {}, 0, "AXButton", Value("host value")},
        {"toggle, on", false, {{"qxButtonType", "toggle"}}, 1, "AXCheckBox", Value(int64_t{1})},
        {"checkbox, off", false, {{"qxButtonType", "checkbox"}}, 0, "AXCheckBox", Value(int64_t{0})},
        {"radio, on", false, {{"qxButtonType", "radio"}}, 1, "AXRadioButton", Value(int64_t{1})},
        {"tab, off", false, {{"qxButtonType", "tab"}}, 0, "AXRadioButton", Value(int64_t{0})},
        {"an explicit role wins", false, {{"axRole", "AXPopUpButton"}, {"qxButtonType", "tab"}}, 1, "AXPopUpButton", Value("host value")},
        {"a tab on an action button is a button", true, {{"qxButtonType", "tab"}}, 1, "AXButton", Value("host value")},
        {"a bound value comes first", false, {{"qxButtonType", "tab"}, {"axValueKeyPath", "x"}, {"axValue", "own"}}, 1, "AXRadioButton", Value("own")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto host = std::make_shared<Host>();
        // The host answers in every row, so a row that expects 1 or 0 also shows that the button's
        // state was preferred to the host.
        host->value = Value("host value");
        std::shared_ptr<QXBuilderButtonView> made = row.actionButton ? button<QXBuilderActionButtonView>(row.info) : button(row.info);
        host->addSubview(made);
        made->setState(row.state);
        EXPECT_EQ(made->accessibilityRole(), row.role);
        EXPECT_EQ(made->accessibilityValue(), row.value);
        EXPECT_EQ(made->accessibilityTitle(), std::nullopt);
        // The cell stays out of the accessibility tree, or the same button would appear there
        // twice.
        EXPECT_FALSE(made->cell().isAccessibilityElement());
    }
}

// A button that holds a control of its own must not be an element, while a control that is hidden
// or ignored does not count.
TEST(QXBuilderButtonView, AControlInsideKeepsTheButtonFromBeingAnElement)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        std::function<void(QXView& slider)> change;
        bool element;
    };
    const Row rows[] = {
        {"a slider inside", [](QXView&) { }, false},
        {"the slider hidden", [](QXView& slider) { slider.setHidden(true); }, true},
        {"the slider ignored", [](QXView& slider) { (void)slider.vlSetInfo(infoOf({{"axIsIgnored", true}})); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto made = button();
        auto group = content({});
        auto slider = content({});
        // A plain view passes for a slider here. It needs both the element flag and the role,
        // since a control's role alone is not enough.
        slider->setAccessibilityElement(true);
        slider->setAccessibilityRole(platform::appkit::kAccessibilitySliderRole);
        made->addSubview(group);
        // The slider sits one level below a group, so a search that looked only at the button's
        // direct subviews would miss it.
        group->addSubview(slider);
        row.change(*slider);
        EXPECT_EQ(made->isAccessibilityElement(), row.element);
    }
    // Image views are not controls, and the button's own "axIsIgnored" takes it out.
    auto withImage = button();
    withImage->addSubview(platform::appkit::ImageView::create());
    EXPECT_TRUE(withImage->isAccessibilityElement());
    EXPECT_FALSE(button({{"axIsIgnored", true}})->isAccessibilityElement());
}

// The sources are asked in a fixed order: the button's own title, its own label, the host's
// focused control, and last the views inside the button.
TEST(QXBuilderButtonView, TheLabelFallsBackToTheHostThenTheContent)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        Dictionary info;
        std::optional<std::string> hostLabel;
        std::optional<std::string> label;
    };
    // An empty title is a special case. It gives way to a host that has a label, but without one
    // it is the answer itself, and the search does not go on to the content's "inner label".
    const Row rows[] = {
        {"its own title", {{"axTitle", "Mute"}, {"axLabel", "unused"}}, "host", "Mute"},
        {"its own label", {{"axLabel", "Volume"}}, "host", "Volume"},
        {"the host's focused control", {}, "host", "host"},
        {"an empty title prefers the host", {{"axTitle", ""}}, "host", "host"},
        {"an empty title stops the search", {{"axTitle", ""}}, std::nullopt, ""},
        // The first helper that answers, breadth first: the outer content has no title but a label.
        {"the content's label", {}, std::nullopt, "inner label"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto host = std::make_shared<Host>();
        host->label = row.hostLabel;
        auto made = button(row.info);
        host->addSubview(made);
        // The outer view has only a label and the view inside it only a title. The outer one is
        // asked completely before the search goes deeper, so its label is found before the deeper
        // title.
        auto label = content({{"axLabel", "inner label"}});
        auto deeper = content({{"axTitle", "inner title"}});
        made->addSubview(label);
        label->addSubview(deeper);
        EXPECT_EQ(made->accessibilityLabel(), row.label);
    }
}

// Help comes from the host first and from the content once the host has none. The role description
// can come from the content too, and falls back to "button".
TEST(QXBuilderButtonView, HelpAndRoleDescriptionAndThePressAction)
{
    platform::testing::World world;
    auto host = std::make_shared<Host>();
    host->help = "host help";
    auto made = button<QXBuilderActionButtonView>();
    host->addSubview(made);
    made->addSubview(content({{"axHelp", "content help"}, {"axRoleDescription", "mute switch"}}));
    EXPECT_EQ(made->accessibilityHelp(), "host help");
    // Taking the host's answer away on the same button shows that the help is looked up at each
    // call and not remembered.
    host->help.reset();
    EXPECT_EQ(made->accessibilityHelp(), "content help");
    EXPECT_EQ(made->accessibilityRoleDescription(), "mute switch");
    EXPECT_EQ(button()->accessibilityRoleDescription(), "button");

    auto names = made->accessibilityActionNames();
    ASSERT_TRUE(names);
    // Exactly one press action may be listed, so that adding the button's own does not repeat a
    // name that is already there.
    EXPECT_EQ(std::count(names->begin(), names->end(), "AXPress"), 1);
    int clicks = 0;
    (void)made->vlSetInfo(infoOf({{"qxBuilderAction", Value(QXBuilderAction::initWithBlock([&] { ++clicks; }))}}));
    // The result tells whether the action was handled. The press runs the button's builder action,
    // while an action it does not know gives false and leaves the click count at 1.
    EXPECT_TRUE(made->accessibilityPerformAction("AXPress"));
    EXPECT_FALSE(made->accessibilityPerformAction("AXShowMenu"));
    EXPECT_EQ(clicks, 1);
}

// A press multiplies the idle opacity by the pressed factor, and the release brings the idle
// opacity back.
TEST(QXBuilderButtonView, APressDimsTheButtonAndTheIdleOpacityComesBack)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        Dictionary info;
        double alpha;
        double pressed;
        double after;
    };
    // Without a pressed factor the opacity is multiplied by 0.8: 0.5 becomes 0.4 and 0.75 becomes
    // 0.6. When "qxOpacity" is given it is the idle opacity, and the view's own alpha plays no
    // part: the last row starts at 0.3, is pressed to 1.0 * 0.5 and ends at 1.0.
    const Row rows[] = {
        {"qxOpacity without a pressed factor", {{"qxOpacity", 0.5}}, 1.0, 0.4, 0.5},
        {"the view's own alpha without qxOpacity", {}, 0.75, 0.6, 0.75},
        {"both keys", {{"qxOpacity", 1.0}, {"qxPressedOpacity", 0.5}}, 0.3, 0.5, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto made = button(row.info);
        made->setAlphaValue(row.alpha);
        made->vlHelper().setPressed(true);
        EXPECT_NEAR(made->alphaValue(), row.pressed, 1e-6);
        EXPECT_TRUE(made->pressOpacityApplied());
        made->vlHelper().setPressed(false);
        EXPECT_NEAR(made->alphaValue(), row.after, 1e-6);
        EXPECT_FALSE(made->pressOpacityApplied());
    }
    // A new info resets the press state, as if no press had begun.
    auto made = button({{"qxOpacity", 0.5}});
    // The new info arrives in the middle of a press. If the old state survived it, a later release
    // would bring back an idle opacity that belongs to the former info.
    made->vlHelper().setPressed(true);
    (void)made->vlSetInfo(infoOf({}));
    EXPECT_FALSE(made->pressOpacityApplied());
    EXPECT_EQ(made->pressIdleOpacity(), 1.0);
}

// A focused builder button stays the first responder when it is disabled. The plain button at the
// end shows what happens without that rule.
TEST(QXBuilderButtonView, DisablingTheFocusedButtonKeepsTheFocus)
{
    platform::testing::World world;
    auto made = button();
    auto other = button();
    auto plain = std::make_shared<QXButtonView>(CGRectMake(60, 10, 40, 20));
    auto window = windowWith(made);
    window->contentView()->addSubview(other);
    window->contentView()->addSubview(plain);

    ASSERT_TRUE(window->makeFirstResponder(made));
    made->setEnabled(false);
    EXPECT_EQ(window->firstResponder(), made);
    // The flag holds only while the button is being disabled and is down again once the call
    // returns.
    EXPECT_FALSE(made->keepsFocusWhileDisabling());
    // Disabling a button that does not have the focus must not move it either.
    other->setEnabled(false);
    EXPECT_EQ(window->firstResponder(), made);
    // Without the rule a disabled button gives the focus up.
    ASSERT_TRUE(window->makeFirstResponder(plain));
    plain->setEnabled(false);
    EXPECT_NE(window->firstResponder(), plain);
}

// The button takes the focus only when it is in a window, is large enough and has not opted out.
// Accessibility focus goes by the same answers.
TEST(QXBuilderButtonView, KeyViewAnswersAndAccessibilityFocus)
{
    platform::testing::World world;
    auto made = button();
    EXPECT_FALSE(made->acceptsFirstResponder()) << "no window: nothing visible";
    auto window = windowWith(made);
    EXPECT_TRUE(made->canBecomeKeyView());
    // This button is in the window as well, so its size of 4 by 4 points is what makes it refuse.
    auto tiny = button({}, CGRectMake(0, 0, 4, 4));
    window->contentView()->addSubview(tiny);
    EXPECT_FALSE(tiny->acceptsFirstResponder());
    auto outOfLoop = button({{"qxCanBecomeKeyView", false}});
    window->contentView()->addSubview(outOfLoop);
    EXPECT_FALSE(outOfLoop->canBecomeKeyView());

    made->setAccessibilityFocused(true);
    EXPECT_EQ(window->firstResponder(), made);
    EXPECT_TRUE(made->isAccessibilityFocused());
    // A button that cannot become a key view ignores the request, and the focus stays with the
    // button that had it.
    outOfLoop->setAccessibilityFocused(true);
    EXPECT_EQ(window->firstResponder(), made);
}

// Clicks are sent through the real mouse tracking, so each mouse up has to be waiting in the
// application's queue before the mouse down is handled.
TEST(QXBuilderActionButtonView, AClickRunsItsActionWithTheViewOnTheStack)
{
    platform::testing::World world;
    std::vector<std::string> log;
    auto made = button<QXBuilderActionButtonView>();
    // The block compares the view it is given with the button, so the log also shows that the
    // action receives the button that was clicked.
    auto action = QXBuilderAction::initWithViewBlock([&](const std::shared_ptr<View>& view) {
        log.push_back(view.get() == made.get() ? "click" : "other");
    });
    auto doubleAction = QXBuilderAction::initWithBlock([&] { log.push_back("double"); });
    (void)made->vlSetInfo(infoOf({{"qxBuilderAction", Value(action)}, {"qxBuilderDoubleClickAction", Value(doubleAction)}}));
    auto window = windowWith(made);

    struct Click { int count; bool releasedInside; const char* logged; };
    // The second click of a series runs the double-click action and the third counts as a single
    // click again. A release outside the button runs nothing.
    const Click clicks[] = {{1, true, "click"}, {2, true, "double"}, {3, true, "click"}, {1, false, nullptr}};
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.count);
        log.clear();
        // The mouse down tracks until it meets a mouse up and does not return before that. Posted
        // afterwards, this event would come too late to end the tracking.
        Application::shared().postEvent(mouse(EventType::LeftMouseUp, click.count, click.releasedInside ? CGPointMake(20, 20) : CGPointMake(150, 80)));
        made->mouseDown(mouse(EventType::LeftMouseDown, click.count));
        EXPECT_EQ(log, click.logged ? std::vector<std::string>{click.logged} : std::vector<std::string>{});
        // The pressed state has to be gone even after a release outside, or the button would stay
        // dimmed.
        EXPECT_FALSE(made->vlHelper().pressed());
    }
    log.clear();
    // The space key acts as a single click on the button, with no mouse event and nothing posted
    // beforehand.
    made->keyDown(Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, " ", " ", false, QXBuilderActionButtonView::kSpaceKeyCode));
    EXPECT_EQ(log, std::vector<std::string>{"click"});
    // Disabled or locked, nothing runs and nothing is tracked.
    made->vlHelper().setLocked(true);
    made->performClick(nullptr);
    made->vlHelper().setLocked(false);
    made->setEnabled(false);
    // The count is taken before the disabled mouse down, and an equal count afterwards proves that
    // no tracking was started. No mouse up is waiting here either, so tracking would have nothing
    // to end it.
    int tracked = made->cell().trackCount();
    made->mouseDown(mouse(EventType::LeftMouseDown, 1));
    made->performClick(nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"click"});
    EXPECT_EQ(made->cell().trackCount(), tracked);
    // Its content never takes the click.
    made->addSubview(content({}));
    // The content covers the button's first 10 points, which are 10 to 20 in the superview, so
    // (12, 12) lies on it. The hit is still the button, and a point outside the button hits
    // nothing.
    EXPECT_EQ(made->hitTest(CGPointMake(12, 12)), made);
    EXPECT_EQ(made->hitTest(CGPointMake(150, 80)), nullptr);
}

// The key equivalent works only with the same key and the same modifiers, and only while the
// button is visible and enabled.
TEST(QXBuilderActionButtonView, ItsKeyEquivalentClicksItWithExactlyItsModifiersWhileShown)
{
    platform::testing::World world;
    int clicks = 0;
    auto action = QXBuilderAction::initWithBlock([&] { ++clicks; });
    auto made = button<QXBuilderActionButtonView>({{"qxBuilderAction", Value(action)}, {"qxKeyEquivalent", "\x1b"},
        {"qxKeyEquivalentModifierMask", Value(uint64_t(0))}});
    auto window = windowWith(made);
    // The event carries the number of this window, so that it looks like a key pressed there.
    auto key = [&](std::string characters, uint64_t flags) {
        return Event::keyEvent(EventType::KeyDown, {}, flags, 0, window->windowNumber(), characters, characters, false, 53);
    };
    struct Row { const char* name; std::string characters; uint64_t flags; bool clicked; };
    // Caps Lock is left out of the comparison, while Command counts and does not match the empty
    // mask. The same key therefore clicks in the second row and not in the third.
    const Row rows[] = {
        {"its key alone", "\x1b", 0, true},
        {"its key with Caps Lock, which names no equivalent", "\x1b", 0x10000, true},
        {"its key with Command", "\x1b", 0x100000, false},
        {"another key", "\r", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clicks = 0;
        // The result and the click count are checked together: a key reported as handled must have
        // run the action, and a refused key must remain free for others.
        EXPECT_EQ(window->performKeyEquivalent(key(row.characters, row.flags)), row.clicked);
        EXPECT_EQ(clicks, row.clicked ? 1 : 0);
    }
    clicks = 0;
    made->setHidden(true);
    EXPECT_FALSE(window->performKeyEquivalent(key("\x1b", 0)));
    // The button is shown again before it is disabled, so that the second refusal is due to the
    // disabling alone.
    made->setHidden(false);
    made->setEnabled(false);
    EXPECT_FALSE(window->performKeyEquivalent(key("\x1b", 0)));
    EXPECT_EQ(clicks, 0);
}

// With no action for a single click, the button lets single clicks move the window and keeps only
// the double clicks for itself.
TEST(QXBuilderActionButtonView, ADoubleClickOnlyButtonIsAWindowDragArea)
{
    platform::testing::World world;
    int doubles = 0;
    auto made = button<QXBuilderActionButtonView>({{"qxCanMoveWindow", true},
        {"qxBuilderDoubleClickAction", Value(QXBuilderAction::initWithBlock([&] { ++doubles; }))}});
    auto window = Window::create<DragWindow>(CGRectMake(0, 0, 200, 100));
    window->contentView()->addSubview(made);
    EXPECT_TRUE(made->mouseDownCanMoveWindow());
    // Clicks 1 and 3 go on to the window, and clicks 2 and 4 run the action, which gives two
    // doubles.
    for (int clicks = 1; clicks <= 4; ++clicks)
        made->mouseDown(mouse(EventType::LeftMouseDown, clicks));
    EXPECT_EQ(window->mouseDowns, (std::vector<int>{1, 3}));
    EXPECT_EQ(doubles, 2);
    // The cell never tracks the mouse here. That is also why these mouse downs return although no
    // mouse up was posted.
    EXPECT_EQ(made->cell().trackCount(), 0);
    EXPECT_FALSE(button<QXBuilderActionButtonView>()->mouseDownCanMoveWindow());
}

// A click on a button inside a list row selects the row and gives the focus to the button if it
// can be key, otherwise to the row if that accepts it.
TEST(QXBuilderTakeFocusForClick, InsideARowTheButtonOrTheRowTakesTheFocus)
{
    platform::testing::World world;
    struct Case {
        const char* name;
        bool inRow;
        bool buttonCanBeKey;
        bool rowAccepts;
        const char* focused;   // "button", "row" or "none"
        int selections;
    };
    // The row is selected once in every case inside a row, even when neither view takes the focus.
    // Outside a row the focus stays where it was, although the button could be key.
    const Case cases[] = {
        {"a button that can be key", true, true, true, "button", 1},
        {"a button that cannot: the row", true, false, true, "row", 1},
        {"neither: only the selection", true, false, false, "none", 1},
        {"outside rows nothing changes", false, true, true, "none", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = std::make_shared<ListRow>();
        row->setAcceptsFirstResponder(c.rowAccepts);
        auto made = button<QXBuilderActionButtonView>({{"qxCanBecomeKeyView", c.buttonCanBeKey}});
        // In the last case the row is created but stays outside the window and does not contain
        // the button, so its count must remain 0.
        auto window = windowWith(c.inRow ? std::static_pointer_cast<View>(row) : made);
        if (c.inRow)
            row->addSubview(made);
        // The release is waiting at a point outside the button, which ends the tracking without a
        // click. The focus and the selection must therefore come from the mouse down alone.
        Application::shared().postEvent(mouse(EventType::LeftMouseUp, 1, CGPointMake(150, 90)));
        made->mouseDown(mouse(EventType::LeftMouseDown, 1));
        auto first = window->firstResponder();
        // Whatever else holds the focus, or nothing at all, counts as "none".
        std::string focused = first == made ? "button" : first == row ? "row" : "none";
        EXPECT_EQ(focused, c.focused);
        EXPECT_EQ(row->selections, c.selections);
    }
}

// The walk starts at the clicked view and goes up through its superviews until one of them has the
// key.
TEST(QXBuilderClickDoesNotMakeKey, TheFirstViewUpTheTreeThatSaysSoDecides)
{
    platform::testing::World world;
    auto grandparent = content({{"tnClickDoesNotMakeKey", true}});
    // A plain view without an info stands in the middle, so the walk must pass over views that
    // cannot hold the key and not stop there.
    auto parent = View::create(CGRectMake(0, 0, 10, 10));
    auto child = content({});
    grandparent->addSubview(parent);
    parent->addSubview(child);
    EXPECT_TRUE(QXBuilderClickDoesNotMakeKey(child.get()));
    EXPECT_FALSE(QXBuilderClickDoesNotMakeKey(content({{"tnClickDoesNotMakeKey", false}}).get()));
    // A null view is allowed and gives false, so a caller need not check for one first.
    EXPECT_FALSE(QXBuilderClickDoesNotMakeKey(nullptr));
}

// A view counts as a control by its class or by its accessibility role, with image views and
// scrollers taken out.
TEST(QXBuilderViewIsAXControl, ControlsRolesAndTheExceptions)
{
    platform::testing::World world;
    auto element = View::create();
    element->setAccessibilityElement(true);
    element->setAccessibilityRole("AXTextField");
    auto group = View::create();
    group->setAccessibilityElement(true);
    group->setAccessibilityRole("AXGroup");
    auto notElement = View::create();
    // It has a control's role but is never made an element, which shows that the role does not
    // count without the flag.
    notElement->setAccessibilityRole("AXSlider");
    struct Row { const char* name; std::shared_ptr<View> view; bool control; };
    // In AppKit, image views and scrollers are controls by class, so they need an exception.
    // Without it, a button with a picture inside would stop being an accessibility element.
    const Row rows[] = {
        {"an image view", platform::appkit::ImageView::create(), false},
        {"a scroller", platform::appkit::Scroller::create(), false},
        {"a button", std::make_shared<QXButtonView>(), true},
        {"an element with a control's role", element, true},
        {"an element with another role", group, false},
        {"a control's role on no element", notElement, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXBuilderViewIsAXControl(*row.view), row.control);
    }
}
