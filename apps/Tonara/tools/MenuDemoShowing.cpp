/*
 * Drains the main run loop, paints a menu's window into a bitmap and checks what an X11 server
 * shows against what was drawn. A caller opens the display first, since showing and staying both
 * need one, then compares, and finally waits on the run loop until the menu or the display is
 * gone. The functions keep no state of their own between calls, but they share the main run loop,
 * which the last step stops from a timer.
 */
#include "MenuDemoShowing.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"

namespace tools {

using platform::graphics::Bitmap;

void runMainQueue()
{
    auto& loop = platform::dispatch::RunLoop::main();
    for (int turn = 0; turn < 1000; ++turn) {
        // The deadline is the present moment, so a turn never waits for work to arrive. Any result
        // but a handled source ends the drain, and the turn limit keeps work that requeues itself
        // from holding the caller for good.
        if (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
            != platform::dispatch::RunLoop::Result::HandledSource)
            return;
    }
}

std::optional<Bitmap> pictureOf(platform::appkit::Window& window)
{
    const CGRect area = window.frame();
    // One pixel a point, with fractions dropped: a width of 200.5 gives 200 pixels.
    auto bitmap = Bitmap::create(int(area.size.width), int(area.size.height));
    if (!bitmap)
        return std::nullopt;
    platform::graphics::CairoDrawingContext context(*bitmap);
    // The call takes an area of the screen, not the window, which only supplies the frame.
    platform::appkit::drawWindows(context, area);
    return std::move(*bitmap);
}

bool write(const Bitmap& picture, const char* folder, const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    if (auto written = picture.writePNG(path); !written) {
        std::fprintf(stderr, "tonara-menus: %s\n", written.error().message.c_str());
        return false;
    }
    std::printf("picture %s %d × %d\n", name.c_str(), picture.width(), picture.height());
    return true;
}

// The server shows a window in its own time, so the comparison is given a couple of seconds to hold.
bool showOnDisplay(platform::appkit::X11Display& display, platform::appkit::Window& window, const std::string& title)
{
    bool same = false;
    // Up to 50 attempts with 49 pauses of 40 ms between them wait 1.96 s in all, besides the work
    // itself. The first attempt starts without a pause.
    for (int attempt = 0; attempt < 50 && !same; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        // Queued work runs before the frame, so its changes are in the drawing, and the capture
        // follows the frame it is compared with.
        runMainQueue();
        display.frame();
        auto back = display.capture(window.windowNumber());
        const Bitmap* drawn = display.drawnBitmap(window.windowNumber());
        if (!back || !drawn || back->width() == 0)
            continue;
        const int y = back->height() / 2;
        // Two pixels at half height stand for the whole window and must match exactly. A capture
        // of 200 by 100 is compared at (50, 50) and (150, 50).
        same = back->pixel(back->width() / 4, y) == drawn->pixel(back->width() / 4, y)
            && back->pixel(back->width() * 3 / 4, y) == drawn->pixel(back->width() * 3 / 4, y);
    }
    std::printf("x11 \"%s\" shown as drawn: %s\n", title.c_str(), same ? "yes" : "no");
    return same;
}

void stayWhileOpen(platform::appkit::X11Display& display, const platform::appkit::MenuTrackingSession& session)
{
    // The callback holds references to the parameters and fires at once, then every 100 ms. It is
    // invalidated before the function returns, so it cannot run on references that are gone.
    auto watch = platform::dispatch::RunLoopTimer::create(platform::dispatch::MonotonicClock::now(), std::chrono::milliseconds(100),
        [&](platform::dispatch::RunLoopTimer&) {
            if (!session.isTracking() || !display.isOpen())
                platform::dispatch::RunLoop::main().stop();
        });
    platform::dispatch::RunLoop::main().addTimer(watch, platform::dispatch::RunLoop::kCommonModes);
    platform::dispatch::RunLoop::main().run();
    watch->invalidate();
}

// True does not mean that a display was set: without `x11` the argument is left untouched, so
// callers must test it before use.
bool openDemoDisplay(bool x11, std::shared_ptr<platform::appkit::X11Display>& display)
{
    if (!x11)
        return true;
    auto opened = platform::appkit::X11Display::open("");
    if (!opened) {
        std::fprintf(stderr, "tonara-menus: %s\n", opened.error().message.c_str());
        return false;
    }
    display = *opened;
    return true;
}

} // namespace tools
