// tonara-windows: the application's three markup windows registered and opened as at launch, drawn while key and
// while not key, into one picture and, with --x11, into real X11 windows.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/System/WindowServerScene.h"

#include "ApplicationDrawing.h"
#include "MarkupFlexHostView.h"
#include "QXBuilderRenderer.h"
#include "QXInfo.h"
#include "QXView.h"
#include "QXMarkupClipShapeView.h"
#include "SettingsWindowController.h"
#include "TNApplicationWindowControllers.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"
#include "TNSwizzleScan.h"

namespace {

using platform::graphics::Bitmap;

constexpr const char* kUsage
    = "usage: tonara-windows [--x11]\n"
      "Registers the Audio Devices, Output Groups and Settings window markups as the application does at launch,\n"
      "opens each window and draws it while key and while not key. The picture goes to markup-windows.png in\n"
      "$TONARA_PICTURE_DIR when it is set; with --x11 each window is also shown in an X11 window on $DISPLAY\n"
      "and read back.\n";

constexpr int kGap = 16;

// Runs what the main queue holds now, and what that queues in turn.
void runMainQueue()
{
    auto& loop = platform::dispatch::RunLoop::main();
    while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
        == platform::dispatch::RunLoop::Result::HandledSource) {
    }
}

// What a display cycle does before the screen is composed: layers marked for display draw afresh.
void displayMarkedLayers(platform::appkit::View& root)
{
    vlForViewAndSubviews(root, [](platform::appkit::View& view) {
        if (const auto& layer = view.layer())
            layer->displayIfNeeded();
    });
}

// The window drawn as it is now, on a light backdrop (the window's own background is clear).
Bitmap pictureOf(const platform::appkit::Window& window)
{
    if (window.contentView())
        displayMarkedLayers(*window.contentView());
    const CGRect frame = window.frame();
    auto bitmap = Bitmap::create(int(frame.size.width), int(frame.size.height));
    if (!bitmap) {
        std::fprintf(stderr, "tonara-windows: %s\n", bitmap.error().message.c_str());
        std::exit(1);
    }
    platform::graphics::CairoDrawingContext context(*bitmap);
    context.setFillColor(platform::graphics::Color {0.93, 0.93, 0.95, 1});
    context.beginPath();
    context.addRect(CGRectMake(0, 0, frame.size.width, frame.size.height));
    context.fillPath();
    platform::appkit::drawWindow(window, context, frame);
    return std::move(*bitmap);
}

struct Shown {
    std::string key;
    std::shared_ptr<TNQXWindowController> controller;
    std::optional<Bitmap> asKey;
    std::optional<Bitmap> notKey;
};

// The key picture left of the not-key one.
Bitmap sideBySide(const Shown& shown)
{
    const Bitmap& asKey = *shown.asKey;
    const Bitmap& notKey = *shown.notKey;
    auto pair = Bitmap::create(asKey.width() * 2 + kGap, asKey.height());
    platform::graphics::CairoDrawingContext context(*pair);
    context.setFillColor(platform::graphics::Color::white());
    context.beginPath();
    context.addRect(CGRectMake(0, 0, pair->width(), pair->height()));
    context.fillPath();
    context.drawImage(asKey, CGRectMake(0, 0, asKey.width(), asKey.height()));
    context.drawImage(notKey, CGRectMake(asKey.width() + kGap, 0, notKey.width(), notKey.height()));
    return std::move(*pair);
}

} // namespace

int main(int argc, char** argv)
{
    bool x11 = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--x11") {
            x11 = true;
            continue;
        }
        std::fprintf(stderr, "tonara-windows: unknown argument \"%s\"\n%s", argv[index], kUsage);
        return 2;
    }

    // One screen to place the windows on, as a laptop has.
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1}]})");
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    // The markup's classes, palette, assets and windows, by the application's own start-up step; the window
    // behaviours as its overrides install them.
    tools::installApplicationDrawing();
    runSwizzleScan();

    std::vector<Shown> shown;
    const std::vector<std::pair<std::string, std::shared_ptr<TNQXWindowController>>> controllers = {
        {"TNDevicesWindow", std::make_shared<TNDevicesWindowController>()},
        {"TNOutputGroupsWindow", std::make_shared<TNOutputGroupsWindowController>()},
        {"TNSettingsWindow", std::make_shared<SettingsWindowController>()},
    };
    for (const auto& [key, controller] : controllers) {
        auto loaded = controller->loadWindowFromInfo(QXInfo::infoForKey(key));
        if (!loaded) {
            std::fprintf(stderr, "tonara-windows: %s: %s\n", key.c_str(), loaded.error().message.c_str());
            return 1;
        }
        controller->showWindow(nullptr);
        runMainQueue();
        shown.push_back({key, controller, std::nullopt, std::nullopt});
    }
    // Each window drawn while it is key, then while the next one is.
    for (size_t index = 0; index < shown.size(); ++index) {
        auto window = shown[index].controller->window();
        window->makeKeyWindow();
        runMainQueue();
        shown[index].asKey = pictureOf(*window);
        shown[(index + 1) % shown.size()].controller->window()->makeKeyWindow();
        runMainQueue();
        shown[index].notKey = pictureOf(*window);
        const CGRect frame = window->frame();
        // Near the top left, inside the content's card and clear of its text.
        const bool tinted = shown[index].asKey->pixel(6, 6) != shown[index].notKey->pixel(6, 6);
        std::printf("%s \"%s\" %g × %g at (%g, %g), %s\n", shown[index].key.c_str(), window->title().c_str(), frame.size.width,
            frame.size.height, frame.origin.x, frame.origin.y, tinted ? "tinted while key" : "the same key or not");
    }

    int exitCode = 0;
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        int width = 0, height = kGap;
        std::vector<Bitmap> rows;
        for (const Shown& entry : shown) {
            rows.push_back(sideBySide(entry));
            width = std::max(width, rows.back().width());
            height += rows.back().height() + kGap;
        }
        auto picture = Bitmap::create(width + 2 * kGap, height);
        platform::graphics::CairoDrawingContext context(*picture);
        context.setFillColor(platform::graphics::Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, picture->width(), picture->height()));
        context.fillPath();
        int y = kGap;
        for (const Bitmap& row : rows) {
            context.drawImage(row, CGRectMake(kGap, y, row.width(), row.height()));
            y += row.height() + kGap;
        }
        const std::filesystem::path path = std::filesystem::path(folder) / "markup-windows.png";
        if (auto written = picture->writePNG(path); !written) {
            std::fprintf(stderr, "tonara-windows: %s\n", written.error().message.c_str());
            exitCode = 1;
        } else {
            std::printf("picture %s %d × %d\n", path.filename().c_str(), picture->width(), picture->height());
        }
    }
    if (x11) {
        // Kept open together until the end: a person sees the three at once, and a server that
        // resets when its last client leaves stays up between them.
        std::vector<std::unique_ptr<platform::graphics::X11Window>> opened;
        for (const Shown& entry : shown) {
            const Bitmap pair = sideBySide(entry);
            auto window = platform::graphics::X11Window::open("", pair.width(), pair.height(), entry.controller->window()->title());
            if (!window) {
                std::fprintf(stderr, "tonara-windows: %s\n", window.error().message.c_str());
                return 1;
            }
            auto presented = (*window)->present(pair);
            auto back = presented ? (*window)->capture() : platform::Result<Bitmap>(presented.error());
            if (!back) {
                std::fprintf(stderr, "tonara-windows: %s\n", back.error().message.c_str());
                return 1;
            }
            // The middle of the key half and of the not-key half, as the server shows them.
            const int y = pair.height() / 2;
            const bool same = back->pixel(pair.width() / 4, y) == pair.pixel(pair.width() / 4, y)
                && back->pixel(pair.width() * 3 / 4, y) == pair.pixel(pair.width() * 3 / 4, y);
            std::printf("x11 \"%s\" key and not key %s\n", entry.controller->window()->title().c_str(), same ? "shown" : "differ");
            if (!same)
                exitCode = 1;
            opened.push_back(std::move(*window));
        }
    }
    for (const Shown& entry : shown)
        entry.controller->teardown();
    return exitCode;
}
