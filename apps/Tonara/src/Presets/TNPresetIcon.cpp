// The preset icon: a named symbol, or an equaliser preset's curve.
#include "TNPresetIcon.h"

#include <cmath>

#include "TNPresetSubclasses.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

using namespace platform::graphics;

namespace {

constexpr double kBoxWidth = 20;
constexpr double kBoxHeight = 10;

} // namespace

void drawPresetCurve(DrawingContext& context, const std::vector<double>& points, double verticalDeviceScale)
{
    if (points.empty())
        return;
    // The context's y runs downwards already, so the box needs no flip: a
    // higher point is a smaller y, and "up" is towards the top edge.
    const double offset = verticalDeviceScale < 1.5 ? 0.5 : 0;
    context.save();
    context.translate((kPresetIconSize.width - kBoxWidth) / 2, (kPresetIconSize.height - kBoxHeight) / 2 - offset);
    context.setLineWidth(1);
    context.setStrokeColor(Color::black());
    context.beginPath();
    auto yOf = [](double point) { return kBoxHeight - kBoxHeight * point; };
    CGPoint previous = CGPointMake(0, yOf(points[0]));
    context.moveTo(previous);
    for (size_t i = 1; i < points.size(); ++i) {
        const CGPoint next = CGPointMake(static_cast<double>(i) * kBoxWidth / static_cast<double>(points.size() - 1), yOf(points[i]));
        const double middle = (previous.x + next.x) / 2;
        context.curveTo(CGPointMake(middle, previous.y), CGPointMake(middle, next.y), next);
        previous = next;
    }
    context.strokePath();
    context.restore();
}

std::optional<Image> presetIconImage(const TNPreset& preset, std::optional<CGSize> size, double backingScale)
{
    (void)size;
    if (std::optional<std::string> name = preset.iconName()) {
        if (std::optional<Image> symbol = Image::systemSymbol(*name))
            return symbol;
    }
    const auto* equaliser = dynamic_cast<const TN10BandEQPreset*>(&preset);
    if (!equaliser)
        return std::nullopt;
    const double scale = std::isfinite(backingScale) && backingScale >= 1 ? std::min(backingScale, 4.0) : 1;
    platform::Result<Bitmap> bitmap = Bitmap::create(static_cast<int>(std::lround(kPresetIconSize.width * scale)),
        static_cast<int>(std::lround(kPresetIconSize.height * scale)));
    if (!bitmap)
        return std::nullopt;
    {
        CairoDrawingContext context(*bitmap, scale);
        drawPresetCurve(context, equaliser->sparklinePoints(), scale);
    }
    Image curve = Image::bitmap(std::make_shared<const Bitmap>(std::move(*bitmap)));
    // Black on clear, so whoever shows it colours it as its text.
    curve.setTemplate(true);
    return curve;
}
