// MenuTrackingSessionTests: opening asks the delegate and posts the notices in one order; keys and the pointer move
// the highlight and open submenus; choosing, Escape and cancelTracking close every menu innermost first; the drawing
// object of an open menu and its missing members; common-mode work runs while a menu tracks.
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuDelegate.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/Responder.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace platform::appkit;
using namespace std::chrono_literals;

namespace {

using Log = std::vector<std::string>;

// A null item is a normal case here: it stands for no highlight, both in the delegate's argument
// and in the menu's current state.
std::string named(const MenuItemObject* item)
{
    return item ? item->title() : "none";
}

// Writes every call into the shared log, with what the call may ask of the platform at that moment.
class LoggingDelegate : public MenuDelegate {
public:
    explicit LoggingDelegate(Log& log) : m_log(log) { }
    void menuNeedsUpdate(Menu& menu) override { m_log.push_back("needsUpdate " + menu.title()); }
    void menuWillOpen(Menu& menu) override
    {
        // The suffix records whether the menu's drawing object already exists at this moment, and
        // the expected logs require that it does.
        m_log.push_back("willOpen " + menu.title() + (menu.menuImplIfExists() ? " impl" : ""));
    }
    void menuDidClose(Menu& menu) override { m_log.push_back("didClose " + menu.title()); }
    // The call comes before the highlight moves, so the menu still reports the old item. That is
    // why a line can say where the highlight goes and where it comes from.
    void menuWillHighlightItem(Menu& menu, MenuItemObject* item) override
    {
        // There may be no event, so it is tested before its type is read. Whatever is not a key
        // down is logged as the pointer.
        auto event = MenuTrackingSession::currentEvent();
        m_log.push_back("highlight " + menu.title() + " " + named(item) + " from " + named(menu.highlightedItem().get())
            + (event && event->type == EventType::KeyDown ? " key " + std::to_string(event->keyCode) : " pointer"));
    }

private:
    Log& m_log;
};

class Chooser : public Responder, public ActionResponder {
public:
    explicit Chooser(Log& log) : m_log(log) { }
    bool respondsToAction(std::string_view action) const override { return action == "choose:"; }
    void performAction(std::string_view, const MenuItem& sender) override { m_log.push_back("chose " + sender.title); }

private:
    Log& m_log;
};

// The characters are left empty, so the session has just the key code to go by.
MenuTrackingEvent key(uint16_t keyCode)
{
    return MenuTrackingEvent(Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, "", "", false, keyCode));
}

// "File": Open, a separator, Disabled, Recent ▸ (One, Two), Close.
struct Fixture {
    Fixture()
    {
        // The observer captures this, so the fixture must stay where it was built. The name is
        // tested before the cast, because a notice of another kind need not carry a Menu.
        noticeToken = platform::observation::NotificationCenter::defaultCenter().addObserver("", nullptr, nullptr,
            [this](const platform::observation::Notification& notice) {
                if (notice.name.starts_with("NSMenu"))
                    log.push_back(notice.name + " " + static_cast<Menu*>(notice.object.get())->title());
            });
        // Automatic enabling is off in both menus. Otherwise the chooser's answer could enable the
        // Disabled row, and the tests need that row to refuse.
        for (const auto& menu : {file, recent}) {
            menu->setAutoenablesItems(false);
            menu->setDelegate(delegate);
        }
        for (const char* title : {"Open", "-", "Disabled", "Recent", "Close"}) {
            auto item = std::string(title) == "-" ? MenuItemObject::separatorItem() : MenuItemObject::create(title, "choose:");
            item->setTarget(chooser);
            file->addItem(item);
        }
        file->itemWithTitle("Disabled")->setEnabled(false);
        file->itemWithTitle("Recent")->setSubmenu(recent);
        for (const char* title : {"One", "Two"}) {
            auto item = MenuItemObject::create(title, "choose:");
            item->setTarget(chooser);
            recent->addItem(item);
        }
    }

    // Members are built in this order and destroyed in reverse. The world therefore comes first
    // and goes last, the log outlives the delegate and the chooser that refer to it, and the file
    // menu exists before the session made from it.
    platform::testing::World world;
    Log log;
    std::shared_ptr<LoggingDelegate> delegate = std::make_shared<LoggingDelegate>(log);
    std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>(log);
    std::shared_ptr<Menu> file = Menu::create("File");
    std::shared_ptr<Menu> recent = Menu::create("Recent");
    std::shared_ptr<platform::observation::NotificationCenter::Observer> noticeToken;
    std::shared_ptr<MenuTrackingSession> session = MenuTrackingSession::create(file);
};

} // namespace

TEST(MenuTrackingSession, KeysOpenHighlightAndChooseInOneOrder)
{
    Fixture f;
    // Opening does not highlight a row, so the log ends with the tracking notice and the first
    // Down starts from none.
    f.session->open();
    EXPECT_EQ(f.log, (Log {"needsUpdate File", "willOpen File impl", "NSMenuWillOpenNotification File",
                         "NSMenuDidBeginTrackingNotification File"}))
        << "the delegate's will-open before the notice";
    f.log.clear();

    // The first Down lands on Open. The second skips the separator and Disabled to reach Recent,
    // and Right opens its submenu and highlights One.
    f.session->handleEvent(key(kMenuKeyCodeDownArrow));
    f.session->handleEvent(key(kMenuKeyCodeDownArrow));
    f.session->handleEvent(key(kMenuKeyCodeRightArrow));
    EXPECT_EQ(f.log, (Log {"highlight File Open from none key 125", "highlight File Recent from Open key 125",
                         "needsUpdate Recent", "willOpen Recent impl", "NSMenuWillOpenNotification Recent",
                         "highlight Recent One from none key 124"}))
        << "the separator and the disabled row are passed over; Right opens the submenu at its first row";
    // The list runs from the outermost menu to the innermost, the reverse of the order in which
    // they close.
    EXPECT_EQ(f.session->openMenus(), (std::vector<std::shared_ptr<Menu>> {f.file, f.recent}));
    f.log.clear();

    // Up at the first row adds nothing to the log: the highlight neither wraps round to the last
    // row nor leaves the submenu.
    f.session->handleEvent(key(kMenuKeyCodeUpArrow));
    f.session->handleEvent(key(kMenuKeyCodeLeftArrow));
    EXPECT_EQ(f.log, (Log {"didClose Recent", "NSMenuDidCloseNotification Recent"}))
        << "Up at the first row stays; Left closes the submenu only";
    // Closing the submenu leaves the parent's highlight in place, so the next Down goes on from
    // Recent to Close.
    EXPECT_EQ(f.file->highlightedItem()->title(), "Recent");
    f.log.clear();

    f.session->handleEvent(key(kMenuKeyCodeDownArrow));
    // Return ends the tracking first, then closes the menu, and sends the action last. An action
    // therefore runs with no menu open and may safely open one of its own.
    f.session->handleEvent(key(kMenuKeyCodeReturn));
    EXPECT_EQ(f.log, (Log {"highlight File Close from Recent key 125", "NSMenuDidEndTrackingNotification File",
                         "didClose File", "NSMenuDidCloseNotification File", "chose Close"}));
    EXPECT_FALSE(f.session->isTracking());
    EXPECT_EQ(f.file->highlightedItem(), nullptr);
    EXPECT_EQ(f.file->menuImplIfExists(), nullptr) << "only while open";
    EXPECT_FALSE(MenuTrackingSession::currentEvent()) << "only while an event is handled";

    f.log.clear();
    // A session serves for one tracking. Opening it again does nothing, and neither does a key
    // sent afterwards.
    f.session->open();
    f.session->handleEvent(key(kMenuKeyCodeDownArrow));
    EXPECT_TRUE(f.log.empty()) << "an ended session opens nothing";
}

TEST(MenuTrackingSession, ThePointerHighlightsOpensSubmenusAndChooses)
{
    Fixture f;
    f.session->open();
    f.log.clear();
    // Pointing at a row with a submenu opens it without highlighting a row inside. That happens
    // when the pointer moves in, here straight to Two.
    f.session->pointAt(f.file->itemWithTitle("Recent"));
    f.session->pointAt(f.recent->itemWithTitle("Two"));
    f.session->pointAt(f.file->itemWithTitle("Recent"));
    EXPECT_EQ(f.log, (Log {"highlight File Recent from none pointer", "needsUpdate Recent", "willOpen Recent impl",
                         "NSMenuWillOpenNotification Recent", "highlight Recent Two from none pointer"}))
        << "back on its own row, the submenu stays open";
    f.log.clear();

    // The submenu closes before the parent's highlight changes, so the highlight call still names
    // Recent as the row being left.
    f.session->pointAt(f.file->itemWithTitle("Disabled"));
    EXPECT_EQ(f.log, (Log {"didClose Recent", "NSMenuDidCloseNotification Recent",
                         "highlight File none from Recent pointer"}))
        << "another row of the parent closes the submenu; a disabled row takes no highlight";
    f.log.clear();

    // The click is refused but still counts as a handled event, which the total below relies on.
    f.session->click(f.file->itemWithTitle("Disabled"));
    EXPECT_TRUE(f.session->isTracking()) << "a disabled row cannot be chosen";
    f.session->click(f.file->itemWithTitle("Open"));
    EXPECT_EQ(f.log, (Log {"NSMenuDidEndTrackingNotification File", "didClose File", "NSMenuDidCloseNotification File",
                         "chose Open"}));
    // Four moves of the pointer and two clicks make six. Opening the session is not an event.
    EXPECT_EQ(f.session->handledEvents().size(), 6u) << "every event reached the platform's handling";
}

TEST(MenuTrackingSession, EscapeAndCancelTrackingCloseEveryMenuInnermostFirst)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "cancelTracking of the submenu");
        // A session cannot be opened twice, so each turn needs a new fixture.
        Fixture f;
        f.session->open();
        f.session->pointAt(f.file->itemWithTitle("Recent"));
        f.log.clear();
        // Cancelling the submenu ends the whole session, not that one menu, and gives the same log
        // as Escape. The end of tracking is announced once, for the menu the session was made
        // from, before anything closes.
        if (escape)
            f.session->handleEvent(key(kMenuKeyCodeEscape));
        else
            f.recent->cancelTracking();
        EXPECT_EQ(f.log, (Log {"NSMenuDidEndTrackingNotification File", "didClose Recent",
                             "NSMenuDidCloseNotification Recent", "didClose File", "NSMenuDidCloseNotification File"}));
        EXPECT_TRUE(f.session->openMenus().empty());
        f.log.clear();
        // Closing again, through the menu or through the session, must not repeat the delegate
        // calls or the notices.
        f.file->cancelTracking();
        f.session->cancel();
        EXPECT_TRUE(f.log.empty()) << "closed once";
    }
}

TEST(MenuTrackingSession, TheDrawingObjectsMembersCanBeMissing)
{
    Fixture f;
    EXPECT_EQ(f.file->menuImplIfExists(), nullptr) << "closed";
    f.session->open();
    // The pointer is not owning and the object is there only while the menu is open, so every use
    // of it comes before the session is cancelled.
    MenuImpl* impl = f.file->menuImplIfExists();
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(impl->lineHeight(), MenuImpl::kStandardLineHeight);
    EXPECT_TRUE(impl->setIgnoresMouseEvents(true));
    EXPECT_TRUE(impl->ignoresMouseEvents());

    // The flags are set on the class, not on this object, so they would reach every other menu
    // until they are cleared.
    MenuImpl::setMissing(MenuImpl::kLineHeightMember, true);
    MenuImpl::setMissing(MenuImpl::kSetIgnoresMouseEventsMember, true);
    // A missing getter answers with an empty optional, so callers can tell it from any real
    // height.
    EXPECT_EQ(impl->lineHeight(), std::nullopt);
    // A missing setter reports false and changes nothing: the value stays true from the call made
    // before it went missing.
    EXPECT_FALSE(impl->setIgnoresMouseEvents(false));
    EXPECT_TRUE(impl->ignoresMouseEvents()) << "unchanged";
    MenuImpl::setMissing(MenuImpl::kMenuImplMember, true);
    EXPECT_EQ(f.file->menuImplIfExists(), nullptr);
    // All three members are brought back before the test ends. The menu is still open, so its
    // drawing object is found again at once.
    for (const char* member : {MenuImpl::kMenuImplMember, MenuImpl::kLineHeightMember, MenuImpl::kSetIgnoresMouseEventsMember})
        MenuImpl::setMissing(member, false);
    EXPECT_NE(f.file->menuImplIfExists(), nullptr);
    f.session->cancel();
}

TEST(MenuTrackingSession, CommonModeWorkRunsWhileAMenuTracks)
{
    Fixture f;
    f.session->open();
    Log ran;
    // Due at 100ms, this falls well inside the 200ms run below, so it must have run by the time
    // that returns.
    platform::dispatch::Queue::main()->after(100ms, [&] { ran.push_back("main queue"); });
    platform::dispatch::RunLoop::main().perform([&] { ran.push_back("default mode"); },
        platform::dispatch::RunLoop::kDefaultMode);
    // The run ends when its time is up and not because the menu closed, so the session is still
    // tracking when the first expectation is checked.
    f.session->run(200ms);
    EXPECT_EQ(ran, Log {"main queue"}) << "default-mode work waits for the tracking to end";
    // Tracking has to end first: the default-mode work could not run while the menu was still
    // open.
    f.session->cancel();
    f.world.runUntilIdle();
    EXPECT_EQ(ran, (Log {"main queue", "default mode"}));
}
