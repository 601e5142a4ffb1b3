// TNBannerUISystemBannerPresenterTests: the phases, the one kept completion and the 0.6 s fallback on the virtual clock.
#include "TNBannerUISystemBannerPresenter.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using TNBannerUI::SystemBannerPresenter;
using TNBannerUI::VolumeSystemBannerContent;
using Phase = SystemBannerPresenter::Phase;

namespace {

VolumeSystemBannerContent volumeAt(double value)
{
    VolumeSystemBannerContent content;
    content.value = value;
    return content;
}

} // namespace

// Walks one presenter through its phases in order, and each step relies on the phase the one
// before left behind. The completion counter is shared, so its total also shows that a refused
// callback did not run later.
TEST(SystemBannerPresenter, DismissalsEndOnceAndOnlyFromShown)
{
    platform::testing::World world;
    auto presenter = SystemBannerPresenter::create();
    int completions = 0;
    EXPECT_FALSE(presenter->dismiss(true, [&] { ++completions; })) << "nothing to take down";

    EXPECT_TRUE(presenter->present(volumeAt(0.5)));
    EXPECT_EQ(presenter->phase.get(), Phase::Shown);
    ASSERT_TRUE(presenter->content.get());
    EXPECT_EQ(presenter->content.get()->value, 0.5);

    EXPECT_TRUE(presenter->dismiss(true, [&] { ++completions; }));
    EXPECT_EQ(presenter->phase.get(), Phase::Dismissing);
    // The refused callback adds 100 instead of 1, so had it replaced the first one or run beside
    // it, the count below would be 100 or 101 and not 1.
    EXPECT_FALSE(presenter->dismiss(true, [&] { completions += 100; })) << "a second dismissal is refused";
    // 599 ms and then 1 ms pin the fallback to exactly 600 ms after the dismissal: still pending
    // one step before, done on the step itself.
    world.advance(599ms);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(presenter->phase.get(), Phase::Dismissing);
    world.advance(1ms);
    EXPECT_EQ(completions, 1) << "the fallback ends the dismissal the view never reported";
    EXPECT_EQ(presenter->phase.get(), Phase::Hidden);
    presenter->finishDismiss();
    EXPECT_EQ(completions, 1) << "whoever comes second finds no completion";

    presenter->present(volumeAt(0.2));
    // The clock is not advanced after this call, so the completion and the Hidden phase must both
    // come from within dismiss itself.
    EXPECT_TRUE(presenter->dismiss(false, [&] { ++completions; }));
    EXPECT_EQ(completions, 2) << "without animation the completion runs at once";
    EXPECT_EQ(presenter->phase.get(), Phase::Hidden);
}

TEST(SystemBannerPresenter, PresentingDuringTheFadeOutDropsTheCompletionAndOutlivesTheFallback)
{
    platform::testing::World world;
    auto presenter = SystemBannerPresenter::create();
    presenter->present(volumeAt(0.5));
    int completions = 0;
    presenter->dismiss(true, [&] { ++completions; });
    world.advance(300ms);
    // Read after the dismissal, so the difference of one checked below comes from present alone.
    const int generation = presenter->dismissGeneration();
    presenter->present(volumeAt(0.7));
    EXPECT_EQ(presenter->dismissGeneration(), generation + 1);
    EXPECT_EQ(presenter->phase.get(), Phase::Shown);
    // The clock now stands 1.3 s after the dismissal, well past the 0.6 s at which its fallback
    // was due.
    world.advance(1s);
    EXPECT_EQ(presenter->phase.get(), Phase::Shown) << "the late fallback leaves the banner up";
    presenter->finishDismiss();
    EXPECT_EQ(presenter->phase.get(), Phase::Shown) << "a late fade-out completion changes nothing while shown";
    EXPECT_EQ(completions, 0) << "the dropped completion is never called";
}

TEST(SystemBannerPresenter, FallbackOfAPresenterThatIsGoneDoesNothing)
{
    platform::testing::World world;
    int completions = 0;
    {
        // The test's only reference ends with this block while the fallback is still pending. The
        // counter is declared outside because the callback captures it by reference.
        auto presenter = SystemBannerPresenter::create();
        presenter->present(volumeAt(0.5));
        presenter->dismiss(true, [&] { ++completions; });
    }
    world.advance(1s);
    EXPECT_EQ(completions, 0);
}
