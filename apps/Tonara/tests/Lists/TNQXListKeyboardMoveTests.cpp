// TNQXListKeyboardMoveTests: Option-arrow and VoiceOver moves of the selected rows: the gap past the neighbouring
// row, rows stepped over, the ends, parents that differ, VoiceOver's row selected first, the row revealed, lists
// that refuse, the modifier test, the owner reached through the drop session, and the position spoken.
#include <chrono>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"

#include "QXListAccessibilityRowView.h"
#include "ReorderTesting.h"
#include "TNQXListServices.h"
#include "TNQXReorderable.h"

#include <gtest/gtest.h>

using namespace reordertesting;
using namespace std::chrono_literals;
using platform::appkit::AccessibilityNotifications;
using platform::appkit::kEventModifierFlagCommand;
using platform::appkit::kEventModifierFlagControl;
using platform::appkit::kEventModifierFlagOption;
using platform::appkit::kEventModifierFlagShift;

namespace {

using Calls = std::vector<std::string>;
using Names = std::vector<std::string>;

// A section header: shown, never selected.
class Header : public listtesting::Row, public QXListSelectable {
public:
    static std::shared_ptr<Header> make(const std::string& uid)
    {
        auto header = std::make_shared<Header>();
        header->adoptUID(uid);
        return header;
    }
    bool isSelectable() const override { return false; }
};

// A row that knows its place in the list it is shown in, as the application's reorderable rows do.
class PlacedRow : public listtesting::Row, public TNQXReorderable {
public:
    static std::shared_ptr<PlacedRow> make(const std::string& uid, const std::shared_ptr<TNQXListView>& list)
    {
        auto row = std::make_shared<PlacedRow>();
        row->adoptUID(uid);
        row->list = list;
        return row;
    }
    std::optional<TNQXReorderPosition> reorderPosition() const override
    {
        auto shown = list.lock();
        return shown ? TNQXReorderPosition::of(this, shown->items().value_or(TNQXListView::Items{})) : std::nullopt;
    }
    std::string reorderName() const override { return uid(); }
    std::weak_ptr<TNQXListView> list;
};

// The world's rows replaced by `rows`, each a child of the owner unless it has a parent already.
void showRows(ReorderWorld& world, const TNQXListView::Items& rows)
{
    for (const auto& row : rows) {
        if (!row->superModel())
            world.owner->addSubModel(row);
    }
    world.items = rows;
    world.list->setItems(rows);
    world.world.world.advance(100ms);
}

// The row the keyboard reveal scrolls to on the next turn; empty when none.
std::string revealed(const ReorderWorld& world)
{
    return world.list->pendingKeyboardScrollKey().value_or("");
}

std::vector<std::string> announcements()
{
    std::vector<std::string> texts;
    for (const auto& notice : AccessibilityNotifications::posted()) {
        if (notice.name != platform::appkit::kAccessibilityAnnouncementRequestedNotification)
            continue;
        if (auto found = notice.userInfo.find(platform::appkit::kAccessibilityAnnouncementKey); found != notice.userInfo.end())
            texts.push_back(std::get<std::string>(found->second));
    }
    return texts;
}

} // namespace

TEST(TNQXListKeyboardMove, TheSelectedBlockStepsPastItsNeighbourAndStopsAtTheEnds)
{
    struct Case {
        const char* name;
        Names selected;
        bool forward;
        bool moves;
        const char* call;
        Names order;
    };
    const std::vector<Case> cases = {
        {"down: below the row after the block", {"c", "d"}, true, true, "move c,d from owner at 5 effects",
            {"a", "b", "e", "c", "d", "f"}},
        {"up: above the row before the block", {"c", "d"}, false, true, "move c,d from owner at 1 effects",
            {"a", "c", "d", "b", "e", "f"}},
        {"a gapped selection moves as one block", {"b", "d"}, true, true, "move b,d from owner at 5 effects",
            {"a", "c", "e", "b", "d", "f"}},
        {"the first row cannot go up", {"a"}, false, false, nullptr, {"a", "b", "c", "d", "e", "f"}},
        {"the last row cannot go down", {"f"}, true, false, nullptr, {"a", "b", "c", "d", "e", "f"}},
        {"the whole list has no neighbour", {"a", "b", "c", "d", "e", "f"}, true, false, nullptr,
            {"a", "b", "c", "d", "e", "f"}},
        {"nothing selected", {}, true, false, nullptr, {"a", "b", "c", "d", "e", "f"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ReorderWorld world(200, {"a", "b", "c", "d", "e", "f"});
        world.select(each.selected);
        EXPECT_EQ(world.list->moveSelectedRows(each.forward), each.moves);
        EXPECT_EQ(world.owner->calls, each.call ? Calls{each.call} : Calls{});
        EXPECT_EQ(world.order(), each.order);
        EXPECT_EQ(world.selection().selectedUIDs(), each.selected) << "a move keeps the selection";
    }
}

TEST(TNQXListKeyboardMove, HeadersAndHiddenRowsAreSteppedOver)
{
    struct Case {
        const char* name;
        bool forward;
        const char* call;
        Names order;
    };
    // a, b, [header], [hidden], c with b selected.
    const std::vector<Case> cases = {
        {"down goes below the next selectable row", true, "move b from owner at 5 effects", {"a", "h", "z", "c", "b"}},
        {"up goes above the previous one", false, "move b from owner at 0 effects", {"b", "a", "h", "z", "c"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ReorderWorld world(200, {});
        showRows(world, {listtesting::Row::make("a"), listtesting::Row::make("b"), Header::make("h"),
                            listtesting::Row::make("z", 0), listtesting::Row::make("c")});
        world.select({"b"});
        EXPECT_TRUE(world.list->moveSelectedRows(each.forward));
        EXPECT_EQ(world.owner->calls, Calls{each.call});
        EXPECT_EQ(world.order(), each.order);
    }

    ReorderWorld world(200, {});
    showRows(world, {listtesting::Row::make("a"), Header::make("h"), listtesting::Row::make("z", 0)});
    world.select({"a"});
    EXPECT_FALSE(world.list->moveSelectedRows(true)) << "only a header and a hidden row below: no neighbour";
    EXPECT_TRUE(world.owner->calls.empty());
}

TEST(TNQXListKeyboardMove, RowsOfDifferentParentsDoNotMove)
{
    ReorderWorld world(200, {});
    auto group = listtesting::Row::make("group");
    world.owner->addSubModel(group);
    auto nested = listtesting::Row::make("n");
    group->addSubModel(nested);
    showRows(world, {listtesting::Row::make("a"), listtesting::Row::make("b"), nested, listtesting::Row::make("c")});

    world.select({"b", "n"});
    EXPECT_FALSE(world.list->moveSelectedRows(true));
    EXPECT_FALSE(world.list->moveSelectedRows(false));
    EXPECT_TRUE(world.owner->calls.empty());

    world.select({"n"});
    EXPECT_TRUE(world.list->moveSelectedRows(true)) << "a lone nested row moves among the rows";
    EXPECT_EQ(world.owner->calls, Calls{"move n from group at 4 effects"});
}

TEST(TNQXListKeyboardMove, AVoiceOverMoveActsOnItsRow)
{
    {
        SCOPED_TRACE("an unselected row becomes the only selection, then moves");
        ReorderWorld world(200, {"a", "b", "c", "d"});
        world.select({"a", "b"});
        EXPECT_TRUE(world.list->moveSelectedRows(true, world.items[2]));
        EXPECT_EQ(world.selection().selectedUIDs(), Names{"c"});
        EXPECT_EQ(world.selection().anchorUID(), "c");
        EXPECT_EQ(world.owner->calls, Calls{"move c from owner at 4 effects"});
        EXPECT_EQ(revealed(world), "c");
    }
    {
        SCOPED_TRACE("a row of the selection moves the whole selection, and is the row revealed");
        ReorderWorld world(200, {"a", "b", "c", "d"});
        world.selection().selectOnlyUID("a");
        world.selection().addUID("b");
        EXPECT_TRUE(world.list->moveSelectedRows(true, world.items[1]));
        EXPECT_EQ(world.owner->calls, Calls{"move a,b from owner at 3 effects"});
        EXPECT_EQ(revealed(world), "b");
    }
    {
        SCOPED_TRACE("the selection stays with the row even when it cannot move");
        ReorderWorld world(200, {"a", "b", "c"});
        world.select({"c"});
        EXPECT_FALSE(world.list->moveSelectedRows(false, world.items[0]));
        EXPECT_EQ(world.selection().selectedUIDs(), Names{"a"});
        EXPECT_TRUE(world.owner->calls.empty());
    }
    {
        SCOPED_TRACE("a model the list does not show, or a header, refuses and selects nothing");
        ReorderWorld world(200, {});
        auto header = Header::make("h");
        showRows(world, {listtesting::Row::make("a"), header, listtesting::Row::make("b")});
        world.select({"a"});
        auto stranger = listtesting::Row::make("x");
        world.owner->addSubModel(stranger);
        EXPECT_FALSE(world.list->moveSelectedRows(true, stranger));
        EXPECT_FALSE(world.list->moveSelectedRows(true, header));
        EXPECT_EQ(world.selection().selectedUIDs(), Names{"a"});
    }
}

TEST(TNQXListKeyboardMove, TheAnchorIsRevealedWhenItMovedElseTheFirstMovingRow)
{
    {
        ReorderWorld world(200, {"a", "b", "c", "d", "e"});
        world.selection().selectOnlyUID("c");
        world.selection().addUID("b");
        EXPECT_TRUE(world.list->moveSelectedRows(true));
        EXPECT_EQ(revealed(world), "c");
        EXPECT_TRUE(TNQXListView::keyboardRevealUID().empty()) << "the pass took the request";
    }
    {
        ReorderWorld world(200, {"a", "b", "c", "d", "e"});
        world.selection().selectOnlyUID("e");
        world.select({"b", "c"});
        ASSERT_TRUE(world.selection().anchorUID().empty());
        EXPECT_TRUE(world.list->moveSelectedRows(false));
        EXPECT_EQ(revealed(world), "b");
    }
    {
        SCOPED_TRACE("no move, no reveal");
        ReorderWorld world(200, {"a", "b"});
        world.select({"a"});
        TNQXListView::keyboardRevealUID() = "untouched";
        EXPECT_FALSE(world.list->moveSelectedRows(false));
        EXPECT_EQ(TNQXListView::keyboardRevealUID(), "untouched");
        EXPECT_EQ(revealed(world), "");
        TNQXListView::keyboardRevealUID().clear();
    }
}

TEST(TNQXListKeyboardMove, ListsThatCannotReorderAnswerNo)
{
    {
        SCOPED_TRACE("not reorderable");
        droptesting::DropReset reset;
        listtesting::ListWorld world;
        auto owner = std::make_shared<MovingOwner>();
        auto scope = QXScope::registerScopeForRoot(*owner);
        auto list = droptesting::registeredList({{"qxListDropTypeIdentifiers", droptesting::identifiers({kRowType})},
            {"qxListItemView", Value(reorderRowTemplate())}}, owner);
        world.show(list);
        TNQXListView::Items rows = {listtesting::Row::make("a"), listtesting::Row::make("b")};
        for (const auto& row : rows)
            owner->addSubModel(row);
        list->setItems(rows);
        owner->selection()->setSelectedUIDs({"a"});
        EXPECT_FALSE(list->moveSelectedRows(true));
        EXPECT_FALSE(list->moveSelectedRows(true, rows[0]));
        EXPECT_TRUE(owner->calls.empty());
    }
    {
        SCOPED_TRACE("the list's model owns no drops");
        droptesting::DropReset reset;
        listtesting::ListWorld world;
        auto owner = listtesting::Row::make("plain");
        auto scope = QXScope::registerScopeForRoot(*owner);
        auto list = droptesting::registeredList({{"qxListReorderable", true},
            {"qxListDropTypeIdentifiers", droptesting::identifiers({kRowType})},
            {"qxListItemView", Value(reorderRowTemplate())}}, owner);
        world.show(list);
        TNQXListView::Items rows = {listtesting::Row::make("a"), listtesting::Row::make("b")};
        for (const auto& row : rows)
            owner->addSubModel(row);
        list->setItems(rows);
        owner->selection()->setSelectedUIDs({"a"});
        EXPECT_FALSE(list->moveSelectedRows(true));
        EXPECT_EQ(list->items(), std::optional<TNQXListView::Items>(rows));
    }
}

TEST(TNQXListKeyboardMove, TheReorderModifierIsOptionAloneInAReorderableList)
{
    struct Case {
        platform::appkit::EventModifierFlags flags;
        bool held;
    };
    const std::vector<Case> cases = {
        {kEventModifierFlagOption, true},
        {kEventModifierFlagOption | platform::appkit::kEventModifierFlagNumericPad | platform::appkit::kEventModifierFlagFunction, true},
        {0, false},
        {kEventModifierFlagOption | kEventModifierFlagShift, false},
        {kEventModifierFlagOption | kEventModifierFlagControl, false},
        {kEventModifierFlagOption | kEventModifierFlagCommand, false},
        {kEventModifierFlagShift, false},
    };
    ReorderWorld world;
    EXPECT_FALSE(world.list->reorderModifierHeld()) << "no event";
    for (const Case& each : cases) {
        SCOPED_TRACE(each.flags);
        const auto event = Event::keyEvent(platform::appkit::EventType::KeyDown, {}, each.flags, 0, world.windowNumber(),
            "", "", false, 126);
        bool held = !each.held;
        Application::shared().runWithCurrentEvent(event, [&] { held = world.list->reorderModifierHeld(); });
        EXPECT_EQ(held, each.held);
    }

    auto list = droptesting::registeredList({{"qxListDropTypeIdentifiers", droptesting::identifiers({kRowType})}});
    const auto option = Event::keyEvent(platform::appkit::EventType::KeyDown, {}, kEventModifierFlagOption, 0, 0, "", "", false, 126);
    bool held = true;
    Application::shared().runWithCurrentEvent(option, [&] { held = list->reorderModifierHeld(); });
    EXPECT_FALSE(held) << "a list that does not reorder";
}

TEST(TNQXListKeyboardMove, TheOwnerMovesThroughTheDropSessionWithAnimationsHeldAndNoLandingMarks)
{
    ReorderWorld world(200, {"a", "b", "c"});
    world.owner->heldWhileCalled = [&] { return world.list->vlHelper().animDisabled(); };
    world.select({"a"});
    EXPECT_TRUE(world.list->moveSelectedRows(true));
    EXPECT_EQ(world.owner->animationsHeld, std::vector<bool>{true});
    EXPECT_FALSE(world.list->vlHelper().animDisabled()) << "given back after the move";
    EXPECT_TRUE(world.list->landingUIDs().empty());
    EXPECT_EQ(world.order(), (Names{"b", "a", "c"}));

    // The row's VoiceOver action reaches the same move.
    auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(world.list->rowViewForKey("c"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->performReorderAction(false));
    EXPECT_EQ(world.order(), (Names{"b", "c", "a"}));
    EXPECT_EQ(world.selection().selectedUIDs(), Names{"c"});
}

TEST(TNQXListKeyboardMove, UnderVoiceOverTheRevealedRowSpeaksTheNewPosition)
{
    ReorderWorld world(200, {});
    showRows(world, {PlacedRow::make("a", world.list), PlacedRow::make("b", world.list), PlacedRow::make("c", world.list)});
    world.select({"a"});

    AccessibilityNotifications::reset();
    EXPECT_TRUE(world.list->moveSelectedRows(true));
    world.world.world.advance(200ms);
    EXPECT_TRUE(announcements().empty()) << "silent while VoiceOver is off";

    TNQXListServices::shared().voiceOverActive = [] { return true; };
    AccessibilityNotifications::reset();
    EXPECT_TRUE(world.list->moveSelectedRows(true));
    world.world.world.advance(500ms);
    EXPECT_EQ(announcements(), Names{"a, Moved to position 3 of 3"});

    AccessibilityNotifications::reset();
    EXPECT_FALSE(world.list->moveSelectedRows(true));
    world.world.world.advance(500ms);
    EXPECT_TRUE(announcements().empty()) << "nothing moved, nothing said";
    TNQXListServices::shared().voiceOverActive = [] { return false; };
}
