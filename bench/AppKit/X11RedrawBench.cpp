// X11RedrawBench: what X11Display's frame costs for a 700 × 500 window whose one row changed, and whose every row
// changed, at 1× and 2×, against a plain cairo fill of the window's pixels put to an X11 window, in the same run.
#include "bench/BenchmarkRatios.h"

#include "platform/AppKit/Window.h"
#include "platform/AppKit/X11Display.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::appkit;
using platform::graphics::Bitmap;
using platform::graphics::Color;

constexpr CGFloat kWidth = 700;
constexpr CGFloat kHeight = 500;
constexpr int kRows = 20;

// Holds the one Xvfb server of the run. The pointer is null until main() fills it, and both
// showAt() and the cairo reference dereference it unchecked, so benchmarks may run only between
// main()'s assignment and its reset().
std::unique_ptr<platform::graphics::testing::XvfbServer>& server()
{
    static std::unique_ptr<platform::graphics::testing::XvfbServer> xvfb;
    return xvfb;
}

// Rows of a list: a band each, one shade per row, which a change flips.
class RowsView : public View {
public:
    using View::View;
    void drawRect(platform::graphics::DrawingContext& context, CGRect) const override
    {
        // 500 / 20 gives bands of 25, each inset by 2 above and below: row 7 starts at 175 and
        // fills from 177 to 198.
        const CGFloat height = bounds().size.height / kRows;
        for (int row = 0; row < kRows; ++row) {
            const double shade = shades[size_t(row)] ? 0.55 : 0.85;
            context.setFillColor(Color {shade, shade, 0.9, 1});
            context.beginPath();
            context.addRect(CGRectMake(8, row * height + 2, bounds().size.width - 16, height - 4));
            context.fillPath();
        }
    }
    // Flipping an entry doesn't invalidate the view by itself; whoever changes it calls
    // setNeedsDisplay() before the next frame, as redraw() does.
    std::vector<bool> shades = std::vector<bool>(kRows, false);
};

struct Shown {
    std::shared_ptr<X11Display> display;
    std::shared_ptr<Window> window;
    std::shared_ptr<RowsView> rows;
};

// Opens a display at the given scale, shows the window and runs one frame, so that the first full
// drawing is paid before any timing starts. The result shares ownership of all three objects with
// the caller.
Shown showAt(int scale)
{
    // Set before the display opens; the final 1 overwrites the value an earlier run left, so the
    // run at 2 isn't stuck with the 1 of the run before it.
    setenv("GDK_SCALE", std::to_string(scale).c_str(), 1);
    auto display = X11Display::open(server()->displayName());
    // Ends the whole program, not just this benchmark.
    if (!display) {
        std::fprintf(stderr, "X11RedrawBench: %s\n", display.error().message.c_str());
        std::exit(1);
    }
    auto window = Window::create(CGRectMake(0, 0, kWidth, kHeight), kWindowStyleMaskBorderless);
    auto rows = std::make_shared<RowsView>(CGRectMake(0, 0, kWidth, kHeight));
    window->contentView()->addSubview(rows);
    window->orderFrontRegardless();
    (*display)->frame();
    return {*display, window, rows};
}

// The server has done all that was asked of it.
void sync(xcb_connection_t* connection)
{
    // An X server handles one connection's requests in order, so the reply to this cheap query
    // arrives only after everything sent earlier was processed. The reply is allocated by xcb and
    // owned here; free() accepts the null of a failed call.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void BM_cairoFillBlit(benchmark::State& state)
{
    // The bitmap is sized in pixels, not points: at scale 2 it is 1400 × 1000, the extent of the
    // scaled window.
    const int scale = int(state.range(0));
    auto window = platform::graphics::X11Window::open(server()->displayName(), int(kWidth) * scale, int(kHeight) * scale, "blit");
    auto bitmap = Bitmap::create(int(kWidth) * scale, int(kHeight) * scale);
    if (!window || !bitmap) {
        state.SkipWithError("no window");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        platform::graphics::CairoDrawingContext context(*bitmap);
        context.setFillColor(flip ? Color {0.55, 0.55, 0.9, 1} : Color {0.85, 0.85, 0.9, 1});
        context.beginPath();
        context.addRect(CGRectMake(0, 0, bitmap->width(), bitmap->height()));
        context.fillPath();
        if (!(*window)->present(*bitmap)) {
            state.SkipWithError("present failed");
            return;
        }
        // Alternates the shade so that successive frames never hold the same pixels.
        flip = !flip;
    }
}

// Times one change, from marking the view to the server having processed the frame. Both variants
// invalidate the whole view and so differ only in how many shades flipped.
void redraw(benchmark::State& state, bool everyRow)
{
    Shown shown = showAt(int(state.range(0)));
    for (auto _ : state) {
        if (everyRow) {
            for (int row = 0; row < kRows; ++row)
                shown.rows->shades[size_t(row)] = !shown.rows->shades[size_t(row)];
        } else {
            shown.rows->shades[7] = !shown.rows->shades[7];
        }
        shown.rows->setNeedsDisplay(true);
        shown.display->frame();
        sync(shown.display->connection());
    }
    // Read before the closing frame() below, so that the counters describe the last timed frame
    // and not the one that follows orderOut().
    state.counters["rows_sent"] = double(shown.display->rowsSentLastFrame());
    state.counters["shm"] = shown.display->usesSharedMemory() ? 1 : 0;
    shown.window->orderOut();
    shown.display->frame();
    shown.display->close();
}

void BM_redrawOneRow(benchmark::State& state) { redraw(state, false); }
void BM_redrawEveryRow(benchmark::State& state) { redraw(state, true); }

// The reference first: a ratio needs the reference timed before it.
BENCHMARK(BM_cairoFillBlit)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);
// The arguments and clock match the reference's, because the lookup in main() reuses everything
// after the benchmark's name.
BENCHMARK(BM_redrawOneRow)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_redrawEveryRow)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Large enough for the window at 2×, 1400 × 1000.
    auto started = platform::graphics::testing::XvfbServer::start(1600, 1200);
    if (!started) {
        std::fprintf(stderr, "X11RedrawBench: %s\n", started.error().message.c_str());
        return 1;
    }
    server() = std::move(*started);
    const int result = tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        // Keeps the suffix from the first slash: "BM_redrawOneRow/2/real_time" is measured against
        // "BM_cairoFillBlit/2/real_time", the same scale. The reference itself gets an empty name
        // and thus no ratio.
        const size_t arguments = run.find('/');
        if (run.starts_with("BM_cairoFillBlit") || arguments == std::string::npos)
            return {};
        return {"BM_cairoFillBlit" + run.substr(arguments), "fill_and_blit"};
    }, tonara::bench::RatioClock::Real);
    // Only after the last benchmark, since each one opens its own connection to this server.
    server().reset();
    return result;
}
