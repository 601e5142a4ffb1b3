// PopoverWidthAnimationBench: one frame of the main popover's width animation on a real X11 display (a private
// Xvfb), at 1× and 2×: the body glide's step (the width eased on, the content laid out for it), the width followers
// told, the window drawn and what changed sent to the server; against a plain cairo fill and blit of the popover's
// size in the same run. "frames_per_second" is how many such frames a second the step holds; the animation needs 60.
#include "bench/BenchmarkRatios.h"

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/X11Display.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Value.h"
#include "platform/QuartzCore/DisplayLink.h"
#include "platform/QuartzCore/MediaTime.h"

#include "ApplicationDrawing.h"
#include "MarkupInfoValues.h"
#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"
#include "QXModelBase.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXWidthProgress.h"
#include "WindowMode.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <unistd.h>

namespace {

using platform::foundation::Value;
using namespace platform::appkit;

constexpr CGFloat kBodyHeight = 280;

std::unique_ptr<platform::graphics::testing::XvfbServer>& server()
{
    static std::unique_ptr<platform::graphics::testing::XvfbServer> xvfb;
    return xvfb;
}

// The server has done all that was asked of it.
void sync(xcb_connection_t* connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

class MainModel : public QXModelBase {
public:
    std::string className() const override { return "TNQXMainModel"; }
};

MarkupDictionary section(const char* name, uint32_t hex, double height)
{
    return MarkupDictionary {
        {"nsClass", Value(QXClass("QXDrawView"))},
        {"qxViewName", Value(name)},
        {"qxFlex", Value(MarkupDictionary {{"sizey", markupCGFloat(height)}, {"miny", markupCGFloat(40)}})},
        {"qxBackPainter", Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(hex)).info())},
    };
}

// The main popover with a section stack of two sections and the handle between them, hung from a status item on the
// display's strip, as the application shows it.
struct ShownPopover {
    std::shared_ptr<X11Display> display;
    std::shared_ptr<TNQXMainPopoverController> controller;
    std::shared_ptr<StatusItem> item;
};

ShownPopover showAt(int scale)
{
    setenv("GDK_SCALE", std::to_string(scale).c_str(), 1);
    auto display = X11Display::open(server()->displayName());
    unsetenv("GDK_SCALE");
    if (!display) {
        std::fprintf(stderr, "PopoverWidthAnimationBench: %s\n", display.error().message.c_str());
        std::exit(1);
    }
    const MarkupDictionary handle {
        {"nsClass", Value(QXClass("TNQXSectionResizeHandleView"))},
        {"qxSectionResizePair", Value(0)},
        {"qxFlex", Value(MarkupDictionary {{"sizey", markupCGFloat(10)}})},
    };
    const MarkupDictionary stack {
        {"nsClass", Value(QXClass("TNQXSectionStackLayoutView"))},
        {"qxChildren", Value(platform::foundation::Array {Value(section("system", 0x2E6FD8, 120)), Value(handle),
                           Value(section("applications", 0x3C8D5A, 150))})},
    };
    auto controller = TNQXMainPopoverController::make(stack, std::make_shared<MainModel>(), CGSizeMake(WindowMode::narrowWidth, kBodyHeight));
    controller->install();
    auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
    const auto& button = item->button();
    const CGRect edge = button->convertRectToView(button->bounds(), nullptr);
    controller->popover()->attachToRect(button, CGRectMake(CGRectGetMinX(edge), CGRectGetMinY(edge), edge.size.width, 0));
    controller->popover()->show(true);
    (*display)->frame();
    return {*display, controller, item};
}

void hide(ShownPopover& shown)
{
    shown.controller->popover()->finishBodyGlide();
    shown.controller->popover()->hideIfAllowed(false);
    shown.controller->popover()->close();
    StatusBar::systemStatusBar().removeStatusItem(shown.item);
    shown.display->frame();
    shown.display->close();
}

void BM_cairoFillBlit(benchmark::State& state)
{
    const int scale = int(state.range(0));
    ShownPopover shown = showAt(scale);
    const CGSize size = shown.controller->popover()->frameForContentSizeWithSize(CGSizeMake(WindowMode::expandedWidth, kBodyHeight)).size;
    hide(shown);
    const int width = int(size.width) * scale;
    const int height = int(size.height) * scale;
    auto window = platform::graphics::X11Window::open(server()->displayName(), width, height, "blit");
    auto bitmap = platform::graphics::Bitmap::create(width, height);
    if (!window || !bitmap) {
        state.SkipWithError("no window");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        platform::graphics::CairoDrawingContext context(*bitmap);
        context.setFillColor(flip ? platform::graphics::Color {0.55, 0.55, 0.9, 1} : platform::graphics::Color {0.85, 0.85, 0.9, 1});
        context.beginPath();
        context.addRect(CGRectMake(0, 0, width, height));
        context.fillPath();
        if (!(*window)->present(*bitmap)) {
            state.SkipWithError("present failed");
            return;
        }
        flip = !flip;
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_widthAnimationFrame(benchmark::State& state)
{
    ShownPopover shown = showAt(int(state.range(0)));
    const auto& popover = shown.controller->popover();
    // The glide's frames as a 60 Hz display link steps it: each iteration is the next frame of a glide between the
    // narrow and the expanded width, back and forth, its time set to where that frame falls.
    constexpr int kFramesPerGlide = int(TNQXMarkupPopoverWindow::kBodyGlideDuration * 60 + 0.5);
    const auto link = platform::quartz::DisplayLink::create(60, [](platform::quartz::DisplayLink&) { });
    CGFloat from = WindowMode::narrowWidth, to = WindowMode::expandedWidth;
    int64_t frame = 0;
    double rowsSent = 0;
    for (auto _ : state) {
        const int step = int(frame++ % kFramesPerGlide) + 1;
        if (step == 1 && frame > 1)
            std::swap(from, to);
        TNQXMarkupPopoverWindow::BodyGlide glide;
        glide.startSize = CGSizeMake(from, kBodyHeight);
        glide.targetSize = CGSizeMake(to, kBodyHeight);
        glide.startTime = CACurrentMediaTime() - step / 60.0;
        glide.link = link;
        glide.contentFollows = popover->glideResizingContent();
        popover->runBodyGlide(std::move(glide));
        popover->stepBodyGlide();
        notifyWidthProgressFollowers(*popover->contentView());
        shown.display->frame();
        rowsSent += double(shown.display->rowsSentLastFrame());
        sync(shown.display->connection());
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // What each frame sent the server: the window widens or narrows every frame, so all of its rows.
    state.counters["rows_sent"] = benchmark::Counter(rowsSent, benchmark::Counter::kAvgIterations);
    link->invalidate();
    hide(shown);
}

// The reference first: a ratio needs the reference timed before it.
BENCHMARK(BM_cairoFillBlit)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_widthAnimationFrame)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    auto started = platform::graphics::testing::XvfbServer::start(1600, 1200);
    if (!started) {
        std::fprintf(stderr, "PopoverWidthAnimationBench: %s\n", started.error().message.c_str());
        return 1;
    }
    server() = std::move(*started);
    // The run's settings in a folder of its own, left behind by nothing.
    std::string folderTemplate = (std::filesystem::temp_directory_path() / "popover-width-bench-XXXXXX").string();
    const char* settings = ::mkdtemp(folderTemplate.data());
    if (!settings) {
        std::fprintf(stderr, "PopoverWidthAnimationBench: no folder for the run's settings\n");
        return 1;
    }
    platform::defaults::UserDefaults::setDirectory(std::filesystem::path(settings));
    tools::installApplicationDrawing();
    const int result = tonara::bench::runWithRatios(argc, argv, [](const std::string& run) -> tonara::bench::Reference {
        const size_t arguments = run.find('/');
        if (run.starts_with("BM_cairoFillBlit") || arguments == std::string::npos)
            return {};
        return {"BM_cairoFillBlit" + run.substr(arguments), "fill_and_blit"};
    }, tonara::bench::RatioClock::Real);
    platform::defaults::UserDefaults::setDirectory(std::nullopt);
    std::error_code ignored;
    std::filesystem::remove_all(settings, ignored);
    server().reset();
    return result;
}
