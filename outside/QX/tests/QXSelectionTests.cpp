// QXSelectionTests: anchoring, extension by order, change counting, and the scopes that hold selections.
#include "QXSelection.h"

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "QXScope.h"
#include "QXTestModels.h"

using qxtest::Node;
using qxtest::Recorder;
using Uids = std::vector<std::string>;

// The selected run includes both ends and is listed in the order's sequence, whichever way it was
// extended.
TEST(QXSelection, ExtensionSelectsTheRunOfTheOrderFromTheAnchor)
{
    const Uids order{"a", "b", "c", "d", "e"};
    struct Row {
        const char* name;
        const char* anchor;  // Empty: no anchor.
        const char* target;
        Uids selected;
        const char* anchorAfter;
    };
    // From d back to a the run is a, b, c, d and the anchor stays at d, so a later extension still
    // starts there. An anchor that is not in the order cannot start a run, so the target alone is
    // selected and takes over as anchor. A target that is not in the order leaves both selection
    // and anchor alone.
    const Row rows[] = {
        {"forwards", "b", "d", {"b", "c", "d"}, "b"},
        {"backwards", "d", "a", {"a", "b", "c", "d"}, "d"},
        {"onto the anchor", "c", "c", {"c"}, "c"},
        {"without an anchor the target becomes it", "", "c", {"c"}, "c"},
        {"an anchor outside the order", "z", "b", {"b"}, "b"},
        {"a target outside the order changes nothing", "b", "z", {"b"}, "b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the selection, so it is destroyed after it.
        platform::testing::World world;
        QXSelection selection;
        // The empty uid leaves the selection without an anchor, which is how the row without one
        // is set up.
        selection.selectAsAnchor(row.anchor);
        selection.extendSelectionTo(row.target, order);
        EXPECT_EQ(selection.selectedUIDs(), row.selected);
        EXPECT_EQ(selection.anchorUID(), row.anchorAfter);
    }
}

TEST(QXSelection, AnchorAddRemoveAndClear)
{
    platform::testing::World world;
    QXSelection selection;
    selection.selectAsAnchor("a");
    // Of these three calls only the first adds anything: a uid is held once, and the empty uid is
    // never taken in.
    selection.addUID("b");
    selection.addUID("b");
    selection.addUID("");
    EXPECT_EQ(selection.selectedUIDs(), (Uids{"a", "b"}));
    EXPECT_TRUE(selection.isSelectedUID("b"));
    EXPECT_FALSE(selection.isSelectedUID(""));
    // Removing the anchor leaves no anchor behind.
    selection.removeUID("a");
    EXPECT_EQ(selection.anchorUID(), "");
    selection.selectAsAnchor("c");
    // Selecting as anchor replaces the whole selection, so the b still selected after the removal
    // is gone as well.
    EXPECT_EQ(selection.selectedUIDs(), (Uids{"c"}));
    selection.selectAsAnchor("");
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(selection.anchorUID(), "");
    // Added as the anchor, the rest stays; one change each time, none when nothing changes.
    selection.setSelectedUIDs({"d", "e"});
    // Read after the setup, so that only the four calls below are measured.
    const uint64_t before = selection.selectionChangeCount();
    selection.addAsAnchor("f");
    selection.addAsAnchor("d");
    selection.addAsAnchor("d");
    selection.addAsAnchor("");
    EXPECT_EQ(selection.selectedUIDs(), (Uids{"d", "e", "f"}));
    EXPECT_EQ(selection.anchorUID(), "d");
    // Adding f is one change. Adding d, already selected, moves the anchor from f to d and is the
    // second. Repeating d and passing the empty uid add nothing.
    EXPECT_EQ(selection.selectionChangeCount(), before + 2);
}

TEST(QXSelection, EveryRealChangeIsCountedAndAnnouncedOnce)
{
    platform::testing::World world;
    auto selection = std::make_shared<QXSelection>();
    selection->adoptUID("sel");
    std::vector<std::string> log;
    Recorder observer("o", log);
    selection->addChangeObserver(observer);
    selection->selectAsAnchor("a");          // 1
    selection->selectAsAnchor("a");          // same: nothing
    selection->addUID("b");                  // 2
    selection->setSelectedUIDs({"a", "b"});  // same: nothing
    // The run starts at the anchor a, which the unchanged setSelectedUIDs before it left in place.
    selection->extendSelectionTo("c", {"a", "b", "c"});  // 3
    selection->removeUID("zz");              // nothing
    selection->clear();                      // 4
    selection->clear();                      // nothing
    EXPECT_EQ(selection->selectionChangeCount(), 4u);
    // A reveal is announced, each time it is asked, without counting as a change of the selection.
    selection->setRevealUID("a");
    selection->setRevealUID("a");
    EXPECT_EQ(selection->selectionChangeCount(), 4u);
    // Four counted changes and two reveals make six. The calls marked as doing nothing must not
    // reach the observer either.
    EXPECT_EQ(log.size(), 6u);
    EXPECT_EQ(selection->revealUID(), "a");
}

TEST(QXScope, ModelsReachTheSelectionOfTheNearestScopeAbove)
{
    platform::testing::World world;
    auto list = Node::make("list");
    auto group = Node::make("group");
    auto preset = Node::make("preset");
    auto loose = Node::make("loose");
    list->addSubModel(group);
    group->addSubModel(preset);
    // Both roots are registered after the tree is built, and group lies inside list, so a lookup
    // that went past the nearest scope would find the wrong one.
    auto listScope = QXScope::registerScopeForRoot(*list);
    auto groupScope = QXScope::registerScopeForRoot(*group);
    EXPECT_EQ(QXScope::registerScopeForRoot(*group), groupScope);  // A second registration keeps the scope.

    struct Row {
        const char* name;
        std::shared_ptr<Node> model;
        std::shared_ptr<QXScope> scope;
    };
    const Row rows[] = {
        {"a root has its own scope", list, listScope},
        {"a nested root has its own, not the one above", group, groupScope},
        {"a model below a nested root", preset, groupScope},
        {"a model in no tree", loose, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.model->scope(), row.scope);
        // A model without a scope has no selection at all, so callers must be ready for null.
        EXPECT_EQ(row.model->selection(), row.scope ? row.scope->selection() : nullptr);
    }
    // This goes into the selection of group's scope. The list's selection stays empty, and group
    // is not selected merely because a model below it is.
    preset->selection()->selectAsAnchor(preset->uid());
    EXPECT_TRUE(preset->isSelected());
    EXPECT_FALSE(group->isSelected());
    EXPECT_TRUE(listScope->selection()->isEmpty());
    // Without a selection the answer is a plain false, so this may be asked of a model in no tree.
    EXPECT_FALSE(loose->isSelected());
}

TEST(QXScope, ExpansionHasADefaultAndSurvivesItsSavedForm)
{
    platform::testing::World world;
    auto root = Node::make("root");
    auto child = Node::make("child");
    root->addSubModel(child);
    auto scope = QXScope::registerScopeForRoot(*root);
    EXPECT_TRUE(child->expanded());
    child->setExpanded(false);
    EXPECT_FALSE(child->expanded());
    // The default applies only to uids without a state of their own: "other" now answers false,
    // while child has its own stored false.
    scope->setDefaultExpanded(false);
    EXPECT_FALSE(scope->isExpanded("other"));
    auto saved = scope->savedExpansion();

    // The root is a temporary that ends with this statement. The returned scope keeps working
    // without it, since expansion is stored by uid.
    auto restored = QXScope::registerScopeForRoot(*Node::make("again"));
    // A copy, so that saved stays as it was for the last comparison. One added entry has a value
    // that is no flag, the other a key that is no text.
    platform::foundation::Dictionary withJunk = *saved.dictionary();
    withJunk.set("odd", "not a flag");
    withJunk.set(7, true);
    // The default is not part of the saved form: the saved scope's was false, yet "odd" answers
    // true afterwards, from the new scope's own default.
    restored->restoreExpansion(withJunk);
    EXPECT_FALSE(restored->isExpanded("child"));
    EXPECT_TRUE(restored->isExpanded("odd"));  // Skipped: the default holds.
    // Saving again gives exactly the first form, so neither of the two odd entries was taken in.
    EXPECT_EQ(restored->savedExpansion(), saved);
}

TEST(QXScope, AScopeOutlivingItsRootHasNoRoot)
{
    platform::testing::World world;
    std::shared_ptr<QXScope> scope;
    {
        auto root = Node::make("root");
        // The scope does not own its root. Holding the scope must not keep the node alive, and
        // once the node is gone root() answers null instead of a stale pointer.
        scope = QXScope::registerScopeForRoot(*root);
        EXPECT_EQ(scope->root(), root.get());
    }
    EXPECT_EQ(scope->root(), nullptr);
}

TEST(QXSelection, TheNextUIDToExtendToLiesPastTheEndFarthestFromTheAnchor)
{
    platform::testing::World world;
    const std::vector<std::string> order {"a", "b", "c", "d", "e"};
    struct Row {
        const char* name;
        std::function<void(QXSelection&)> select;
        bool forward;
        std::optional<std::string> next;
    };
    // The end that moves is the one away from the anchor. With b as anchor and b to d selected, it
    // is d: forward gives e, and backward gives c, so that extending to c leaves only b and c.
    // With d as anchor and b to d selected, the moving end is b, and forward gives c. There is no
    // next uid beyond either end of the order, nor without an anchor in it.
    const Row rows[] = {
        {"only the anchor, forward", [](QXSelection& s) { s.selectOnlyUID("c"); }, true, "d"},
        {"only the anchor, backward", [](QXSelection& s) { s.selectOnlyUID("c"); }, false, "b"},
        {"extended forward, forward again", [&](QXSelection& s) { s.selectOnlyUID("b"); s.extendTo("d", order); }, true, "e"},
        {"extended forward, back shrinks from the far end", [&](QXSelection& s) { s.selectOnlyUID("b"); s.extendTo("d", order); }, false, "c"},
        {"extended backward, forward shrinks", [&](QXSelection& s) { s.selectOnlyUID("d"); s.extendTo("b", order); }, true, "c"},
        {"at the last uid", [&](QXSelection& s) { s.selectOnlyUID("c"); s.extendTo("e", order); }, true, std::nullopt},
        {"at the first uid", [](QXSelection& s) { s.selectOnlyUID("a"); }, false, std::nullopt},
        {"an anchor outside the order", [](QXSelection& s) { s.selectOnlyUID("z"); }, true, std::nullopt},
        {"nothing selected", [](QXSelection&) { }, true, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto selection = std::make_shared<QXSelection>();
        row.select(*selection);
        EXPECT_EQ(selection->uidForExtensionInOrder(order, row.forward), row.next);
    }

    auto selection = std::make_shared<QXSelection>();
    selection->selectOnlyUID("b");
    // Only e itself is added, not the run from b to e, hence two selected and not four.
    selection->addExtensionUID("e");
    EXPECT_EQ(selection->selectedCount(), 2u);
    EXPECT_EQ(selection->anchorUID(), "b") << "adding keeps the anchor";
    selection->setRevealUID("e");
    selection->setRevealUID("");
    EXPECT_EQ(selection->revealUID(), "") << "the empty uid clears the request";
}

TEST(QXSelection, SelectAllTakesTheOrderAndKeepsASelectedAnchor)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        const char* anchor; // Empty: no anchor.
        Uids order;
        Uids selected;
        const char* anchorAfter;
    };
    // Empty and repeated uids are skipped and the first occurrence sets the place, so a, "", b, c,
    // b becomes a, b, c. The anchor stays if it is among them, otherwise the first uid becomes it.
    // An order holding only the empty uid counts as empty and clears the selection.
    const Row rows[] = {
        {"the anchor among them stays", "c", {"a", "", "b", "c", "b"}, {"a", "b", "c"}, "c"},
        {"without one the first becomes it", "", {"b", "a"}, {"b", "a"}, "b"},
        {"an anchor left out gives way", "z", {"a", "b"}, {"a", "b"}, "a"},
        {"an empty order clears", "a", {""}, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto selection = std::make_shared<QXSelection>();
        selection->selectAsAnchor(row.anchor);
        // Read after the anchor is set, so that the change made by the setup does not satisfy the
        // check below.
        const uint64_t before = selection->selectionChangeCount();
        selection->selectAllInOrder(row.order);
        EXPECT_EQ(selection->selectedUIDs(), row.selected);
        EXPECT_EQ(selection->anchorUID(), row.anchorAfter);
        const uint64_t after = selection->selectionChangeCount();
        EXPECT_GT(after, before);
        // The same order again must come out as no change even where it was filtered or cleared
        // the selection.
        selection->selectAllInOrder(row.order);
        EXPECT_EQ(selection->selectionChangeCount(), after) << "the same selection again changes nothing";
    }
}
