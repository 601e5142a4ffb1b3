// MenuTests: menus' items and the submenus they tie, the highlight, automatic enabling, key equivalents, and where
// an item's action is sent; the tracking session's event handling through its slot.
#include "platform/AppKit/ActionSending.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuDelegate.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::appkit;

namespace {

// Answers one action, and validates items when told to.
class Receiver : public View, public ActionResponder, public MenuItemValidation {
public:
    // The action is the one name this view answers, and valid is the verdict it gives on any item
    // it is asked about.
    Receiver(std::string action, bool valid = true) : View(CGRectZero), m_action(std::move(action)), m_valid(valid) { }
    // Without this the view could not become first responder, and the tests that send actions
    // along the chain need it there.
    bool acceptsFirstResponder() const override { return true; }
    bool respondsToAction(std::string_view action) const override { return action == m_action; }
    void performAction(std::string_view action, const MenuItem& sender) override
    {
        received.push_back(std::string(action) + " from " + sender.title);
        // The sender record refers to its item weakly. Locking it here keeps the item, so that a
        // test can compare it by identity later.
        senders.push_back(sender.item.lock());
    }
    // A refusal counts only where the action is answered at all: it is what disables "paste:" in
    // the update test.
    bool validateMenuItem(const MenuItem&) override { return m_valid; }

    std::vector<std::string> received;
    std::vector<std::shared_ptr<MenuItemObject>> senders;

private:
    std::string m_action;
    bool m_valid;
};

class RecordingDelegate : public MenuDelegate {
public:
    // One entry is added per call, so the size of the list tells how often menus asked for an
    // update.
    void menuNeedsUpdate(Menu& menu) override { updated.push_back(menu.title()); }
    std::vector<std::string> updated;
};

// The key code stays 0 throughout, so the events differ in their characters, flags and type alone.
Event keyDown(std::string characters, EventModifierFlags flags, EventType type = EventType::KeyDown)
{
    return Event::keyEvent(type, {}, flags, 0, 0, characters, characters, false, 0);
}

// A key window whose first responder is `responder`, inside its content.
std::shared_ptr<Window> keyWindowWith(const std::shared_ptr<View>& responder)
{
    // The view goes into the window before it is made first responder, and the window then becomes
    // key, since an action without a target is looked up from the key window. Callers must close
    // the window, or it would go on answering in later tests.
    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    window->contentView()->addSubview(responder);
    window->makeFirstResponder(responder);
    window->makeKeyAndOrderFront();
    return window;
}

} // namespace

TEST(Menu, ItemsKeepTheirOrderAndKnowTheirMenu)
{
    auto menu = Menu::create("File");
    auto open = MenuItemObject::create("Open", "open:", "o");
    auto close = MenuItemObject::create("Close");
    auto line = MenuItemObject::separatorItem();
    menu->addItem(open);
    menu->addItem(close);
    // Inserting at 1 pushes Close from index 1 to 2, which indexOfItem confirms below.
    menu->insertItem(line, 1);
    EXPECT_EQ(menu->items(), (std::vector {open, line, close}));
    EXPECT_EQ(open->menu(), menu);
    EXPECT_TRUE(line->isSeparatorItem());
    // A separator is disabled from the start, though nobody called setEnabled on it.
    EXPECT_FALSE(line->isEnabled());
    EXPECT_EQ(menu->indexOfItem(*close), 2);
    EXPECT_EQ(menu->itemWithTitle("Close"), close);

    menu->setHighlightedItem(close);
    EXPECT_TRUE(close->isHighlighted());
    EXPECT_FALSE(open->isHighlighted());
    menu->removeItem(close);
    EXPECT_EQ(close->menu(), nullptr);
    EXPECT_EQ(menu->highlightedItem(), nullptr) << "a removed item takes the highlight with it";
    // The index is -1 for an item that is not in the menu, the same state in which the second
    // removal does nothing.
    EXPECT_EQ(menu->indexOfItem(*close), -1);
    menu->removeItem(close);   // not there: nothing

    auto other = Menu::create("Other");
    // The item can join another menu because it has left the first. Adding it while it was still
    // there would stop the process, as the death tests show.
    other->addItem(close);
    // Emptying the first menu clears the back link of the items still in it and must leave Close,
    // now in the other menu, alone.
    menu->removeAllItems();
    EXPECT_EQ(menu->numberOfItems(), 0);
    EXPECT_EQ(open->menu(), nullptr);
    EXPECT_EQ(close->menu(), other);
    {
        // The menu dies at the end of this block while its item lives on. The item must not keep
        // its menu alive, and must answer null afterwards instead of pointing at freed memory.
        auto shortLived = Menu::create();
        shortLived->addItem(open);
    }
    EXPECT_EQ(open->menu(), nullptr) << "a menu that is gone names no item's menu";
}

TEST(Menu, SubmenusTieTheirSupermenuAndParentItem)
{
    auto top = Menu::create("Top");
    auto more = MenuItemObject::create("More");
    top->addItem(more);
    auto sub = Menu::create("Sub");
    auto deep = MenuItemObject::create("Deep");
    sub->addItem(deep);
    // One call ties both directions: the submenu learns its parent item, and through that item its
    // supermenu.
    more->setSubmenu(sub);
    EXPECT_TRUE(more->hasSubmenu());
    EXPECT_EQ(sub->supermenu(), top);
    EXPECT_EQ(sub->parentItem(), more);
    // An item's parent is the item holding the menu it sits in, so Deep leads to More and not to a
    // menu.
    EXPECT_EQ(deep->parentItem(), more);
    EXPECT_EQ(top->supermenu(), nullptr);

    // Hiding a parent is seen by walking up from the item. The item's own flag is not written, so
    // showing the parent again needs no repair below it.
    more->setHidden(true);
    EXPECT_TRUE(deep->isHiddenOrHasHiddenAncestor());
    EXPECT_FALSE(deep->isHidden());

    // A null submenu unties both directions and frees the submenu for another item.
    more->setSubmenu(nullptr);
    EXPECT_EQ(sub->parentItem(), nullptr);
    EXPECT_EQ(sub->supermenu(), nullptr);
    auto again = MenuItemObject::create("Again");
    again->setSubmenu(sub);
    // This was the last reference, so the item is destroyed while its submenu lives on and has to
    // notice that the parent is gone.
    again.reset();
    EXPECT_EQ(sub->parentItem(), nullptr) << "the parent item is gone";
}

TEST(MenuDeathTest, FaultsOfTheCallerStopTheProcess)
{
    // EXPECT_DEATH runs its statement in a child process. What the statement does never reaches
    // the objects here, so the menu keeps its one item from check to check.
    auto menu = Menu::create();
    auto item = MenuItemObject::create("One");
    menu->addItem(item);
    auto other = Menu::create();
    EXPECT_DEATH(other->addItem(item), "one menu at a time");
    // With one item the valid places to insert are 0 and 1, so 3 is out of range. For itemAtIndex
    // the sole valid index is 0, so 1 already fails.
    EXPECT_DEATH(menu->insertItem(MenuItemObject::create(), 3), "index out of range");
    EXPECT_DEATH((void)menu->itemAtIndex(1), "index out of range");
    auto sub = Menu::create();
    item->setSubmenu(sub);
    // The submenu already belongs to an item, and a second owner is refused rather than taking it
    // over.
    EXPECT_DEATH(MenuItemObject::create()->setSubmenu(sub), "submenu of one item at a time");
}

TEST(Menu, UpdateAsksTheDelegateThenEnablesItemsByTheirTarget)
{
    auto answering = std::make_shared<Receiver>("copy:");
    auto refusing = std::make_shared<Receiver>("paste:", false);
    // This receiver is the first responder of the key window, so it is the one reached by rows
    // without a target.
    auto chain = std::make_shared<Receiver>("cut:");
    auto window = keyWindowWith(chain);
    struct Row {
        const char* name;
        const char* action;
        std::shared_ptr<Responder> target;
        bool submenu;
        bool enabled;
    };
    // The third and fourth rows share an action and differ in the target. A given target that does
    // not answer leaves the item disabled even though the first responder would have answered
    // "cut:".
    const Row rows[] = {
        {"a target that answers and validates", "copy:", answering, false, true},
        {"a target that answers but refuses", "paste:", refusing, false, false},
        {"a target that does not answer", "cut:", answering, false, false},
        {"no target: the first responder answers", "cut:", nullptr, false, true},
        {"no target and nobody answers", "delete:", nullptr, false, false},
        {"no action but a submenu", "", nullptr, true, true},
        {"no action at all", "", nullptr, false, false},
    };
    auto delegate = std::make_shared<RecordingDelegate>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto menu = Menu::create("Edit");
        menu->setDelegate(delegate);
        auto item = MenuItemObject::create("Item", row.action);
        // The item starts in the opposite state, so the expectation can hold only if update()
        // changes it.
        item->setEnabled(!row.enabled);
        item->setTarget(row.target);
        if (row.submenu)
            item->setSubmenu(Menu::create());
        menu->addItem(item);
        menu->update();
        EXPECT_EQ(item->isEnabled(), row.enabled);

        // Now the item is again set against the expected state, but update() must leave it that
        // way.
        menu->setAutoenablesItems(false);
        item->setEnabled(!row.enabled);
        menu->update();
        EXPECT_EQ(item->isEnabled(), !row.enabled) << "without automatic enabling the item keeps its state";
    }
    // Each of the seven rows updates twice, which makes 14 calls. The delegate is thus asked even
    // when automatic enabling is off.
    EXPECT_EQ(delegate->updated.size(), 2 * std::size(rows));
    // Closing takes the first responder out of reach of the tests that follow.
    window->close();
}

TEST(Menu, KeyEquivalentsSendTheFirstMatchingItemsAction)
{
    auto receiver = std::make_shared<Receiver>("go:");
    struct Row {
        const char* name;
        const char* key;
        EventModifierFlags mask;
        bool hidden;
        bool disabled;
        bool inSubmenu;
        Event event;
        bool sent;
    };
    const EventModifierFlags command = kEventModifierFlagCommand;
    const EventModifierFlags shift = kEventModifierFlagShift;
    // Modifiers have to match exactly, neither fewer nor more, with caps lock left out of account.
    // An upper-case key adds shift to what is wanted: "G" with a command mask matches command and
    // shift, and does not match command alone.
    const Row rows[] = {
        {"command and the key", "g", command, false, false, false, keyDown("g", command), true},
        {"the key's case does not matter", "g", command, false, false, false, keyDown("G", command), true},
        {"a missing modifier", "g", command | shift, false, false, false, keyDown("g", command), false},
        {"an extra modifier", "g", command, false, false, false, keyDown("g", command | shift), false},
        {"an upper-case key wants shift", "G", command, false, false, false, keyDown("g", command | shift), true},
        {"an upper-case key without shift", "G", command, false, false, false, keyDown("g", command), false},
        {"caps lock is no modifier", "g", command, false, false, false,
            keyDown("g", command | kEventModifierFlagCapsLock), true},
        {"a hidden item", "g", command, true, false, false, keyDown("g", command), false},
        {"a disabled item", "g", command, false, true, false, keyDown("g", command), false},
        {"an item of a submenu", "g", command, false, false, true, keyDown("g", command), true},
        {"a key up", "g", command, false, false, false, keyDown("g", command, EventType::KeyUp), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One receiver serves every row, so what it recorded for the row before is cleared first.
        receiver->received.clear();
        receiver->senders.clear();
        auto menu = Menu::create("Top");
        // With automatic enabling on, the receiver's answer to "go:" could enable the item again
        // and spoil the disabled row.
        menu->setAutoenablesItems(false);
        auto item = MenuItemObject::create("Go", "go:", row.key);
        item->setKeyEquivalentModifierMask(row.mask);
        item->setTarget(receiver);
        item->setHidden(row.hidden);
        item->setEnabled(!row.disabled);
        // The holder has neither an action nor a key of its own, so a match proves that the search
        // went down into the submenu.
        if (row.inSubmenu) {
            auto holder = MenuItemObject::create("More");
            auto sub = Menu::create("Sub");
            sub->setAutoenablesItems(false);
            sub->addItem(item);
            holder->setSubmenu(sub);
            menu->addItem(holder);
        } else {
            // An item with a different key comes first and shares the action and not the target,
            // so the search must pass it by and go on.
            menu->addItem(MenuItemObject::create("Other", "go:", "o"));
            menu->addItem(item);
        }
        // The return value says whether an action was sent, and it must agree with what the
        // receiver recorded.
        EXPECT_EQ(menu->performKeyEquivalent(row.event), row.sent);
        EXPECT_EQ(receiver->received.size(), row.sent ? 1u : 0u);
        if (row.sent) {
            EXPECT_EQ(receiver->received[0], "go: from Go");
            EXPECT_EQ(receiver->senders[0], item) << "the sender record points back at the item";
        }
    }
}

TEST(Menu, ChoosingAnItemSendsItsActionUnlessItCannot)
{
    auto receiver = std::make_shared<Receiver>("go:");
    auto menu = Menu::create();
    // The enabled state is set by hand below, so it must not be worked out from the targets.
    menu->setAutoenablesItems(false);
    auto go = MenuItemObject::create("Go", "go:");
    go->setTarget(receiver);
    go->setTag(7);
    auto idle = MenuItemObject::create("Idle");
    menu->addItem(go);
    menu->addItem(idle);
    // Two refusals in a row: Idle has no action, and Go is disabled before its turn. Neither stops
    // the process or reaches the receiver.
    menu->performActionForItemAtIndex(1);
    go->setEnabled(false);
    menu->performActionForItemAtIndex(0);
    EXPECT_TRUE(receiver->received.empty());
    go->setEnabled(true);
    menu->performActionForItemAtIndex(0);
    EXPECT_EQ(receiver->received, std::vector<std::string> {"go: from Go"});
    EXPECT_EQ(go->sender().tag, 7);

    // No session tracks this menu. cancelTracking still counts the call and drops the highlight.
    menu->setHighlightedItem(go);
    menu->cancelTracking();
    EXPECT_EQ(menu->cancelTrackingCount(), 1);
    EXPECT_EQ(menu->highlightedItem(), nullptr);
}

TEST(ActionSending, TargetsAnswerOrTheResponderChainDoes)
{
    // This view answers no action itself and instead names another responder for it, so any
    // success in this test must come through the supplemental target.
    class Supplier : public View, public ActionResponder {
    public:
        explicit Supplier(std::shared_ptr<Responder> other) : View(CGRectZero), m_other(std::move(other)) { }
        bool acceptsFirstResponder() const override { return true; }
        bool respondsToAction(std::string_view) const override { return false; }
        void performAction(std::string_view, const MenuItem&) override { }
        std::shared_ptr<Responder> supplementalTargetForAction(std::string_view, const MenuItem&) const override
        {
            return m_other;
        }

    private:
        std::shared_ptr<Responder> m_other;
    };
    // The helper is never added to the window, so walking up the views would not find it.
    auto helper = std::make_shared<Receiver>("help:");
    auto first = std::make_shared<Supplier>(helper);
    auto window = keyWindowWith(first);
    auto item = MenuItemObject::create("Help", "help:");
    // Looking up a target performs nothing. The helper's list has a single entry after the lookup
    // and the send together.
    EXPECT_EQ(targetForAction("help:", nullptr, item->sender()), helper) << "a supplemental target of the chain";
    EXPECT_TRUE(sendAction("help:", nullptr, item->sender()));
    EXPECT_EQ(helper->received, std::vector<std::string> {"help: from Help"});
    // Given as the explicit target, the same view fails: its supplemental target is not consulted
    // there, though the helper would have answered.
    EXPECT_FALSE(sendAction("help:", first, item->sender())) << "a given target that does not answer";
    EXPECT_FALSE(sendAction("nothing:", nullptr, item->sender()));
    window->close();
    EXPECT_FALSE(sendAction("help:", nullptr, item->sender())) << "no key window, no chain";
}

TEST(MenuTrackingSession, EventsGoThroughItsSlotToThePlatformsHandling)
{
    auto session = MenuTrackingSession::create(Menu::create("Tracked"));
    // The slot is shared by all sessions, and the reference is needed so that installing acts on
    // it and not on a copy.
    auto& slot = MenuTrackingSession::handleEventHook();
    std::vector<std::string> seen;
    // The replacement writes into a local by reference, so it has to be out of the slot before
    // this test ends.
    slot.install("menu tests", [&](const auto& previous, MenuTrackingSession& tracked, const MenuTrackingEvent& event) {
        seen.push_back(event.originalEvent() ? event.originalEvent()->characters : "none");
        // The "x" event is answered with false and held back. Any other, including one with no
        // original event, goes on to the previous handling.
        return event.originalEvent() && event.originalEvent()->characters == "x" ? false : previous(tracked, event);
    });
    EXPECT_FALSE(session->handleEvent(MenuTrackingEvent(keyDown("x", 0))));
    EXPECT_TRUE(session->handleEvent(MenuTrackingEvent(keyDown("k", 0))));
    EXPECT_TRUE(session->handleEvent(MenuTrackingEvent(std::nullopt)));
    EXPECT_EQ(seen, (std::vector<std::string> {"x", "k", "none"}));
    // Three events came in and "x" was not passed on, so the platform's handling counted two.
    EXPECT_EQ(session->handledEvents().size(), 2u) << "what the replacement passed on";
    // Restoring goes by the name used when installing, so the two strings must stay the same.
    slot.restore("menu tests");

    // While the member is missing, install refuses and returns false. Its replacement would answer
    // false, so the true below shows that it never got in.
    slot.setMissing(true);
    EXPECT_FALSE(slot.install("menu tests", [](const auto&, MenuTrackingSession&, const MenuTrackingEvent&) { return false; }));
    EXPECT_TRUE(session->handleEvent(MenuTrackingEvent(keyDown("m", 0)))) << "a missing member answers as the platform's";
    // The slot outlives the test, so the member is brought back for the others.
    slot.setMissing(false);
}
