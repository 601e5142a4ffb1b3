// MenuItemActionHandlerTests: which items get an action, what performing one does (the menu closed first, the
// action later on the main actor, classic actions sent), the submenu-row question, and entries copied, removed and
// gone with their items.
#include "MenuTestWorld.h"

#include "MenuItem.h"
#include "MenuItemActionHandler.h"
#include "MenuSeparator.h"
#include "TNNSMenuItem.h"
#include "platform/AppKit/Menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::appkit::Menu;
using platform::appkit::MenuItemObject;
using platform::concurrency::Async;

namespace {

// One log for the whole process, never destroyed, so an action running late still has somewhere to
// write. Tests that read it clear it first.
std::vector<std::string>& ran()
{
    static auto& log = *new std::vector<std::string>;
    return log;
}

// The text is taken by value so that the coroutine owns it; a reference could dangle by the time
// the body runs.
Async<void> record(std::string what)
{
    ran().push_back(std::move(what));
    co_return;
}

// Only the pointer is captured, so the text has to outlive the action; the callers pass string
// literals. Each call of the action starts a new coroutine.
MenuItemAction recording(const char* what)
{
    return [what] { return record(what); };
}

// Answers "help:" and nothing else, so one object serves both as a target that takes a selector
// and as one that refuses it. It logs the action with the sender's title.
class Receiver : public platform::appkit::Responder, public platform::appkit::ActionResponder {
public:
    bool respondsToAction(std::string_view action) const override { return action == "help:"; }
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override
    {
        received.push_back(std::string(action) + " from " + sender.title);
    }
    std::vector<std::string> received;
};

MenuItemActionHandler& handler()
{
    return *MenuItemActionHandler::shared();
}

} // namespace

TEST(MenuItemActionHandler, RegistrationSkipsDisabledItemsAndSubmenuRowsWithoutTheFlag)
{
    MenuTestWorld world;
    auto keeper = std::make_shared<Receiver>();
    // The first five values set up the item, in the order in which the loop applies them; the last
    // says whether an entry is expected.
    struct Row {
        const char* name;
        bool action;
        bool enabled;
        bool submenu;
        bool flag;
        bool ownTarget;
        bool registered;
    };
    // Registration takes an action, an enabled item and, for an item with a submenu, the flag as
    // well. A target set beforehand does not prevent it.
    const Row rows[] = {
        {"an enabled item", true, true, false, false, false, true},
        {"no action", false, true, false, false, false, false},
        {"a disabled item", true, false, false, false, false, false},
        {"a submenu row without the flag", true, true, true, false, false, false},
        {"a submenu row with the flag", true, true, true, true, false, true},
        {"an item with a target of its own keeps it", true, true, false, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto item = TNNSMenuItem::create("Item");
        item->setEnabled(row.enabled);
        if (row.submenu)
            item->setSubmenu(Menu::create());
        if (row.ownTarget)
            item->setTarget(keeper);
        // Comes after the item is fully set up, because enabled state, submenu and target are
        // looked at when the action is registered.
        handler().setAction(row.action ? recording("x") : MenuItemAction {}, *item, row.flag);
        EXPECT_EQ(handler().hasActionFor(*item), row.registered);
        // A refused item must be left without the handler's selector too, or it would look as if
        // it had an action.
        EXPECT_EQ(item->action(), row.registered ? kMenuItemActionSelector : "");
        // A target of the item's own wins over the handler; otherwise a registered item points to
        // the handler and a refused one to nothing.
        auto expectedTarget = row.ownTarget ? std::shared_ptr<platform::appkit::Responder>(keeper)
            : row.registered               ? std::shared_ptr<platform::appkit::Responder>(MenuItemActionHandler::shared())
                                           : nullptr;
        EXPECT_EQ(item->target(), expectedTarget);
    }
}

TEST(MenuItemActionHandler, PerformingClosesTheMenuThenRunsTheActionLater)
{
    MenuTestWorld world;
    auto receiver = std::make_shared<Receiver>();
    enum class Setup { Entry, Disabled, SubmenuRow, Nothing, StaleEntry, Selector, SelectorNobodyAnswers };
    // The answer and the closing of the menu are separate: "cancels" can be 1 while "answer" is
    // false, when the item may be chosen but nothing is there to run.
    struct Row {
        const char* name;
        Setup setup;
        bool answer;
        int cancels;
        std::vector<std::string> ran;
        std::vector<std::string> sent;
    };
    const Row rows[] = {
        {"an entry", Setup::Entry, true, 1, {"action"}, {}},
        {"a disabled item stays open", Setup::Disabled, false, 0, {}, {}},
        {"a submenu row without the flag stays open", Setup::SubmenuRow, false, 0, {}, {}},
        {"no entry and no selector", Setup::Nothing, false, 1, {}, {}},
        {"a stale menuItemAction:", Setup::StaleEntry, false, 1, {}, {}},
        {"a classic selector", Setup::Selector, true, 1, {}, {"help: from Item"}},
        {"a selector nobody answers", Setup::SelectorNobodyAnswers, false, 1, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both logs outlive a row, so they are emptied before each one.
        ran().clear();
        receiver->received.clear();
        auto menu = Menu::create();
        auto item = TNNSMenuItem::create("Item");
        menu->addItem(item);
        switch (row.setup) {
        case Setup::Entry:
            handler().setAction(recording("action"), *item, false);
            break;
        case Setup::Disabled:
            handler().setAction(recording("action"), *item, false);
            // Disabled only after registration, which would otherwise have refused it: the entry
            // exists, and performing has to check the item's state again.
            item->setEnabled(false);
            break;
        case Setup::SubmenuRow:
            handler().setAction(recording("action"), *item, false);
            // The submenu arrives after registration for the same reason, so the missing flag is
            // judged when the item is performed.
            item->setSubmenu(Menu::create());
            break;
        case Setup::Nothing:
            break;
        case Setup::StaleEntry:
            // Selector and target are set by hand to look like a registered item, but the handler
            // has no entry for it. The menu closes, yet the answer is false.
            item->setTarget(MenuItemActionHandler::shared());
            item->setAction(kMenuItemActionSelector);
            break;
        case Setup::Selector:
            item->setTarget(receiver);
            item->setAction("help:");
            break;
        case Setup::SelectorNobodyAnswers:
            item->setTarget(receiver);
            // The receiver does not answer this selector, so nothing is sent, though the menu
            // still closes.
            item->setAction("other:");
            break;
        }
        // Held in a local through the checks, so the highlighted item can turn null only by being
        // cleared, not by being destroyed.
        auto highlighted = TNNSMenuItem::create("Highlighted");
        TNMenuDelegate::setHighlightedItem(highlighted);
        EXPECT_EQ(handler().performActionFor(*item, false), row.answer);
        EXPECT_EQ(menu->cancelTrackingCount(), row.cancels);
        EXPECT_EQ(TNMenuDelegate::highlightedItem() == nullptr, row.cancels == 1) << "cleared when the menu closes";
        // Checked before the queue runs: the action may only be scheduled at this point. For the
        // plain entry the log is empty here and holds "action" after runUntilIdle().
        EXPECT_TRUE(ran().empty()) << "never inside the menu's tracking";
        world.world.runUntilIdle();
        EXPECT_EQ(ran(), row.ran);
        EXPECT_EQ(receiver->received, row.sent);
        // Rows whose menu stays open leave the highlight set, so it is cleared by hand before the
        // next row.
        TNMenuDelegate::setHighlightedItem(nullptr);
    }
}

TEST(MenuItemActionHandler, ChoosingTheItemInItsMenuPerformsItsEntry)
{
    MenuTestWorld world;
    ran().clear();
    auto menu = Menu::create();
    // Automatic enabling would let the menu decide the item's enabled state by itself; switched
    // off, the item keeps its own.
    menu->setAutoenablesItems(false);
    const MenuItem value("Mute", recording("mute"));
    // Making the items also registers the action with the shared handler, which is why the target
    // below is already the handler.
    auto items = value.makeMenuItems();
    menu->addItem(items[0]);
    EXPECT_EQ(items[0]->target(), MenuItemActionHandler::shared());
    // Goes in through the menu, as a choice by the user does, and not by calling the handler:
    // selector, target and entry have to fit together for the action to run.
    menu->performActionForItemAtIndex(0);
    EXPECT_EQ(menu->cancelTrackingCount(), 1);
    world.world.runUntilIdle();
    EXPECT_EQ(ran(), std::vector<std::string> {"mute"});
}

TEST(MenuItemActionHandler, SubmenuRowsAskWhetherTheyHaveAnActionOfTheirOwn)
{
    MenuTestWorld world;
    struct Row {
        const char* name;
        const char* action;
        bool handlerTarget;
        bool entry;
        bool answer;
    };
    // An entry settles it. Without one the selector decides: an empty one, the submenu's own and
    // the handler's own do not count, while a foreign one does, even with no target.
    const Row rows[] = {
        {"an entry", "", false, true, true},
        {"no selector", "", false, false, false},
        {"the submenu's own action", kSubmenuActionSelector, false, false, false},
        {"a stale entry's selector", kMenuItemActionSelector, true, false, false},
        {"another selector, no target", "help:", false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto item = TNNSMenuItem::create("Row");
        // An entry row gets its selector from the registration; the other rows have it set by
        // hand, so that no entry exists for them.
        if (row.entry)
            handler().setAction(recording("x"), *item, true);
        else
            item->setAction(row.action);
        if (row.handlerTarget)
            item->setTarget(MenuItemActionHandler::shared());
        item->setSubmenu(Menu::create());
        EXPECT_EQ(handler().hasParentActionAlongsideSubmenuFor(*item), row.answer);
    }

    // Built from fields with both an action and a submenu but no flag for the pair, so the submenu
    // wins and the action is not registered.
    const MenuItem plain(MenuItemFields {.title = "More", .action = recording("never"),
        .subMenu = [] { return Builder().view(); }});
    auto made = plain.makeMenuItems();
    EXPECT_FALSE(handler().hasActionFor(*made[0])) << "a plain row with a submenu gets no action";
    EXPECT_FALSE(handler().hasParentActionAlongsideSubmenuFor(*made[0]));
}

TEST(MenuItemActionHandler, EntriesAreCopiedRemovedAndGoneWithTheirItems)
{
    MenuTestWorld world;
    ran().clear();
    auto old = TNNSMenuItem::create("Old");
    auto kept = MenuItemObject::create("Kept");
    auto other = MenuItemObject::create("Other");
    handler().setAction(recording("old"), *old, false);
    handler().setAction(recording("other"), *other, false);
    // The source comes first, the item to change second: "Kept" takes over the entry of "Old",
    // which keeps its own.
    handler().updateActionFrom(*old, *kept);
    EXPECT_TRUE(handler().hasActionFor(*kept));
    EXPECT_TRUE(handler().performActionFor(*kept, false));
    world.world.runUntilIdle();
    EXPECT_EQ(ran(), std::vector<std::string> {"old"}) << "the kept item runs the new item's action";

    auto bare = MenuItemObject::create("Bare");
    // Copying from an item without an entry is a removal and not a no-op; otherwise a reused item
    // would go on running an outdated action.
    handler().updateActionFrom(*bare, *other);
    EXPECT_FALSE(handler().hasActionFor(*other)) << "from an item without entry: removed";

    handler().removeAction(*kept);
    EXPECT_FALSE(handler().hasActionFor(*kept));
    // Removal also clears the selector, so the item does not stay behind as one with a stale
    // entry.
    EXPECT_EQ(kept->action(), "");
    // Three entries existed, for "Old", "Other" and "Kept"; the last two are removed by now, so
    // only that of "Old" is left. The handler is shared, so this holds only if earlier tests left
    // no entries in it.
    EXPECT_EQ(handler().actionCount(), 1u);
    other->setAction({});
    auto plain = MenuItemObject::create("Plain");
    handler().setAction(recording("plain"), *plain, false);
    // One for "Old" and one for "Plain"; setting a selector on "Other" by hand made no entry.
    EXPECT_EQ(handler().actionCount(), 2u);
    // These are the only references to the two items, so resetting them destroys the items. No
    // removeAction() is called, and the count still has to fall from 2 to 0.
    plain.reset();
    old.reset();
    EXPECT_EQ(handler().actionCount(), 0u) << "entries go with their items";
}
