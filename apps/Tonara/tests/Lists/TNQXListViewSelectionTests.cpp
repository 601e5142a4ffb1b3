// TNQXListViewSelectionTests: the order selection steps walk, the keyboard step, pointer entry points, select-all,
// delete, and the row that takes the selection when the selected rows are removed.
#include "TNQXListView.h"

#include <chrono>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"

#include "ListTesting.h"
#include "QXElement.h"
#include "QXScope.h"
#include "QXSelection.h"

#include <gtest/gtest.h>

using namespace listtesting;
using namespace std::chrono_literals;
using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

// A row that may refuse to be selected.
class PickRow : public Row, public QXListSelectable {
public:
    // A height of -1 leaves the row at the list's default height and 0 collapses it. Tests
    // therefore write make(uid, 0) for a collapsed row and make(uid, -1, false) for one of normal
    // height that refuses selection.
    static std::shared_ptr<PickRow> make(const std::string& uid, CGFloat height = -1, bool selectable = true)
    {
        auto row = std::make_shared<PickRow>();
        row->adoptUID(uid);
        row->height = height;
        row->selectable = selectable;
        return row;
    }
    // Read from the field on each call, so a test can change the answer after the row has been
    // built.
    bool isSelectable() const override { return selectable; }
    bool selectable = true;
};

// The list's own model: the root of the rows' scope, optionally ordering the selection, with a delete request.
class Owner : public Row, public QXListSelectionOrderProviding {
public:
    Owner()
    {
        setRegisteringClass("ListTestOwner");
        // This is the key that a list's qxDeleteKey can name, which lets the list's delete action
        // reach the field. The setter answers false for a value that is not a bool and leaves the
        // field as it was.
        registerKey("deleteRequested", [this] { return platform::observation::AnyValue(deleteRequested); },
            [this](const platform::observation::AnyValue& value) {
                const auto* given = value.get<bool>();
                if (!given)
                    return false;
                deleteRequested = *given;
                return true;
            });
    }
    std::vector<std::shared_ptr<QXModelBase>> qxSelectionOrderForList(const std::optional<std::string>& context) const override
    {
        // Keeps the context the list passed so a test can compare it afterwards. The method is
        // const, which is why the field is mutable.
        askedContext = context;
        return order;
    }
    // With false the list cuts the order to its own selectable rows. With true it takes the order
    // as it stands, including rows it does not show.
    bool qxSelectionOrderIncludesUnlistedRows() const override { return includesUnlisted; }

    std::vector<std::shared_ptr<QXModelBase>> order;
    bool includesUnlisted = false;
    mutable std::optional<std::string> askedContext;
    bool deleteRequested = false;
};

// Takes the window's key events as the list's keyboard handling does with Up and Down.
class KeyList : public TNQXListView {
public:
    using TNQXListView::TNQXListView;
    bool acceptsFirstResponder() const override { return true; }
    // Any key code other than kDown counts as Up, so tests should press nothing else here. The
    // answer of moveSelection is kept because the event path gives nothing back to the caller.
    void keyDown(const Event& event) override { handled = moveSelection(event.keyCode == kDown); }
    static constexpr uint16_t kDown = 125;
    bool handled = false;
};

// The selection mode sits in the row template, not in the list's own keys: 1 allows one selected
// row, 2 allows several. The extra keys are applied last and replace equal ones, so an extra
// qxListItemView would also replace the template and the mode in it.
std::shared_ptr<QXInfo> selectionInfo(double selectable, Dictionary extra = {})
{
    Dictionary row = rowTemplate();
    row.set("qxSelectable", selectable);
    Dictionary info{{"qxListItemView", Value(row)}, {"qxItemHeight", 20}};
    for (const auto& [key, value] : extra)
        info.set(key, value);
    return QXInfo::infoWithDictionary(Value(std::move(info)));
}

// A list of pickable rows under one owner and its scope, in a window 200 points high.
struct SelectionWorld {
    // The owner gets its uid and its scope before any row is added, and the list gets its items
    // last, once the rows are under the owner and so share its selection. The owner is not yet the
    // list's model: tests that need its selection order or its delete key call ownList() as well.
    // A count of 0 leaves the world without rows, for tests that add their own.
    explicit SelectionWorld(size_t count = 6, double selectable = 2, Dictionary extra = {})
    {
        TNQXListView::registerClasses();
        list = std::make_shared<KeyList>(CGRectMake(0, 0, 200, 0));
        platform::check(list->vlSetInfo(selectionInfo(selectable, std::move(extra))).ok(), "the list takes its info");
        owner = std::make_shared<Owner>();
        owner->adoptUID("owner");
        scope = QXScope::registerScopeForRoot(*owner);
        for (size_t i = 0; i < count; ++i)
            add(PickRow::make("r" + std::to_string(i)));
        world.show(list);
        list->setItems(items);
    }
    // Puts the row under the owner and into the world's items, but does not hand it to the list. A
    // test that adds rows after construction must call setItems for the list to see them.
    std::shared_ptr<PickRow> add(std::shared_ptr<PickRow> row)
    {
        owner->addSubModel(row);
        items.push_back(row);
        return row;
    }
    // Makes the owner the list's model and then tells the list about it. Sharing the scope is not
    // enough for this: until this call the list has no model to ask for an order and nothing to
    // bind qxDeleteKey to.
    void ownList()
    {
        list->vlHelper().setModel(owner);
        list->vlHelper().setBaseModel(owner);
        list->vlDidAttachToModel();
    }
    // The one selection object of the owner's scope. Tests change it here directly, as a model
    // would, and the list works on the same object.
    QXSelection& selection() { return *owner->selection(); }
    std::vector<std::string> selected() { return selection().selectedUIDs(); }
    void select(const std::vector<std::string>& uids) { selection().setSelectedUIDs(uids); }
    // Replaces the world's own items too, so later uses of items see the new set. Rows left out
    // stay sub-models of the owner.
    void setItems(TNQXListView::Items next)
    {
        items = std::move(next);
        list->setItems(items);
    }
    // Returns a copy in the old order and leaves the world's items alone, so the caller decides
    // when the list learns of the removal.
    TNQXListView::Items without(std::initializer_list<std::string> uids) const
    {
        TNQXListView::Items kept;
        for (const auto& item : items) {
            if (std::find(uids.begin(), uids.end(), item->uid()) == uids.end())
                kept.push_back(item);
        }
        return kept;
    }
    // Sends the key through the application to the window, so it reaches the list only after the
    // test has made the list the window's first responder.
    void press(uint16_t key, platform::appkit::EventModifierFlags flags = 0)
    {
        Application::shared().sendEvent(
            Event::keyEvent(EventType::KeyDown, {}, flags, 0, world.window->windowNumber(), "", "", false, key));
    }
    // The keyboard's reveal uid is static and shared by all lists in the process. Clearing it here
    // keeps a request from one test out of the next.
    ~SelectionWorld() { TNQXListView::keyboardRevealUID().clear(); }

    ListWorld world;
    std::shared_ptr<KeyList> list;
    std::shared_ptr<Owner> owner;
    std::shared_ptr<QXScope> scope;
    TNQXListView::Items items;
};

std::vector<std::string> uids(const TNQXListView::Items& models)
{
    std::vector<std::string> result;
    for (const auto& model : models)
        result.push_back(model->uid());
    return result;
}

using Uids = std::vector<std::string>;

} // namespace

TEST(TNQXListViewSelection, OrderFollowsTheDropContextAndTheProvider)
{
    struct Case {
        const char* name;
        std::optional<const char*> context;
        bool provides;
        bool includesUnlisted;
        Uids order;
    };
    // The rows are r0 to r5, with r2 collapsed and r3 unselectable, and the provider answers r5,
    // r1, elsewhere, r3, r0. Cut to the list, that loses elsewhere, which is not an item, and r3,
    // which is an item but refuses selection: r5, r1, r0 remain. The contexts devices,
    // applications and excluded use the list's own order even though a provider is there.
    const Case cases[] = {
        {"no provider: shown, selectable rows", std::nullopt, false, false, {"r0", "r1", "r4", "r5"}},
        {"a provider cut to this list's rows", std::nullopt, true, false, {"r5", "r1", "r0"}},
        {"a provider with unlisted rows as it stands", std::nullopt, true, true, {"r5", "r1", "elsewhere", "r3", "r0"}},
        {"another context asks the provider", "sources", true, false, {"r5", "r1", "r0"}},
        {"devices walk their own rows", "devices", true, true, {"r0", "r1", "r4", "r5"}},
        {"applications too", "applications", true, true, {"r0", "r1", "r4", "r5"}},
        {"and excluded ones", "excluded", true, true, {"r0", "r1", "r4", "r5"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        Dictionary extra;
        if (each.context)
            extra.set("qxListDropContext", *each.context);
        SelectionWorld world(0, 2, extra);
        world.add(PickRow::make("r0"));
        world.add(PickRow::make("r1"));
        world.add(PickRow::make("r2", 0));
        world.add(PickRow::make("r3", -1, false));
        world.add(PickRow::make("r4"));
        world.add(PickRow::make("r5"));
        // The list was built with no items, and add() fills only the world's vector.
        world.list->setItems(world.items);
        if (each.provides) {
            world.ownList();
            auto elsewhere = PickRow::make("elsewhere");
            world.owner->addSubModel(elsewhere);
            world.owner->order = {world.items[5], world.items[1], elsewhere, world.items[3], world.items[0]};
            world.owner->includesUnlisted = each.includesUnlisted;
        }
        // A marker that differs from nullopt, because nullopt is itself a context the list may
        // pass on.
        world.owner->askedContext = "not asked";
        EXPECT_EQ(uids(world.list->selectionOrder()), each.order);
        // Among the expected orders only those taken from the provider begin with r5, so this
        // picks the cases in which the provider must have been asked.
        const bool asks = each.provides && each.order.front() == "r5";
        if (asks) {
            EXPECT_EQ(world.owner->askedContext, each.context ? std::optional<std::string>(*each.context) : std::nullopt);
        }
    }
}

TEST(TNQXListViewSelection, KeyboardStepSelectsOneRowAndWrapsBothWays)
{
    struct Case {
        const char* name;
        Uids selected;
        bool forward;
        Uids expected;
    };
    // The step starts from the edge of the selection that faces the direction of travel. With r1,
    // r2 and r4 selected, Down starts at r4 and gives r5, while Up starts at r1 and gives r0. The
    // result is a single row in each case, however many were selected before.
    const Case cases[] = {
        {"Down with nothing selected", {}, true, {"r0"}},
        {"Up with nothing selected", {}, false, {"r5"}},
        {"Down on the last row wraps", {"r5"}, true, {"r0"}},
        {"Up on the first row wraps", {"r0"}, false, {"r5"}},
        {"Down past a scattered selection", {"r1", "r2", "r4"}, true, {"r5"}},
        {"Up before it", {"r1", "r2", "r4"}, false, {"r0"}},
        {"a plain step", {"r2"}, true, {"r3"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SelectionWorld world;
        world.select(each.selected);
        EXPECT_TRUE(world.list->moveSelection(each.forward));
        EXPECT_EQ(world.selected(), each.expected);
        // No pass is requested here: by the time moveSelection returns, the reveal it asked for
        // has already been taken up.
        EXPECT_EQ(world.selection().revealUID(), "") << "the pass took the reveal";
        EXPECT_EQ(TNQXListView::keyboardRevealUID(), "") << "and the keyboard's with it";
    }
}

TEST(TNQXListViewSelection, KeyboardStepSkipsCollapsedAndUnselectableRowsAndAnswersNoWithoutASelection)
{
    SelectionWorld world(0);
    world.add(PickRow::make("r0"));
    world.add(PickRow::make("r1", 0));
    world.add(PickRow::make("r2", -1, false));
    world.add(PickRow::make("r3"));
    world.list->setItems(world.items);
    // From r0, Down passes r1, which has no height, and r2, which refuses, and lands on r3.
    world.select({"r0"});
    EXPECT_TRUE(world.list->moveSelection(true));
    EXPECT_EQ(world.selected(), Uids{"r3"});

    // Rows of no scope have no selection object: the key goes elsewhere.
    auto loose = makeList(selectionInfo(2));
    loose->setItems(rows(3));
    EXPECT_FALSE(loose->moveSelection(true));
    auto empty = makeList(selectionInfo(2));
    // An empty list has no row to step to, so it answers false as well.
    empty->setItems(TNQXListView::Items{});
    EXPECT_FALSE(empty->moveSelection(false));
}

TEST(TNQXListViewSelection, ShiftExtendsOnlyInAMultipleSelection)
{
    {
        SCOPED_TRACE("qxSelectable 1: Shift+Down steps");
        SelectionWorld world(6, 1);
        world.world.window->makeFirstResponder(world.list);
        world.select({"r1"});
        // With a single selection the Shift flag is ignored: r1 moves to r2 instead of growing to
        // r1 and r2.
        world.press(KeyList::kDown, platform::appkit::kEventModifierFlagShift);
        EXPECT_TRUE(world.list->handled);
        EXPECT_EQ(world.selected(), Uids{"r2"});
    }
    {
        SCOPED_TRACE("qxSelectable 2: Shift extends from the anchor");
        SelectionWorld world(6, 2);
        world.world.window->makeFirstResponder(world.list);
        world.selection().selectAsAnchor("r1");
        // The first press extends r1 to r2 and the second to r3. The anchor stays at r1, so the
        // range keeps growing from the same end.
        world.press(KeyList::kDown, platform::appkit::kEventModifierFlagShift);
        world.press(KeyList::kDown, platform::appkit::kEventModifierFlagShift);
        EXPECT_EQ(world.selected(), (Uids{"r1", "r2", "r3"}));
        EXPECT_EQ(world.selection().anchorUID(), "r1");
        // The plain step leaves from r3, the far end of the range, and not from the anchor, which
        // would have given r2.
        world.press(KeyList::kDown);
        EXPECT_EQ(world.selected(), Uids{"r4"}) << "without Shift a plain step";
    }
    {
        SCOPED_TRACE("no row to extend to: handled, nothing changes");
        SelectionWorld world(6, 2);
        world.world.window->makeFirstResponder(world.list);
        world.selection().selectAsAnchor("r5");
        // Selecting r5 again would leave the same uids, so the change count is what shows that the
        // selection was not written at all. Extending does not wrap either, whereas a plain Down
        // on r5 goes to r0.
        const auto changes = world.selection().selectionChangeCount();
        world.press(KeyList::kDown, platform::appkit::kEventModifierFlagShift);
        EXPECT_TRUE(world.list->handled);
        EXPECT_EQ(world.selected(), Uids{"r5"});
        EXPECT_EQ(world.selection().selectionChangeCount(), changes);
    }
}

TEST(TNQXListViewSelection, PointerEntryPoints)
{
    SelectionWorld world;
    // This also sets the anchor: the extension to r4 below starts from r2 and takes in r3 between
    // them.
    world.list->selectAsOnly(world.items[2]);
    EXPECT_EQ(world.selected(), Uids{"r2"});
    EXPECT_EQ(world.selection().revealUID(), "") << "each entry point ends with a pass that reveals";
    world.list->extendSelection(world.items[4]);
    EXPECT_EQ(world.selected(), (Uids{"r2", "r3", "r4"}));
    EXPECT_EQ(uids(world.list->selectedModels()), (Uids{"r2", "r3", "r4"}));

    // The handler is called directly, so the event's position and window number play no part in
    // routing it.
    world.list->mouseDownInScrollView(Event::mouseEvent(EventType::LeftMouseDown, {}, 0, 0, 0, 1, 1));
    EXPECT_TRUE(world.selected().empty()) << "a press in the scroll view clears";
    EXPECT_TRUE(world.list->selectedModels().empty());
}

TEST(TNQXListViewSelection, ExtendingASingleSelectionSelectsOnlyTheRow)
{
    SelectionWorld single(6, 1);
    single.list->selectAsOnly(single.items[2]);
    // Where one row at most may be selected, extending replaces: r2 gives way to r4, and r3 is
    // never taken in.
    single.list->extendSelection(single.items[4]);
    EXPECT_EQ(single.selected(), Uids{"r4"});
}

TEST(TNQXListViewSelection, RectangleHitsStopAtExactRowEdges)
{
    SelectionWorld world(0);
    world.add(PickRow::make("r0"));
    world.add(PickRow::make("r1"));
    world.add(PickRow::make("r2", 0));
    world.add(PickRow::make("r3", -1, false));
    world.add(PickRow::make("r4"));
    world.list->setItems(world.items);
    // r0 [0, 20), r1 [20, 40), r3 [40, 60), r4 [60, 80); r2 takes no room.
    struct Case {
        const char* name;
        CGRect rect;
        Uids hit;
    };
    // A row is hit when the rectangle shares some height with it; touching an edge is not enough.
    // The range 20 to 40 leaves out r0, which ends at 20, while 19.5 to 20.5 meets both r0 and r1.
    // The range 30 to 70 covers r1, r3 and r4 but drops r3, which refuses. The rectangle at x 500
    // lies outside the 200-point list and still hits r0, since only the vertical range is
    // compared.
    const Case cases[] = {
        {"from r0's bottom to r1's: r1 only", CGRectMake(0, 20, 5, 20), {"r1"}},
        {"across the edge", CGRectMake(0, 19.5, 5, 1), {"r0", "r1"}},
        {"the horizontal extent does not count", CGRectMake(500, 5, 0, 1), {"r0"}},
        {"unselectable and collapsed rows are skipped", CGRectMake(0, 30, 5, 40), {"r1", "r4"}},
        {"below every row", CGRectMake(0, 80, 5, 10), {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(uids(world.list->models(each.rect)), each.hit);
    }
}

TEST(TNQXListViewSelection, SelectAllOnlyInAMultipleSelection)
{
    {
        SelectionWorld single(4, 1);
        // In a list with a single selection the action changes nothing, even when it is sent
        // directly.
        single.list->performAction("selectAll:", {});
        EXPECT_TRUE(single.selected().empty());
    }
    SelectionWorld world(4, 2);
    world.ownList();
    auto elsewhere = PickRow::make("elsewhere");
    world.owner->addSubModel(elsewhere);
    // The order leaves out r1 and r3, so select-all must leave them unselected although the list
    // shows them both.
    world.owner->order = {world.items[0], elsewhere, world.items[2]};
    world.owner->includesUnlisted = true;
    ASSERT_TRUE(world.list->respondsToAction("selectAll:"));
    world.list->performAction("selectAll:", {});
    EXPECT_EQ(world.selected(), (Uids{"r0", "elsewhere", "r2"})) << "the provider's order, with its unlisted rows";
    EXPECT_EQ(world.selection().revealUID(), "") << "select-all reveals nothing";
}

TEST(TNQXListViewSelection, DeleteSetsTheBoundDeleteButton)
{
    // Names the key that Owner registers, so a successful delete can be read from the owner's
    // field.
    SelectionWorld world(3, 2, Dictionary{{"qxDeleteKey", "deleteRequested"}});
    world.list->performAction("delete:", {});
    EXPECT_FALSE(world.owner->deleteRequested) << "without a model nothing is bound yet";
    world.ownList();
    ASSERT_TRUE(world.list->respondsToAction("delete:"));
    world.list->performAction("delete:", {});
    EXPECT_TRUE(world.owner->deleteRequested);
    // Delete only sets the model's flag. Taking the rows away is left to the model, which would
    // then publish new items.
    EXPECT_EQ(world.items.size(), world.list->items()->size()) << "the list itself removes nothing";
}

TEST(TNQXListViewSelection, RemovedSelectionMovesToTheRowBelow)
{
    struct Case {
        const char* name;
        Uids selected;
        std::vector<std::string> removed;
        Uids expected;
    };
    // The rows are r0 to r4. The new selection is the first remaining row after the last removed
    // one: removing r1 and r2 gives r3. Where nothing remains below, as with r4, it is the last
    // remaining row, r3. With no rows left nothing is selected.
    const Case cases[] = {
        {"the third of five: the fourth", {"r2"}, {"r2"}, {"r3"}},
        {"two together: the row below the last", {"r1", "r2"}, {"r1", "r2"}, {"r3"}},
        {"the last: the new last", {"r4"}, {"r4"}, {"r3"}},
        {"all of them: nothing", {"r0", "r1", "r2", "r3", "r4"}, {"r0", "r1", "r2", "r3", "r4"}, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SelectionWorld world(5);
        world.select(each.selected);
        // This pass lets the list remember the selected keys. It must run before the selection is
        // cleared, or the later assignment could not tell that the removed rows had been selected.
        world.list->placeRows(false);
        // The model drops the removed rows from the selection, then publishes what is left.
        world.select({});
        TNQXListView::Items kept;
        for (const auto& item : world.items) {
            if (std::find(each.removed.begin(), each.removed.end(), item->uid()) == each.removed.end())
                kept.push_back(item);
        }
        world.setItems(kept);
        EXPECT_EQ(world.selected(), each.expected);
        if (!each.expected.empty()) {
            // The list now remembers the newly selected row in place of the removed one.
            EXPECT_EQ(world.list->lastSelectedKeys(), TNQXListView::Keys{each.expected.front()});
        }
    }
}

TEST(TNQXListViewSelection, NothingIsReselectedWhenTheChangeIsNotAPlainRemovalOrComesLate)
{
    {
        SCOPED_TRACE("the removed uid still selected");
        SelectionWorld world(5);
        world.select({"r2"});
        world.list->placeRows(false);
        // The model has not dropped r2 from the selection, so the list leaves the selection as it
        // is instead of moving it to r3.
        world.setItems(world.without({"r2"}));
        EXPECT_EQ(world.selected(), Uids{"r2"});
    }
    {
        SCOPED_TRACE("a row added as the selected one goes");
        SelectionWorld world(5);
        world.select({"r2"});
        world.list->placeRows(false);
        world.select({});
        // Taken before add() puts the new row into the world's items, so that row appears once.
        // The list goes from five rows to five, so only comparing the keys shows that one went and
        // one came.
        auto next = world.without({"r2"});
        next.push_back(world.add(PickRow::make("new")));
        world.setItems(next);
        EXPECT_TRUE(world.selected().empty());
    }
    {
        SCOPED_TRACE("within the grace after the selection was cleared");
        SelectionWorld world(5);
        world.select({"r2"});
        world.list->placeRows(false);
        world.select({});
        // The first pass remembered r2; this one finds the selection empty. It does not forget r2
        // at once but sets a deadline, so a removal that follows shortly still counts.
        world.list->placeRows(false);
        EXPECT_GT(world.list->lastSelectedKeysDeadline(), 0) << "the grace has begun";
        world.world.world.advance(200ms);
        world.setItems(world.without({"r2"}));
        EXPECT_EQ(world.selected(), Uids{"r3"});
    }
    {
        SCOPED_TRACE("once the grace has passed");
        SelectionWorld world(5);
        world.select({"r2"});
        world.list->placeRows(false);
        world.select({});
        world.list->placeRows(false);
        // The same steps as in the scene before with a longer wait. Together they place the end of
        // the grace between 200 and 400 ms: after 200 ms r3 is selected, after 400 ms nothing is.
        world.world.world.advance(400ms);
        world.setItems(world.without({"r2"}));
        EXPECT_TRUE(world.selected().empty());
        EXPECT_TRUE(world.list->lastSelectedKeys().empty());
    }
    {
        SCOPED_TRACE("after deselectAll");
        SelectionWorld world(5);
        world.select({"r2"});
        world.list->placeRows(false);
        // Unlike clearing the selection object, this forgets the remembered keys immediately and
        // leaves no grace, so the removal that follows selects nothing.
        world.list->deselectAll();
        EXPECT_TRUE(world.list->lastSelectedKeys().empty());
        world.setItems(world.without({"r2"}));
        EXPECT_TRUE(world.selected().empty());
    }
}

TEST(TNQXListViewSelection, SelectionStartsAtTop)
{
    SelectionWorld world(3);
    EXPECT_FALSE(world.list->selectionStartsAtTop());
    // The first row itself has to be selected. A selection that begins at r1 does not count, and
    // neither does an empty one.
    world.select({"r1"});
    EXPECT_FALSE(world.list->selectionStartsAtTop());
    world.select({"r0", "r1"});
    EXPECT_TRUE(world.list->selectionStartsAtTop());
}
