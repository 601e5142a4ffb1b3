// VolumeSliderMouseUpHandlerTests: the release removes the slider's monitor at once and clears the interaction flag
// one main-queue turn later; the event always passes on unchanged, with the slider there or gone.
#include "VolumeSliderMouseUpHandler.h"

#include <gtest/gtest.h>

#include "VolumeEnvironment.h"
#include "platform/Dispatch/testing/World.h"

using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

Event release()
{
    // expectSame() repeats the type, position, time and window number given here, so change the
    // two together.
    return Event::mouseEvent(EventType::LeftMouseUp, {12, 7}, 0, 3.5, 4, 1, 0);
}

// An empty optional means the event was swallowed. The assertion leaves only this helper, so the
// calling test goes on after a failure.
void expectSame(const std::optional<Event>& passed)
{
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->type, EventType::LeftMouseUp);
    EXPECT_EQ(passed->locationInWindow.x, 12);
    EXPECT_EQ(passed->timestamp, 3.5);
    EXPECT_EQ(passed->windowNumber, 4u);
}

} // namespace

TEST(VolumeSliderMouseUpHandler, TheReleaseRemovesTheMonitorAndClearsTheFlagOnALaterTurn)
{
    platform::testing::World world;
    auto slider = std::make_shared<TNQXVolumeSliderMouseUpMonitoring>();
    int heard = 0;
    // The wrapper counts deliveries and returns the handler's own result, so what comes out is
    // still the handler's doing.
    slider->mouseUpMonitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskLeftMouseUp,
        [&heard, handler = volumeSliderMouseUpHandler(slider)](const Event& event) {
            ++heard;
            return handler(event);
        });
    VolumeEnvironment::shared().volumeSliderInteractionActive = true;

    expectSame(Event::passLocalMonitors(release()));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(slider->mouseUpMonitor, nullptr);
    EXPECT_TRUE(VolumeEnvironment::shared().volumeSliderInteractionActive)
        << "the change the release caused still counts as the slider's";
    EXPECT_TRUE(VolumeEnvironment::shared().isSliderAdjusting());
    // Clearing the flag is queued by the release, so it shows only once the queue has run.
    world.runUntilIdle();
    EXPECT_FALSE(VolumeEnvironment::shared().volumeSliderInteractionActive);

    // With no monitor left the event must still come through, and the count stays at 1.
    expectSame(Event::passLocalMonitors(release()));
    EXPECT_EQ(heard, 1) << "the monitor went";
}

TEST(VolumeSliderMouseUpHandler, WithTheSliderGoneTheEventOnlyPassesOn)
{
    platform::testing::World world;
    auto slider = std::make_shared<TNQXVolumeSliderMouseUpMonitoring>();
    const auto handler = volumeSliderMouseUpHandler(slider);
    // This was the only other owner. If the handler kept the slider alive, the flag would be
    // cleared below and the test would fail.
    slider.reset();
    VolumeEnvironment::shared().volumeSliderInteractionActive = true;
    expectSame(handler(release()));
    world.runUntilIdle();
    EXPECT_TRUE(VolumeEnvironment::shared().volumeSliderInteractionActive) << "nobody to end the interaction for";
    // The environment is shared across tests and nothing else ends this interaction, so the flag
    // is put back by hand.
    VolumeEnvironment::shared().volumeSliderInteractionActive = false;
}
