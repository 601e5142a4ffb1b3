// X11WindowShowing: a tool's window shown on the X11 display $DISPLAY names for a person to look at, checked to be
// on the screen as drawn, and kept there until the person closes it (or a given number of seconds has passed).
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/X11Display.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"

namespace tools {

// Main thread; the display must be open before the window is made (X11Display::open). `whenShown` runs
// once the window is up (a tool writes its picture then) and answers whether it succeeded. Prints
// "window "<title>" shown as drawn: yes" (or "no") once the server shows it; 0 when it did and
// `whenShown` succeeded.
inline int showUntilClosed(platform::appkit::X11Display& display, platform::appkit::Window& window,
    std::optional<double> closeAfter, const char* program, const std::function<bool()>& whenShown = {})
{
    auto& loop = platform::dispatch::RunLoop::main();
    const auto settle = [&] {
        while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
            == platform::dispatch::RunLoop::Result::HandledSource) {
        }
    };
    const CGRect visible = platform::appkit::Screen::mainScreen()->visibleFrame();
    const CGRect frame = window.frame();
    window.setFrameOrigin(CGPointMake(visible.origin.x + 40, CGRectGetMaxY(visible) - frame.size.height - 40));
    window.makeKeyAndOrderFront();
    settle();
    const bool shownWell = !whenShown || whenShown();
    // The server shows a window in its own time (mapped, exposed, then painted): the comparison may wait for it.
    bool same = false;
    const uint32_t number = window.windowNumber();
    for (int attempt = 0; attempt < 50 && !same; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        settle();
        display.frame();
        auto back = display.capture(number);
        const platform::graphics::Bitmap* drawn = display.drawnBitmap(number);
        if (!back || !drawn)
            continue;
        const int y = back->height() / 2;
        same = back->pixel(back->width() / 4, y) == drawn->pixel(back->width() / 4, y)
            && back->pixel(back->width() * 3 / 4, y) == drawn->pixel(back->width() * 3 / 4, y);
    }
    std::printf("window \"%s\" shown as drawn: %s\n", window.title().c_str(), same ? "yes" : "no");
    std::fflush(stdout);
    const auto started = platform::dispatch::MonotonicClock::now();
    auto watch = platform::dispatch::RunLoopTimer::create(started, std::chrono::milliseconds(100),
        [&](platform::dispatch::RunLoopTimer&) {
            const bool due = closeAfter
                && platform::dispatch::MonotonicClock::now() - started >= std::chrono::duration<double>(*closeAfter);
            if (due || !window.isVisible() || !display.isOpen())
                loop.stop();
        });
    loop.addTimer(watch, platform::dispatch::RunLoop::kCommonModes);
    display.setClosedHandler([program](const std::string& message) { std::fprintf(stderr, "%s: %s\n", program, message.c_str()); });
    loop.run();
    watch->invalidate();
    window.close();
    return same && shownWell ? 0 : 1;
}

} // namespace tools
