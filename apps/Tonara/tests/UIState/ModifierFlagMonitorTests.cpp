// ModifierFlagMonitorTests: the value after events and polls, and when polling runs, on the virtual clock.
#include "ModifierFlagMonitor.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AppKit/Event.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/EventTap.h"

using namespace std::chrono_literals;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::system::EventTaps;

namespace {

// The flags are the one thing that differs between the tests' key events. The same event can go to
// the local monitors or, through deliverToOtherApplications, stand for a key change in another
// application.
Event flagsChanged(uint64_t flags)
{
    return Event::keyEvent(EventType::FlagsChanged, {}, flags, 0, 0, "", "", false, 56);
}

Event mouse(EventType type)
{
    return Event::mouseEvent(type, {10, 10}, 0, 0, 1, 1, 1);
}

void postMenuTracking(const char* name)
{
    platform::observation::NotificationCenter::defaultCenter().post(name);
}

class ModifierFlagMonitorTest : public ::testing::Test {
protected:
    // The monitor is released before the session flags return to 0, so the fixture's own monitor
    // can't take that change for input. The flags are process-wide and would otherwise carry over
    // into the next test.
    ~ModifierFlagMonitorTest() override
    {
        monitor.reset();
        EventTaps::shared().setModifierFlags(0);
    }

    // Declared before the monitor, so the virtual clock is in place when the monitor is created
    // and is still there when it is destroyed.
    platform::testing::World world;
    std::shared_ptr<ModifierFlagMonitor> monitor = ModifierFlagMonitor::create();
};

} // namespace

TEST_F(ModifierFlagMonitorTest, AnEventIsTakenUnmaskedAndAPollKeepsOnlyTheFourKeys)
{
    std::vector<uint64_t> heard;
    auto token = monitor->modifiersPressed.publisher().sink([&](uint64_t flags) { heard.push_back(flags); });
    // Drops anything the sink received merely for subscribing, so the list holds later changes and
    // can be compared whole at the end.
    heard.clear();

    // 0x102 lies outside the four modifier masks. An event's flags keep these bits and a poll's
    // flags lose them, which is how the two paths are told apart below.
    const uint64_t shiftWithDeviceBits = ModifierFlagMonitor::kShiftKeyMask | 0x102;
    auto passed = Event::passLocalMonitors(flagsChanged(shiftWithDeviceBits));
    ASSERT_TRUE(passed) << "the event goes on";
    EXPECT_EQ(passed->modifierFlags, shiftWithDeviceBits);
    EXPECT_EQ(monitor->modifiersPressed.get(), shiftWithDeviceBits);
    (void)Event::passLocalMonitors(flagsChanged(shiftWithDeviceBits));
    EXPECT_EQ(heard.size(), 1u) << "an equal value is not assigned again";

    // Shift alone in an open menu: the poll gives the bare Shift bit.
    EventTaps::shared().setModifierFlags(ModifierFlagMonitor::kShiftKeyMask | 0x102);
    // Starts the polling; the 100ms that follow are enough for a poll to read the session flags.
    // Those still hold Shift with 0x102, so a bare Shift value can only have come from the masked
    // poll.
    postMenuTracking(ModifierFlagMonitor::kMenuDidBeginTrackingNotification);
    world.advance(100ms);
    EXPECT_EQ(monitor->modifiersPressed.get(), ModifierFlagMonitor::kShiftKeyMask);

    EventTaps::shared().setModifierFlags(
        ModifierFlagMonitor::kCommandKeyMask | ModifierFlagMonitor::kOptionKeyMask | ModifierFlagMonitor::kControlKeyMask);
    world.advance(100ms);
    // Command, Option and Control together make 0x1C0000, so the poll keeps these three as well as
    // Shift.
    EXPECT_EQ(monitor->modifiersPressed.get(), 0x1C0000u);
    postMenuTracking(ModifierFlagMonitor::kMenuDidEndTrackingNotification);
    // The whole history is one value from the events and two from the polls. The repeated event
    // and the end of tracking add nothing to it.
    EXPECT_EQ(heard, (std::vector<uint64_t>{shiftWithDeviceBits, ModifierFlagMonitor::kShiftKeyMask, 0x1C0000u}));
}

TEST_F(ModifierFlagMonitorTest, AKeyReleasedInAnotherApplicationIsClearedByTheGlobalMonitor)
{
    (void)Event::passLocalMonitors(flagsChanged(ModifierFlagMonitor::kOptionKeyMask));
    ASSERT_TRUE(monitor->optionKeyDown());
    Event::deliverToOtherApplications(flagsChanged(0));
    // The delivery to other applications is followed by a run of the queued work, so the value is
    // read after the global monitor has had its turn.
    world.runUntilIdle();
    EXPECT_EQ(monitor->modifiersPressed.get(), 0u);
    EXPECT_FALSE(monitor->optionKeyDown());
}

TEST_F(ModifierFlagMonitorTest, PollingRunsFromADragOrTheFirstMenuUntilAMouseUpOrTheLastMenuEnds)
{
    enum Step { Drag, MouseUp, Begin, End };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        // Runs parallel to the steps: entry i is the polling state expected just after step i, so
        // both lists must have the same length.
        std::vector<bool> pollingAfter;
    };
    // Menus are counted: Begin, Begin, End, End goes 1, 2, 1, 0 and polling stops at 0. An End at
    // 0 must leave the count at 0. If it went to -1, the next Begin would reach 0 rather than 1
    // and would not count as the first menu.
    const Row rows[] = {
        {"a drag polls until the mouse-up", {Drag, MouseUp}, {true, false}},
        {"repeated drags keep one task, which the mouse-up stops", {Drag, Drag, Drag, MouseUp}, {true, true, true, false}},
        {"nested menus poll until both have ended", {Begin, Begin, End, End}, {true, true, true, false}},
        {"a mouse-up stops polling while a menu tracks", {Begin, MouseUp, End, Begin}, {true, false, false, true}},
        {"the end of tracking stops polling during a drag", {Drag, Begin, End, Drag}, {true, true, false, true}},
        {"a menu's end without its beginning is not counted", {End, Begin, End}, {false, true, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row gets a monitor of its own, so a menu count or a running poll left by one row
        // can't change the next.
        monitor = ModifierFlagMonitor::create();
        uint64_t session = 0;
        for (size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE(i);
            switch (row.steps[i]) {
            case Drag: (void)Event::passLocalMonitors(mouse(EventType::LeftMouseDragged)); break;
            case MouseUp: (void)Event::passLocalMonitors(mouse(EventType::LeftMouseUp)); break;
            case Begin: postMenuTracking(ModifierFlagMonitor::kMenuDidBeginTrackingNotification); break;
            case End: postMenuTracking(ModifierFlagMonitor::kMenuDidEndTrackingNotification); break;
            }
            EXPECT_EQ(monitor->isPolling(), row.pollingAfter[i]);
            // Whatever task still runs shows: a stray one would take the keyboard's new state.
            const uint64_t before = monitor->modifiersPressed.get();
            // The keyboard state alternates between Shift and Command, so the step after a polled
            // one offers a value the monitor does not hold yet. In the first row the drag polls
            // Shift; after the mouse-up Command is offered, and the monitor must still say Shift.
            session = session == ModifierFlagMonitor::kShiftKeyMask ? ModifierFlagMonitor::kCommandKeyMask : ModifierFlagMonitor::kShiftKeyMask;
            EventTaps::shared().setModifierFlags(session);
            world.advance(100ms);
            EXPECT_EQ(monitor->modifiersPressed.get(), row.pollingAfter[i] ? session : before);
        }
        (void)Event::passLocalMonitors(mouse(EventType::LeftMouseUp));
    }
}

TEST_F(ModifierFlagMonitorTest, AReleasedMonitorStopsPollingAndHearsNothingMore)
{
    postMenuTracking(ModifierFlagMonitor::kMenuDidBeginTrackingNotification);
    ASSERT_TRUE(monitor->isPolling());
    // The weak pointer shows whether the polling task or an observer holds a strong reference. If
    // either did, the reset below would not destroy the monitor and polling would go on.
    std::weak_ptr<ModifierFlagMonitor> weak = monitor;
    monitor.reset();
    EXPECT_TRUE(weak.expired());
    postMenuTracking(ModifierFlagMonitor::kMenuDidEndTrackingNotification);
    (void)Event::passLocalMonitors(flagsChanged(ModifierFlagMonitor::kShiftKeyMask));
    (void)Event::passLocalMonitors(mouse(EventType::LeftMouseDragged));
    // Nothing is expected of the steps after the release except that they run through: the
    // notification, the events and the 300ms would reach a destroyed monitor if a registration or
    // the poll had outlived it.
    world.advance(300ms);
}
