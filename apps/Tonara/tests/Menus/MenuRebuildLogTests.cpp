// MenuRebuildLogTests: lines recorded only inside a top-level open cycle, their format, the report's counts written
// at the top-level close with debug on, a top-level open starting over; the "Build Menu" intervals and a second end.
#include "MenuTestWorld.h"

#include "MenuGroup.h"
#include "MenuItem.h"
#include "MenuItemTeardown.h"
#include "MenuLog.h"
#include "MenuRebuildLog.h"
#include "NSBackingMenu.h"
#include "TNMenu.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuTrackingSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using platform::appkit::Menu;
using platform::appkit::MenuTrackingSession;
using namespace std::chrono_literals;

namespace {

// The co_return makes this a coroutine; without it the function would have to return an Async
// itself. The items need an action, but none is run for its effect here.
platform::concurrency::Async<void> nothing()
{
    co_return;
}

// "Devices": Speakers, and Output ▸ (Headset).
std::shared_ptr<Menu> devicesMenu()
{
    // The nested menu is made inside the content closure, so each build makes it again; its fixed
    // "output" id and the items' ids stay the same from build to build.
    return TNMenu::makeBackingMenu("Devices", [] {
        TNMenu output("Output", [] { return MenuGroup::build({MenuItem("Headset", nothing).id("headset").view()}); },
            "output");
        return MenuGroup::build({MenuItem("Speakers", nothing).id("speakers").view(), output.view()});
    });
}

// Debug on with a capture for the length of a test.
struct CapturedLog {
    CapturedLog(bool debug = true)
    {
        menuLogger().setDebugEnabled(debug);
        // The capture holds a pointer to this object and the logger is shared. The destructor must
        // therefore remove it before the vector goes away, or a later message would write into a
        // dead object. With debug off the capture is still installed, so an empty vector then
        // proves that nothing was written.
        menuLogger().setCapture([this](const std::string& message) { written.push_back(message); });
    }
    ~CapturedLog()
    {
        menuLogger().setCapture(nullptr);
        menuLogger().setDebugEnabled(false);
    }
    std::vector<std::string> written;
};

} // namespace

TEST(MenuRebuildLog, ACycleRecordsItsRebuildsAndTheTopLevelCloseWritesTheReport)
{
    MenuTestWorld world;
    CapturedLog log;
    auto menu = devicesMenu();
    // A rebuild alone does not start a cycle; recording begins with the opening of a top-level
    // menu through its delegate.
    rebuild(*menu);
    EXPECT_TRUE(MenuRebuildLog::shared().records.empty()) << "nothing before the first top-level open";
    cleanup(*menu);
    // These 10 ms do not appear in the report: its first line reads +0 ms because offsets count
    // from the top-level open.
    world.world.advance(10ms);

    auto delegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(delegate);
    auto session = MenuTrackingSession::create(menu);
    session->open();
    // The test world's clock moves only when advanced, so the offsets are exact: 120 for the
    // submenu, then 120 + 230 = 350 for the second top-level rebuild. Each rebuild takes 0.0 ms
    // because nothing advances the clock while it runs.
    world.world.advance(120ms);
    session->pointAt(menu->itemWithTitle("Output"));
    world.world.advance(230ms);
    rebuild(*menu);
    // Pointing at another row closes the submenu first, so the one message below can only come
    // from the top-level close that follows.
    session->pointAt(menu->itemWithTitle("Speakers"));
    session->cancel();

    ASSERT_EQ(log.written.size(), 1u);
    // Three lines were recorded, two of them for 'Devices' itself, hence 2 top-level and 3 total.
    // The restamping of columns is part of its line and not counted separately.
    EXPECT_EQ(log.written[0],
        "'Devices': 2 top-level rebuild(s), 3 total\n"
        "+0 ms top 'Devices' columns restamped (0.0 ms of it) 0.0 ms\n"
        "+120 ms submenu 'Output' 0.0 ms\n"
        "+350 ms top 'Devices' 0.0 ms")
        << "the submenu's close writes nothing; only lines with \" top \" count as top-level";
    EXPECT_TRUE(MenuRebuildLog::shared().isWritten);
    const auto lines = MenuRebuildLog::shared().records.size();
    rebuild(*menu);
    EXPECT_EQ(MenuRebuildLog::shared().records.size(), lines) << "nothing after the report";
    world.world.advance(300ms);
}

TEST(MenuRebuildLog, ATopLevelOpenStartsOverAndDebugOffWritesNothing)
{
    MenuTestWorld world;
    CapturedLog log(false);
    auto first = devicesMenu();
    auto second = TNMenu::makeBackingMenu("Volume", [] { return MenuGroup::build({}); });
    auto delegate = std::make_shared<TNMenuDelegate>();
    first->setDelegate(delegate);
    second->setDelegate(delegate);
    auto a = MenuTrackingSession::create(first);
    a->open();
    EXPECT_EQ(MenuRebuildLog::shared().records.size(), 1u);
    auto b = MenuTrackingSession::create(second);
    // The second menu opens while the first is still open. The first one's line is discarded and
    // the title replaced, so one cycle is recorded at a time and the latest top-level open owns
    // it.
    b->open();
    EXPECT_EQ(MenuRebuildLog::shared().menuTitle, "Volume");
    EXPECT_EQ(MenuRebuildLog::shared().records, std::vector<std::string> {"+0 ms top 'Volume' 0.0 ms"})
        << "the old cycle's lines dropped unwritten";
    b->cancel();
    a->cancel();
    EXPECT_TRUE(log.written.empty()) << "debug off";
    // The cycle is marked as written even though debug is off and no message went out, so the flag
    // means that the cycle is over and recording has stopped.
    EXPECT_TRUE(MenuRebuildLog::shared().isWritten);
    world.world.advance(300ms);
}

TEST(MenuSignposter, BuildsAreIntervalsAndASecondEndIsReported)
{
    MenuTestWorld world;
    auto& signposter = menuSignposter();
    // The signposter is shared by all tests, so records left from before would upset the counts
    // below.
    signposter.clearRecords();
    auto menu = devicesMenu();
    rebuild(*menu);
    EXPECT_TRUE(signposter.records().empty()) << "nothing while signposts are off";

    signposter.setEnabled(true);
    rebuild(*menu);
    // One rebuild gives one begin and one end. The submenu was not opened and adds no interval of
    // its own.
    ASSERT_EQ(signposter.records().size(), 2u);
    // Copies: the records grow below.
    const MenuSignposter::Record begin = signposter.records()[0];
    const MenuSignposter::Record end = signposter.records()[1];
    EXPECT_TRUE(begin.isBegin);
    EXPECT_EQ(begin.name, "Build Menu");
    EXPECT_FALSE(end.isBegin);
    EXPECT_EQ(end.signpostID, begin.signpostID);
    // An empty message marks a normal end, in contrast to the message that a repeated end carries
    // below.
    EXPECT_EQ(end.message, "");

    auto interval = signposter.beginInterval("Build Menu");
    EXPECT_NE(interval.signpostID, begin.signpostID) << "exclusive IDs";
    signposter.endInterval(interval);
    // Ending the same interval again is not ignored: it adds a record with its own message, so a
    // doubled end shows up in the records.
    signposter.endInterval(interval);
    EXPECT_EQ(signposter.records().back().message, MenuSignposter::kAlreadyEndedMessage);
    // Switched off and emptied because the signposter lives on after this test.
    signposter.setEnabled(false);
    signposter.clearRecords();

    EXPECT_EQ(menuLogger().subsystem(), "Tonara") << "no bundle identifier in a test";
    EXPECT_EQ(menuLogger().category(), "Menu");
}
