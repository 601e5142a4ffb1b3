// TNMenuDelegateTrackingInputTests: what the tracking handler does with the events of our open menus: the order it
// asks them in, a press letting them take the mouse again, clicks posted to hosted rows, key equivalents, Return and
// Space run with the row's blink, and keys offered to the highlighted row.
#include "MenuTestWorld.h"

#include "MenuItem.h"
#include "MenuItemActionHandler.h"
#include "MenuItemObjectStorage.h"
#include "MenuKeyEquivalentLookup.h"
#include "TNNSMenuItem.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using platform::appkit::Event;
using platform::appkit::EventModifierFlags;
using platform::appkit::EventType;
using platform::appkit::Menu;
using platform::appkit::MenuImpl;
using platform::appkit::MenuItemObject;
using platform::appkit::MenuTrackingSession;
using namespace std::chrono_literals;

namespace {

using Log = std::vector<std::string>;

constexpr EventModifierFlags kCommand = platform::appkit::kEventModifierFlagCommand;
constexpr uint16_t kReturn = 36;
constexpr uint16_t kSpace = 49;

// The same text goes in for both character arguments, so a Command press built here carries plain
// "s", not a text changed by the modifier. Time and window number stay 0.
Event key(uint16_t keyCode, EventModifierFlags flags = 0, const char* characters = "", EventType type = EventType::KeyDown)
{
    return Event::keyEvent(type, {}, flags, 0, 0, characters, characters, false, keyCode);
}

// Casts a bare number to an EventType, so that a table can state an event type by its number, as
// the held press test does with 21 and 5.
Event rawEvent(uint32_t type)
{
    return Event::mouseEvent(EventType(type), {}, 0, 0, 0, 0, 0);
}

// Drains the application's queue until it answers with nothing. A call before a test's steps
// throws away what earlier rows left; a call after them returns just what those steps posted, in
// order.
std::vector<Event> takePostedEvents()
{
    std::vector<Event> posted;
    while (auto event = platform::appkit::Application::shared().nextEventMatchingMask(platform::appkit::kEventMaskAny, std::nullopt))
        posted.push_back(*event);
    return posted;
}

// A row that runs `log`'s entry as its action, with an optional stored key text and event callback.
std::shared_ptr<MenuItemObject> row(Log& log, const char* title, const char* keyText = nullptr,
    std::function<bool(const Event&)> onEvent = {})
{
    auto item = TNNSMenuItem::create(title);
    MenuComponentStorage storage;
    // Without a text the key is left out of the storage altogether, rather than stored as an empty
    // string.
    if (keyText)
        storage[MenuStorageKey::keyEquivalent] = std::string(keyText);
    if (onEvent)
        storage[MenuStorageKey::onEvent] = MenuEventCallback(std::move(onEvent));
    setMenuStorage(*item, std::move(storage));
    // The text is copied into the action, but the log is held by reference, so the log must
    // outlive the last turn in which the action can run.
    const std::string ran = std::string("ran ") + title;
    MenuItemActionHandler::shared()->setAction([&log, ran]() -> platform::concurrency::Async<void> {
        log.push_back(ran);
        // Makes the lambda a coroutine; without it the body would have to build and return an
        // Async itself.
        co_return;
    }, *item, false);
    return item;
}

// An open menu of ours: Save (⌘S, its callback declines), Off (⌘D, disabled), Taker (its callback takes every
// event) and More ▸ (Inner, ⌘I), a submenu row without an action of its own whose callback declines.
struct KeyMenu {
    // The callbacks capture this, so a KeyMenu must stay where it was built and not be copied or
    // moved. The menu is opened through the delegate's hook alone, without a tracking session: the
    // submenu under More stays closed and nothing is highlighted until a test does it.
    KeyMenu()
    {
        // Automatic enabling would let the menu work out the enabled states itself, while Off has
        // to stay disabled.
        menu->setAutoenablesItems(false);
        save = row(log, "Save", "⌘S", [this](const Event&) { log.push_back("Save saw"); return false; });
        off = row(log, "Off", "⌘D");
        off->setEnabled(false);
        taker = row(log, "Taker", nullptr, [this](const Event&) { log.push_back("Taker took"); return true; });
        inner = row(log, "Inner", "⌘I");
        more = TNNSMenuItem::create("More");
        setMenuStorage(*more, {{MenuStorageKey::onEvent, MenuEventCallback([this](const Event&) {
            log.push_back("More saw");
            return false;
        })}});
        auto submenu = Menu::create("More");
        submenu->addItem(inner);
        more->setSubmenu(submenu);
        for (const auto& item : {save, off, taker, more})
            menu->addItem(item);
        menu->setDelegate(delegate);
        delegate->menuWillOpen(*menu);
    }
    // The body runs before the members go, so the delegate hears of the close while menu, items
    // and world are still there. It pairs with menuWillOpen in the constructor, since the list of
    // open menus is static and shared by the delegates.
    ~KeyMenu() { delegate->menuDidClose(*menu); }

    // First, so what the world's last turns run still finds it.
    Log log;
    MenuTestWorld world;
    // Menu, delegate and items come after the world, so they are made once it stands and are
    // destroyed before it.
    std::shared_ptr<Menu> menu = Menu::create("Keys");
    std::shared_ptr<TNMenuDelegate> delegate = std::make_shared<TNMenuDelegate>();
    std::shared_ptr<MenuItemObject> save, off, taker, inner, more;
};

} // namespace

TEST(TNMenuDelegateTrackingInput, OpenMenusAreAskedInnermostFirst)
{
    MenuTestWorld world;
    auto top = Menu::create("Top");
    auto sub = Menu::create("Sub");
    auto deep = Menu::create("Deep");
    auto add = [](const std::shared_ptr<Menu>& menu, const char* title, const std::shared_ptr<Menu>& submenu) {
        menu->setAutoenablesItems(false);
        auto item = MenuItemObject::create(title, "go:");
        if (submenu)
            item->setSubmenu(submenu);
        menu->addItem(item);
    };
    add(top, "Sub", sub);
    add(sub, "Deep", deep);
    add(deep, "C", nullptr);
    auto delegate = std::make_shared<TNMenuDelegate>();
    // Only the top menu gets a delegate here, yet all three menus are expected in openMenus, so
    // opening a submenu has to reach our delegate too.
    top->setDelegate(delegate);
    auto session = MenuTrackingSession::create(top);
    session->open();
    // Each step opens the submenu of the row pointed at, so the walk must go from the outside in:
    // Deep can be pointed at only once Sub is showing.
    session->pointAt(top->itemWithTitle("Sub"));
    session->pointAt(sub->itemWithTitle("Deep"));
    ASSERT_EQ(TNMenuDelegate::openMenus(), (std::vector<std::shared_ptr<Menu>> {top, sub, deep}));
    // This isn't the plain reverse of the opening order. Deep shows no submenu and comes first;
    // top and sub both show one and keep their order, giving deep, top, sub and not deep, sub,
    // top.
    EXPECT_EQ(TNMenuDelegate::openMenusInnermostFirst(), (std::vector<std::shared_ptr<Menu>> {deep, top, sub}))
        << "the menus showing a submenu last, in the order they opened";

    // Every open menu's share is asked, innermost first, until one takes the event.
    Log asked;
    setMenuStorage(*deep->itemWithTitle("C"), {{MenuStorageKey::onEvent, MenuEventCallback([&](const Event&) {
        asked.push_back("C");
        return false;
    })}});
    // The pointer stopped at the row Deep, so C is highlighted by hand. Its callback declines,
    // which keeps the round going through all three menus; an answer of true would have ended it
    // after one entry.
    TNMenuDelegate::setHighlightedItem(deep->itemWithTitle("C"));
    EXPECT_FALSE(TNMenuDelegate::handleTrackingEvent(key(0, 0, "x")));
    EXPECT_EQ(asked, (Log {"C", "C", "C"})) << "once for each open menu";
    session->cancel();
}

TEST(TNMenuDelegateTrackingInput, ALeftPressLetsEveryOpenMenuTakeTheMouseAgain)
{
    MenuTestWorld world;
    auto top = Menu::create("Top");
    auto sub = Menu::create("Sub");
    top->setAutoenablesItems(false);
    auto subRow = MenuItemObject::create("Sub", "go:");
    subRow->setSubmenu(sub);
    top->addItem(subRow);
    sub->addItem(MenuItemObject::create("B", "go:"));
    auto delegate = std::make_shared<TNMenuDelegate>();
    top->setDelegate(delegate);
    auto session = MenuTrackingSession::create(top);
    session->open();
    session->pointAt(subRow);
    ASSERT_EQ(TNMenuDelegate::openMenus().size(), 2u);

    // The field missing names a private member to hide for that row, null for none; ignoring is
    // the flag expected on both menus afterwards.
    struct Row {
        const char* name;
        const char* missing;
        EventType type;
        bool ignoring;
    };
    const Row rows[] = {
        {"a left press", nullptr, EventType::LeftMouseDown, false},
        {"a right press changes nothing", nullptr, EventType::RightMouseDown, true},
        {"a left release changes nothing", nullptr, EventType::LeftMouseUp, true},
        {"without the private setter", MenuImpl::kSetIgnoresMouseEventsMember, EventType::LeftMouseDown, true},
        {"without the private menu object", MenuImpl::kMenuImplMember, EventType::LeftMouseDown, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts with both menus ignoring the mouse, so a flag found false was cleared
        // by this row's event and not by an earlier one.
        for (const auto& menu : {top, sub})
            menu->menuImpl()->setIgnoresMouseEvents(true);
        // Acts as if the platform no longer had this member. The handler then has to get by
        // without it and leave the flag as it was.
        if (row.missing)
            MenuImpl::setMissing(row.missing, true);
        world.world.advance(10ms);
        // False in every row, the plain left press included: letting the menus take the mouse is a
        // side effect, and the press still goes on to the platform.
        EXPECT_FALSE(TNMenuDelegate::handleTrackingEvent(Event::mouseEvent(row.type, {}, 0, 0, 0, 1, 1)));
        // Put back before the check below, which goes through menuImpl() itself, and before the
        // next row, since the setting is static.
        if (row.missing)
            MenuImpl::setMissing(row.missing, false);
        for (const auto& menu : {top, sub})
            EXPECT_EQ(menu->menuImpl()->ignoresMouseEvents(), row.ignoring) << menu->title();
    }
    session->cancel();
}

TEST(TNMenuDelegateTrackingInput, AHeldPressOverHostedRowsBecomesAClickOfTheirWindow)
{
    // The two results are separate: a row can be consumed with nothing posted, when the event is
    // swallowed without becoming a click. An empty sinceRealPress means that no real press was
    // sent at all.
    struct Row {
        const char* name;
        std::chrono::milliseconds sinceOpen;
        std::optional<std::chrono::milliseconds> sinceRealPress;
        bool buttonDown;
        bool windowVisible;
        CGPoint pointer;
        uint32_t type;
        bool consumed;
        bool posted;
    };
    // The window's frame starts at (100, 100) and measures 200 by 60, so it covers x from 100 to
    // 300 and y from 100 to 160. This point lies inside it, and (20, 20) lies outside.
    const CGPoint inside = CGPointMake(150, 130);
    // Both time limits are bracketed by 1 ms on each side, 249 and 251 after opening, 499 and 501
    // after a real press; what happens exactly on the limit is left open. The later rows change
    // one condition at a time from a case that would post.
    const Row rows[] = {
        {"just before 0.25 s after the first open", 249ms, std::nullopt, true, true, inside, 21, false, false},
        {"just after 0.25 s", 251ms, std::nullopt, true, true, inside, 21, true, true},
        {"the button up", 1s, std::nullopt, false, true, inside, 21, true, false},
        {"a real press just under 0.5 s ago", 1s, 499ms, true, true, inside, 21, true, false},
        {"a real press just over 0.5 s ago", 1s, 501ms, true, true, inside, 21, true, true},
        {"the window hidden", 1s, std::nullopt, true, false, inside, 21, false, false},
        {"the pointer outside the window", 1s, std::nullopt, true, true, CGPointMake(20, 20), 21, false, false},
        {"another type", 1s, std::nullopt, true, true, inside, 5, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MenuTestWorld world;
        takePostedEvents();
        auto window = platform::appkit::Window::create(CGRectMake(100, 100, 200, 60),
            platform::appkit::kWindowStyleMaskBorderless);
        auto menu = Menu::create("Hosted");
        menu->addItem(MenuItemObject::create("Plain", "go:"));
        auto hosted = MenuItemObject::create("Hosted", "go:");
        int offered = 0;
        // The count only grows from 0, so the comparison is false each time: the callback counts
        // the offer and declines it.
        setMenuStorage(*hosted, {{MenuStorageKey::onEvent, MenuEventCallback([&](const Event&) { return ++offered < 0; })}});
        auto view = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 200, 22));
        // The view has to sit in the window, because it is through the row's view that the handler
        // can find the window to click in.
        window->contentView()->addSubview(view);
        hosted->setView(view);
        menu->addItem(hosted);
        if (row.windowVisible)
            window->orderFront();
        auto delegate = std::make_shared<TNMenuDelegate>();
        menu->setDelegate(delegate);
        delegate->menuWillOpen(*menu);

        TNMenuDelegate::setHighlightedItem(hosted);
        platform::appkit::Pointer::moveTo(row.pointer);
        if (row.sinceRealPress) {
            // Splits the time so that the whole still adds up to sinceOpen. For 499 ms before the
            // event and 1 s since opening, the clock moves 501 ms, the press is sent, then it
            // moves 499 ms. sinceRealPress must not exceed sinceOpen.
            world.world.advance(row.sinceOpen - *row.sinceRealPress);
            TNMenuDelegate::handleTrackingEvent(Event::mouseEvent(EventType::LeftMouseDown, {}, 0, 0, 0, 1, 1));
            world.world.advance(*row.sinceRealPress);
        } else {
            world.world.advance(row.sinceOpen);
        }
        // Sets the state of the button, which is apart from the press event sent above: rows
        // without a real press hold the button too.
        if (row.buttonDown)
            platform::appkit::Pointer::press(0);
        // The press sent above can reach the row's callback as well, so the count starts over for
        // the event under test.
        offered = 0;
        EXPECT_EQ(TNMenuDelegate::handleTrackingEvent(rawEvent(row.type)), row.consumed);
        EXPECT_EQ(offered, row.consumed ? 0 : 1) << "the pointer first: a taken event goes no further";
        // The pointer's state is static and would stay pressed for the next row, one of which
        // needs the button up.
        if (row.buttonDown)
            platform::appkit::Pointer::release(0);
        const auto posted = takePostedEvents();
        EXPECT_EQ(posted.size(), row.posted ? 2u : 0u);
        // Keeps the indexing below in range when the size check above has failed, as that check
        // doesn't stop the test.
        if (posted.size() == 2) {
            EXPECT_EQ(posted[0].type, EventType::LeftMouseDown);
            EXPECT_EQ(posted[0].pressure, 1.0f);
            EXPECT_EQ(posted[1].type, EventType::LeftMouseUp);
            EXPECT_EQ(posted[1].pressure, 0.0f);
            for (const Event& event : posted) {
                EXPECT_EQ(event.windowNumber, window->windowNumber());
                EXPECT_EQ(event.clickCount, 1);
                // The pointer's place less the window's origin: 150 - 100 = 50 across and 130 -
                // 100 = 30 up.
                EXPECT_EQ(event.locationInWindow.x, 50);
                EXPECT_EQ(event.locationInWindow.y, 30);
            }
        }
        delegate->menuDidClose(*menu);
    }
}

TEST(TNMenuDelegateTrackingInput, KeysRunItemsOrReachTheHighlightedRow)
{
    // Null in highlighted means no row is highlighted, null in animating that no run may start.
    // The field seen holds callback entries only: the clock is not moved here, so no action gets
    // as far as its "ran" entry.
    struct Row {
        const char* name;
        Event event;
        const char* highlighted;
        bool consumed;
        const char* animating;
        Log seen;
    };
    // For Return and Space the row's callback comes before the run: Save declines and then starts
    // to blink, Taker takes the key and nothing runs. More declines too but has no action, so the
    // key is left to the platform.
    const Row rows[] = {
        {"a key equivalent", key(0x01, kCommand, "s"), nullptr, true, "Save", {}},
        {"a key equivalent inside a submenu", key(0x22, kCommand, "i"), nullptr, true, "Inner", {}},
        {"a disabled item's key equivalent", key(0x02, kCommand, "d"), nullptr, false, nullptr, {}},
        {"a disabled item's key goes on to the row", key(0x02, kCommand, "d"), "Save", false, nullptr, {"Save saw"}},
        {"Return on the highlighted row", key(kReturn, 0, "\r"), "Save", true, "Save", {"Save saw"}},
        {"Space on the highlighted row", key(kSpace, 0, " "), "Save", true, "Save", {"Save saw"}},
        {"Return taken by the row's callback", key(kReturn, 0, "\r"), "Taker", true, nullptr, {"Taker took"}},
        {"Return on a submenu row without an action", key(kReturn, 0, "\r"), "More", false, nullptr, {"More saw"}},
        {"another key declined by the row", key(0x07, 0, "x"), "Save", false, nullptr, {"Save saw"}},
        {"another key taken by the row", key(0x07, 0, "x"), "Taker", true, nullptr, {"Taker took"}},
        {"a key up offered to the row", key(kReturn, 0, "\r", EventType::KeyUp), "Taker", true, nullptr, {"Taker took"}},
        {"nothing highlighted, no match", key(0x07, 0, "x"), nullptr, false, nullptr, {}},
        {"Return with nothing highlighted", key(kReturn, 0, "\r"), nullptr, false, nullptr, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KeyMenu m;
        std::shared_ptr<MenuItemObject> highlighted;
        // Only these three can be named in the table; another title would leave highlighted null
        // without any failure.
        for (const auto& item : {m.save, m.taker, m.more}) {
            // The null test must come first, since comparing a string with a null character
            // pointer is undefined.
            if (row.highlighted && item->title() == row.highlighted)
                highlighted = item;
        }
        TNMenuDelegate::setHighlightedItem(highlighted);
        EXPECT_EQ(TNMenuDelegate::handleTrackingEvent(row.event), row.consumed);
        EXPECT_EQ(m.log, row.seen);
        auto animating = TNMenuDelegate::actionAnimationItem();
        // "none" stands for null on both sides, so a missing item and a null title compare as
        // equal strings.
        EXPECT_EQ(animating ? animating->title() : "none", row.animating ? row.animating : "none");
        if (row.animating) {
            EXPECT_EQ(TNMenuDelegate::highlightedItem(), animating);
        }
    }
}

TEST(TNMenuDelegateTrackingInput, AKeyEquivalentRunsItsItemAfterTheBlinkAndKeysWaitMeanwhile)
{
    KeyMenu m;
    const Event commandS = key(0x01, kCommand, "s");
    ASSERT_TRUE(TNMenuDelegate::handleTrackingEvent(commandS));
    EXPECT_EQ(TNMenuDelegate::actionAnimationItem(), m.save) << "animating before the task has run";

    // While the row blinks every key goes nowhere, a second run of the same key above all.
    TNMenuDelegate::setHighlightedItem(m.taker);
    // With Taker highlighted, an offered key would leave "Taker took" in the log, so an empty log
    // shows that the keys were swallowed before reaching the row.
    for (const Event& event : {commandS, key(0x01, kCommand, "s", EventType::KeyUp), key(kReturn, 0, "\r")}) {
        EXPECT_TRUE(TNMenuDelegate::handleTrackingEvent(event));
    }
    EXPECT_TRUE(m.log.empty()) << "neither run nor offered to the row";

    // The clock has stood still since the key press, so these steps check 499 ms and then 501 ms,
    // either side of a half-second blink.
    m.world.world.advance(499ms);
    EXPECT_TRUE(m.log.empty());
    m.world.world.advance(2ms);
    EXPECT_EQ(m.log, (Log {"ran Save"}));
    EXPECT_EQ(TNMenuDelegate::actionAnimationItem(), nullptr);
}

TEST(TNMenuDelegateTrackingInput, ASubmenuRowFoundByItsKeyRunsOnlyWithAnActionOfItsOwn)
{
    KeyMenu m;
    // Replaces the key lookup, so that any key finds More, which has no key equivalent of its own.
    // The hook is global and holds m by reference, so it must be cleared before m goes, as the
    // last line does.
    setMenuItemKeyEventMatch([&](const std::shared_ptr<MenuItemObject>& item, const Event&) {
        return item == m.more ? item : nullptr;
    });
    // The row is found but has nothing to run, so the key is declined; the same key is consumed
    // below once More has an action.
    EXPECT_FALSE(TNMenuDelegate::handleTrackingEvent(key(0x2E, kCommand, "m")));
    EXPECT_EQ(TNMenuDelegate::actionAnimationItem(), nullptr);

    MenuItemActionHandler::shared()->setAction([&]() -> platform::concurrency::Async<void> {
        m.log.push_back("ran More");
        co_return;
    }, *m.more, true);
    EXPECT_TRUE(TNMenuDelegate::handleTrackingEvent(key(0x2E, kCommand, "m")));
    EXPECT_EQ(TNMenuDelegate::actionAnimationItem(), m.more);
    m.world.world.advance(501ms);
    EXPECT_EQ(m.log, (Log {"ran More"})) << "the parent's own action";
    setMenuItemKeyEventMatch(nullptr);
}

TEST(TNMenuDelegateTrackingInput, TheRowsOwnCallbackFallsBackToItsIdentitysStorage)
{
    MenuTestWorld world;
    auto item = TNNSMenuItem::create("Row");
    EXPECT_FALSE(TNMenuDelegate::deliverEvent(key(0x07), *item)) << "no callback";
    setMenuStorage(*item, {{MenuStorageKey::onEvent, std::string("not a callback")}});
    EXPECT_FALSE(TNMenuDelegate::deliverEvent(key(0x07), *item)) << "a value of another type";

    int identityCalls = 0;
    // The row still carries the string, so the callback found under its identity shows that a
    // value of the wrong type counts as missing and doesn't block the fallback.
    MenuStorage::write({{MenuStorageKey::onEvent, MenuEventCallback([&](const Event&) { return ++identityCalls > 0; })}},
        menuItemID(*item));
    EXPECT_TRUE(TNMenuDelegate::deliverEvent(key(0x07), *item));
    EXPECT_EQ(identityCalls, 1);

    int carriedCalls = 0;
    // Now both places hold a callback. The carried one declines, yet identityCalls stays at 1: the
    // fallback depends on whether a callback is there, not on its answer.
    setMenuStorage(*item, {{MenuStorageKey::onEvent, MenuEventCallback([&](const Event&) { ++carriedCalls; return false; })}});
    EXPECT_FALSE(TNMenuDelegate::deliverEvent(key(0x07), *item));
    EXPECT_EQ(carriedCalls, 1) << "the carried callback answers, even with false";
    EXPECT_EQ(identityCalls, 1);
}

TEST(TNMenuDelegateTrackingInput, ReturnAfterLeavingASubmenuIsNotTheClosedRowsToTake)
{
    // Declared before the world, so it outlives whatever the world still runs while it is taken
    // down.
    Log log;
    MenuTestWorld world;
    auto top = Menu::create("Top");
    auto sub = Menu::create("Sub");
    top->setAutoenablesItems(false);
    sub->setAutoenablesItems(false);
    auto subRow = TNNSMenuItem::create("Sub");
    subRow->setSubmenu(sub);
    top->addItem(row(log, "A"));
    top->addItem(subRow);
    sub->addItem(row(log, "Inner", nullptr, [&](const Event&) { log.push_back("Inner saw"); return false; }));
    auto delegate = std::make_shared<TNMenuDelegate>();
    top->setDelegate(delegate);
    auto session = MenuTrackingSession::create(top);
    session->open();
    auto arrow = [](uint16_t code) { return platform::appkit::MenuTrackingEvent(key(code)); };
    // The first Down reaches A, the second Sub, and Right opens the submenu with Inner
    // highlighted.
    session->handleEvent(arrow(platform::appkit::kMenuKeyCodeDownArrow));
    session->handleEvent(arrow(platform::appkit::kMenuKeyCodeDownArrow));
    session->handleEvent(arrow(platform::appkit::kMenuKeyCodeRightArrow));
    ASSERT_EQ(TNMenuDelegate::highlightedItem()->title(), "Inner");
    session->handleEvent(arrow(platform::appkit::kMenuKeyCodeLeftArrow));
    ASSERT_EQ(session->openMenus().size(), 1u);
    EXPECT_EQ(log, (Log {"Inner saw", "Inner saw"})) << "the arrow that closed it, once for each menu then open";
    // Drops the entries of the left arrow, so that the empty log at the end speaks for Return
    // alone.
    log.clear();

    EXPECT_FALSE(TNMenuDelegate::handleTrackingEvent(key(kReturn, 0, "\r"))) << "the platform's, for the row it shows";
    EXPECT_EQ(TNMenuDelegate::actionAnimationItem(), nullptr);
    // Twice the half-second blink, so a run started by mistake would have shown up in the log by
    // now.
    world.world.advance(1s);
    EXPECT_TRUE(log.empty()) << "the closed submenu's row neither ran nor was offered the key";
    session->cancel();
}

