// ViewFocusRingShadowWindowTests: what a view says of its focus ring and shadow, and hearing the window it is in.
#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewFocusRing.h"
#include "platform/AppKit/ViewShadow.h"
#include "platform/AppKit/ViewWindowObservation.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform::appkit;

TEST(ViewFocusRing, TypeAndShadowAreTheViewsOwnUntilChanged)
{
    auto view = View::create(CGRectMake(0, 0, 20, 20));
    auto other = View::create();
    EXPECT_EQ(focusRingType(*view), FocusRingType::Default);
    setFocusRingType(*view, FocusRingType::None);
    EXPECT_EQ(focusRingType(*view), FocusRingType::None);
    // A second view still at the default shows that the setting is kept per view and not shared.
    EXPECT_EQ(focusRingType(*other), FocusRingType::Default);

    // The shadow is optional: a new view has none, and setting nullopt further down takes it away
    // again.
    EXPECT_FALSE(shadow(*view));
    const platform::graphics::Shadow cast {{0, 2}, 4, platform::graphics::Color::black(0.5)};
    setShadow(*view, cast);
    EXPECT_EQ(shadow(*view), cast);
    setShadow(*view, std::nullopt);
    EXPECT_FALSE(shadow(*view));
}

TEST(ViewFocusRing, MaskChangedReachesWhatCodeInstalled)
{
    auto view = View::create();
    int heard = 0;
    // The handler refers to local variables, so it has to be restored before the test ends.
    noteFocusRingMaskChangedHook().install("test", [&](const auto& previous, View& changed) {
        previous(changed);
        // Adds 1 only if the view passed on is the very one announced; a call for another view
        // would leave the count at 0.
        heard += &changed == view.get();
    });
    noteFocusRingMaskChanged(*view);
    noteFocusRingMaskChangedHook().restore("test");
    // Announced again after the restore; the count staying at 1 shows that the handler is gone.
    noteFocusRingMaskChanged(*view);
    EXPECT_EQ(heard, 1);
}

TEST(ViewWindowObservation, HearsTheWindowAtOnceAndAfterEachRealChange)
{
    // Declared first, so it is destroyed last, after the windows and views that were made while it
    // existed.
    platform::testing::World world;
    auto first = Window::create(CGRectMake(0, 0, 200, 100));
    auto second = Window::create(CGRectMake(0, 0, 200, 100));
    auto parent = View::create(CGRectMake(0, 0, 50, 50));
    auto view = View::create(CGRectMake(0, 0, 10, 10));
    parent->addSubview(view);

    // Raw pointers serve for comparison only; the windows are kept alive by the two local
    // variables.
    std::vector<Window*> heard;
    // The view has a parent but no window yet, so the immediate call made for Initial::Yes records
    // nullptr as the first entry.
    auto observation = ViewWindowObservation::observe(*view, ViewWindowObservation::Initial::Yes,
        [&](const std::shared_ptr<Window>& window) { heard.push_back(window.get()); });
    first->contentView()->addSubview(parent);   // an ancestor moves the view
    first->contentView()->addSubview(parent);   // same window: not heard
    // Takes the view out of its parent and straight into the other window. This is heard once, as
    // the second window, with no nullptr in between.
    second->contentView()->addSubview(view);
    view->removeFromSuperview();
    EXPECT_EQ(heard, (std::vector<Window*> {nullptr, first.get(), second.get(), nullptr}));

    // Ends the observation while its token is still held, so the move into the first window that
    // follows must not add a fifth entry.
    observation->invalidate();
    first->contentView()->addSubview(view);
    EXPECT_EQ(heard.size(), 4u);
}

TEST(ViewWindowObservation, EndsWithItsTokenAndStartsQuietWithoutInitial)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 200, 100));
    auto view = View::create(CGRectMake(0, 0, 10, 10));
    int heard = 0;
    // The view is just as windowless as in the test above, where a nullptr was heard at once; with
    // Initial::No the count stays 0 until it enters the window.
    auto observation = ViewWindowObservation::observe(*view, ViewWindowObservation::Initial::No,
        [&](const std::shared_ptr<Window>&) { ++heard; });
    EXPECT_EQ(heard, 0);
    window->contentView()->addSubview(view);
    EXPECT_EQ(heard, 1);
    // Releasing the token is enough to stop the calls: leaving the window afterwards is a real
    // change, yet the count stays at 1.
    observation.reset();
    view->removeFromSuperview();
    EXPECT_EQ(heard, 1);
}
