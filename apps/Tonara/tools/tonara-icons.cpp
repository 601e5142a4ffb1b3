// tonara-icons: the icon helpers on files, for people to look at: a system symbol drawn tinted, and the template
// mask and accent tint of an icon, each written as a PNG beside its source; the icon browser drawn in a look, and
// shown in an X11 window.
//
//     tonara-icons symbol speaker.wave.2.fill /tmp/icons    # /tmp/icons/speaker.wave.2.fill.png, 22 x 18 points at 2x
//     tonara-icons mask /tmp/icons/speaker.wave.2.fill.png  # ...-template.png and ...-tinted.png beside it
//     tonara-icons browser /tmp/icons --look dark --scale 2 # symbol-browser-dark@2x.png, ...-no-results-dark@2x.png
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ApplicationDrawing.h"
#include "PictureLooks.h"
#include "QXView.h"
#include "SymbolBrowserWindow.h"
#include "TNSwizzleScan.h"
#include "X11WindowShowing.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/X11Display.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/System/WindowServerScene.h"
#include "TNImageFilters.h"
#include "TNImageHelpers.h"
#include "TNPreferences.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/Dispatch/Queue.h"

using platform::graphics::Bitmap;
using platform::graphics::GraphicsContext;
using platform::graphics::Image;

namespace {

// A std::string rather than a literal, because the shared text on look and scale options is
// appended to it.
const std::string kUsage = std::string("usage: tonara-icons symbol NAME FOLDER | mask FILE.png ... |\n"
                                       "       tonara-icons browser FOLDER [--x11 [--stay]] [--look LOOK] [--scale N] | --help\n"
                                       "  symbol   the system symbol NAME at 13 points in 22 x 18, at 2x, in the accent colour, as FOLDER/NAME.png\n"
                                       "  mask     beside each FILE.png: FILE-template.png (its template mask) and FILE-tinted.png (its accent tint)\n"
                                       "  browser  the icon browser with its current icon highlighted, and with a search that finds nothing,\n"
                                       "           as FOLDER/symbol-browser.png and FOLDER/symbol-browser-no-results.png (the look and scale\n"
                                       "           after the name unless light and 1); with --x11 each also in an X11 window on $DISPLAY,\n"
                                       "           read back, and with --stay left open until closed\n")
    + tools::kPictureLooksUsage;
// Used by symbol alone: its 22 × 18 points become 44 × 36 pixels. mask draws at 1, and browser at
// the scale of the chosen look.
constexpr double kScale = 2;

// The image at `scale` pixels a point, tinted when asked; false, having said why, when it cannot be written.
bool writeDrawn(const Image& image, const std::filesystem::path& path, double scale, std::optional<platform::graphics::Color> tint = std::nullopt)
{
    const CGSize size = image.size();
    // Adding 0.5 before the cut to int rounds to the nearest pixel: 15 points at 1.5 are 22.5,
    // which becomes 23, where plain truncation would give 22.
    auto pixels = Bitmap::create(int(size.width * scale + 0.5), int(size.height * scale + 0.5));
    if (!pixels) {
        std::fprintf(stderr, "tonara-icons: %s\n", pixels.error().message.c_str());
        return false;
    }
    {
        // The inner block ends the scope and releases this context before the pixels are written
        // out. The rectangle is in points, as the context already carries the scale.
        auto context = GraphicsContext::withBitmap(*pixels, scale);
        GraphicsContext::Scope scope(context);
        image.draw(*context->drawingContext(), CGRectMake(0, 0, size.width, size.height),
            platform::graphics::CompositeOperation::SourceOver, 1, tint);
    }
    if (auto written = pixels->writePNG(path); !written) {
        std::fprintf(stderr, "tonara-icons: %s: %s\n", path.c_str(), written.error().message.c_str());
        return false;
    }
    std::printf("wrote %s %d × %d\n", path.filename().c_str(), pixels->width(), pixels->height());
    return true;
}

// Returns 1 both for an unknown name and for a file that cannot be written; writeDrawn has printed
// the reason in the second case.
int symbol(const std::string& name, const std::filesystem::path& folder)
{
    auto image = symbolImage(name, 13, CGSizeMake(22, 18));
    if (!image) {
        std::fprintf(stderr, "tonara-icons: the system has no symbol named %s\n", name.c_str());
        return 1;
    }
    std::error_code error;
    // The error is left unread, since a folder that could not be made is reported when the PNG is
    // written into it.
    std::filesystem::create_directories(folder, error);
    // The accent for the light look, resolved to a concrete colour that can serve as a tint.
    const auto accent = TNPreferences::shared()->selectedColorLight().resolved();
    // The extension is appended, not replaced. Symbol names contain dots, and replacing would turn
    // "speaker.wave.2.fill" into "speaker.wave.2.png".
    return writeDrawn(*image, folder / (name + ".png"), kScale, accent) ? 0 : 1;
}

// Derives both pictures from one decoded source and leaves that file untouched. A file that cannot
// be read gives 1 before anything is written.
int mask(const std::filesystem::path& file)
{
    auto source = Bitmap::readPNG(file);
    if (!source) {
        std::fprintf(stderr, "tonara-icons: %s: %s\n", file.c_str(), source.error().message.c_str());
        return 1;
    }
    // The pixels are moved into the frozen image, so source must not be used after this line.
    const Image icon = Image::bitmap(Bitmap::freeze(std::move(*source)));
    // stem() drops the last extension only, so "a.b.png" becomes "a.b-template.png" in the same
    // folder.
    const auto beside = [&](const char* suffix) { return file.parent_path() / (file.stem().string() + suffix + ".png"); };
    // One pixel of the source a point: the outputs have the source's pixels (the mask at least MWLargeIconSize).
    const bool masked = writeDrawn(cachedTemplateImage(icon), beside("-template"), 1, platform::graphics::Color::black());
    // The result goes into its own variable so that the tinted picture is tried even when the mask
    // failed; calling both inside one && would skip it.
    const bool tinted = writeDrawn(accentTintedImage(icon, false), beside("-tinted"), 1);
    return masked && tinted ? 0 : 1;
}

// Runs what the main queue holds now, and what that queues in turn.
void runMainQueue()
{
    // A deadline of now keeps each pass from waiting, and each returns after one handled source.
    // The loop stops at the first pass that finds nothing to handle, so this must be called again
    // after later steps that queue work.
    auto& loop = platform::dispatch::RunLoop::main();
    while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
        == platform::dispatch::RunLoop::Result::HandledSource) {
    }
}

// The browser drawn as an owner opens it, and after a search that finds nothing; each shown on X11 when asked.
int browser(int argc, char** argv)
{
    // An option in the folder's place, as in "browser --x11", is refused here instead of becoming
    // a folder of that name.
    if (argc < 3 || std::string_view(argv[2]).starts_with("--")) {
        std::fputs(kUsage.c_str(), stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    bool x11 = false;
    bool stay = false;
    tools::PictureLooks looks;
    for (int index = 3; index < argc; ++index) {
        const std::string_view argument = argv[index];
        std::string error;
        // The look options get the first say on each argument. A true result with a text in error
        // means that the option was recognised but cannot be used, which ends the run like an
        // unknown argument.
        if (looks.take(argc, argv, index, error)) {
            if (!error.empty()) {
                std::fprintf(stderr, "tonara-icons: %s\n%s", error.c_str(), kUsage.c_str());
                return 2;
            }
        } else if (argument == "--x11") {
            x11 = true;
        } else if (argument == "--stay") {
            stay = true;
        } else {
            std::fprintf(stderr, "tonara-icons: unknown argument \"%s\"\n%s", argv[index], kUsage.c_str());
            return 2;
        }
    }
    // Tested after the loop, so --stay may come before --x11 on the command line.
    if (stay && !x11) {
        std::fprintf(stderr, "tonara-icons: --stay needs --x11\n%s", kUsage.c_str());
        return 2;
    }
    // One screen of the look's scale, as a laptop has; on X11 the display's screens replace it.
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1, )" + looks.sceneScale()
        + "}]}");
    // The scene is set before the X11 display is opened and before any window exists, because a
    // display's own screens are meant to take its place.
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    std::shared_ptr<platform::appkit::X11Display> display;
    if (x11) {
        auto opened = platform::appkit::X11Display::open("");
        if (!opened) {
            std::fprintf(stderr, "tonara-icons: %s\n", opened.error().message.c_str());
            return 1;
        }
        display = *opened;
    }
    platform::dispatch::Queue::main();
    // The look is applied before the drawing is installed and the windows are built, so both
    // windows come up in it.
    looks.applyToSystem();
    tools::installApplicationDrawing();
    runSwizzleScan();
    std::error_code made;
    std::filesystem::create_directories(folder, made);

    int status = 0;
    // Each round builds a window of its own, so nothing typed or selected carries over from the
    // first picture to the second.
    for (const auto& [stem, search] : {std::pair{"symbol-browser", ""}, std::pair{"symbol-browser-no-results", "zzz"}}) {
        auto shown = tools::symbolBrowserWindow("headphones", search);
        if (!shown) {
            std::fprintf(stderr, "tonara-icons: %s\n", shown.error().message.c_str());
            return 1;
        }
        shown->window->makeKeyAndOrderFront();
        // Work queued by showing the window runs first, so that the layout after it covers what
        // that work changed.
        runMainQueue();
        shown->content->vlLayoutFlexNow();
        // The picture step is a lambda because the X11 loop calls it while the window is open, and
        // the plain path calls it directly. stem comes from a structured binding and gets a
        // capture of its own.
        const auto write = [&, stem = stem] {
            // Drained again here, since more may have been queued between the layout above and the
            // moment the picture is asked for.
            runMainQueue();
            auto picture = tools::pictureOfContent(*shown, looks.scale());
            const std::filesystem::path path = folder / looks.fileName(stem);
            if (!picture) {
                std::fprintf(stderr, "tonara-icons: cannot write %s: %s\n", path.c_str(), picture.error().message.c_str());
                return false;
            }
            if (auto written = picture->writePNG(path); !written) {
                std::fprintf(stderr, "tonara-icons: cannot write %s: %s\n", path.c_str(), written.error().message.c_str());
                return false;
            }
            // The line also tells the picture's overall lightness and whether No Results is
            // showing, so the look and the search can be checked from the output without opening
            // the PNG.
            std::printf("picture %s %d × %d, drawn %s, No Results %s\n", path.filename().c_str(), picture->width(), picture->height(),
                tools::lightnessOf(*picture, 0, 0, picture->width(), picture->height()),
                tools::showsNoResults(*shown) ? "shown" : "hidden");
            return true;
        };
        // No time limit means open until closed; a limit of 0 lets the window go once it has been
        // shown and written. Statuses are combined with |=, so a failure in the first round
        // survives a success in the second.
        if (display)
            status |= tools::showUntilClosed(*display, *shown->window, stay ? std::nullopt : std::optional<double>(0), "tonara-icons", write);
        else
            status |= write() ? 0 : 1;
        shown->window->close();
    }
    return status;
}

} // namespace

// Returns 0 on success, 1 when a picture could not be made and 2 for a wrong command line.
int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help") {
        std::fputs(kUsage.c_str(), stdout);
        return 0;
    }
    // Goes first because browser does its own setup: it has to set the screen and the look before
    // installing the drawing, which the lines below would do too early.
    if (command == "browser")
        return browser(argc, argv);
    platform::dispatch::Queue::main();
    tools::installApplicationDrawing();
    if (command == "symbol" && argc == 4)
        return symbol(argv[2], argv[3]);
    // Every file is tried even after a failure, and one failure is enough to make the final status
    // 1.
    if (command == "mask" && argc >= 3) {
        int status = 0;
        for (int i = 2; i < argc; ++i)
            status |= mask(argv[i]);
        return status;
    }
    std::fputs(kUsage.c_str(), stderr);
    return 2;
}
