// EventSourceTests: the window server's count of the time since the last event of a type.
#include "platform/AppKit/EventSource.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Uptime.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::appkit;

namespace {

// The pointer's presses and the events sent to the application both count,
// each type on its own; a type never seen counts from the system's start.
TEST(EventSource, CountsTheSecondsSinceThePointersPressesAndTheEventsSent)
{
    platform::testing::World world;
    EventSource::resetForTesting();
    const double up = platform::dispatch::systemUptime();
    EXPECT_DOUBLE_EQ(EventSource::secondsSinceLastEventType(EventType::LeftMouseDown), up);

    Pointer::press(0);
    world.advance(250ms);
    Pointer::release(0);
    world.advance(50ms);
    EXPECT_NEAR(EventSource::secondsSinceLastEventType(EventType::LeftMouseDown), 0.3, 1e-9);
    EXPECT_NEAR(EventSource::secondsSinceLastEventType(EventType::LeftMouseUp), 0.05, 1e-9);

    // An event for no window, sent with a timestamp a little in the past.
    const double sentAt = platform::dispatch::systemUptime() - 0.02;
    Application::shared().sendEvent(Event::mouseEvent(EventType::RightMouseDown, CGPointMake(10, 10), 0, sentAt, 0, 1, 1));
    EXPECT_NEAR(EventSource::secondsSinceLastEventType(EventType::RightMouseDown), 0.02, 1e-9);
    EXPECT_NEAR(EventSource::secondsSinceLastEventType(EventType::LeftMouseDown), 0.3, 1e-9);
    EventSource::resetForTesting();
}

} // namespace
