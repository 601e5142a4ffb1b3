// TNWindowOrderOutWatcherTests: a watcher finishing exactly once, when its window orders out or goes, or at its
// deadline a second on, on the virtual clock.
#include "TNWindowOrderOutWatcher.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using platform::appkit::Window;

TEST(TNWindowOrderOutWatcher, FinishesExactlyOnceWhenTheWindowLeavesOrAtItsDeadline)
{
    enum class Then { StaysVisible, OrdersOut, Goes };
    struct Row {
        const char* name;
        Then then;
        std::chrono::milliseconds before;  // nothing yet by then
        std::chrono::milliseconds by;      // finished by then
    };
    // The two times bracket the moment of finishing. The deadline of one second must fall between
    // 980 and 1040 ms, while the other two rows have 40 ms for a frame to notice, far too short
    // for the deadline to be what finished them.
    const Row rows[] = {
        {"a window that stays visible: at the deadline", Then::StaysVisible, 980ms, 1040ms},
        {"a window ordered out: on the next frame", Then::OrdersOut, 0ms, 40ms},
        {"a window gone: on the next frame", Then::Goes, 0ms, 40ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        auto window = Window::create(CGRectMake(0, 0, 100, 100));
        window->orderFront();
        int finished = 0;
        auto watcher = TNWindowOrderOutWatcher::watch(window, [&] { ++finished; });
        // Read after the watcher is made, so it counts this one; comparing with live - 1 keeps the
        // check independent of other live watchers.
        const size_t live = TNWindowOrderOutWatcher::liveWatcherCount();
        if (row.then == Then::OrdersOut)
            window->orderOut();
        if (row.then == Then::Goes) {
            window->close();
            // The test's own reference has to go as well, or the window would stay alive after
            // being closed.
            window = nullptr;
        }
        world.advance(row.before);
        EXPECT_EQ(finished, 0);
        world.advance(row.by - row.before);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(TNWindowOrderOutWatcher::liveWatcherCount(), live - 1) << "let go of once finished";
        // Two more seconds run past the deadline too, so a watcher that finished early would be
        // caught if its deadline still fired.
        world.advance(2s);
        EXPECT_EQ(finished, 1) << "exactly once";
        if (window)
            window->close();
        world.runUntilIdle();
    }
}

TEST(TNWindowOrderOutWatcher, ADriverAskingToStopFinishesIt)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    window->orderFront();
    int finished = 0;
    auto watcher = TNWindowOrderOutWatcher::watch(window, [&] { ++finished; });
    // The frames are driven by hand here and no time passes. A visible window with no request to
    // stop gives false; the request gives true and finishes, and repeating it gives true again
    // without a second callback.
    EXPECT_FALSE(watcher->animateFrame(0, false));
    EXPECT_TRUE(watcher->animateFrame(0, true));
    EXPECT_TRUE(watcher->animateFrame(0, true));
    EXPECT_EQ(finished, 1);
    window->close();
    world.runUntilIdle();
}
