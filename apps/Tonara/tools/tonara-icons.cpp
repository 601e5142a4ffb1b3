// tonara-icons: the icon helpers on files, for people to look at: a system symbol drawn tinted, and the template
// mask and accent tint of an icon, each written as a PNG beside its source.
//
//     tonara-icons symbol speaker.wave.2.fill /tmp/icons    # /tmp/icons/speaker.wave.2.fill.png, 22 x 18 points at 2x
//     tonara-icons mask /tmp/icons/speaker.wave.2.fill.png  # ...-template.png and ...-tinted.png beside it
#include <cstdio>
#include <filesystem>
#include <string>

#include "ApplicationDrawing.h"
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

constexpr const char* kUsage = "usage: tonara-icons symbol NAME FOLDER | mask FILE.png ... | --help\n"
                               "  symbol  the system symbol NAME at 13 points in 22 x 18, at 2x, in the accent colour, as FOLDER/NAME.png\n"
                               "  mask    beside each FILE.png: FILE-template.png (its template mask) and FILE-tinted.png (its accent tint)\n";
constexpr double kScale = 2;

// The image at `scale` pixels a point, tinted when asked; false, having said why, when it cannot be written.
bool writeDrawn(const Image& image, const std::filesystem::path& path, double scale, std::optional<platform::graphics::Color> tint = std::nullopt)
{
    const CGSize size = image.size();
    auto pixels = Bitmap::create(int(size.width * scale + 0.5), int(size.height * scale + 0.5));
    if (!pixels) {
        std::fprintf(stderr, "tonara-icons: %s\n", pixels.error().message.c_str());
        return false;
    }
    {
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

int symbol(const std::string& name, const std::filesystem::path& folder)
{
    auto image = symbolImage(name, 13, CGSizeMake(22, 18));
    if (!image) {
        std::fprintf(stderr, "tonara-icons: the system has no symbol named %s\n", name.c_str());
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto accent = TNPreferences::shared()->selectedColorLight().resolved();
    return writeDrawn(*image, folder / (name + ".png"), kScale, accent) ? 0 : 1;
}

int mask(const std::filesystem::path& file)
{
    auto source = Bitmap::readPNG(file);
    if (!source) {
        std::fprintf(stderr, "tonara-icons: %s: %s\n", file.c_str(), source.error().message.c_str());
        return 1;
    }
    const Image icon = Image::bitmap(Bitmap::freeze(std::move(*source)));
    const auto beside = [&](const char* suffix) { return file.parent_path() / (file.stem().string() + suffix + ".png"); };
    // One pixel of the source a point: the outputs have the source's pixels (the mask at least MWLargeIconSize).
    const bool masked = writeDrawn(cachedTemplateImage(icon), beside("-template"), 1, platform::graphics::Color::black());
    const bool tinted = writeDrawn(accentTintedImage(icon, false), beside("-tinted"), 1);
    return masked && tinted ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    platform::dispatch::Queue::main();
    tools::installApplicationDrawing();
    if (command == "symbol" && argc == 4)
        return symbol(argv[2], argv[3]);
    if (command == "mask" && argc >= 3) {
        int status = 0;
        for (int i = 2; i < argc; ++i)
            status |= mask(argv[i]);
        return status;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
