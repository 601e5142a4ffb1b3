// MarkupFlexHostViewPreviewTests: the hover a host emulates in design-time previews, its tracking and debug lines, and
// nothing of it outside previews. The process reads its preview flag once: the preview case runs in a process of its own.
#include "MarkupFlexHostView.h"

#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/Event.h"
#include "platform/System/testing/ProgramRun.h"

#include "LayerPaintingFixtures.h"
#include "MWDebugCenter.h"
#include "QXWindow.h"

#include <gtest/gtest.h>

using namespace layerpainting;
using platform::appkit::View;

namespace {

// Making one turns the "Tonara" debugger on, so that lines are kept. They live in the shared
// center and not in the object, which is why lines() is static and reads the whole process's log.
struct Previewing {
    Previewing() { MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active); }
    static std::vector<std::string> lines() { return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->lines(); }
};

// The point is in the window's coordinates, as the "win=(20, 50)" line checked below shows.
platform::appkit::Event movedTo(CGPoint point)
{
    return platform::appkit::Event::mouseEvent(platform::appkit::EventType::MouseMoved, point, 0, 0, 0, 0, 0);
}

bool logged(const std::string& start)
{
    for (const auto& line : Previewing::lines()) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. Callers can leave out the end of a line, as with "HoverDiag win=(20, 50)
        // local=", whose local point is not checked.
        if (line.rfind(start, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

TEST(MarkupFlexHostViewPreview, TheHoveredViewFollowsThePointerAndEachChangeIsLogged)
{
    // Starts this same test program again with the variable already in its environment. The filter
    // picks the one case, and its DISABLED_ prefix keeps it out of ordinary runs, so the second
    // option is needed to run it.
    const auto run = platform::system::testing::runProgram(std::filesystem::read_symlink("/proc/self/exe").string(),
        {{"--gtest_filter=MarkupFlexHostViewPreview.DISABLED_InAPreviewHost", "--gtest_also_run_disabled_tests"},
            {"XCODE_RUNNING_FOR_PREVIEWS=1"}});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
}

// Run by the test above, in a process of its own that runs for previews.
TEST(MarkupFlexHostViewPreview, DISABLED_InAPreviewHost)
{
    // Stops at once when the case is started by hand without the variable, where every later
    // expectation would mislead.
    ASSERT_NE(std::getenv("XCODE_RUNNING_FOR_PREVIEWS"), nullptr);
    Previewing previewing;
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    auto host = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 200, 100));
    // Only the left view has a qxViewName. The log falls back to the class name for the right one,
    // hence "left -> QXDrawView" further down.
    auto left = makeView<QXDrawView>("QXDrawView", Dictionary{{"qxViewName", "left"}}, CGRectMake(0, 0, 100, 100));
    auto right = makeView<QXDrawView>("QXDrawView", {}, CGRectMake(100, 0, 100, 100));
    host->addSubview(left);
    host->addSubview(right);
    // Turned off before the host enters the window, so that finding animations on afterwards shows
    // the host did it.
    left->vlHelper().setAnimDisabled(true);
    window->contentView()->addSubview(host);

    ASSERT_TRUE(host->previewTrackingArea());
    EXPECT_EQ(host->previewTrackingArea()->options, 643u);
    EXPECT_EQ(host->trackingAreas().size(), 1u);
    EXPECT_TRUE(logged("QX preview hover tracking enabled"));
    EXPECT_FALSE(left->vlHelper().animDisabled()) << "animations on in previews";
    // A second update must replace the area: the count stays at 1, where adding without removing
    // would give 2.
    host->updateTrackingAreas();
    EXPECT_EQ(host->trackingAreas().size(), 1u) << "the area is made again, not added twice";

    EXPECT_TRUE(window->acceptsMouseMovedEvents());

    // The pointer comes in over the left view, moves to the right one and leaves.
    window->sendEvent(movedTo(CGPointMake(20, 50)));
    EXPECT_EQ(host->previewHoverView(), left);
    EXPECT_TRUE(left->vlHelper().mouseOver());
    EXPECT_TRUE(logged("QX preview hover: none -> left"));
    EXPECT_TRUE(logged("HoverDiag win=(20, 50) local="));
    window->sendEvent(movedTo(CGPointMake(150, 50)));
    EXPECT_EQ(host->previewHoverView(), right);
    EXPECT_FALSE(left->vlHelper().mouseOver());
    EXPECT_TRUE(right->vlHelper().mouseOver());
    EXPECT_TRUE(logged("QX preview hover: left -> QXDrawView"));
    // x = 250 lies beyond the 200 points of the window, so no view is under the pointer and the
    // hover ends with "none".
    window->sendEvent(movedTo(CGPointMake(250, 50)));
    EXPECT_EQ(host->previewHoverView(), nullptr);
    EXPECT_FALSE(right->vlHelper().mouseOver());
    EXPECT_TRUE(logged("QX preview hover: QXDrawView -> none"));
    // Brings the hover back on purpose, so that the move to the other window has something to
    // clear.
    window->sendEvent(movedTo(CGPointMake(150, 50)));
    ASSERT_EQ(host->previewHoverView(), right) << "in again";

    // In a runtime window the window's own hover serves.
    auto runtimeWindow = platform::appkit::Window::create<QXWindow>(CGRectMake(0, 0, 200, 100));
    // Adding the host here takes it out of the plain window. The area, the hovered view and its
    // mouse-over state must all go with that move, without another pointer event.
    runtimeWindow->contentView()->addSubview(host);
    EXPECT_FALSE(host->previewTrackingArea());
    EXPECT_TRUE(host->trackingAreas().empty());
    EXPECT_EQ(host->previewHoverView(), nullptr);
    EXPECT_FALSE(right->vlHelper().mouseOver());
    EXPECT_TRUE(logged("QX preview hover tracking disabled"));
}

TEST(MarkupFlexHostViewPreview, OutsidePreviewsNothingIsTracked)
{
    // The expectations below hold only without the variable, so a run that inherited it stops
    // here.
    ASSERT_EQ(std::getenv("XCODE_RUNNING_FOR_PREVIEWS"), nullptr);
    Previewing previewing;
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    auto host = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 200, 100));
    auto child = makeView<QXDrawView>("QXDrawView", {}, CGRectMake(0, 0, 100, 100));
    host->addSubview(child);
    window->contentView()->addSubview(host);
    EXPECT_FALSE(window->acceptsMouseMovedEvents()) << "nothing asked of the window outside previews";
    // Turned on by hand so that moved events are not held back by the window. The silence below is
    // then the host's own doing.
    window->setAcceptsMouseMovedEvents(true);
    window->sendEvent(movedTo(CGPointMake(20, 50)));
    // Also hands the host an event directly, past the window's delivery, so its handler is tried
    // even though it has no tracking area.
    host->mouseMoved(movedTo(CGPointMake(30, 50)));
    EXPECT_TRUE(host->trackingAreas().empty());
    EXPECT_EQ(host->previewHoverView(), nullptr);
    EXPECT_FALSE(child->vlHelper().mouseOver());
    // The debugger is active, so an empty log means nothing was written. The preview case logs in
    // its own process and cannot add lines here.
    EXPECT_TRUE(Previewing::lines().empty());
}
