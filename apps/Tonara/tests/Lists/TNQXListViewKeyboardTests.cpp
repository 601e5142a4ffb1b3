// TNQXListViewKeyboardTests: type-select in a list: the labels its rows offer, the anchor it starts from, what the
// found row does to the selection, and keys reaching the list.
#include "TNQXListView.h"

#include <optional>
#include <set>
#include <string>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"

#include "ListTesting.h"
#include "QXElement.h"
#include "ReorderTesting.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "TNQXHPEQSearchField.h"
#include "TNQXListTypeSelect.h"

#include <gtest/gtest.h>

using namespace listtesting;
using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

// A row that may give a label of its own, and may refuse selection and answer Left and Right.
class LabelRow : public Row, public QXTypeSelectable, public QXListSelectable, public QXListKeyboardDisclosing {
public:
    // The uid is what the tests use to name the row, both in the selection and when asking the
    // list for its row view. A label of nullopt makes the list fall back on the row view's
    // accessibility label.
    static std::shared_ptr<LabelRow> make(const std::string& uid, std::optional<std::string> label)
    {
        auto row = std::make_shared<LabelRow>();
        row->adoptUID(uid);
        row->label = std::move(label);
        return row;
    }
    std::optional<std::string> qxTypeSelectLabel() const override { return label; }
    bool isSelectable() const override { return selectable; }
    // Notes the direction before answering, true for Right and false for Left, so a test can tell
    // a row that was asked and declined from one that was not asked. A null answer means nothing
    // was disclosed.
    std::shared_ptr<QXModelBase> qxListDiscloseWithExpand(bool expand) override
    {
        asked.push_back(expand);
        return discloses;
    }
    std::optional<std::string> label;
    bool selectable = true;
    // May point at the row itself, which is how a row answers that it stays selected. That makes a
    // cycle of shared pointers, so it has to be reset before the row can be freed.
    std::shared_ptr<QXModelBase> discloses;
    std::vector<bool> asked;
};

// The list's own model, handing Up on the first row to the search field when asked to.
class EdgeOwner : public Row, public QXListTopEdgeHandling {
};

// A search field that takes the keyboard only while editable.
std::shared_ptr<TNQXHPEQSearchField> searchField(bool editable)
{
    auto field = std::make_shared<TNQXHPEQSearchField>(CGRectMake(0, 0, 100, 20));
    field->setEditable(editable);
    return field;
}

// A control inside a row that takes the keyboard.
class FocusableView : public platform::appkit::View {
public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
};

// The list's next responder records the keys and actions it was passed.
class KeyCatcher : public platform::appkit::View, public platform::appkit::ActionResponder {
public:
    using View::View;
    // Records the key without calling the base class, so the key's way along the responder chain
    // ends here.
    void keyDown(const Event& event) override { passed.push_back(event.characters); }
    // Claims just the two horizontal actions, so an Up or Down that the list failed to handle
    // would not be recorded here.
    bool respondsToAction(std::string_view action) const override { return action == "moveLeft:" || action == "moveRight:"; }
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override
    {
        // Joins action and sender title, as in "moveLeft: arrow", which shows that the list passed
        // on the original sender along with the action.
        actions.push_back(std::string(action) + " " + sender.title);
    }
    std::vector<std::string> passed;
    std::vector<std::string> actions;
};

// The list's element, taking the keys it is told to before the list could type-select with them.
class KeyTakingElement : public QXElement {
public:
    using QXElement::QXElement;
    bool handleKeyDown(const Event& event) override
    {
        // Every key offered is noted, taken or not, so a test can also see which keys the list did
        // not ask about.
        offered.push_back(event.characters);
        return takes.contains(event.characters);
    }
    std::set<std::string> takes;
    std::vector<std::string> offered;
};

// Rows labelled Alpha, beta, Bravo and Älpha, then one with no label of its own, in one scope, 20 points each; the
// list's element one that takes keys when asked for.
struct KeyboardWorld {
    explicit KeyboardWorld(bool elementTakesKeys = false)
    {
        // The typed text is shared by all lists and outlives this world, so text left by an
        // earlier test could otherwise continue into this one.
        listTypeSelectState() = {};
        TNQXListView::registerClasses();
        Dictionary row = rowTemplate();
        row.set("qxSelectable", 2);
        list = std::make_shared<TNQXListView>(CGRectMake(0, 0, 200, 0));
        if (elementTakesKeys) {
            // The plain pointer is taken before ownership moves to the list. It stays null in a
            // world built without the flag, so only tests that pass true may use it.
            auto taking = std::make_unique<KeyTakingElement>(*list);
            element = taking.get();
            list->vlSetHelper(std::move(taking));
        }
        platform::check(
            list->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(row)}, {"qxItemHeight", 20}})))
                .ok(),
            "the list takes its info");
        owner = Row::make("owner");
        // The selection the tests read is reached through the owner. The rows are added below it
        // as submodels, besides being the list's items, and so share that one selection.
        scope = QXScope::registerScopeForRoot(*owner);
        const std::pair<const char*, std::optional<std::string>> labels[] = {
            {"alpha", "Alpha"}, {"beta", "beta"}, {"bravo", "Bravo"}, {"alpha2", "Älpha"}, {"plain", std::nullopt}};
        for (const auto& [uid, label] : labels) {
            auto row = LabelRow::make(uid, label);
            owner->addSubModel(row);
            items.push_back(row);
        }
        world.show(list);
        list->setItems(items);
        catcher = std::make_shared<KeyCatcher>(CGRectZero);
        world.window->contentView()->addSubview(catcher);
        // What the list does not use goes straight to the catcher instead of up through its
        // superviews, so passed keys and actions can be checked exactly.
        list->setNextResponder(catcher);
    }
    ~KeyboardWorld()
    {
        // Both values are static and would carry over into the next test.
        listTypeSelectState() = {};
        TNQXListView::keyboardRevealUID().clear();
        // A row that discloses itself holds itself.
        for (size_t index = 0; index < items.size(); ++index)
            row(index).discloses.reset();
    }
    QXSelection& selection() { return *owner->selection(); }
    std::vector<std::string> selected() { return selection().selectedUIDs(); }
    // The cast is unchecked. It holds because the constructor fills the items with LabelRow
    // objects and nothing else.
    LabelRow& row(size_t index) { return static_cast<LabelRow&>(*items[index]); }
    // Calls the action on the list directly, without a key event of its own. A test that depends
    // on modifiers has to set the current event around this call.
    void press(const char* action) { list->performAction(action, platform::appkit::MenuItem{.title = "arrow"}); }
    // Goes through the application and the window, so the key reaches whatever is first responder,
    // and a test must focus the list first. The caller supplies the timestamp, so pauses need no
    // waiting. Give successive keys different times: the same text at the same time counts as one
    // event reaching a second handler and is not appended again.
    void type(const std::string& characters, double timestamp, platform::appkit::EventModifierFlags flags = 0)
    {
        Application::shared().sendEvent(Event::keyEvent(EventType::KeyDown, {}, flags, timestamp,
            world.window->windowNumber(), characters, characters, false, 0));
    }

    // Declared first and therefore destroyed last, after the references to the list and its models
    // below have been released.
    ListWorld world;
    std::shared_ptr<TNQXListView> list;
    std::shared_ptr<Row> owner;
    std::shared_ptr<QXScope> scope;
    TNQXListView::Items items;
    std::shared_ptr<KeyCatcher> catcher;
    KeyTakingElement* element = nullptr; // Owned by the list.
};

using Uids = std::vector<std::string>;

} // namespace

TEST(TNQXListViewKeyboard, TypeSelectSelectsTheFoundRowAloneFromTheSelectedAnchor)
{
    struct Case {
        const char* name;
        Uids selectedBefore;
        // Empty for no anchor; otherwise the uid of a row that is also in the selection.
        const char* anchor;
        const char* typed;
        Uids expected;
    };
    // Rows run alpha, beta, bravo, alpha2, plain. "aa" from alpha passes beta and bravo and stops
    // at alpha2, whose accent is ignored. "aaa" from alpha2 passes the unlabelled row, wraps and
    // finds alpha. "al" uses two different letters, so it is a prefix searched from the top and
    // not a step from the anchor.
    const Case cases[] = {
        {"a plain letter, lower-case label", {}, "", "b", {"beta"}},
        {"two letters", {"beta"}, "beta", "al", {"alpha"}},
        {"the letter again steps on from the anchor, the accent ignored", {"alpha"}, "alpha", "aa", {"alpha2"}},
        {"and wraps", {"alpha2"}, "alpha2", "aaa", {"alpha"}},
        {"without a selected anchor, from the top", {}, "", "bb", {"beta"}},
        {"a selection without an anchor counts as none", {"bravo"}, "", "bb", {"beta"}},
        {"a capital then the same letter", {"beta"}, "beta", "Bb", {"bravo"}},
        {"a multiple selection becomes the found row alone", {"alpha", "beta", "bravo"}, "alpha", "br", {"bravo"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        KeyboardWorld world;
        if (*each.anchor)
            world.selection().selectAsAnchor(each.anchor);
        for (const auto& uid : each.selectedBefore)
            world.selection().addUID(uid);
        // Hands over the whole text at once, so neither the shared buffer nor any timing plays a
        // part in this test.
        EXPECT_TRUE(world.list->typeSelect(each.typed));
        EXPECT_EQ(world.selected(), each.expected);
        // The anchor moves along with the selection. This is what lets the same letter typed again
        // step on from the row just found.
        EXPECT_EQ(world.selection().anchorUID(), each.expected.front());
        EXPECT_EQ(world.selection().revealUID(), "") << "the pass took the reveal";
    }
}

TEST(TNQXListViewKeyboard, TypeSelectThatFindsNothingChangesNothing)
{
    {
        KeyboardWorld world;
        world.selection().setSelectedUIDs({"beta"});
        // Two different letters are matched as a prefix, and no label begins with "ab". Falling
        // back on the first letter alone would wrongly move the selection to alpha.
        EXPECT_FALSE(world.list->typeSelect("ab"));
        EXPECT_FALSE(world.list->typeSelect("z"));
        EXPECT_EQ(world.selected(), Uids{"beta"});
    }
    // This list has none of the owner and scope set up by KeyboardWorld, so there is no selection
    // for a found row to go to.
    ListWorld plain;
    auto list = makeList();
    plain.show(list);
    list->setItems(rows(3));
    EXPECT_FALSE(list->typeSelect("r")) << "rows without a selection object";
}

TEST(TNQXListViewKeyboard, LabelIsTheModelsOwnElseItsRowViewsAccessibilityLabel)
{
    KeyboardWorld world;
    EXPECT_EQ(world.list->typeSelectLabel(world.items[0]), "Alpha");
    auto plain = world.items[4];
    auto row = world.list->rowViewForKey("plain");
    ASSERT_TRUE(row);
    // Set after the row view was built, so the list has to read the label when it is asked and
    // cannot rely on one collected earlier.
    row->setAccessibilityLabel("Zulu");
    EXPECT_EQ(world.list->typeSelectLabel(plain), "Zulu");
    EXPECT_TRUE(world.list->typeSelect("zu")) << "a row view's label is matched";
    EXPECT_EQ(world.selected(), Uids{"plain"});

    // This model is not among the list's items, so there is no row view to fall back on. The
    // result must be no label, not an empty one.
    auto unlisted = LabelRow::make("gone", std::nullopt);
    EXPECT_EQ(world.list->typeSelectLabel(unlisted), std::nullopt) << "no label and no row";
    EXPECT_EQ(world.list->typeSelectLabel(nullptr), std::nullopt);
}

TEST(TNQXListViewKeyboard, KeysTypeSelectInTheFocusedListAndGoOnWhenTheyFindNothing)
{
    KeyboardWorld world;
    ASSERT_TRUE(world.world.window->makeFirstResponder(world.list));
    world.type("b", 10);
    EXPECT_EQ(world.selected(), Uids{"beta"});
    // Half a second after the b, so the text becomes "br". That rules out beta and leaves Bravo,
    // while "r" alone would find nothing.
    world.type("r", 10.5);
    EXPECT_EQ(world.selected(), Uids{"bravo"}) << "the text continued: br";
    EXPECT_TRUE(world.catcher->passed.empty());

    // The x stays in the text although "brx" matches no row. The key itself goes on to the next
    // responder, because type-select did not use it.
    world.type("x", 11);
    EXPECT_EQ(world.selected(), Uids{"bravo"});
    EXPECT_EQ(listTypeSelectState().text, "brx");
    // With Command held, b is no type-select key, and neither is a tab. Both go to the catcher and
    // leave the buffer as it was.
    world.type("b", 11.5, platform::appkit::kEventModifierFlagCommand);
    world.type("\t", 11.6);
    EXPECT_EQ(world.catcher->passed, (std::vector<std::string>{"x", "b", "\t"})) << "on to the next responder";
    EXPECT_EQ(listTypeSelectState().text, "brx") << "keys that are no type-select keys add nothing";

    // Two seconds after the x, the last key that was typed into the text, so the text is "a" and
    // not "brxa".
    world.type("a", 13);
    EXPECT_EQ(world.selected(), Uids{"alpha"}) << "after a pause the text starts anew";
}

TEST(TNQXListViewKeyboard, AKeyTheListsElementTakesGoesToTheBaseHandlingUntyped)
{
    KeyboardWorld world(true);
    world.element->takes = {"r"};
    ASSERT_TRUE(world.world.window->makeFirstResponder(world.list));
    world.type("b", 10);
    EXPECT_EQ(world.selected(), Uids{"beta"});
    // The list asks its element before adding to the text. If the order were reversed, the buffer
    // would hold "br" even though the element had taken the r.
    world.type("r", 10.2);
    EXPECT_EQ(listTypeSelectState().text, "b") << "the key taken is not typed";
    EXPECT_EQ(world.selected(), Uids{"beta"}) << "br would have found Bravo";
    EXPECT_EQ(world.catcher->passed, std::vector<std::string>{"r"}) << "the base handling passed it on";

    // The list first works out whether the key types anything and asks the element only if it
    // does. The tab therefore goes to the catcher without appearing among the offered keys.
    world.type("\t", 10.3);
    EXPECT_EQ(world.element->offered, (std::vector<std::string>{"b", "r"})) << "a key that types nothing is not offered";
    world.element->takes.clear();
    // 0.4 seconds after the b, so the text continues as "br". Had the r that was taken been typed,
    // this one would have made "brr" and found nothing.
    world.type("r", 10.4);
    EXPECT_EQ(world.selected(), Uids{"bravo"}) << "the text typed goes on from before the key taken";
}

TEST(TNQXListViewKeyboard, RightAndLeftAskTheSelectedAnchorRowToDisclose)
{
    struct Case {
        const char* name;
        const char* action;
        int answer;     // -1: nothing disclosed, else the index of the model answered
        Uids expected;
        bool passedOn;
    };
    const Case cases[] = {
        {"Right, the row answers itself: kept and revealed", "moveRight:", 1, {"beta"}, false},
        {"Right, the row answers a child: the child selected", "moveRight:", 2, {"bravo"}, false},
        {"Left, the row answers its parent", "moveLeft:", 0, {"alpha"}, false},
        {"nothing disclosed: passed on", "moveLeft:", -1, {"beta"}, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        KeyboardWorld world;
        world.selection().selectAsAnchor("beta");
        // The index is converted only when it is not negative, since -1 would become a huge index.
        // Answer 1 is beta itself, so the row then holds itself until the world's destructor
        // resets it.
        world.row(1).discloses = each.answer < 0 ? nullptr : world.items[static_cast<size_t>(each.answer)];
        world.press(each.action);
        // Comparing the whole record also shows that the row was asked exactly once. Right asks it
        // to expand, Left to collapse.
        EXPECT_EQ(world.row(1).asked, std::vector<bool>{std::string(each.action) == "moveRight:"});
        EXPECT_EQ(world.selected(), each.expected);
        EXPECT_EQ(world.selection().revealUID(), "") << "the pass took the reveal";
        // An answer of any kind uses up the key. Only the case without one may reach the catcher.
        EXPECT_EQ(world.catcher->actions,
            each.passedOn ? std::vector<std::string>{std::string(each.action) + " arrow"} : std::vector<std::string>{});
    }
}

TEST(TNQXListViewKeyboard, TheFocusedUnselectableRowDisclosesBeforeTheAnchor)
{
    KeyboardWorld world;
    auto header = std::static_pointer_cast<LabelRow>(world.items[2]);
    // Being unselectable is what lets this row answer from the focus: it can't become the anchor,
    // so the keyboard could not reach it otherwise.
    header->selectable = false;
    header->discloses = header;
    world.list->setItems(world.items);
    world.selection().selectAsAnchor("beta");
    // The anchor row is ready to answer as well, so its empty record below shows that the focused
    // header took precedence and not that the row had nothing to say.
    world.row(1).discloses = world.items[1];

    auto control = std::make_shared<FocusableView>(CGRectMake(0, 0, 10, 10));
    // The focus is on a view inside the row and not on the row view itself, so the list has to
    // work out which row contains the first responder.
    world.list->rowViewForKey("bravo")->addSubview(control);
    ASSERT_TRUE(world.world.window->makeFirstResponder(control));
    world.press("moveLeft:");
    EXPECT_EQ(header->asked, std::vector<bool>{false}) << "the header under the focus closes";
    EXPECT_TRUE(world.row(1).asked.empty());
    EXPECT_EQ(world.selected(), Uids{"beta"}) << "the selection left alone";

    // Also ends the header's hold on itself. The header is still asked first, and its null answer
    // sends the question on to the anchor row.
    header->discloses = nullptr;
    world.press("moveRight:");
    EXPECT_EQ(header->asked, (std::vector<bool>{false, true}));
    EXPECT_EQ(world.row(1).asked, std::vector<bool>{true}) << "a header disclosing nothing lets the anchor row answer";

    auto selectableControl = std::make_shared<FocusableView>(CGRectMake(0, 0, 10, 10));
    world.list->rowViewForKey("alpha")->addSubview(selectableControl);
    ASSERT_TRUE(world.world.window->makeFirstResponder(selectableControl));
    // Alpha would answer if it were asked, so its empty record proves that it was passed over. A
    // selectable row discloses through the anchor, which is still beta.
    world.row(0).discloses = world.items[0];
    world.press("moveRight:");
    EXPECT_TRUE(world.row(0).asked.empty()) << "a selectable row under the focus is not asked";
    EXPECT_EQ(world.row(1).asked, (std::vector<bool>{true, true}));
    // Each of the three presses was answered by some row, so none may have been passed on.
    EXPECT_TRUE(world.catcher->actions.empty());
}

TEST(TNQXListViewKeyboard, RowsThatDoNotDiscloseSendTheKeyOn)
{
    KeyboardWorld world;
    world.press("moveRight:");
    EXPECT_EQ(world.catcher->actions, std::vector<std::string>{"moveRight: arrow"}) << "nothing selected";
    // The anchor now exists but discloses nothing. The row is asked once and then the action goes
    // on, whereas the press above had no row to ask.
    world.selection().selectAsAnchor("plain");
    world.press("moveLeft:");
    EXPECT_EQ(world.catcher->actions, (std::vector<std::string>{"moveRight: arrow", "moveLeft: arrow"}))
        << "a row that discloses nothing";
    EXPECT_EQ(world.row(4).asked, std::vector<bool>{false});
}

TEST(TNQXListViewKeyboard, UpAndDownByModifiersAndTheTopEdgeHandOff)
{
    using namespace platform::appkit;
    enum class Field { None, Accepting, Refusing };
    struct Case {
        const char* name;
        const char* action;
        EventModifierFlags flags;
        Uids selectedBefore;
        // Selects the kind of model given to the list: EdgeOwner, which allows the hand-off, or a
        // plain row, which does not.
        bool listAsksForHandOff;
        Field field;
        Uids expected;
        bool fieldFocused;
    };
    // Three things must hold for Up to leave the list: the first row is selected, the model asks
    // for the hand-off and a field accepts the focus. If either of the last two is missing, Up
    // from alpha wraps to plain. Shift is decided before that, so it extends and keeps the focus
    // in the list, while Control and Command change nothing.
    const Case cases[] = {
        {"Down", "moveDown:", 0, {"beta"}, true, Field::Accepting, {"bravo"}, false},
        {"Down wraps, no hand-off below", "moveDown:", 0, {"plain"}, true, Field::Accepting, {"alpha"}, false},
        {"Up", "moveUp:", 0, {"alpha2"}, true, Field::Accepting, {"bravo"}, false},
        {"Up on the first row hands off", "moveUp:", 0, {"alpha"}, true, Field::Accepting, {"alpha"}, true},
        {"Shift-Up on the first row extends instead", "moveUp:", kEventModifierFlagShift, {"alpha"}, true,
            Field::Accepting, {"alpha"}, false},
        {"Shift-Down extends", "moveDown:", kEventModifierFlagShift, {"beta"}, true, Field::None, {"beta", "bravo"}, false},
        {"Option with Shift extends", "moveDown:", kEventModifierFlagShift | kEventModifierFlagOption, {"beta"}, true,
            Field::None, {"beta", "bravo"}, false},
        {"Control and Command are not examined", "moveUp:", kEventModifierFlagControl | kEventModifierFlagCommand,
            {"alpha"}, true, Field::Accepting, {"alpha"}, true},
        {"a list not asking wraps", "moveUp:", 0, {"alpha"}, false, Field::Accepting, {"plain"}, false},
        {"no field: wraps", "moveUp:", 0, {"alpha"}, true, Field::None, {"plain"}, false},
        {"a refusing field: wraps", "moveUp:", 0, {"alpha"}, true, Field::Refusing, {"plain"}, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        KeyboardWorld world;
        auto owner = std::make_shared<EdgeOwner>();
        std::shared_ptr<QXModelBase> listModel = each.listAsksForHandOff ? owner : Row::make("plainOwner");
        // The model and the base model are set to the same object, replacing whatever the list
        // had, so either one gives the same answer about the hand-off.
        world.list->vlHelper().setModel(listModel);
        world.list->vlHelper().setBaseModel(listModel);
        std::shared_ptr<TNQXHPEQSearchField> field;
        if (each.field != Field::None) {
            field = searchField(each.field == Field::Accepting);
            // The field is placed one level down, inside a box. The list is given no reference to
            // it; the two have only the window in common.
            auto box = View::create(CGRectMake(0, 0, 100, 20));
            box->addSubview(field);
            world.world.window->contentView()->addSubview(box);
        }
        world.selection().selectAsAnchor(each.selectedBefore.front());
        ASSERT_TRUE(world.world.window->makeFirstResponder(world.list));
        // The action runs inside the key event that sent it.
        Application::shared().runWithCurrentEvent(Event::keyEvent(EventType::KeyDown, {}, each.flags, 1,
            world.world.window->windowNumber(), "", "", false, 0), [&] { world.press(each.action); });
        EXPECT_EQ(world.selected(), each.expected);
        // The null check makes the cases without a field count as not focused. The other cases
        // also prove that moving, extending or wrapping leaves the field without the keyboard.
        EXPECT_EQ(field && world.world.window->firstResponder() == field, each.fieldFocused);
    }
}

TEST(TNQXListViewKeyboard, OptionAloneMovesTheSelectedRowsOfAReorderableList)
{
    using namespace platform::appkit;
    struct Case {
        const char* name;
        const char* action;
        EventModifierFlags flags;
        std::vector<std::string> selected;
        std::vector<std::string> order;
        std::vector<std::string> selectedAfter;
    };
    // Option moves rows only when neither Shift nor Command is held with it. With b selected,
    // Option-Down turns a b c d e into a c b d e. Adding Shift leaves the order and selects b and
    // c; adding Command leaves the order and steps to c.
    const Case cases[] = {
        {"Option-Down moves the block", "moveDown:", kEventModifierFlagOption, {"b"}, {"a", "c", "b", "d", "e"}, {"b"}},
        {"Option-Up moves it up", "moveUp:", kEventModifierFlagOption, {"c"}, {"a", "c", "b", "d", "e"}, {"c"}},
        {"Option-Up on the first row: nothing, no wrap", "moveUp:", kEventModifierFlagOption, {"a"},
            {"a", "b", "c", "d", "e"}, {"a"}},
        {"Option with Shift extends", "moveDown:", kEventModifierFlagOption | kEventModifierFlagShift, {"b"},
            {"a", "b", "c", "d", "e"}, {"b", "c"}},
        {"Option with Command steps", "moveDown:", kEventModifierFlagOption | kEventModifierFlagCommand, {"b"},
            {"a", "b", "c", "d", "e"}, {"c"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        reordertesting::ReorderWorld world;
        world.selection().selectAsAnchor(each.selected.front());
        // The sender is an empty menu item and carries no modifiers, so the list can learn of them
        // only from the current event.
        const auto event = Event::keyEvent(EventType::KeyDown, {}, each.flags, 1, world.windowNumber(), "", "", false, 0);
        Application::shared().runWithCurrentEvent(event, [&] { world.list->performAction(each.action, MenuItem{}); });
        EXPECT_EQ(world.order(), each.order);
        // The selection goes by uid, so a moved row stays selected in its new place, while a step
        // changes the uid and leaves the order alone.
        EXPECT_EQ(world.selection().selectedUIDs(), each.selectedAfter);
    }
}

TEST(TNQXListViewKeyboard, ArrowKeysSentToTheWindowReachTheFocusedListsMovementActions)
{
    using namespace platform::appkit;
    struct Case {
        const char* name;
        uint16_t key;
        EventModifierFlags flags;
        bool reorderable;
        std::vector<std::string> selected;
        std::vector<std::string> order;
        std::vector<std::string> selectedAfter;
    };
    const std::vector<std::string> unmoved = {"a", "b", "c", "d", "e"};
    const Case cases[] = {
        {"Down steps", kVK_DownArrow, 0, true, {"b"}, unmoved, {"c"}},
        {"Up steps", kVK_UpArrow, 0, true, {"c"}, unmoved, {"b"}},
        {"Option-Down moves the block", kVK_DownArrow, kEventModifierFlagOption, true, {"b"}, {"a", "c", "b", "d", "e"}, {"b"}},
        {"Option-Up moves it up", kVK_UpArrow, kEventModifierFlagOption, true, {"c"}, {"a", "c", "b", "d", "e"}, {"c"}},
        {"Option-Shift-Down extends", kVK_DownArrow, kEventModifierFlagOption | kEventModifierFlagShift, true, {"b"},
            unmoved, {"b", "c"}},
        {"Option-Down in a list that cannot reorder steps", kVK_DownArrow, kEventModifierFlagOption, false, {"b"}, unmoved,
            {"c"}},
        {"Option-Up in a list that cannot reorder steps", kVK_UpArrow, kEventModifierFlagOption, false, {"c"}, unmoved,
            {"b"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Cleared for each case, so the check at the end sees only what this case's arrow key
        // typed.
        listTypeSelectState() = {};
        reordertesting::ReorderWorld world;
        if (!each.reorderable) {
            // Registers the list again with nothing but the accepted drop types. Without
            // reordering, Option no longer has a meaning of its own and the arrow steps as it does
            // without modifiers.
            QXListDropRegistration::registerView(*world.list, *QXInfo::infoWithDictionary(Value(Dictionary{
                {"qxListDropTypeIdentifiers", droptesting::identifiers({reordertesting::kRowType})}})));
        }
        world.selection().selectAsAnchor(each.selected.front());
        // The key is sent to the window and not to the list, so it becomes a movement action only
        // if the list has the focus.
        ASSERT_TRUE(world.world.window->makeFirstResponder(world.list));
        // As the keyboard sends an arrow: its key code and its function-key character.
        const char* character = each.key == kVK_DownArrow ? "\xEF\x9C\x81" : "\xEF\x9C\x80";
        world.key(each.key, character, each.flags);
        // Checked together with the selection, since one alone would not tell a move from a step:
        // Option-Down on b either reorders and keeps b, or keeps the order and selects c.
        EXPECT_EQ(world.order(), each.order);
        EXPECT_EQ(world.selection().selectedUIDs(), each.selectedAfter);
        EXPECT_EQ(listTypeSelectState().text, "") << "an arrow types nothing";
    }
}
