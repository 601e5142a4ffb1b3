// MenuPopUpTests: a popped-up menu tracks until an event, a choice or cancelTracking closes it, with the delegate and
// notices of any tracked menu, common-mode work going on meanwhile, and each pop-up recorded.
#include "platform/AppKit/MenuPopUp.h"

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuDelegate.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/Responder.h"
#include "platform/AppKit/View.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace platform::appkit;
using namespace std::chrono_literals;
using platform::dispatch::RunLoop;

namespace {

using Log = std::vector<std::string>;

class LoggingDelegate : public MenuDelegate {
public:
    // The log is kept by reference, so it must outlive the delegate. The tests declare it first
    // for that reason.
    explicit LoggingDelegate(Log& log) : m_log(log) { }
    void menuWillOpen(Menu& menu) override { m_log.push_back("willOpen " + menu.title()); }
    void menuDidClose(Menu& menu) override { m_log.push_back("didClose " + menu.title()); }

private:
    Log& m_log;
};

class Chooser : public Responder, public ActionResponder {
public:
    explicit Chooser(Log& log) : m_log(log) { }
    // The items below are enabled automatically, so their target has to answer "choose:" or the
    // choice could not be made.
    bool respondsToAction(std::string_view action) const override { return action == "choose:"; }
    void performAction(std::string_view, const MenuItem& sender) override { m_log.push_back("chose " + sender.title); }

private:
    Log& m_log;
};

} // namespace

TEST(MenuPopUp, TracksUntilTheMenuClosesThenReturns)
{
    // Each row is one way to close the menu, with the log lines that must follow the opening ones.
    struct Row {
        const char* name;
        std::function<void(const std::shared_ptr<Menu>&)> close;
        Log after;
    };
    const Row rows[] = {
        {"Escape", [](const std::shared_ptr<Menu>& menu) {
             // The test never holds the session that the pop-up makes. It finds it through the
             // menu, which works only while that menu tracks.
             MenuTrackingSession::sessionTracking(*menu)->handleEvent(MenuTrackingEvent(
                 Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, "", "", false, kMenuKeyCodeEscape)));
         },
            {"didClose Output"}},
        {"a choice", [](const std::shared_ptr<Menu>& menu) {
             // Item 1 is Headset. Its action must be logged after didClose, so the menu is gone by
             // the time the action runs.
             MenuTrackingSession::sessionTracking(*menu)->click(menu->itemAtIndex(1));
         },
            {"didClose Output", "chose Headset"}},
        {"cancelTracking", [](const std::shared_ptr<Menu>& menu) { menu->cancelTracking(); }, {"didClose Output"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row gets a world of its own and an emptied record, so the clock and the single
        // entry expected below do not depend on the rows before.
        platform::testing::World world;
        resetMenuPopUps();
        Log log;
        auto delegate = std::make_shared<LoggingDelegate>(log);
        auto chooser = std::make_shared<Chooser>(log);
        auto menu = Menu::create("Output");
        menu->setDelegate(delegate);
        for (const char* title : {"Speakers", "Headset"}) {
            auto item = MenuItemObject::create(title, "choose:");
            item->setTarget(chooser);
            menu->addItem(item);
        }
        auto view = View::create(CGRectMake(0, 0, 40, 20));
        // The hand that closes it comes a while later, on the main queue, which serves the tracking mode too.
        const auto start = world.now();
        // This has to be scheduled before the pop-up, because that call does not return until the
        // menu closes and nothing after it could do the closing.
        platform::dispatch::Queue::main()->after(300ms, [&] {
            log.push_back("tracking " + std::string(MenuTrackingSession::sessionTracking(*menu) ? "yes" : "no"));
            row.close(menu);
        });
        popUpMenuPositioningItem(menu, menu->itemAtIndex(1), CGPointMake(0, 10), view);
        // Exactly 300ms must have passed: the call neither returns early nor lingers once the menu
        // is closed.
        EXPECT_EQ(world.now() - start, 300ms);
        Log expected {"willOpen Output", "tracking yes"};
        expected.insert(expected.end(), row.after.begin(), row.after.end());
        EXPECT_EQ(log, expected);
        EXPECT_EQ(MenuTrackingSession::sessionTracking(*menu), nullptr);
        ASSERT_EQ(menuPopUps().size(), 1u);
        // The record is read through lock() and does not own what it names. An expired item would
        // look like none, hence the separate flag saying whether one was given.
        EXPECT_EQ(menuPopUps()[0].menu.lock(), menu);
        EXPECT_EQ(menuPopUps()[0].positioningItem.lock(), menu->itemAtIndex(1));
        EXPECT_TRUE(menuPopUps()[0].hadPositioningItem);
        EXPECT_EQ(menuPopUps()[0].location.y, 10);
        EXPECT_EQ(menuPopUps()[0].view.lock(), view);
    }
}

TEST(MenuPopUp, DefaultModeWorkWaitsUntilTheMenuCloses)
{
    platform::testing::World world;
    resetMenuPopUps();
    auto menu = Menu::create("Output");
    menu->addItem(MenuItemObject::create("Speakers"));
    Log log;
    // The default-mode work is queued first and yet must run last, so the order in the log comes
    // from the modes and not from the queueing.
    RunLoop::main().perform([&] { log.push_back("default"); }, RunLoop::kDefaultMode);
    // Given no mode, this work runs during tracking. It is also what ends the tracking, and
    // without it the pop-up below would not return.
    RunLoop::main().perform([&] {
        log.push_back("common");
        menu->cancelTracking();
    });
    // Both the item and the view may be null, and the pop-up is still recorded.
    popUpMenuPositioningItem(menu, nullptr, CGPointZero, nullptr);
    EXPECT_EQ(log, (Log {"common"}));
    // With the tracking over, the main loop serves the default mode again and the held-back work
    // runs.
    world.runUntilIdle();
    EXPECT_EQ(log, (Log {"common", "default"}));
    ASSERT_EQ(menuPopUps().size(), 1u);
    EXPECT_FALSE(menuPopUps()[0].hadPositioningItem);
    // The record outlives the test, so it is emptied for whichever comes next.
    resetMenuPopUps();
}
