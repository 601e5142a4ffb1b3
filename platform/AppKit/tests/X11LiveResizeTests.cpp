// X11LiveResizeTests: which edges a press in a window's resize areas moves, and a live resize driven by a press,
// drags and the release as the display hands them over, the window having the last word on its size; no server.
#include "platform/AppKit/X11LiveResize.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace platform::appkit;

namespace {

// Takes no width past 320 and counts what it heard.
class NarrowWindow : public Window {
public:
    using Window::Window;
    void windowWillStartLiveResize() override { ++starts; }
    CGSize windowWillResize(CGSize proposed) override
    {
        proposals.push_back(proposed);
        return CGSizeMake(std::min<CGFloat>(proposed.width, 320), proposed.height);
    }
    void windowDidEndLiveResize() override { ++ends; }
    int starts = 0, ends = 0;
    std::vector<CGSize> proposals;
};

Event pointer(EventType type, CGPoint inWindow, const Window& window)
{
    return Event::mouseEvent(type, inWindow, 0, 0, window.windowNumber(), 1, type == EventType::LeftMouseDown ? 1.f : 0.f);
}

} // namespace

TEST(X11LiveResize, APressMovesTheEdgesOfTheBandItIsInAndTheCornerTakesTheAdjacentOne)
{
    platform::testing::World world;
    // The platform's areas: bands of 3 points, corners 12 long.
    auto window = Window::create(CGRectMake(100, 100, 300, 200), kWindowStyleMaskBorderless | kWindowStyleMaskResizable);
    using Edges = X11LiveResize::Edges;
    struct Case {
        const char* name;
        CGPoint at;
        Edges edges;
    };
    const Case cases[] = {
        {"inside", {150, 100}, {}},
        {"right band", {298, 100}, {.right = true}},
        {"left band", {1, 100}, {.left = true}},
        {"top band", {150, 198}, {.top = true}},
        {"bottom band", {150, 1}, {.bottom = true}},
        {"right band near the top: the corner", {298, 192}, {.right = true, .top = true}},
        {"bottom band near the left: the corner", {8, 1}, {.left = true, .bottom = true}},
        {"outside", {310, 100}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11LiveResize::edgesAt(*window, c.at), c.edges);
    }
    auto fixed = Window::create(CGRectMake(100, 100, 300, 200), kWindowStyleMaskBorderless);
    EXPECT_FALSE(X11LiveResize::edgesAt(*fixed, CGPointMake(298, 100)).any()) << "not resizable";
    auto titled = Window::create(CGRectMake(100, 100, 300, 200), kWindowStyleMaskTitled | kWindowStyleMaskResizable);
    EXPECT_FALSE(X11LiveResize::edgesAt(*titled, CGPointMake(298, 100)).any()) << "the window manager's";
}

TEST(X11LiveResize, APressDragsAndTheReleaseMakeOneLiveResizeWhoseSizeTheWindowAnswers)
{
    platform::testing::World world;
    auto window = Window::create<NarrowWindow>(CGRectMake(100, 100, 300, 200), kWindowStyleMaskBorderless | kWindowStyleMaskResizable);
    X11LiveResize resize;
    // From the right edge at (398, 200) on the screen.
    ASSERT_TRUE(resize.handle(*window, pointer(EventType::LeftMouseDown, CGPointMake(298, 100), *window), CGPointMake(398, 200)));
    EXPECT_TRUE(window->inLiveResize());
    EXPECT_TRUE(resize.handle(*window, pointer(EventType::LeftMouseDragged, CGPointMake(308, 100), *window), CGPointMake(408, 210)));
    EXPECT_TRUE(CGRectEqualToRect(window->frame(), CGRectMake(100, 100, 310, 200))) << "the right edge only";
    EXPECT_TRUE(resize.handle(*window, pointer(EventType::LeftMouseDragged, CGPointMake(348, 100), *window), CGPointMake(448, 200)));
    EXPECT_EQ(window->frame().size.width, 320) << "the window's answer to 350";
    ASSERT_EQ(window->proposals.size(), 2u);
    EXPECT_EQ(window->proposals[1].width, 350) << "proposed from where the drag began";
    EXPECT_TRUE(resize.handle(*window, pointer(EventType::LeftMouseUp, CGPointMake(348, 100), *window), CGPointMake(448, 200)));
    EXPECT_FALSE(window->inLiveResize());
    EXPECT_EQ(window->starts, 1);
    EXPECT_EQ(window->ends, 1);

    // Afterwards the pointer is the views' again: a press inside, its drag and release are not taken.
    EXPECT_FALSE(resize.handle(*window, pointer(EventType::LeftMouseDown, CGPointMake(150, 100), *window), CGPointMake(250, 200)));
    EXPECT_FALSE(resize.handle(*window, pointer(EventType::LeftMouseDragged, CGPointMake(160, 100), *window), CGPointMake(260, 200)));
    EXPECT_FALSE(resize.handle(*window, pointer(EventType::LeftMouseUp, CGPointMake(160, 100), *window), CGPointMake(260, 200)));
    EXPECT_EQ(window->starts, 1);
}
