// QXMarkupActionsTests: buttons adopting or wrapping their content, double-click areas, the key-equivalent button, the
// actions they carry, and compiled buttons clicked as real views.
#include "QXMarkupNode.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "MarkupTesting.h"
#include "PrimitivesTesting.h"
#include "QXBuilderAction.h"
#include "QXBuilderActionButtonView.h"
#include "QXBuilderRenderer.h"
#include "QXEnvironmentRuntime.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"

using namespace markup_testing;
using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Value;

namespace {

// The printed form of the painter that a button gets when it takes none from its content. The
// wrapped button, the double-click area and the key-equivalent button are compared with it as
// text, so its spacing has to match the printer's.
const std::string kPlainPainter = R"({"nsClass": @class(QXPainter)})";

// A leaf of the plain drawing class with a font size in its fore painter, as a symbol is.
QXMarkupNode symbolLike(const char* stem = "symbol")
{
    // The size sits in the fore painter and not on the node, so adoption has to look inside the
    // painter to find it. axIsIgnored starts out true so that a test can see the button turn it to
    // false.
    return leaf({{"nsClass", cls("QXDrawView")},
                    {"qxForePainter", dict({{"nsClass", cls("QXSystemSymbolPainter")}, {"qxFontSize", cg(13)}})},
                    {"axIsIgnored", true}},
        stem);
}

// Runs the action stored under `key` and says which of the labelled actions ran.
std::string ranUnder(const QXMarkupNode& node, const char* key, std::string& log)
{
    // Clearing first means that the result names just the actions run by this call, so one log can
    // serve several calls in a test.
    log.clear();
    // A null action is reported as text, so a comparison of labels fails readably instead of
    // dereferencing null.
    auto action = QXBuilderAction::fromValue(node.attributes.find(key));
    if (!action)
        return "no action";
    // A null view is enough because the callbacks made by logging ignore their argument.
    action->performWithView(nullptr);
    return log;
}

// Makes a callback that appends its label to the log. The log is held by reference and the label
// as a bare pointer, so both must outlive the node that carries the action. Because labels are
// appended, an action that ran twice would show as "presspress".
QXMarkupViewAction logging(std::string& log, const char* label)
{
    return [&log, label](const std::shared_ptr<View>&) { log += label; };
}

} // namespace

// Pins down the rule that decides between adopting and wrapping: the class must be QXDrawView
// itself, given as a class value, the node must have no children, and a numeric font size must
// stand on the node, in its fore painter or in its text painter.
TEST(QXMarkupNode, CanAdoptAsButtonOnlyAPlainLeafWithAFontSize)
{
    const MarkupDictionary fontSize13{{"qxFontSize", cg(13)}};
    struct Row {
        const char* name;
        MarkupDictionary attributes;
        bool withChildren;
        bool adoptable;
    };
    // Each refused row but the last breaks one condition and meets the others, so a failure points
    // at the condition concerned. The last row has neither a class nor a size.
    const Row rows[] = {
        {"its own size, an integer", {{"nsClass", cls("QXDrawView")}, {"qxFontSize", integer(13)}}, false, true},
        {"its own size, a CGFloat", {{"nsClass", cls("QXDrawView")}, {"qxFontSize", cg(13)}}, false, true},
        {"its own size, a double", {{"nsClass", cls("QXDrawView")}, {"qxFontSize", Value(13.0)}}, false, true},
        {"the fore painter's size", {{"nsClass", cls("QXDrawView")}, {"qxForePainter", dict(fontSize13)}}, false, true},
        {"the text painter's size", {{"nsClass", cls("QXDrawView")}, {"qxTextPainter", dict(fontSize13)}}, false, true},
        {"only the back painter's size", {{"nsClass", cls("QXDrawView")}, {"qxBackPainter", dict(fontSize13)}}, false,
            false},
        {"a size that is text", {{"nsClass", cls("QXDrawView")}, {"qxFontSize", "13"}}, false, false},
        {"no size at all", {{"nsClass", cls("QXDrawView")}}, false, false},
        {"children", {{"nsClass", cls("QXDrawView")}, {"qxFontSize", cg(13)}}, true, false},
        {"a subclass of the drawing view", {{"nsClass", cls("TNQXContainerView")}, {"qxFontSize", cg(13)}}, false, false},
        {"the class by name", {{"nsClass", "QXDrawView"}, {"qxFontSize", cg(13)}}, false, false},
        {"no class", {{"qxFontSize", cg(13)}}, false, false},
        {"no attributes", {}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<QXMarkupNode> children;
        if (row.withChildren)
            children = {leaf(), leaf()};
        EXPECT_EQ(QXMarkupNode::canAdoptAsButton(row.attributes, children), row.adoptable);
    }
}

// When adopting, the content itself turns into the button: the class is replaced and the button's
// keys are added, while stem and painters stay and no child appears.
TEST(QXMarkupNode, AButtonAdoptsASymbolKeepingItsPaintersAndStem)
{
    // Declared before the nodes, since their actions keep a reference to it.
    std::string log;
    const QXMarkupNode content = symbolLike();
    const QXMarkupNode made = content.button(logging(log, "press"));

    EXPECT_EQ(made.generatedNameStem, "symbol");
    EXPECT_TRUE(made.children.empty());
    EXPECT_EQ(keyText(made, "nsClass"), "@class(QXBuilderActionButtonView)");
    EXPECT_EQ(keyText(made, "qxForePainter"), keyText(content, "qxForePainter"));
    // No plain painter is filled in when adopting, unlike wrapping, where both painters are
    // written.
    EXPECT_EQ(keyText(made, "qxBackPainter"), "absent");
    EXPECT_EQ(keyText(made, "qxDenyHitTest"), "absent");
    EXPECT_EQ(keyText(made, "qxTitle"), "\"\"");
    // Two values are read as one joined text, so "falsefalse" means that both are false. The
    // content had axIsIgnored true, so this also shows that the button overrides a value already
    // there.
    EXPECT_EQ(keyText(made, "qxDisableOnNil") + keyText(made, "axIsIgnored"), "falsefalse");
    EXPECT_EQ(keyText(made, "qxDrawsFocusRing") + keyText(made, "qxCanBecomeKeyView") + keyText(made, "qxTabStop"),
        "truetruetrue");
    EXPECT_EQ(ranUnder(made, "qxBuilderAction", log), "press");
    EXPECT_EQ(keyText(content, "nsClass"), "@class(QXDrawView)") << "the content is a value, left as it was";
}

// When wrapping, a new outer node carries the class, the action and the painters, and the content
// becomes its single child. Each row fails a different condition of canAdoptAsButton.
TEST(QXMarkupNode, AButtonWrapsWhatItCannotAdopt)
{
    const QXMarkupNode withChildren = parent({{"nsClass", cls("QXDrawView")}, {"qxFontSize", cg(13)}});
    const QXMarkupNode subclass = leaf({{"nsClass", cls("TNQXLabelView")}, {"qxFontSize", cg(13)}}, "label");
    // It has a painter, but an empty one, so no font size is found anywhere.
    const QXMarkupNode noFontSize = leaf({{"nsClass", cls("QXDrawView")}, {"qxBackPainter", dict({})}});
    struct Row {
        const char* name;
        QXMarkupNode content;
    };
    const Row rows[] = {
        {"a drawing node with children", withChildren},
        {"a subclass of the drawing view", subclass},
        {"a drawing node without a font size", noFontSize},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string log;
        const QXMarkupNode made = row.content.button(logging(log, "press"));
        // The stem of the new outer node comes from the kind of action, while the content keeps
        // its own stem one level down.
        EXPECT_EQ(made.generatedNameStem, "onPress");
        ASSERT_EQ(made.children.size(), 1u);
        const QXMarkupNode& inside = made.children[0];
        EXPECT_EQ(inside.generatedNameStem, row.content.generatedNameStem);
        // Hit testing is denied on the child and, as checked below, not on the wrapper. A click
        // over the content therefore goes to the button.
        EXPECT_EQ(keyText(inside, "qxDenyHitTest"), "2");
        EXPECT_EQ(keyText(inside, "nsClass"), keyText(row.content, "nsClass"));
        EXPECT_EQ(keyText(made, "nsClass"), "@class(QXBuilderActionButtonView)");
        EXPECT_EQ(keyText(made, "qxTitle"), "\"\"");
        // The wrapper gets plain painters of its own even in the third row, where the content
        // brings a back painter.
        EXPECT_EQ(keyText(made, "qxBackPainter"), kPlainPainter);
        EXPECT_EQ(keyText(made, "qxForePainter"), kPlainPainter);
        EXPECT_EQ(keyText(made, "qxDisableOnNil") + keyText(made, "axIsIgnored"), "falsefalse");
        EXPECT_EQ(keyText(made, "qxDrawsFocusRing") + keyText(made, "qxTabStop"), "truetrue");
        EXPECT_EQ(keyText(made, "qxDenyHitTest"), "absent");
        EXPECT_EQ(ranUnder(made, "qxBuilderAction", log), "press");
    }

    // The wrapper takes the content's place in its container.
    const QXMarkupNode sized = parentWithFlex(dict({{"sizex", cg(80)}, {"grow", cg(1)}}));
    // The action doesn't matter here, as just the layout is examined.
    const QXMarkupNode made = sized.button(nullptr);
    // The width of 80 and the growth of 1 have moved out to the wrapper, so the surrounding
    // container lays it out as it would have laid out the content. The wrapper hugs in height
    // alone, the axis on which it has no size.
    EXPECT_EQ(flexText(made), R"({"flow": "top", "grow": 1.0, "hugy": true, "sizex": 80.0})");
    // The content has given up its width and growth. It hugs and stretches on both axes instead,
    // so it can fill the wrapper.
    EXPECT_EQ(flexText(made.children[0]), R"({"hugx": true, "hugy": true, "stretch": {"x": 1, "y": 1}})");
}

// Press, double click and appearance each have a key of their own, so they live side by side on a
// node, while a second action of the same kind replaces the first.
TEST(QXMarkupNode, ActionsAreKeptOneEachAndTheLastWriterWins)
{
    std::string log;
    // Both callbacks write to the same log, so if the first action were kept as well, the result
    // would be "firstsecond".
    const QXMarkupNode twice = leaf().onPress(logging(log, "first")).onPress(logging(log, "second"));
    EXPECT_EQ(ranUnder(twice, "qxBuilderAction", log), "second");

    const QXMarkupNode all =
        leaf().onPress(logging(log, "press")).onDoubleClick(logging(log, "double")).onAppear(logging(log, "appear"));
    EXPECT_EQ(ranUnder(all, "qxBuilderAction", log), "press");
    EXPECT_EQ(ranUnder(all, "qxBuilderDoubleClickAction", log), "double");
    EXPECT_EQ(ranUnder(all, "qxOnAppear", log), "appear");

    // Each call makes an action of its own; none is shared between nodes built alike.
    const auto one = QXBuilderAction::fromValue(leaf().onPress(nullptr).attributes.find("qxBuilderAction"));
    const auto other = QXBuilderAction::fromValue(leaf().onPress(nullptr).attributes.find("qxBuilderAction"));
    // Two null pointers would compare equal and a null one would crash below, so the test stops
    // here if no action was stored.
    ASSERT_NE(one, nullptr);
    EXPECT_NE(one, other);
    one->performWithView(nullptr);   // An empty action runs as nothing.
}

// The area wraps its content as a button does, but stores its action under the double-click key
// and stays out of the keyboard's reach.
TEST(QXMarkupNode, ADoubleClickAreaDragsTheWindowAndNeverDims)
{
    std::string log;
    const QXMarkupNode made = parent().actionButton(logging(log, "double"));
    EXPECT_EQ(made.generatedNameStem, "onDoubleClick");
    ASSERT_EQ(made.children.size(), 1u);
    EXPECT_EQ(keyText(made.children[0], "qxDenyHitTest"), "2");
    EXPECT_EQ(keyText(made, "nsClass"), "@class(QXBuilderActionButtonView)");
    EXPECT_EQ(keyText(made, "qxTitle"), "\"\"");
    EXPECT_EQ(keyText(made, "qxBackPainter") + keyText(made, "qxForePainter"), kPlainPainter + kPlainPainter);
    EXPECT_EQ(keyText(made, "axIsIgnored"), "true");
    EXPECT_EQ(keyText(made, "qxCanMoveWindow"), "true");
    EXPECT_EQ(keyText(made, "qxCanBecomeKeyView") + keyText(made, "qxTabStop"), "falsefalse");
    // A Boolean would print as true and a CGFloat as 1.0, so the text tells the three types apart.
    EXPECT_EQ(keyText(made, "qxPressedOpacity"), "1") << "the integer factor 1, not a Boolean";
    EXPECT_EQ(keyText(made, "qxDisableOnNil"), "false");
    EXPECT_EQ(keyText(made, "qxBuilderAction"), "absent") << "no click action, so single clicks reach the window";
    EXPECT_EQ(keyText(made, "qxDrawsFocusRing"), "absent");
    EXPECT_EQ(ranUnder(made, "qxBuilderDoubleClickAction", log), "double");
}

// The button comes as a block, a vector holding one node without children, and works through its
// key alone: it has no width, takes no hits and can't get the focus.
TEST(QXMarkupNode, TheKeyEquivalentButtonIsOneInvisibleNode)
{
    struct Row {
        const char* name;
        uint64_t mask;
        std::string stored;
    };
    // Bits 20 and 17 are 1048576 and 131072, which add up to the stored 1179648. The row with 0
    // makes sure that the key is written even then, and not left out.
    const Row rows[] = {
        {"an empty mask is still written", 0, "0"},
        {"command and shift", (1u << 20) | (1u << 17), "1179648"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Counted afresh for each row. The callback refers to this variable, so the action must
        // not be run after the row ends.
        int runs = 0;
        const std::vector<QXMarkupNode> block = QXMarkupNode::keyEquivalentButton([&] { ++runs; }, "w", row.mask);
        ASSERT_EQ(block.size(), 1u);
        const QXMarkupNode& made = block[0];
        EXPECT_EQ(made.generatedNameStem, "button");
        EXPECT_TRUE(made.children.empty());
        EXPECT_EQ(keyText(made, "nsClass"), "@class(QXBuilderActionButtonView)");
        EXPECT_EQ(keyText(made, "qxTitle"), "\"\"");
        EXPECT_EQ(keyText(made, "qxBackPainter") + keyText(made, "qxForePainter"), kPlainPainter + kPlainPainter);
        // Width 0, with hugging off and no stretch, means that neither content nor free space can
        // widen the node.
        EXPECT_EQ(flexText(made), R"({"hugx": false, "hugy": false, "sizex": 0.0, "sizey": 1.0, "stretch": {"x": 0, "y": 0}})");
        EXPECT_EQ(keyText(made, "qxKeyEquivalent"), "\"w\"");
        EXPECT_EQ(keyText(made, "qxKeyEquivalentModifierMask"), row.stored);
        EXPECT_EQ(keyText(made, "qxCanBecomeKeyView") + keyText(made, "qxTabStop"), "falsefalse");
        EXPECT_EQ(keyText(made, "axIsIgnored"), "true");
        EXPECT_EQ(keyText(made, "axTitle"), "absent");
        // The node has no child to carry the denial, so it stands on the button itself.
        EXPECT_EQ(keyText(made, "qxDenyHitTest"), "2");
        auto action = QXBuilderAction::fromValue(made.attributes.find("qxBuilderAction"));
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->viewBlock()) << "a plain action, made without a view";
        action->performWithView(nullptr);
        EXPECT_EQ(runs, 1);
    }
}

namespace {

// A window that records the mouse downs passed on to it.
struct DragWindow : Window {
    // The style is fixed here, which is why the test passes just the rectangle when creating this
    // window.
    DragWindow(Key key, CGRect rect) : Window(key, rect, platform::appkit::kWindowStyleMaskBorderless) { }
    std::vector<int> mouseDowns;
    // Keeps the click count and not a mere tally, so a test can tell which click was passed on.
    // The base class isn't called, so no real handling follows.
    void mouseDown(const Event& event) override { mouseDowns.push_back(event.clickCount); }
};

Event mouse(EventType type, int clicks, CGPoint at)
{
    return Event::mouseEvent(type, at, 0, 0, 0, clicks, 1);
}

// The compiled node made into a view by the runtime, as the renderer makes markup.
std::shared_ptr<QXBuilderActionButtonView> madeButton(const QXMarkupNode& node)
{
    // Registered before rendering, so that markup naming this class can be made into a view. A
    // plain QXView will do, as the tests look at the button and not at what it holds.
    QXRegisterInfoClass("TNQXContainerView", [] { return std::make_shared<QXView>(); });
    auto made = QXBuilderRenderer::viewFromMarkup(Value(node.compileInfo()));
    // An ASSERT macro can't be used in a function that returns a value, so the failure is recorded
    // here and null is returned. Null also comes back when the view is of another class, so
    // callers must check the result.
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
    return made.ok() ? std::dynamic_pointer_cast<QXBuilderActionButtonView>(*made) : nullptr;
}

} // namespace

// Follows a click from the mouse event through tracking to the action, and checks which view the
// action gets and which one is current meanwhile.
TEST(QXMarkupCompiledButtons, AClickRunsTheActionWithTheButtonOnTheViewStack)
{
    // Declared first and so destroyed last, after the button and the window.
    platform::testing::World world;
    std::vector<std::string> log;
    std::shared_ptr<View> seen;
    const QXMarkupNode node = symbolLike().size(40, 20).button([&](const std::shared_ptr<View>& view) {
        // Read inside the action, because the view is on the stack just while the action runs.
        seen = QXEnvironmentRuntime::currentView();
        log.push_back(view == seen ? "click" : "another view");
    });
    auto button = madeButton(node);
    ASSERT_NE(button, nullptr);
    // The button covers x from 10 to 50 and y from 10 to 30, so (20, 20) is inside it and (150,
    // 80) outside.
    button->setFrame(CGRectMake(10, 10, 40, 20));
    auto window = Window::create(CGRectMake(0, 0, 200, 100), platform::appkit::kWindowStyleMaskBorderless);
    window->contentView()->addSubview(button);

    // Released outside, nothing runs; released inside, the action runs once.
    Application::shared().postEvent(mouse(EventType::LeftMouseUp, 1, CGPointMake(150, 80)));
    // The release is already in the queue when the press arrives, because mouseDown tracks the
    // mouse until it meets the release. Posted afterwards, it would come too late to end the
    // tracking.
    button->mouseDown(mouse(EventType::LeftMouseDown, 1, CGPointMake(20, 20)));
    EXPECT_TRUE(log.empty());
    Application::shared().postEvent(mouse(EventType::LeftMouseUp, 1, CGPointMake(20, 20)));
    button->mouseDown(mouse(EventType::LeftMouseDown, 1, CGPointMake(20, 20)));
    EXPECT_EQ(log, std::vector<std::string>{"click"});
    // The log shows that the argument and the current view agree; this shows that they are the
    // button itself.
    EXPECT_EQ(seen, button);
    EXPECT_EQ(QXEnvironmentRuntime::currentView(), nullptr) << "the view leaves the stack after the action";

    // The space bar clicks it too.
    button->keyDown(Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, " ", " ", false,
        QXBuilderActionButtonView::kSpaceKeyCode));
    // The extra parentheses keep the macro from taking the comma between the braces as the start
    // of another argument.
    EXPECT_EQ(log, (std::vector<std::string>{"click", "click"}));
}

// Sends the two presses of a double click and checks that the first goes to the window and the
// second to the action.
TEST(QXMarkupCompiledButtons, ADoubleClickAreaRunsItsActionAndHandsSingleClicksToTheWindow)
{
    platform::testing::World world;
    int doubles = 0;
    const QXMarkupNode node = QXMarkupNode::drawView().size(40, 20).actionButton([&](const auto&) { ++doubles; });
    auto area = madeButton(node);
    ASSERT_NE(area, nullptr);
    area->setFrame(CGRectMake(10, 10, 40, 20));
    auto window = Window::create<DragWindow>(CGRectMake(0, 0, 200, 100));
    window->contentView()->addSubview(area);

    EXPECT_TRUE(area->mouseDownCanMoveWindow());
    // A double click arrives as two presses with counts 1 and 2. No release is posted, as the area
    // doesn't track the press.
    for (int clicks = 1; clicks <= 2; ++clicks)
        area->mouseDown(mouse(EventType::LeftMouseDown, clicks, CGPointMake(20, 20)));
    EXPECT_EQ(window->mouseDowns, std::vector<int>{1}) << "the single click drags the window";
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(area->cell().trackCount(), 0) << "no press is tracked, so nothing dims";
    // The point is in the coordinates of the superview, so (20, 20) falls inside the frame that
    // starts at (10, 10).
    EXPECT_EQ(area->hitTest(CGPointMake(20, 20)), area) << "the content inside never takes the click";
}
