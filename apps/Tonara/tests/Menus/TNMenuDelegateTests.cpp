// TNMenuDelegateTests: the first build at the first open, open and close callbacks, the clean-up after a top-level
// close (not while open again), forwarding with its defaults, child delegates of direct submenus, highlights by key,
// pointer and during a row animation, the Option-key watch, the row height, the tracking handler and
// cancelTrackedMenus, all driven through the platform's tracking session.
#include "MenuTestWorld.h"

#include "MenuGroup.h"
#include "MenuItem.h"
#include "MenuItemHostingView.h"
#include "MenuItemObjectStorage.h"
#include "MenuMetrics.h"
#include "MenuSeparator.h"
#include "ModifierFlagMonitor.h"
#include "NSBackingMenu.h"
#include "NSMenuTrackingSessionInterceptor.h"
#include "TNMenu.h"
#include "TNNSMenuItem.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/View.h"
#include "platform/System/EventTap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Menu;
using platform::appkit::MenuItemObject;
using platform::appkit::MenuTrackingEvent;
using platform::appkit::MenuTrackingSession;
using namespace std::chrono_literals;

namespace {

using Log = std::vector<std::string>;

platform::concurrency::Async<void> nothing()
{
    co_return;
}

// Writes the calls it receives to a log it does not own, so the log must outlive it. Its two
// answers are the opposite of TNMenuDelegate's defaults, which lets a test tell a forwarded call
// from a default one.
class RecordingDelegate : public platform::appkit::MenuDelegate {
public:
    explicit RecordingDelegate(Log& log) : m_log(log) { }
    void menuNeedsUpdate(Menu& menu) override { m_log.push_back("needsUpdate " + menu.title()); }
    void menuWillOpen(Menu& menu) override { m_log.push_back("willOpen " + menu.title()); }
    void menuDidClose(Menu& menu) override { m_log.push_back("didClose " + menu.title()); }
    void menuWillHighlightItem(Menu&, MenuItemObject* item) override
    {
        // The platform passes a null item when the highlight leaves the rows, logged as "none".
        m_log.push_back("highlight " + (item ? item->title() : std::string("none")));
    }
    bool menuUpdateItem(Menu&, MenuItemObject&, int, bool) override { return false; }
    // Fills in the action without checking the pointer, so callers must pass one; the target is
    // left as it was.
    bool menuHasKeyEquivalent(Menu&, const Event&, std::shared_ptr<platform::appkit::Responder>*,
        std::string* action) override
    {
        *action = "found:";
        return true;
    }

private:
    Log& m_log;
};

// A row's view that counts its re-synchronisations.
class CountingRowView : public platform::appkit::View, public MenuItemHostingView {
public:
    // The frame is empty and the measurements below are fixed, since the tests look at the update
    // count alone.
    CountingRowView() : View(CGRectZero) { }
    double contentWidth() const override { return 10; }
    bool showsStateColumn() const override { return false; }
    bool showsKeyEquivalentColumn() const override { return false; }
    double keyColumnWidth() const override { return 0; }
    bool showsSubmenuArrow() const override { return false; }
    bool showsKeyEquivalentLabel() const override { return false; }
    void updateFromItem() override { ++updates; }
    int updates = 0;
};

// A key press with no characters: the tracking session has to recognise it by its key code.
MenuTrackingEvent key(uint16_t keyCode)
{
    return MenuTrackingEvent(Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, "", "", false, keyCode));
}

// Separators read as "---", so a menu holding just its placeholder gives a single "---".
std::vector<std::string> titles(const Menu& menu)
{
    std::vector<std::string> shown;
    for (const auto& item : menu.items())
        shown.push_back(item->isSeparatorItem() ? "---" : item->title());
    return shown;
}

// The row has an action but no target.
std::shared_ptr<MenuItemObject> plainItem(const char* title)
{
    auto item = MenuItemObject::create(title, "go:");
    return item;
}

// A plain menu "Top" with rows A, Sub ▸ (B, Deep ▸ (C)), D; a delegate of ours on the top.
struct Tree {
    Tree()
    {
        // Rows must stay enabled for arrows and pointing to highlight them. Automatic enabling
        // would judge them by whether something answers "go:", so it is turned off in all three
        // menus.
        for (const auto& menu : {top, sub, deep})
            menu->setAutoenablesItems(false);
        top->addItem(plainItem("A"));
        auto subRow = plainItem("Sub");
        subRow->setSubmenu(sub);
        top->addItem(subRow);
        top->addItem(plainItem("D"));
        sub->addItem(plainItem("B"));
        auto deepRow = plainItem("Deep");
        deepRow->setSubmenu(deep);
        sub->addItem(deepRow);
        deep->addItem(plainItem("C"));
        // The submenu starts with a delegate of its own and the deepest menu with none, so both
        // kinds can be checked when they are put back after closing.
        sub->setDelegate(subDelegate);
        top->setDelegate(delegate);
    }

    // Members are built in this order and destroyed in reverse: the world comes first, the log
    // before the delegate that refers to it, and the top menu before the session that tracks it.
    MenuTestWorld world;
    Log log;
    std::shared_ptr<Menu> top = Menu::create("Top");
    std::shared_ptr<Menu> sub = Menu::create("Sub");
    std::shared_ptr<Menu> deep = Menu::create("Deep");
    std::shared_ptr<RecordingDelegate> subDelegate = std::make_shared<RecordingDelegate>(log);
    std::shared_ptr<TNMenuDelegate> delegate = std::make_shared<TNMenuDelegate>();
    std::shared_ptr<MenuTrackingSession> session = MenuTrackingSession::create(top);
};

} // namespace

TEST(TNMenuDelegate, TheFirstOpenBuildsAndATopLevelCloseCleansUpLater)
{
    MenuTestWorld world;
    Log log;
    // Logging from inside the content closure shows when the menu is built and how often.
    auto menu = TNMenu::makeBackingMenu("Devices", [&] {
        log.push_back("built");
        return MenuGroup::build({MenuItem("Speakers", nothing)
                                     .id("speakers")
                                     .onOpen([&] { log.push_back("onOpen"); })
                                     .onClose([&] { log.push_back("onClose"); })
                                     .view()});
    });
    auto delegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(delegate);
    // Turned on beforehand so that the check after opening can see the delegate turn it off.
    menu->setAutoenablesItems(true);

    auto session = MenuTrackingSession::create(menu);
    session->open();
    // The build must come before the open callback, because the item carrying that callback does
    // not exist until then.
    EXPECT_EQ(log, (Log {"built", "onOpen"}));
    EXPECT_TRUE(delegate->menuOpen());
    EXPECT_FALSE(menu->autoenablesItems());
    EXPECT_EQ(TNMenuDelegate::openMenus(), std::vector<std::shared_ptr<Menu>> {menu});
    EXPECT_TRUE(NSMenuTrackingSessionInterceptor::shared().isInstalled()) << "the handler while menus are open";
    EXPECT_EQ(MenuMetrics::rowHeight(), platform::appkit::MenuImpl::kStandardLineHeight);
    session->cancel();
    EXPECT_EQ(log, (Log {"built", "onOpen", "onClose"}));
    EXPECT_FALSE(delegate->menuOpen());
    EXPECT_FALSE(TNMenuDelegate::trackingHandlerToken());
    EXPECT_FALSE(NSMenuTrackingSessionInterceptor::shared().isInstalled());
    EXPECT_FALSE(MenuMetrics::rowHeight()) << "cleared with the last menu";

    // Open again within the clean-up's delay: the open menu keeps its rows.
    world.world.advance(200ms);
    // The first close set its clean-up for 300 ms later. Reopening at 200 ms and moving on 100 ms
    // reaches that moment with the menu open, so the clean-up must leave the rows alone.
    auto again = MenuTrackingSession::create(menu);
    again->open();
    world.world.advance(100ms);
    EXPECT_EQ(titles(*menu), Log {"Speakers"});
    EXPECT_EQ(log.back(), "onOpen") << "built already: no second build";
    again->cancel();
    // The second close starts a delay of its own: the rows are still there at 299 ms and gone at
    // 300 ms.
    world.world.advance(299ms);
    EXPECT_EQ(titles(*menu), Log {"Speakers"});
    world.world.advance(1ms);
    EXPECT_EQ(titles(*menu), Log {"---"}) << "the placeholder back 0.3 s after the close";
    world.world.advance(10ms);
}

TEST(TNMenuDelegate, AMenuWithARealSeparatorAmongItsItemsIsNotRebuiltAtOpen)
{
    MenuTestWorld world;
    int builds = 0;
    auto menu = TNMenu::makeBackingMenu("Devices", [&] {
        ++builds;
        return MenuGroup::build({MenuSeparator("line").view(), MenuItem("Mute", nothing).id("mute").view()});
    });
    // Built once before opening. An unbuilt menu is marked by a lone separator, so a built menu
    // that begins with a real separator must not be taken for one; the count therefore stays at 1.
    rebuild(*menu);
    auto delegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(delegate);
    auto session = MenuTrackingSession::create(menu);
    session->open();
    EXPECT_EQ(builds, 1);
    session->cancel();
}

TEST(TNMenuDelegate, CallsAreForwardedToTheWrappedDelegateWithDefaultsWithoutOne)
{
    MenuTestWorld world;
    Log log;
    auto menu = Menu::create("Plain");
    menu->setAutoenablesItems(false);
    auto item = plainItem("Row");
    menu->addItem(item);
    auto delegate = std::make_shared<TNMenuDelegate>();
    std::shared_ptr<platform::appkit::Responder> target;
    std::string action;
    const Event event = Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, "k", "k", false, 40);
    // With nothing wrapped, the delegate answers for itself: true to the item update and false to
    // the key equivalent.
    EXPECT_TRUE(delegate->menuUpdateItem(*menu, *item, 0, false));
    EXPECT_FALSE(delegate->menuHasKeyEquivalent(*menu, event, &target, &action));

    auto wrapped = std::make_shared<RecordingDelegate>(log);
    // The menu's delegate must be set before wrapping, because the wrapper takes over whichever
    // one it finds there and puts itself in its place.
    menu->setDelegate(wrapped);
    delegate->wrappingDelegateWithMenu(*menu);
    EXPECT_EQ(menu->delegate(), delegate);
    EXPECT_EQ(delegate->wrappedDelegate(), wrapped);
    // Both answers are now reversed, so they come from the wrapped delegate.
    EXPECT_FALSE(delegate->menuUpdateItem(*menu, *item, 0, false));
    EXPECT_TRUE(delegate->menuHasKeyEquivalent(*menu, event, &target, &action));
    EXPECT_EQ(action, "found:");

    // The platform now makes the calls itself. The update request comes before the open, and the
    // down arrow highlights the single row.
    auto session = MenuTrackingSession::create(menu);
    session->open();
    session->handleEvent(key(platform::appkit::kMenuKeyCodeDownArrow));
    session->cancel();
    EXPECT_EQ(log, (Log {"needsUpdate Plain", "willOpen Plain", "highlight Row", "didClose Plain"}));
}

TEST(TNMenuDelegate, DirectSubmenusGetAChildDelegateUntilTheyClose)
{
    Tree t;
    int invalidations = 0;
    // Counts how often the caches are dropped. Opening the top menu makes it 1, and opening the
    // submenu must not raise it.
    TNMenuDelegate::setInvalidateFilterCaches([&] { ++invalidations; });
    t.session->open();
    t.session->pointAt(t.top->itemWithTitle("Sub"));
    EXPECT_EQ(invalidations, 1) << "the device lists filter anew at a top-level open only";
    // The open submenu's delegate has been replaced by a child that wraps the recording one, which
    // keeps the submenu's own callbacks working.
    auto child = std::dynamic_pointer_cast<TNMenuDelegate>(t.sub->delegate());
    ASSERT_NE(child, nullptr) << "a child of ours in the submenu";
    EXPECT_NE(child, t.delegate);
    EXPECT_EQ(child->wrappedDelegate(), t.subDelegate);
    EXPECT_TRUE(child->menuOpen());
    EXPECT_TRUE(t.delegate->subMenuOpen());

    t.session->pointAt(t.sub->itemWithTitle("Deep"));
    auto deepChild = std::dynamic_pointer_cast<TNMenuDelegate>(t.deep->delegate());
    ASSERT_NE(deepChild, nullptr) << "the submenu's own child gives the deeper one its child";
    EXPECT_TRUE(child->subMenuOpen());
    EXPECT_EQ(TNMenuDelegate::openMenus().size(), 3u);

    // Drops the entries from opening, so the log below holds just what closing produced.
    t.log.clear();
    // Moving to a row without a submenu closes both inner menus. The log shows one close because
    // the deepest menu had no delegate of its own to forward to.
    t.session->pointAt(t.top->itemWithTitle("D"));
    EXPECT_EQ(t.sub->delegate(), t.subDelegate) << "the old delegate back, not the child";
    EXPECT_EQ(t.deep->delegate(), nullptr);
    EXPECT_FALSE(t.delegate->subMenuOpen());
    EXPECT_EQ(t.log, (Log {"didClose Sub"})) << "the child forwarded the close";
    EXPECT_EQ(TNMenuDelegate::openMenus(), std::vector<std::shared_ptr<Menu>> {t.top});
    // The weak pointer is taken first, then the test's own references are released; while they
    // were held, the child could not expire.
    std::weak_ptr<TNMenuDelegate> gone = child;
    child.reset();
    deepChild.reset();
    EXPECT_TRUE(gone.expired()) << "nothing keeps a child once its submenu closed";
    t.session->cancel();
}

TEST(TNMenuDelegate, HighlightsFromKeysAndThePointer)
{
    Tree t;
    t.session->open();
    // A key press sets both the current highlight and the last one made by keyboard. The pointer
    // move that follows changes the first and leaves the second on A.
    t.session->handleEvent(key(platform::appkit::kMenuKeyCodeDownArrow));
    EXPECT_EQ(TNMenuDelegate::highlightedItem(), t.top->itemWithTitle("A"));
    EXPECT_EQ(TNMenuDelegate::lastMenuItemHighlightedWithKeyboard(), t.top->itemWithTitle("A"));
    t.session->pointAt(t.top->itemWithTitle("D"));
    EXPECT_EQ(TNMenuDelegate::highlightedItem(), t.top->itemWithTitle("D"));
    EXPECT_EQ(TNMenuDelegate::lastMenuItemHighlightedWithKeyboard(), t.top->itemWithTitle("A")) << "the pointer is no key";

    // A disabled row cannot be highlighted, so pointing at it moves the highlight to none. The
    // current item is cleared, while the last item stays on D.
    t.top->itemWithTitle("A")->setEnabled(false);
    t.session->pointAt(t.top->itemWithTitle("A"));
    EXPECT_EQ(TNMenuDelegate::highlightedItem(), nullptr) << "off every row";
    EXPECT_EQ(TNMenuDelegate::lastMenuItem(), t.top->itemWithTitle("D")) << "kept";
    t.session->cancel();
}

TEST(TNMenuDelegate, DuringARowAnimationHighlightsAreIgnoredOrPutBack)
{
    Tree t;
    t.session->open();
    auto a = t.top->itemWithTitle("A");
    auto d = t.top->itemWithTitle("D");
    t.session->pointAt(a);
    // From here A is the row being animated, and highlight changes reported by the platform must
    // not alter the delegate's state.
    TNMenuDelegate::setActionAnimationItem(a);

    t.session->pointAt(d);
    EXPECT_EQ(TNMenuDelegate::highlightedItem(), a) << "no state change";
    EXPECT_EQ(t.top->highlightedItem(), d) << "the platform moved";
    // The platform's highlight is corrected on a later turn and not inside its callback, so the
    // queue has to run before the row is A again.
    t.world.world.runUntilIdle();
    EXPECT_EQ(t.top->highlightedItem(), a) << "put back on the next turn";

    // While unhighlighting, a request for no highlight is not undone. A is disabled so that
    // pointing at it makes such a request: the platform ends with none, and the delegate still
    // holds A.
    TNMenuDelegate::setActionAnimationUnhighlighting(true);
    a->setEnabled(false);
    t.session->pointAt(a);
    t.world.world.runUntilIdle();
    EXPECT_EQ(t.top->highlightedItem(), nullptr) << "a request for none while unhighlighting is ignored entirely";
    EXPECT_EQ(TNMenuDelegate::highlightedItem(), a);
    t.session->cancel();
}

TEST(TNMenuDelegate, OptionRedrawsRowsOnlyWhenItChangesWhileOpen)
{
    Tree t;
    auto& taps = platform::system::EventTaps::shared();
    auto subView = std::make_shared<CountingRowView>();
    auto topView = std::make_shared<CountingRowView>();
    // The views are in place before the menu opens, one in the top menu and one in a submenu that
    // stays closed throughout.
    t.top->itemWithTitle("A")->setView(topView);
    t.sub->itemWithTitle("B")->setView(subView);
    t.session->open();
    t.world.world.advance(300ms);
    EXPECT_EQ(topView->updates, 0) << "nothing changed";

    // Changes the simulated modifier state without sending an event; the time advanced next lets
    // the watch notice the difference.
    taps.setModifierFlags(ModifierFlagMonitor::kOptionKeyMask);
    t.world.world.advance(200ms);
    EXPECT_EQ(topView->updates, 1);
    EXPECT_EQ(subView->updates, 1) << "rows of submenus too";
    t.world.world.advance(300ms);
    EXPECT_EQ(topView->updates, 1) << "held: no change";

    // The menu closes before Option is let go. A watch still running would see that change and
    // raise the count to 2.
    t.session->cancel();
    taps.setModifierFlags(0);
    t.world.world.advance(300ms);
    EXPECT_EQ(topView->updates, 1) << "the watch ended at close";
}

TEST(TNMenuDelegate, TheRowHeightFollowsTheOpenMenus)
{
    Tree t;
    // A height that differs from the standard one shows whether opening kept the value or replaced
    // it.
    MenuMetrics::rowHeight() = 30.0;
    // Makes the platform's line height unreadable, so the delegate has nothing to replace the 30
    // with.
    platform::appkit::MenuImpl::setMissing(platform::appkit::MenuImpl::kLineHeightMember, true);
    t.session->open();
    EXPECT_EQ(MenuMetrics::rowHeight(), 30.0) << "kept without the private line height";
    platform::appkit::MenuImpl::setMissing(platform::appkit::MenuImpl::kLineHeightMember, false);
    // The submenu's open reads the line height again, now that it is available, and the standard
    // value takes the place of the 30.
    t.session->pointAt(t.top->itemWithTitle("Sub"));
    EXPECT_EQ(MenuMetrics::rowHeight(), platform::appkit::MenuImpl::kStandardLineHeight);
    // Closes the submenu while the top menu stays open. The height and the tracking handler belong
    // to the open menus as a whole, so they remain until the last one closes.
    t.session->pointAt(t.top->itemWithTitle("A"));
    EXPECT_TRUE(MenuMetrics::rowHeight()) << "the inner menu closing keeps it";
    EXPECT_TRUE(TNMenuDelegate::trackingHandlerToken());
    t.session->cancel();
    EXPECT_FALSE(MenuMetrics::rowHeight());
}

TEST(TNMenuDelegate, CancelTrackedMenusClosesWhatIsOpen)
{
    Tree t;
    // The result tells whether there was something to cancel: false before the open, true with two
    // menus open.
    EXPECT_FALSE(TNMenuDelegate::cancelTrackedMenus()) << "nothing open";
    t.session->open();
    t.session->pointAt(t.top->itemWithTitle("Sub"));
    EXPECT_TRUE(TNMenuDelegate::cancelTrackedMenus());
    // Cancelling from the submenu level ends the whole session, the top menu included, and leaves
    // the list of open menus empty.
    EXPECT_FALSE(t.session->isTracking());
    EXPECT_TRUE(TNMenuDelegate::openMenus().empty());
}
