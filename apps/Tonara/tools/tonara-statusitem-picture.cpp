// tonara-statusitem-picture: the main menu-bar item drawn by its painters in a chosen style, volume, mute and battery,
// on a light or dark menu bar at a chosen scale, written as PNG pictures with the frames of its mute glide.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "ApplicationDrawing.h"
#include "StatusItemLookOptions.h"
#include "platform/Foundation/Bundle.h"

namespace {

const std::string kUsage = std::string("usage: tonara-statusitem-picture [options] [--appearance light|dark] [--scale S] [--frames N]\n"
                                       "Writes the menu-bar item as \"status-item.png\" and the N frames of its mute mark's glide (5 by\n"
                                       "default, from none to the whole mark) as \"status-item-glide-<i>.png\" into\n"
                                       "the folder TONARA_PICTURE_DIR names (else the current one), and prints each path.\n")
    + tools::kStatusItemLookUsage
    + "  --appearance light|dark      the menu bar's look (light)\n"
      "  --scale S                    pixels a point, 1 to 4 (2)\n";

} // namespace

int main(int argc, char** argv)
{
    tools::StatusItemLookOptions options;
    bool dark = false;
    double scale = 2;
    int frames = 5;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        bool failed = false;
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage.c_str(), stdout);
            return 0;
        }
        // The shared look options get the first try at each argument. A bad value ends the run
        // with 2 at once, before anything is drawn.
        if (options.take(argc, argv, index, failed)) {
            if (failed)
                return 2;
            continue;
        }
        // The value is compared before index moves, so a word other than light or dark falls to
        // the last branch, which names --appearance itself in its message.
        if (argument == "--appearance" && index + 1 < argc && (std::string_view(argv[index + 1]) == "light" || std::string_view(argv[index + 1]) == "dark")) {
            dark = std::string_view(argv[++index]) == "dark";
        } else if (argument == "--scale" && index + 1 < argc) {
            scale = std::strtod(argv[++index], nullptr);
            // The range test is negated so that a NaN is refused along with values outside 1 to 4.
            // Text that is no number reads as 0 and is refused too.
            if (!(scale >= 1 && scale <= 4)) {
                std::fprintf(stderr, "tonara-statusitem-picture: --scale takes 1 to 4\n");
                return 2;
            }
        } else if (argument == "--frames" && index + 1 < argc) {
            frames = std::atoi(argv[++index]);
            // Two is the lowest count because the glide below divides by frames - 1. Text that is
            // no number reads as 0 here and is refused.
            if (frames < 2 || frames > 60) {
                std::fprintf(stderr, "tonara-statusitem-picture: --frames takes 2 to 60\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "tonara-statusitem-picture: unknown argument \"%s\"\n%s", argv[index], kUsage.c_str());
            return 2;
        }
    }
    platform::foundation::Bundle::setMainBundlePath(TONARA_APP_BUNDLE_DIR);
    tools::installApplicationDrawing();
    const char* folder = std::getenv("TONARA_PICTURE_DIR");
    // An unset variable and an empty one both mean the current folder.
    const std::filesystem::path place = folder && *folder ? folder : ".";
    // Draws one look and writes it into the folder. On failure it prints the reason and returns
    // false, which main() turns into exit code 1.
    const auto write = [&](const StatusItemLook& look, const std::string& name) {
        auto picture = renderStatusItemPicture(look, dark, scale);
        if (!picture) {
            std::fprintf(stderr, "tonara-statusitem-picture: %s\n", picture.error().message.c_str());
            return false;
        }
        const std::filesystem::path path = place / name;
        if (auto written = picture->writePNG(path); !written) {
            std::fprintf(stderr, "tonara-statusitem-picture: %s\n", written.error().message.c_str());
            return false;
        }
        std::printf("%s\n", path.c_str());
        return true;
    };
    // The still picture has the mute mark at rest: whole (1) with mute, absent (0) without.
    if (!write(options.look(options.muted ? 1 : 0), "status-item.png"))
        return 1;
    for (int frame = 0; frame < frames; ++frame) {
        // Both ends are included: 5 frames give 0, 0.25, 0.5, 0.75 and 1. The cast to double keeps
        // the division from being done in integers. A failed frame ends the run and leaves the
        // earlier pictures in place.
        const double along = double(frame) / (frames - 1);
        if (!write(options.look(along), "status-item-glide-" + std::to_string(frame) + ".png"))
            return 1;
    }
    return 0;
}
