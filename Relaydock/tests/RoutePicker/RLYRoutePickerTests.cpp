// RLYRoutePickerTests: the service's answers over the simulated picker on the virtual clock: names from a kept window
// dropped when empty, the 35-point rule, the 2 s browsing wait, a wake and a stop closing the kept window, a picker
// that never loads, and the delegate accepting only this user's peers and ending with its last client.
#include "../Picker/PickerTestWorld.h"

#include "RLYRoutePicker.h"
#include "platform/AppKit/WindowAccessibility.h"
#include "platform/AppKit/Workspace.h"

#include <set>

#include <unistd.h>

using namespace picker_test;
using platform::concurrency::runDetached;
using platform::routing::RoutePickerViewControllerClass;

namespace {

class RoutePickerServiceTest : public PickerTest {
protected:
    // The count belongs to a shared object and carries over between tests, so tests compare it
    // with a value taken at their start.
    size_t requests() const { return RoutePickerViewControllerClass::shared().requestsMade(); }
    // The newest picker window shown and not closed, whoever keeps it.
    static std::shared_ptr<RLYPickerWindow> newestPickerWindow()
    {
        // Later matches overwrite earlier ones, so the last fitting window in the application's
        // list wins. Closed windows can still be listed, which is why exposure is checked as well
        // as loading.
        std::shared_ptr<RLYPickerWindow> newest;
        for (const auto& window : platform::appkit::applicationWindows()) {
            if (auto picker = std::dynamic_pointer_cast<RLYPickerWindow>(window); picker && picker->hasLoaded()
                && platform::appkit::WindowAccessibility::shared().isExposed(*picker))
                newest = picker;
        }
        return newest;
    }
    std::vector<std::string> names()
    {
        auto task = runDetached(RLYRoutePicker::deviceNames, picker);
        EXPECT_TRUE(finish(task, 60s));
        // A task that missed the limit has no result to read, so a marker name is returned that
        // makes the caller's comparison fail.
        return task.isFinished() ? task.result() : std::vector<std::string> {"unfinished"};
    }

    std::shared_ptr<RLYRoutePicker> picker = RLYRoutePicker::create();
};

TEST_F(RoutePickerServiceTest, NamesComeFromAKeptWindowThatGoesWhenItListsNothing)
{
    const size_t before = requests();
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(picker->window(), nullptr);
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(requests(), before + 2) << "each empty answer drops the window, so the next builds a new one";

    announce("Kitchen", 1);
    announce("Den", 2);
    auto listed = names();
    // Compared as a set because the order of the names is not part of the rule. The repeated call
    // further down must give the same order too, as it reads the same window.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), (std::set<std::string> {"Kitchen", "Den"}));
    auto kept = picker->window();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(names(), listed);
    EXPECT_EQ(picker->window(), kept);
    // Two requests came from the empty answers and one from the first call that listed something.
    // The last call reused the kept window and added none, which makes 3.
    EXPECT_EQ(requests(), before + 3);
}

TEST_F(RoutePickerServiceTest, ConcurrentRequestsShareOneBuild)
{
    announce("Kitchen", 1);
    const size_t before = requests();
    // Both tasks start before either is run to its end, so the second finds the first one's build
    // under way and has to join it. One request and one shared window are the result.
    auto first = runDetached(RLYRoutePicker::pickerWindow, picker);
    auto second = runDetached(RLYRoutePicker::pickerWindow, picker);
    ASSERT_TRUE(finish(first));
    ASSERT_TRUE(finish(second));
    EXPECT_EQ(first.result(), second.result());
    EXPECT_EQ(requests(), before + 1);
}

TEST_F(RoutePickerServiceTest, HasDevicesOnlyOnceThePickerGrowsPastThirtyFivePoints)
{
    struct Row {
        double height;
        bool expected;
        platform::dispatch::Duration atLeast, atMost;
    };
    // The limit is exclusive: a height of exactly 35 counts as no devices, and that answer comes
    // only after the full 5 s of waiting. At 35.5 the answer is yes and comes without waiting.
    const Row rows[] = {
        {35, false, 5s, 5200ms},
        {35.5, true, 0s, 200ms},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.height);
        auto answer = runDetached(RLYRoutePicker::hasDevicesNoPermissions, picker);
        // The request has to get as far as showing its window before the test can resize it.
        world().runUntilIdle();
        auto temporary = newestPickerWindow();
        ASSERT_NE(temporary, nullptr);
        auto frame = temporary->pickerContentView()->frame();
        frame.size.height = row.height;
        temporary->pickerContentView()->setFrame(frame);
        // Timing starts only after the resize, so the bounds measure the wait for growth and not
        // the building of the window.
        const auto start = world().now();
        ASSERT_TRUE(finish(answer, 10s));
        EXPECT_EQ(answer.result(), row.expected);
        EXPECT_GE(world().now() - start, row.atLeast);
        EXPECT_LE(world().now() - start, row.atMost);
        EXPECT_EQ(newestPickerWindow(), nullptr) << "the temporary window is closed";
        EXPECT_EQ(picker->window(), nullptr) << "and never kept";
    }
}

TEST_F(RoutePickerServiceTest, BrowsingIsReadyWhenSomethingIsListedOrAfterTwoSeconds)
{
    auto empty = runDetached(RLYRoutePicker::startBrowsing, picker);
    const auto start = world().now();
    ASSERT_TRUE(finish(empty, 10s));
    // Nothing is announced yet, so readiness comes from the time limit alone. The upper bound
    // shows that the wait is not prolonged.
    EXPECT_GE(world().now() - start, 2s);
    EXPECT_LT(world().now() - start, 2500ms);

    announce("Kitchen", 1);
    const auto again = world().now();
    auto listed = runDetached(RLYRoutePicker::startBrowsing, picker);
    ASSERT_TRUE(finish(listed, 10s));
    EXPECT_LT(world().now() - again, 200ms);
    EXPECT_NE(picker->window(), nullptr);
}

TEST_F(RoutePickerServiceTest, AWakeOrAStopClosesTheKeptWindowAndTheNextRequestRebuildsIt)
{
    announce("Kitchen", 1);
    ASSERT_EQ(names(), std::vector<std::string> {"Kitchen"});
    // Holding the old window keeps its address in use, so the later comparison with the rebuilt
    // one cannot match by chance.
    auto kept = picker->window();
    // The wake is handled through the run loop, so the window is checked only after the world has
    // run idle. stopBrowsing() below takes effect before it returns.
    platform::appkit::Workspace::shared().postDidWake();
    world().runUntilIdle();
    EXPECT_EQ(picker->window(), nullptr);
    EXPECT_FALSE(platform::appkit::WindowAccessibility::shared().isExposed(*kept));

    ASSERT_EQ(names(), std::vector<std::string> {"Kitchen"});
    EXPECT_NE(picker->window(), kept);
    picker->stopBrowsing();
    EXPECT_EQ(picker->window(), nullptr);

    // A stop while a build runs leaves the build to keep its window.
    auto building = runDetached(RLYRoutePicker::pickerWindow, picker);
    picker->stopBrowsing();
    ASSERT_TRUE(finish(building));
    // The stop found no kept window to close and did not cancel the build, so the window built is
    // the one kept.
    EXPECT_EQ(picker->window(), building.result());
}

TEST_F(RoutePickerServiceTest, APickerThatNeverLoadsAnswersAsOneThatListsNothing)
{
    // A receiver is around, so an empty answer can only come from the picker not loading.
    announce("Kitchen", 1);
    RoutePickerViewControllerClass::shared().setHoldsRequests(true);
    auto listed = runDetached(RLYRoutePicker::deviceNames, picker);
    auto hasDevices = runDetached(RLYRoutePicker::hasDevicesNoPermissions, picker);
    const auto start = world().now();
    ASSERT_TRUE(finish(listed, 30s));
    ASSERT_TRUE(finish(hasDevices, 30s));
    EXPECT_TRUE(listed.result().empty());
    EXPECT_FALSE(hasDevices.result());
    // Both requests began at the same moment, so together they may take one load limit, not two.
    EXPECT_LE(world().now() - start, RLYPickerLoadLimit + 100ms);
    // The held requests are let go late on purpose: a picker that loads after its request has
    // given up must not become the kept window. This also resets the shared object for the tests
    // that follow.
    RoutePickerViewControllerClass::shared().setHoldsRequests(false);
    world().runUntilIdle();
    EXPECT_EQ(picker->window(), nullptr);
}

TEST(RoutePickerDelegateTest, ServesOnlyThisUsersPeersAndEndsWithTheLastClient)
{
    int exits = 0, status = -1, agentEnds = 0;
    auto delegate = RLYRoutePickerServiceDelegate::create({
        .terminateAgent = [&] { ++agentEnds; },
        .exit = [&](int code) {
            ++exits;
            status = code;
        },
        .userID = 501,
    });
    struct Peer {
        int32_t pid;
        uint32_t uid;
        bool accepted;
    };
    // Acceptance needs both a matching user ID and a non-zero pid. Root (0) is refused like any
    // other user, and the right user with pid 0 is refused too.
    const Peer peers[] = {{4242, 501, true}, {4242, 0, false}, {4242, 502, false}, {0, 501, false}};
    for (const auto& peer : peers) {
        SCOPED_TRACE(std::to_string(peer.pid) + "/" + std::to_string(peer.uid));
        EXPECT_EQ(delegate->acceptsPeer(peer.pid, peer.uid), peer.accepted);
    }
    // Two clients: the first to go leaves the service running for the other.
    auto counted = RLYRoutePickerServiceDelegate::create({.terminateAgent = [&] { ++agentEnds; }, .exit = [&](int code) {
        ++exits;
        status = code;
    }});
    // The count goes to 2, then 1, then 0, and only the step to 0 ends the agent and exits. Since
    // the exit hook merely records, the delegate lives on, and the extra clientLeft() shows that a
    // further departure does not exit again.
    counted->clientArrived();
    counted->clientArrived();
    counted->clientLeft();
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(agentEnds, 0);
    counted->clientLeft();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(agentEnds, 1);
    counted->clientLeft();
    EXPECT_EQ(exits, 1) << "the end comes once";
}

} // namespace
