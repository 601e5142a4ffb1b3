// WindowGenieTests: a genie orders its window out at once, then runs the completion, and is recorded.
#include "MWWindowGenie.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

using platform::appkit::Window;

namespace {

// Tells whether the genie flag was up while the window was ordered out.
class Watching : public Window {
public:
    using Window::Window;
    void orderOut() override
    {
        sawGenie = isGenieing(*this);
        Window::orderOut();
    }
    bool sawGenie = false;
};

} // namespace

TEST(WindowGenie, OrdersOutAtOnceThenRunsTheCompletionAndIsRecorded)
{
    platform::testing::World world;
    MWClearRecordedGenies();
    auto window = Window::create<Watching>(CGRectMake(100, 100, 300, 200));
    window->orderFront();
    bool visibleInCompletion = true, genieingInCompletion = true;
    performGenieToTarget(*window, CGPointMake(40, 880), 0.35, [&] {
        visibleInCompletion = window->isVisible();
        genieingInCompletion = isGenieing(*window);
    });
    EXPECT_TRUE(window->sawGenie) << "the order-out knows it is a genie's";
    EXPECT_FALSE(visibleInCompletion);
    EXPECT_FALSE(genieingInCompletion);
    EXPECT_FALSE(isGenieing(*window));
    ASSERT_EQ(MWRecordedGenies().size(), 1u);
    EXPECT_EQ(MWRecordedGenies()[0].window.lock(), window);
    EXPECT_EQ(MWRecordedGenies()[0].target, CGPointMake(40, 880));
    EXPECT_EQ(MWRecordedGenies()[0].duration, 0.35);

    // No completion is fine.
    window->orderFront();
    performGenieToTarget(*window, CGPointMake(0, 0), 0.2, {});
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(MWRecordedGenies().size(), 2u);
    MWClearRecordedGenies();
}
