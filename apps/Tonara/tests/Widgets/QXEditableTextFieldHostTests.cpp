// QXEditableTextFieldHostTests: the name field's edit mode from its bound value, its width limits and layouts, every
// way an edit ends with the text it keeps, the focus handed back, the model closing an edit, and what accessibility
// reads idle and editing.
#include "QXEditableTextFieldHost.h"

#include <gtest/gtest.h>

#include "EditableFieldTesting.h"
#include "MWVoiceOver.h"
#include "MarkupAnimationTempo.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMotion.h"
#include "VoiceOverFocusFollower.h"
#include "WidgetTextTesting.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/System/WindowServerScene.h"

using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace editablefield;
using namespace widgettext;

namespace {

// Wraps a plain dictionary the way vlSetInfo takes it, so that a table row can state its keys
// inline.
std::shared_ptr<QXInfo> infoOf(Dictionary dictionary)
{
    return QXInfo::infoWithDictionary(Value(std::move(dictionary)));
}

// Builds the markup of one name field. Empty keys fall back on "name" and "editing", the two
// values the preview model holds, so an edit in the row reads and writes the model. A caller may
// pass keys of its own, but the placeholder is overwritten whatever it passes.
QXMarkupNode field(QXEditableTextFieldMarkup::Options options = {})
{
    if (options.textKey.empty())
        options.textKey = "name";
    if (options.editingKey.empty())
        options.editingKey = "editing";
    options.placeholder = "Name";
    return QXEditableTextFieldMarkup::editableTextField(options);
}

// The bench the tests share. It stands in for one row in one window, with a preview model behind
// it and a test world whose turns run when a test asks. This lets a test look at the state between
// the press that begins an edit and the turn that moves the focus.
class HostTest : public ::testing::Test {
public:
    // VoiceOver's state and the modifier flags belong to the process and not to the fixture, so
    // they are set to a known value here as well as put back in the destructor. The name "Desk" is
    // what the tests take as the text before an edit.
    HostTest()
    {
        MWSetVoiceOverActive(false);
        platform::appkit::Pointer::setModifierFlags(0);
        model->setName("Desk");
    }
    // A test may return early from a failed ASSERT with VoiceOver on, a modifier held or a scene
    // installed. Clearing them here keeps that out of the next test. The last turns run while the
    // model and the views still exist, since members are destroyed after this body.
    ~HostTest() override
    {
        MWSetVoiceOverActive(false);
        platform::appkit::Pointer::setModifierFlags(0);
        platform::appkit::Screen::setScene(nullptr);
        world.runUntilIdle();
    }

    // Builds a row and checks that its parts were found. The ASSERT macros return from the
    // function they stand in, so this helper, beginEdit and type must return void, and a failure
    // here ends the helper but not the test that called it.
    void make(std::vector<QXMarkupNode> content = {field()}, CGSize size = {400, 60})
    {
        // A fresh model and window each time: a row made before must not hear this one's edits.
        built = {};
        // Work the old row left for a later turn runs now, after its views were let go and before
        // the model is replaced.
        world.runUntilIdle();
        // The name is carried over to the new model. A test can therefore call model->setName
        // first and make() second, and the row starts with that text.
        const std::string name = model->name();
        model = QXEditableTextFieldPreviewModel::create();
        model->setName(name);
        built = build(content, model, size);
        ASSERT_NE(built.host, nullptr);
        ASSERT_NE(built.input, nullptr);
        ASSERT_NE(built.pencil, nullptr);
        ASSERT_NE(built.cancel, nullptr);
        ASSERT_NE(built.confirm, nullptr);
    }
    // The pencil pressed, and the turn after, when the input takes the focus.
    void beginEdit()
    {
        // Pressing switches the mode at once, while the focus needs another turn. Both halves are
        // asserted, so that a test which types afterwards is sure to have an editor.
        QXEditableTextFieldHost::pencilPressed(built.pencil);
        ASSERT_TRUE(built.host->editing());
        world.runUntilIdle();
        ASSERT_TRUE(built.input->isEditing());
    }
    // Types through the field's editor, which exists only while the input is being edited, so
    // beginEdit must come first. The edit starts with its whole text selected, so the first
    // insertion replaces it: typing "Desk Speakers" over "Desk" gives "Desk Speakers" and not
    // "DeskDesk Speakers".
    void type(const std::string& text)
    {
        auto editor = built.input->currentEditor();
        ASSERT_NE(editor, nullptr);
        editor->insertText(text);
    }
    Window& window() { return *built.window; }
    // A point of the window's content (y upwards) inside `view`, or just right of it.
    CGPoint pointIn(const platform::appkit::View& view, double outside = 0) const
    {
        // A null target view converts to window coordinates, which is what the mouse events are
        // given.
        const CGRect rect = view.convertRectToView(view.bounds(), nullptr);
        // The base point lies 2 points inside the right edge. With `outside` at 20 it lands 18
        // points beyond that edge, at the same height, so such a click misses the row but keeps to
        // its window.
        return {CGRectGetMaxX(rect) - 2 + outside, CGRectGetMidY(rect)};
    }

    // Declared first, so it is built before the model and the views and destroyed after them.
    // Whatever they schedule or cancel while going away still finds the world there.
    platform::testing::World world;
    FixedAdvances advances;
    std::shared_ptr<QXEditableTextFieldPreviewModel> model = QXEditableTextFieldPreviewModel::create();
    Built built;
};

// Covers how the host reads a bound value. A missing value or a text counts as not editing, while
// true and the number 1 count as editing. The answer tells whether the mode changed, so setting
// the mode the host already has returns false.
TEST_F(HostTest, TheBoundValueSwitchesTheModeOnlyWhenItDiffers)
{
    auto host = std::make_shared<QXEditableTextFieldHost>();
    struct Row {
        const char* name;
        bool editingBefore;
        std::optional<Value> value;
        bool answer;
        bool editingAfter;
    };
    const Row rows[] = {
        {"false while idle", false, Value(false), false, false},
        {"nothing while idle", false, std::nullopt, false, false},
        {"a text while idle", false, Value("yes"), false, false},
        {"true while idle", false, Value(true), true, true},
        {"a number 1 while idle", false, Value(int64_t(1)), true, true},
        {"true while editing", true, Value(true), false, true},
        {"nothing while editing", true, std::nullopt, true, false},
        {"false while editing", true, Value(false), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One host serves all rows, so it still has the mode the last row left. After "true while
        // idle" it is editing, and the next row wants it idle: this sets false first, and that
        // change must itself answer true.
        if (host->editing() != row.editingBefore) {
            ASSERT_TRUE(host->vlSetViewValue(Value(row.editingBefore)));
        }
        // The switch above may have left work for a later turn, which is finished before the value
        // under test arrives.
        world.runUntilIdle();
        EXPECT_EQ(host->vlSetViewValue(row.value), row.answer);
        EXPECT_EQ(host->editing(), row.editingAfter);
        world.runUntilIdle();
    }
}

TEST_F(HostTest, AnEditBeginsWithTheModelsTextAndTheFocusComesOneTurnLater)
{
    make();
    QXEditableTextFieldHost::pencilPressed(built.pencil);
    EXPECT_TRUE(model->editing()) << "the pencil writes the bound value, which comes back";
    EXPECT_TRUE(built.host->editing());
    EXPECT_EQ(built.host->originalText(), "Desk");
    EXPECT_EQ(built.host->editingText(), "Desk");
    // Listening for events and for focus changes starts with the mode, a turn before the input has
    // the focus. That gap is why the host also records whether the focus has come in.
    EXPECT_TRUE(built.host->isMonitoring());
    EXPECT_TRUE(built.host->observesFirstResponder());
    EXPECT_FALSE(built.input->isEditing()) << "not yet: the turn that began the edit cannot end it";
    EXPECT_FALSE(built.host->focusEnteredWhileEditing());
    world.runUntilIdle();
    ASSERT_TRUE(built.input->isEditing());
    EXPECT_TRUE(built.host->focusEnteredWhileEditing());
    // The length 4 is the whole of "Desk".
    EXPECT_EQ(built.input->currentEditor()->selectedRange().length, 4u) << "all of it selected";
    const auto styles = built.host->vlUpdateCustomStyles();
    EXPECT_NE(std::find(styles.begin(), styles.end(), "editing"), styles.end());

}

// The first press has a focus step waiting for the next turn when the second press comes. The
// second press must neither toggle the mode nor wait, and the step still pending must do no harm
// when it runs afterwards.
TEST_F(HostTest, ThePencilOfAnEditingRowOnlyBringsTheFocusIntoTheInput)
{
    make();
    QXEditableTextFieldHost::pencilPressed(built.pencil);
    ASSERT_FALSE(built.input->isEditing());
    QXEditableTextFieldHost::pencilPressed(built.pencil);
    EXPECT_TRUE(built.input->isEditing()) << "at once";
    EXPECT_TRUE(built.host->editing());
    world.runUntilIdle();
    EXPECT_TRUE(built.host->editing());
}

// Ending with false keeps the typed text, and the model holds it before another turn runs. The
// checks are then repeated after the turn, because a late revert would put "Desk" back into the
// input or the model.
TEST_F(HostTest, AnOrdinaryEndLeavesNothingForTheRevertStep)
{
    make();
    beginEdit();
    type("Desk Speakers");
    built.host->endEditing(false);
    EXPECT_FALSE(built.host->editing());
    EXPECT_FALSE(model->editing());
    EXPECT_EQ(model->name(), "Desk Speakers");
    EXPECT_FALSE(built.host->isMonitoring());
    EXPECT_FALSE(built.host->observesFirstResponder());
    world.runUntilIdle();
    EXPECT_EQ(built.input->stringValue(), "Desk Speakers") << "the revert found no edit open";
    EXPECT_EQ(model->name(), "Desk Speakers");
}

// Here the close comes from the model and not from the row, so the typed text is never written.
// The mode changes at once, but the input gives up its editor and shows "Desk" again by the time
// the following turns have run.
TEST_F(HostTest, TheModelClosingTheEditDropsTheTypedTextAndShowsItsOwn)
{
    make();
    beginEdit();
    type("Half typed");
    model->setEditing(false);
    EXPECT_FALSE(built.host->editing());
    world.runUntilIdle();
    EXPECT_FALSE(built.input->isEditing());
    EXPECT_EQ(built.input->stringValue(), "Desk");
    EXPECT_EQ(model->name(), "Desk");
    EXPECT_FALSE(built.input->hasSavedEditorState()) << "the editor was given back as it was";
}

// Each width limit looks for its own key first, then for maxx inside qxFlex, and is 0 when neither
// gives a number. With maxx 120 and an idle key of 80, the idle limit is 80 while the editing
// limit stays 120. A value of the wrong kind counts as absent and is not an error.
TEST_F(HostTest, LimitsFallBackOnTheLayoutsLargestWidthEachOnItsOwn)
{
    struct Row {
        const char* name;
        Dictionary info;
        double idle;
        double editing;
    };
    const Row rows[] = {
        {"nothing", {}, 0, 0},
        {"maxx alone", {{"qxFlex", Dictionary{{"maxx", 120}}}}, 120, 120},
        {"the idle key over maxx", {{"qxFlex", Dictionary{{"maxx", 120}}}, {"qxEditableMaxWidth", 80}}, 80, 120},
        {"the editing key over maxx", {{"qxFlex", Dictionary{{"maxx", 120}}}, {"qxEditableMaxEditingWidth", 300}}, 120, 300},
        {"both keys, no maxx", {{"qxEditableMaxWidth", 80}, {"qxEditableMaxEditingWidth", 300}}, 80, 300},
        {"maxx of another kind", {{"qxFlex", Dictionary{{"maxx", "wide"}}}}, 0, 0},
        {"qxFlex of another kind", {{"qxFlex", "wide"}}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new host for each row, so that no limit from an earlier row can stand in for one the
        // row leaves out.
        auto host = std::make_shared<QXEditableTextFieldHost>();
        ASSERT_TRUE(host->vlSetInfo(infoOf(row.info)).ok());
        EXPECT_EQ(host->maxIdleWidth(), row.idle);
        EXPECT_EQ(host->maxEditingWidth(), row.editing);
    }
}

// The idle limit is a ceiling and the editing limit an exact width. Idle with a limit of 200, a
// content of 350 gives 200 and one of 120 stays 120. Editing with a limit of 300, both 120 and 350
// give 300.
TEST_F(HostTest, TheContentWidthIsClampedIdleAndFixedWhileEditing)
{
    // A child whose layout measures `width` by 20.
    auto host = std::make_shared<QXEditableTextFieldHost>();
    auto child = std::make_shared<QXView>();
    host->addSubview(child);
    auto measure = [&](double width) {
        // The style is read, changed and set back whole, so only the size differs from what the
        // child had.
        QXFlexStyle style = child->vlFlexLayout()->style();
        style.size = {QXFlexLength{QXFlexLength::Kind::Fixed, width}, QXFlexLength{QXFlexLength::Kind::Fixed, 20}};
        child->vlFlexLayout()->setStyle(style);
    };
    struct Row {
        const char* name;
        Dictionary info;
        bool editing;
        double measured;
        double width;
    };
    const Row rows[] = {
        {"idle, wider than the limit", {{"qxEditableMaxWidth", 200}}, false, 350, 200},
        {"idle, narrower than the limit", {{"qxEditableMaxWidth", 200}}, false, 120, 120},
        {"editing, narrower than the limit", {{"qxEditableMaxEditingWidth", 300}}, true, 120, 300},
        {"editing, wider than the limit", {{"qxEditableMaxEditingWidth", 300}}, true, 350, 300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(host->vlSetInfo(infoOf(row.info)).ok());
        host->vlSetViewValue(Value(row.editing));
        measure(row.measured);
        // The height stays the child's 20 in each row: the limits act on the width alone.
        EXPECT_TRUE(CGSizeEqualToSize(host->vlContentSize(), CGSizeMake(row.width, 20)));
        // Back to idle before the next row, whose information and mode would otherwise be applied
        // to a row still being edited.
        host->vlSetViewValue(Value(false));
        world.runUntilIdle();
    }
    // A limit of 0, or no child in the layout, gives the natural size.
    ASSERT_TRUE(host->vlSetInfo(infoOf({})).ok());
    measure(350);
    // Both axes open means measured with no bound, which is the natural size the host should
    // report when its limit is 0.
    const CGSize natural = host->vlFlexLayout()->measure({QXFlexLayout::kOpen, QXFlexLayout::kOpen});
    EXPECT_TRUE(CGSizeEqualToSize(host->vlContentSize(), natural));
    auto lone = std::make_shared<QXEditableTextFieldHost>();
    ASSERT_TRUE(lone->vlSetInfo(infoOf({{"qxEditableMaxWidth", 200}})).ok());
    // A plain view takes no part in the markup layout, so this host has a subview but no layout
    // child. Its limit of 200 is then left aside and the size is whatever its own layout measures.
    lone->addSubview(std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 500, 30)));
    EXPECT_TRUE(CGSizeEqualToSize(lone->vlContentSize(), lone->vlFlexLayout()->measure({QXFlexLayout::kOpen, QXFlexLayout::kOpen})));
}

// Checks the plan as plain values, without building a window. The first number of a plan is the
// grow factor and the last flag is the stretch across, as the tests on live rows below confirm
// with 1000 in a row and a stretch in a column.
TEST_F(HostTest, TheHostAndItsInputTakeTheLayoutOfEachMode)
{
    auto host = std::make_shared<QXEditableTextFieldHost>();
    using Plan = QXEditableTextFieldHost::FlexPlan;
    struct Row {
        const char* name;
        Dictionary info;
        bool editing;
        bool vertical;
        Plan host;
        Plan input;
        bool boost;
    };
    // The input's plan depends on the mode alone. The rows below pair the same idle or editing
    // plan with different limits and directions, while the host's own plan varies.
    const Plan idleInput{0, false, -2, false};
    const Plan editingInput{1000, false, 0, false};
    // The host takes spare room only when editing without a limit: by growing in a row, by
    // stretching in a column. Those are also the two cases that ask for an ancestor to be boosted.
    // With an editing limit of 300 the host keeps a grow of 0, as its width is then fixed.
    const Row rows[] = {
        {"idle, no limit", {}, false, false, {0, true, -2, false}, idleInput, false},
        {"idle, a limit", {{"qxEditableMaxWidth", 80}}, false, false, {0, false, -2, false}, idleInput, false},
        {"editing in a row", {}, true, false, {1000, false, 0, false}, editingInput, true},
        {"editing in a column", {}, true, true, {0, false, 0, true}, editingInput, true},
        {"editing to a limit", {{"qxEditableMaxEditingWidth", 300}}, true, false, {0, false, -2, false}, editingInput, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(host->vlSetInfo(infoOf(row.info)).ok());
        const auto plan = host->layoutPlan(row.editing, row.vertical);
        EXPECT_EQ(plan.host, row.host);
        EXPECT_EQ(plan.input, row.input);
        EXPECT_EQ(plan.boostAncestor, row.boost);
    }
}

// The row is 400 wide and its neighbour 50, so the editing host should get 350. The frames are
// read right after the edit ends, with no turn in between, so the layout must be up to date by
// then and not only after the glide.
TEST_F(HostTest, EditingFillsItsRowThenGivesTheRoomBack)
{
    make({field(), QXMarkupNode::drawView().size(50, 20)});
    const double idle = built.host->vlFrame().size.width;
    EXPECT_LT(idle, 200) << "as wide as its content";
    beginEdit();
    EXPECT_EQ(built.host->vlFlexLayout()->style().grow, 1000);
    EXPECT_DOUBLE_EQ(built.host->vlFrame().size.width, 400 - 50) << "all the free width of the row";
    EXPECT_GT(built.input->vlFrame().size.width, built.input->vlMeasureContentSize().width) << "the input grows";
    built.host->endEditing(true);
    EXPECT_DOUBLE_EQ(built.host->vlFrame().size.width, idle);
    EXPECT_EQ(built.host->boostedAncestor(), nullptr) << "the row itself grew: no ancestor boosted";
}

// In a column, grow acts on the height, so the host cannot widen itself by growing. It stretches
// across instead, and the ancestor that sits in the row gets the grow of 1000. That helps only if
// each column in between passes its width down, so with an inner column that is not stretched
// nothing is boosted.
TEST_F(HostTest, InAColumnTheHostStretchesAndTheBoostLandsOnTheRowsGrowingAncestor)
{
    // The row > a growing column > an inner column > the host.
    auto column = [](QXMarkupNode child, bool stretchedAcross) {
        QXMarkupNode node = QXMarkupNode::stack("vstack", "top", MarkupDictionary{{"h", markupCGFloat(0)}}, "y", {}, {child});
        // Named, so that compiling keeps the level even where it only wraps its child.
        node = node.attribute("qxViewName", "inner");
        return stretchedAcross ? node.stretch(QXMarkupAxis::x) : node;
    };
    for (bool stretched : {true, false}) {
        SCOPED_TRACE(stretched ? "the inner column stretched across" : "the inner column not stretched across");
        // The helper names each column "inner"; the later attribute renames this one, so that it
        // can be found by name. Its grow of 1 makes it the growing ancestor in the row.
        auto outer = column(column(field(), stretched), true).grow(1).attribute("qxViewName", "outer");
        make({outer, QXMarkupNode::drawView().size(50, 20)});
        auto outerView = vlSubviewWithName(*built.root, "outer");
        ASSERT_NE(outerView, nullptr);
        // Noted before the edit, because the boost overwrites this value and the end of the edit
        // must bring back exactly what was there.
        const double grow = outerView->vlFlexLayout()->style().grow;
        beginEdit();
        EXPECT_TRUE(built.host->vlFlexLayout()->style().stretch[0]);
        EXPECT_EQ(built.host->vlFlexLayout()->style().grow, 0);
        EXPECT_EQ(built.host->boostedAncestor() != nullptr, stretched);
        EXPECT_EQ(outerView->vlFlexLayout()->style().grow, stretched ? 1000 : grow);
        built.host->endEditing(true);
        EXPECT_EQ(outerView->vlFlexLayout()->style().grow, grow) << "given back";
        EXPECT_EQ(built.host->boostedAncestor(), nullptr);
        world.runUntilIdle();
    }
}

// Shift slows the spring from a response of 0.25 to 1.0, unless Command is held with it. Caps Lock
// makes no difference, so the flags cannot simply be compared with Shift alone. The second value,
// 0.9, is the same throughout.
TEST_F(HostTest, TheRelayoutGlidesOnTheSpringTheModifiersPickAndStopsAtViewsOutsideTheLayout)
{
    struct Row {
        const char* name;
        uint64_t flags;
        double response;
    };
    const Row rows[] = {
        {"no modifier", 0, 0.25},
        {"Shift alone", platform::appkit::kEventModifierFlagShift, 1.0},
        {"Shift and Command", platform::appkit::kEventModifierFlagShift | platform::appkit::kEventModifierFlagCommand, 0.25},
        {"Shift and Caps Lock", platform::appkit::kEventModifierFlagShift | platform::appkit::kEventModifierFlagCapsLock, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        make();
        // A plain view inside the host, holding a markup view: the walk does not enter it.
        auto plain = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 10, 10));
        auto beyond = std::make_shared<QXView>();
        plain->addSubview(beyond);
        built.host->addSubview(plain);
        // The flags have to be set before the edit begins, as that is when the relayout picks its
        // spring.
        platform::appkit::Pointer::setModifierFlags(row.flags);
        EXPECT_EQ(QXEditableTextFieldHost::layoutSpring(), QXSpringMake(row.response, 0.9));
        beginEdit();
        EXPECT_EQ(MarkupAnimationTempo::currentSpring(built.input->vlHelper().motion()), QXSpringMake(row.response, 0.9));
        // Had the walk gone through the plain view, this markup view would have been marked to
        // animate as well.
        EXPECT_FALSE(beyond->vlFlexLayout()->animatesNextLayout());
        // Either state is right: the mark is still waiting for a layout, or the layout has already
        // run and placed the input.
        EXPECT_TRUE(built.input->vlFlexLayout()->animatesNextLayout() || built.input->vlWasPlaced());
        platform::appkit::Pointer::setModifierFlags(0);
        built.host->endEditing(true);
        // Three seconds on the world's clock, against a longest response of 1.0, let the motion
        // come to rest before the next row is built.
        world.advance(std::chrono::seconds(3));
    }
}

// How an edit ends, and what the model keeps.
TEST_F(HostTest, EachWayOfEndingKeepsOrDropsTheTypedText)
{
    struct Row {
        const char* name;
        std::function<void(HostTest&)> end;
        bool stillEditing;
        // Null where the edit goes on, since the model then has no final name to compare.
        const char* name_after;
    };
    const Row rows[] = {
        {"Escape", [](HostTest& t) { send(keyDown(t.window(), platform::appkit::kVK_Escape, "\x1b")); }, false, "Desk"},
        {"another key", [](HostTest& t) { send(keyDown(t.window(), platform::appkit::kVK_ANSI_A, "a")); }, true, nullptr},
        {"a click inside the row", [](HostTest& t) { send(click(t.window(), t.pointIn(*t.built.host))); }, true, nullptr},
        {"a click elsewhere in the window", [](HostTest& t) { send(click(t.window(), t.pointIn(*t.built.host, 20))); },
            false, "Desk Speakers"},
        {"a click in another window", [](HostTest&) {
             auto other = Window::create(CGRectMake(600, 0, 100, 100));
             send(click(*other, {10, 10}));
         }, false, "Desk"},
        {"a click in no window", [](HostTest&) {
             send(platform::appkit::Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, {5, 5}, 0, 0, 0, 1, 1));
         }, false, "Desk"},
        {"VoiceOver's focus inside", [](HostTest& t) {
             platform::observation::NotificationCenter::defaultCenter().post(kWorkspaceAccessibilityFocusedElementDidChangeNotification,
                 nullptr, Value(Dictionary{{kAccessibilityFocusedElementKey, platform::appkit::AccessibilityElementValue::make(t.built.input)}}));
         }, true, nullptr},
        {"VoiceOver's focus on the input's cell", [](HostTest& t) {
             // The cell is no view, so it cannot be found among the host's subviews. It counts as
             // inside because its accessibility parents lead to the input.
             platform::observation::NotificationCenter::defaultCenter().post(kWorkspaceAccessibilityFocusedElementDidChangeNotification,
                 nullptr, Value(Dictionary{{kAccessibilityFocusedElementKey,
                              platform::appkit::AccessibilityElementValue::make(t.built.input->cell().accessibilityObjectPointer())}}));
         }, true, nullptr},
        {"VoiceOver's focus outside", [](HostTest& t) {
             // The root contains the host, but the host does not contain the root, so focus on it
             // counts as outside. The typed text is kept, as with a click elsewhere in the window.
             platform::observation::NotificationCenter::defaultCenter().post(kWorkspaceAccessibilityFocusedElementDidChangeNotification,
                 nullptr, Value(Dictionary{{kAccessibilityFocusedElementKey, platform::appkit::AccessibilityElementValue::make(t.built.root)}}));
         }, false, "Desk Speakers"},
        {"the first responder elsewhere", [](HostTest& t) {
             auto other = std::make_shared<TNQXTextField>(CGRectMake(300, 0, 60, 24));
             t.built.root->addSubview(other);
             t.window().makeFirstResponder(other);
         }, false, "Desk Speakers"},
        {"the window resigning key", [](HostTest&) { Window::create(CGRectMake(600, 0, 100, 100))->makeKeyWindow(); }, false, "Desk"},
        {"the application resigning active", [](HostTest&) {
             // Activated first, so that the deactivation after it is a real change and is
             // announced.
             platform::appkit::Application::shared().activateIgnoringOtherApps(true);
             platform::appkit::Application::shared().deactivate();
         }, false, "Desk"},
        {"the cancel button", [](HostTest& t) { std::static_pointer_cast<QXBuilderActionButtonView>(t.built.cancel)->performClick(nullptr); },
            false, "Desk"},
        {"the confirm button", [](HostTest& t) { std::static_pointer_cast<QXBuilderActionButtonView>(t.built.confirm)->performClick(nullptr); },
            false, "Desk Speakers"},
        {"Escape as the cancel button's key equivalent", [](HostTest& t) {
             // Asks the window for the key equivalent directly and sends no event, so the host's
             // key monitor is not involved. The "Escape" row above covers the monitor; this one
             // covers the cancel button.
             EXPECT_TRUE(t.window().performKeyEquivalent(keyDown(t.window(), platform::appkit::kVK_Escape, "\x1b")));
         }, false, "Desk"},
        {"Return, through the field to the confirm button", [](HostTest& t) {
             send(keyDown(t.window(), platform::appkit::kVK_Return, "\r"));
         }, false, "Desk Speakers"},
        {"leaving the window", [](HostTest& t) { t.built.root->removeFromSuperview(); }, false, "Desk"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row before may have saved "Desk Speakers", and make() carries the model's name over.
        // The name must therefore be reset before the row is built and not after.
        model->setName("Desk");
        make();
        beginEdit();
        type("Desk Speakers");
        row.end(*this);
        // Some ends finish in a later turn, such as putting the old text back into the input, so
        // the checks wait until nothing is pending.
        world.runUntilIdle();
        EXPECT_EQ(built.host->editing(), row.stillEditing);
        EXPECT_EQ(model->editing(), row.stillEditing);
        if (row.name_after) {
            EXPECT_EQ(model->name(), row.name_after);
            EXPECT_EQ(built.input->stringValue(), row.name_after);
            EXPECT_FALSE(built.input->isEditing());
        }
        // Closes the rows that are still editing. For the others this is a second end on an idle
        // host, which must do nothing.
        built.host->endEditing(true);
        world.runUntilIdle();
    }
}

TEST_F(HostTest, EscapeIsSwallowedOnlyWhileEditingAndOtherKeysPassOn)
{
    make();
    beginEdit();
    // Monitors hear events in the order they came: the host's first, then this one, which counts what it passed.
    int passed = 0;
    // A local monitor passes an event on by returning it and swallows it by returning nothing.
    // This one returns what it gets, so it counts without changing the outcome. It is added after
    // beginEdit, which puts the host's monitor ahead of it.
    auto counter = platform::appkit::Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskKeyDown,
        [&](const platform::appkit::Event& event) -> std::optional<platform::appkit::Event> {
            ++passed;
            return event;
        });
    send(keyDown(window(), platform::appkit::kVK_ANSI_A, "a"));
    EXPECT_EQ(passed, 1);
    send(keyDown(window(), platform::appkit::kVK_Escape, "\x1b"));
    EXPECT_EQ(passed, 1) << "swallowed";
    EXPECT_FALSE(built.host->editing());
    send(keyDown(window(), platform::appkit::kVK_Escape, "\x1b"));
    EXPECT_EQ(passed, 2) << "idle, no monitor holds it";
    // The monitor refers to the local counter, so it has to be gone before the test returns.
    platform::appkit::Event::removeMonitor(counter);
}

// The same loss of key status ends the edit in the table above. Here the window scene shows a
// window of the character palette, so the edit and its typed text must survive while the user
// picks a character.
TEST_F(HostTest, TheCharacterPaletteAboveKeepsTheEditAsTheWindowResignsKey)
{
    make();
    const std::string number = std::to_string(window().windowNumber());
    // Window 900 comes first in the list, ahead of the test's own window, and its owner, process
    // 77, is tied to the palette by the bundle identifier under "applications". The own window's
    // number is known only at run time, so the text is put together around it.
    auto scene = platform::system::WindowServerScene::read(R"({"windows": [{"kCGWindowNumber": 900, "kCGWindowOwnerPID": 77}, {"kCGWindowNumber": )"
        + number + R"(}], "applications": [{"pid": 77, "bundleIdentifier": "com.apple.CharacterPaletteIM", "name": "Palette"}]})");
    ASSERT_TRUE(scene.ok());
    // Must be in place before the other window becomes key, because that is when the host needs
    // it. The fixture's destructor takes the scene away again.
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    beginEdit();
    type("Desk Speakers");
    Window::create(CGRectMake(600, 0, 100, 100))->makeKeyWindow();
    world.runUntilIdle();
    EXPECT_TRUE(built.host->editing());
    EXPECT_EQ(built.host->editingText(), "Desk Speakers");
}

// A focus outside the row ends an edit only once it has been inside. Until the input takes the
// focus in the next turn, focusEnteredWhileEditing is false and moves elsewhere are ignored;
// without that condition, the press that opens the edit could close it at once.
TEST_F(HostTest, FocusBeforeItCameInDoesNotEndTheEdit)
{
    make();
    auto other = std::make_shared<TNQXTextField>(CGRectMake(300, 0, 60, 24));
    built.root->addSubview(other);
    window().makeFirstResponder(other);
    QXEditableTextFieldHost::pencilPressed(built.pencil);
    // Within the same turn the focus moves about outside the row: the rule has not seen it come in.
    window().makeFirstResponder(nullptr);
    window().makeFirstResponder(other);
    world.runUntilIdle();
    EXPECT_TRUE(built.host->editing());
    EXPECT_TRUE(built.input->isEditing()) << "the input took the focus one turn later";
}

// After a confirm the focus returns to the pencil, or, with VoiceOver on, a layout notice points
// at the row instead. After a click outside neither happens, because the user has already chosen
// another place and must not be pulled back.
TEST_F(HostTest, TheFocusGoesBackToThePencilOrVoiceOverIsToldOfTheRow)
{
    struct Row {
        const char* name;
        bool voiceOver;
        bool byClickOutside;
        bool pencilFocused;
        bool layoutNotice;
    };
    const Row rows[] = {
        {"confirmed, VoiceOver off", false, false, true, false},
        {"confirmed, VoiceOver on", true, false, false, true},
        {"a click outside, VoiceOver off", false, true, false, false},
        {"a click outside, VoiceOver on", true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        make();
        MWSetVoiceOverActive(row.voiceOver);
        beginEdit();
        // Cleared after the edit has begun, so that the notices counted below come from its end
        // alone.
        platform::appkit::AccessibilityNotifications::reset();
        if (row.byClickOutside)
            send(click(window(), pointIn(*built.host, 20)));
        else
            std::static_pointer_cast<QXBuilderActionButtonView>(built.confirm)->performClick(nullptr);
        world.runUntilIdle();
        ASSERT_FALSE(built.host->editing());
        EXPECT_EQ(window().firstResponder() == std::static_pointer_cast<platform::appkit::Responder>(built.pencil), row.pencilFocused);
        bool notice = false;
        for (const auto& posted : platform::appkit::AccessibilityNotifications::posted()) {
            if (posted.name != platform::appkit::kAccessibilityLayoutChangedNotification)
                continue;
            // The notice is posted on the window, and the host is listed in its information as the
            // one element that changed.
            EXPECT_EQ(posted.element.windowElement(), built.window);
            const auto& elements = std::get<std::vector<std::weak_ptr<platform::appkit::View>>>(
                posted.userInfo.at(platform::appkit::kAccessibilityUIElementsKey));
            // An ASSERT and not an EXPECT, since front() on an empty list would be undefined.
            ASSERT_EQ(elements.size(), 1u);
            EXPECT_EQ(elements.front().lock(), built.host);
            notice = true;
        }
        EXPECT_EQ(notice, row.layoutNotice);
        // Switched off before the next row is built, as make() does not touch this state.
        MWSetVoiceOverActive(false);
    }
}

// Idle, the row is a single button with no children, so VoiceOver does not step through its parts.
// While editing it becomes a group that is no element itself, which leaves the input and the
// buttons to be reached one by one.
TEST_F(HostTest, AccessibilityReadsOneButtonIdleAndAGroupWhileEditing)
{
    make();
    auto& host = *built.host;
    struct Reading {
        bool element;
        std::string role;
        std::optional<std::string> label;
        std::optional<std::string> help;
        bool hasChildren;
        bool pressAllowed;
    };
    // Takes a fresh snapshot at each call, so idle and editing are compared through the same
    // questions.
    auto read = [&] {
        return Reading{host.isAccessibilityElement(), host.accessibilityRole(), host.accessibilityLabel(),
            host.accessibilityHelp(), host.accessibilityChildren().has_value(),
            host.isAccessibilitySelectorAllowed("accessibilityPerformPress")};
    };
    const Reading idle = read();
    EXPECT_TRUE(idle.element);
    EXPECT_EQ(idle.role, platform::appkit::kAccessibilityButtonRole);
    EXPECT_EQ(host.accessibilityRoleDescription(), platform::appkit::accessibilityRoleDescription(platform::appkit::kAccessibilityButtonRole, std::nullopt));
    EXPECT_EQ(idle.label, "Rename \u201cDesk\u201d");
    // The text is already part of the label, so a title or a value would have it read twice.
    EXPECT_EQ(host.accessibilityTitle(), std::nullopt);
    EXPECT_EQ(host.accessibilityValue(), std::nullopt);
    EXPECT_EQ(idle.help, "VO\u2014Space Bar to start editing");
    EXPECT_FALSE(idle.hasChildren);
    EXPECT_TRUE(idle.pressAllowed);
    EXPECT_TRUE(host.isAccessibilitySelectorAllowed("setAccessibilityFocused:"));

    EXPECT_TRUE(host.accessibilityPerformPress()) << "a press starts the edit, as the pencil does";
    EXPECT_TRUE(model->editing());
    world.runUntilIdle();
    const Reading editing = read();
    EXPECT_FALSE(editing.element);
    EXPECT_EQ(editing.role, platform::appkit::kAccessibilityGroupRole);
    EXPECT_EQ(editing.help, std::nullopt);
    EXPECT_TRUE(editing.hasChildren);
    EXPECT_FALSE(editing.pressAllowed);
    // Setting the focus stays allowed in both modes, unlike the press, which is offered only while
    // idle.
    EXPECT_TRUE(host.isAccessibilitySelectorAllowed("setAccessibilityFocused:"));
    // A refused press answers false, and must not restart the edit or close it.
    EXPECT_FALSE(host.accessibilityPerformPress());
    EXPECT_TRUE(host.editing()) << "the press changed nothing";

    // The markup's "axIsIgnored" hides the idle button.
    host.endEditing(true);
    auto ignored = std::make_shared<QXEditableTextFieldHost>();
    ASSERT_TRUE(ignored->vlSetInfo(infoOf({{"axIsIgnored", true}})).ok());
    EXPECT_FALSE(ignored->isAccessibilityElement());
}

// The label quotes the current text. An empty name gives the bare "Rename", without an empty pair
// of quotes, and the pencil says the same as the host.
TEST_F(HostTest, TheRenameLabelNamesTheTextForHostAndPencil)
{
    for (const char* name : {"", "Bass"}) {
        SCOPED_TRACE(name);
        model->setName(name);
        make();
        const std::string expected = *name ? std::string("Rename \u201c") + name + "\u201d" : "Rename";
        EXPECT_EQ(built.host->renameAccessibilityLabel(), expected);
        EXPECT_EQ(built.pencil->accessibilityLabel(), expected);
    }
    // A pencil outside any host has no text to name, so it falls back on the label of the ordinary
    // action button.
    QXEditableTextFieldPencilButton lone;
    EXPECT_EQ(lone.accessibilityLabel(), QXBuilderActionButtonView().accessibilityLabel());
}

// A host with neither an input nor a binding still has to follow its mode. The texts read as
// empty, and the keeping end changes nothing, because the mode is switched by a value that comes
// back through the binding.
TEST_F(HostTest, WithoutAnInputOrABindingTheHostStillLeavesEachEditCleanly)
{
    auto window = Window::create(CGRectMake(0, 0, 200, 100));
    auto host = std::make_shared<QXEditableTextFieldHost>(CGRectMake(0, 0, 100, 30));
    window->contentView()->addSubview(host);
    EXPECT_TRUE(host->observesWindow());
    ASSERT_TRUE(host->vlSetViewValue(Value(true)));
    EXPECT_EQ(host->originalText(), "");
    EXPECT_EQ(host->currentText(), "");
    world.runUntilIdle();
    host->endEditing(false);   // no binding: nothing written, still editing
    EXPECT_TRUE(host->editing());
    host->removeFromSuperview();
    EXPECT_FALSE(host->observesWindow());
    // The answer true shows that the host was still editing after it left the window. Only the
    // bound value going away closes this edit, and the event monitor must go with it.
    ASSERT_TRUE(host->vlSetViewValue(std::nullopt));
    world.runUntilIdle();
    EXPECT_FALSE(host->isMonitoring());
}

} // namespace

namespace {

// The weak pointers expire only if nothing else holds the row. While editing there is more that
// could: the event monitor, the focus observation, the editor and the work waiting for a turn. A
// strong reference captured in one of these would show up here.
TEST_F(HostTest, ARowGoesWithItsWindowWhateverItWasDoing)
{
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        make();
        if (editing)
            beginEdit();
        std::weak_ptr<QXEditableTextFieldHost> host = built.host;
        std::weak_ptr<QXEditableTextFieldInput> input = built.input;
        built = {};
        world.runUntilIdle();
        EXPECT_TRUE(host.expired());
        EXPECT_TRUE(input.expired());
    }
}

} // namespace

namespace {

// The walk goes up the accessibility parents and looks at no more than 64 elements, the first
// included. Behind a chain of 63 the input is the 64th and is found; behind a chain of 64 it would
// be the 65th and counts as outside.
TEST_F(HostTest, AnElementIsInsideWhenItsParentsLeadIntoTheRowWithinSixtyFourSteps)
{
    make();
    using platform::appkit::AccessibilityCustomElement;
    // A chain of elements that are no views, `length` long, whose last parent is `top`.
    auto chain = [](size_t length, const std::shared_ptr<platform::appkit::AccessibilityObject>& top) {
        // The vector owns the elements. In the checks below it is a temporary that lives until the
        // end of the full expression, so the whole chain exists while the host walks it.
        std::vector<std::shared_ptr<AccessibilityCustomElement>> elements;
        for (size_t index = 0; index < length; ++index)
            elements.push_back(AccessibilityCustomElement::create());
        // Links each element to the next and leaves the last for `top`. The length must be at
        // least 1, because back() is then called on the list.
        for (size_t index = 0; index + 1 < length; ++index)
            elements[index]->setAccessibilityParent(elements[index + 1]);
        elements.back()->setAccessibilityParent(top);
        return elements;
    };
    auto inputElement = std::static_pointer_cast<platform::appkit::AccessibilityObject>(built.input);
    auto rootElement = std::static_pointer_cast<platform::appkit::AccessibilityObject>(built.root);
    EXPECT_TRUE(built.host->containsAccessibilityElement(chain(10, inputElement).front()));
    EXPECT_FALSE(built.host->containsAccessibilityElement(chain(10, rootElement).front()));
    EXPECT_TRUE(built.host->containsAccessibilityElement(chain(63, inputElement).front()));
    EXPECT_FALSE(built.host->containsAccessibilityElement(chain(64, inputElement).front())) << "too far up: outside";
    EXPECT_FALSE(built.host->containsAccessibilityElement(chain(3, nullptr).front())) << "no parent at the top";

    // Two elements each other's parent: decided, outside, without hanging.
    auto first = AccessibilityCustomElement::create();
    auto second = AccessibilityCustomElement::create();
    first->setAccessibilityParent(second);
    second->setAccessibilityParent(first);
    EXPECT_FALSE(built.host->containsAccessibilityElement(first));
}

} // namespace
