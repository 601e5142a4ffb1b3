// tonara-menumeter-render: a source's menu-bar level strip fed one level by its meter, written as PNG frames of the
// fill rising, holding and falling, and the strip's hatched form while metering is off.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Foundation/Bundle.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"

#include "ApplicationDrawing.h"
#include "MenuMeterMarkup.h"
#include "PictureLooks.h"
#include "QXBuilderRenderer.h"
#include "QXView.h"
#include "TNMeter.h"
#include "TNMeterTargets.h"
#include "TNModelSource.h"
#include "TNQXMenuMeterModel.h"
#include "TNQXMenuMeterView.h"
#include "VolumeController.h"

namespace {

// Printed to stdout for --help and to stderr after a rejected argument. The defaults quoted here
// repeat the initial values in main, so change both together.
const std::string kUsage = "usage: tonara-menumeter-render [--level L] [--frames N] [--scale S]\n"
                           "Feeds a source's meter one level L (0 to 1, 0.8 by default) and writes the menu-bar level\n"
                           "strip as it shows over time: \"menu-meter-<i>.png\", N frames (8 by default) from the rise\n"
                           "through the hold to the end of the fall, then \"menu-meter-disabled.png\", the hatched strip\n"
                           "while metering is off, into the folder TONARA_PICTURE_DIR names (else the current one),\n"
                           "at S pixels a point (4 by default), and \"menu-meter-item.png\", the whole item muted (its\n"
                           "icon dimmed, the mark cut out of the strip). Each frame's time and shown level are printed.\n";

// A source whose meter draws until told otherwise.
class RenderedSource : public TNModelSource {
public:
    RenderedSource() : TNModelSource(false)
    {
        // The controller given here is the one main later mutes and unmutes through the source.
        setName("Music");
        setVolumeController(std::make_shared<VolumeController>());
        setMeterActivationStrategy(TNMeterActivationStrategy::alwaysActive);
        setSourceImageBuilder([] { return SourceImage {std::nullopt, platform::graphics::Image::systemSymbol("speaker.wave.3.fill"), 16, true}; });
        finishBootstrap();
    }
    bool shouldEnableMeter() const override { return true; }
    // Refused for whichever device is asked about, so the level shown is the one main hands to the
    // meter itself.
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }
};

// Accepts text only if all of it is one number within low to high, both included; on failure
// "into" keeps its old value, so defaults survive.
bool readNumber(std::string_view text, double low, double high, double& into)
{
    char* end = nullptr;
    // strtod needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), &end);
    // Trailing text such as "0.5x" stops strtod at the x and is refused. Empty text needs its own
    // test because its end is also '\0', and the negated range test turns away NaN, which fails
    // both comparisons.
    if (copy.empty() || *end != '\0' || !(value >= low && value <= high))
        return false;
    into = value;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // All three are doubles because readNumber fills doubles; the frame count is cut to a whole
    // number where used, so 8.9 gives 8 frames.
    double level = 0.8, frames = 8, scale = 4;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool hasValue = index + 1 < argc;
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage.c_str(), stdout);
            return 0;
        }
        // The index moves on only once the option's name matches and a value follows. If that
        // value is refused, the message below therefore quotes the value; if it is missing, it
        // quotes the option.
        if (argument == "--level" && hasValue && readNumber(argv[++index], 0, 1, level))
            continue;
        // The lower limit of 2 keeps the divisor int(frames) - 1 in the frame loop from reaching
        // zero.
        if (argument == "--frames" && hasValue && readNumber(argv[++index], 2, 60, frames))
            continue;
        if (argument == "--scale" && hasValue && readNumber(argv[++index], 1, 8, scale))
            continue;
        std::fprintf(stderr, "tonara-menumeter-render: cannot take \"%s\" here\n%s", argv[index], kUsage.c_str());
        // Bad arguments exit with 2, failures while building or drawing with 1.
        return 2;
    }
    platform::foundation::Bundle::setMainBundlePath(TONARA_APP_BUNDLE_DIR);
    tools::installApplicationDrawing();

    auto source = std::make_shared<RenderedSource>();
    auto model = TNQXMenuMeterModel::create(source);
    auto made = QXBuilderRenderer::viewFromMarkup(
        platform::foundation::Value(QXMarkupNode::frameHost(52, 22, false, {menuMeterItemMarkup()}).compileInfo()));
    if (!made.ok()) {
        std::fprintf(stderr, "tonara-menumeter-render: %s\n", made.error().message.c_str());
        return 1;
    }
    auto host = std::dynamic_pointer_cast<QXView>(made.value());
    host->setFrame(CGRectMake(0, 0, 52, 22));
    std::shared_ptr<TNQXMenuMeterView> strip;
    vlForViewAndSubviews(*host, [&](platform::appkit::View& view) {
        // The dynamic_cast has already settled the type, so the static cast is enough;
        // shared_from_this makes strip share ownership with the view tree. Without a match strip
        // stays null, which is tested before its first use.
        if (auto* found = dynamic_cast<TNQXMenuMeterView*>(&view))
            strip = std::static_pointer_cast<TNQXMenuMeterView>(found->shared_from_this());
    });
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100));
    window->contentView()->addSubview(host);
    vlAttachViewsToModel(*host, model);
    host->vlLayoutFlexNow();
    if (!strip || !strip->layer()) {
        std::fprintf(stderr, "tonara-menumeter-render: the item's markup made no level strip\n");
        return 1;
    }

    const char* folder = std::getenv("TONARA_PICTURE_DIR");
    const std::filesystem::path place = folder && *folder ? folder : ".";
    const CGSize size = strip->bounds().size;
    // Draws the strip's layer alone as it stands at media time "at", which may lie in the future,
    // so no frame has to be waited for. Returns false after reporting a failure.
    auto write = [&](const std::string& name, double at) {
        tools::displayMarkedLayers(*host);
        // Pixel sizes are truncated: 10.5 points at scale 1.5 is 15.75 and gives 15 pixels.
        auto bitmap = platform::graphics::Bitmap::create(int(size.width * scale), int(size.height * scale));
        if (!bitmap) {
            std::fprintf(stderr, "tonara-menumeter-render: %s\n", bitmap.error().message.c_str());
            return false;
        }
        {
            // The inner braces end the drawing context before the bitmap is written out.
            platform::graphics::CairoDrawingContext context(*bitmap, scale);
            strip->layer()->render(context, at);
        }
        const std::filesystem::path path = place / name;
        if (auto written = bitmap->writePNG(path); !written) {
            std::fprintf(stderr, "tonara-menumeter-render: %s\n", written.error().message.c_str());
            return false;
        }
        return true;
    };

    // The only feed: the frames below all sample the animation it starts. With the default level
    // the last two values are 0.8 and 0.4.
    model->meter()->applyLevels(TNMeterAddress::forSource(*source), {0, float(level), float(level / 2)});
    const double start = CACurrentMediaTime();
    const double hold = model->meter()->holdUntil();
    // From the rise through the hold to a little past the end of the fall.
    const double span = (hold - start) + level / TNQXMenuMeterView::kFallPerSecond + 0.2;
    const double height = strip->trackRect().size.height;
    for (int frame = 0; frame < int(frames); ++frame) {
        // Dividing by one less than the count puts the first frame at start and the last at start
        // + span; 8 frames are span / 7 apart.
        const double at = start + span * frame / (int(frames) - 1);
        // The fill's y runs from the track's height when empty to 0 when full, so a y of a quarter
        // of the height reads as 0.75.
        const double shown = 1 - strip->fillLayer()->presentation(at).position.y / height;
        const std::string name = "menu-meter-" + std::to_string(frame) + ".png";
        if (!write(name, at))
            return 1;
        std::printf("%s  t=%+.2f s  level %.3f%s\n", name.c_str(), at - start, shown, at < hold ? "  (held)" : "");
    }
    // The whole item as it stands now, icon and strip, muted so the mark shows cut out of the strip.
    source->volumeController()->setMuted(true);
    model->sync();
    // Lets pending main run loop work run before the picture is taken. Each pass has a deadline 10
    // ms ahead, so 40 idle passes take about 0.4 s at most.
    for (int tick = 0; tick < 40; ++tick)
        platform::dispatch::RunLoop::main().runInMode(platform::dispatch::RunLoop::kDefaultMode,
            platform::dispatch::MonotonicClock::now() + std::chrono::milliseconds(10), true);
    tools::displayMarkedLayers(*host);
    {
        // Takes the window rather than the strip's layer, so the icon is included; --scale is not
        // passed on here.
        auto item = platform::appkit::pictureOfWindow(*window, platform::graphics::Color::white());
        if (auto written = item.writePNG(place / "menu-meter-item.png"); !written) {
            std::fprintf(stderr, "tonara-menumeter-render: %s\n", written.error().message.c_str());
            return 1;
        }
        std::printf("menu-meter-item.png  muted: %s\n", model->iconMuted() ? "yes" : "no");
    }
    // Unmuted again so that the mark is not cut out of the hatched strip as well.
    source->volumeController()->setMuted(false);
    model->sync();
    source->setMeterActivationStrategy(TNMeterActivationStrategy::disabled);
    model->sync();
    if (!write("menu-meter-disabled.png", CACurrentMediaTime()))
        return 1;
    std::printf("menu-meter-disabled.png  hatched: %s\n", model->meterDrawDisabled() ? "yes" : "no");
    window->close();
    return 0;
}
