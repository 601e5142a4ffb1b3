// platform::appkit::SymbolImage: symbols through SystemSymbols and NamedImages, sized by their configuration.
#include "platform/AppKit/SymbolImage.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/NamedImages.h"
#include "platform/CoreGraphics/SystemSymbols.h"

namespace platform::appkit {

// Makes the images views show, from system symbols, named images or plain ones, and draws them.
// Each factory finds its art and goes through this constructor, whose private PassKey lets
// make_shared reach it while keeping outside callers to the factories. withConfiguration builds a
// new object from the same art with a size and alignment rectangle worked out from the point size,
// leaving the receiver as it was. Fields beyond the constructor's are filled before the pointer is
// handed out. Drawing goes layer by layer when a system symbol has a palette, and otherwise
// through the held image.
SymbolImage::SymbolImage(PassKey, Kind kind, std::string name, graphics::Image image, CGSize size)
    : m_kind(kind)
    , m_name(std::move(name))
    , m_image(std::move(image))
    , m_size(size)
    , m_alignmentRect(CGRectMake(0, 0, size.width, size.height))
{
}

namespace {

// A speaker with three waves shows as many as its variable value reaches, a third each. The speaker with fewer waves
// is drawn where it sits in the art with all three (9.5, 14, 17 and 20 units of a 16-unit-high grid, the speaker at
// the left), so the speaker keeps its size and place as waves come and go.
std::optional<graphics::Image> wavesOfVariableValue(const std::string& name, std::optional<double> variableValue)
{
    // A value of 1 or more, or NaN, fails the comparison and keeps the full art; negative values
    // go on and are clamped to 0 below.
    if (name != "speaker.wave.3.fill" || !variableValue || !(*variableValue < 1))
        return std::nullopt;
    // Rounding up shows a wave as soon as its third is entered: 0 gives none, 0.3 gives 1, 0.34
    // gives 2 and 0.7 gives 3.
    const int waves = int(std::ceil(std::clamp(*variableValue, 0.0, 1.0) * 3));
    const std::string art = waves == 0 ? "speaker.fill" : "speaker.wave." + std::to_string(waves) + ".fill";
    const std::optional<graphics::Image> part = graphics::Image::systemSymbol(art);
    if (!part)
        return std::nullopt;
    const double partWidth = waves == 0 ? 9.5 : 11 + 3 * waves;
    const CGFloat side = graphics::Image::kSymbolPointSize;
    // The closure holds its own copy of the part, so drawing does not depend on this function's
    // locals.
    auto drawn = graphics::Image::drawn(CGSizeMake(side, side), true, [part = *part, partWidth](graphics::DrawingContext& context, CGRect destination) {
        const CGRect r = CGRectStandardize(destination);
        // The 20 by 16 grid is fitted and centred whole, and the part is placed from the grid's
        // left edge, not centred by its own width. In a 32 by 32 destination the unit is 1.6, the
        // grid starts at 0, and one wave takes 14 units, or 22.4.
        const double unit = std::min(r.size.width / 20, r.size.height / 16);
        const double left = CGRectGetMidX(r) - 10 * unit;
        part.draw(context, CGRectMake(left, CGRectGetMidY(r) - 8 * unit, partWidth * unit, 16 * unit));
        return true;
    });
    if (!drawn)
        return std::nullopt;
    // image() hands this image out by itself, so it needs the template mark of its own.
    drawn->setTemplate(true);
    return *drawn;
}

} // namespace

std::shared_ptr<SymbolImage> SymbolImage::systemSymbol(const std::string& name, std::optional<double> variableValue)
{
    std::optional<graphics::Image> image = graphics::Image::systemSymbol(name);
    if (image) {
        if (auto waves = wavesOfVariableValue(name, variableValue))
            image = std::move(waves);
    }
    if (!image)
        return nullptr;
    const CGFloat side = graphics::Image::kSymbolPointSize;
    // The requested name is kept even when fewer waves are drawn, so later lookups by name, such
    // as the description and natural size, still concern the symbol asked for.
    auto symbol = std::make_shared<SymbolImage>(PassKey{}, Kind::SystemSymbol, name, *image, CGSizeMake(side, side));
    symbol->m_variableValue = variableValue;
    return symbol;
}

std::shared_ptr<SymbolImage> SymbolImage::customSymbol(const std::string& name, std::optional<double> variableValue)
{
    auto image = NamedImages::imageNamed(name);
    if (!image)
        return nullptr;
    image->setTemplate(true);
    // Before configuration a custom symbol keeps its image's own size, where a system symbol gets
    // a fixed square.
    const CGSize size = image->size();
    auto symbol = std::make_shared<SymbolImage>(PassKey{}, Kind::CustomSymbol, name, *image, size);
    symbol->m_variableValue = variableValue;
    return symbol;
}

std::shared_ptr<SymbolImage> SymbolImage::plain(graphics::Image image)
{
    const CGSize size = image.size();
    return std::make_shared<SymbolImage>(PassKey{}, Kind::Plain, std::string(), std::move(image), size);
}

std::shared_ptr<SymbolImage> SymbolImage::withConfiguration(SymbolConfiguration configuration) const
{
    const CGFloat points = configuration.pointSize;
    // Sizes above the largest bitmap side are refused too, so callers must be ready for null even
    // with a finite, positive size.
    if (!isSymbol() || !std::isfinite(points) || points <= 0 || points > graphics::Bitmap::kMaxSide)
        return nullptr;
    CGSize size = CGSizeMake(points, points * 1.25);
    // A system symbol whose art is wider than square is as wide as the art (a battery is about twice its height).
    if (m_kind == Kind::SystemSymbol)
        size.width = std::max(points, graphics::SystemSymbols::naturalSize(m_name, points).width);
    // Keeps the image's proportions: a 30 by 20 image at 16 points becomes 24 wide. An image
    // without height would divide by zero, so it stays as wide as the point size.
    if (m_kind == Kind::CustomSymbol && m_image.size().height > 0)
        size.width = points * m_image.size().width / m_image.size().height;
    // Starts from the art and not from m_size, so configuring an already configured symbol does
    // not compound the sizes.
    auto configured = std::make_shared<SymbolImage>(PassKey{}, m_kind, m_name, m_image, size);
    // At 16 points the image is 20 high and this rectangle runs from 4 to 18, leaving 4 below and
    // 2 above.
    configured->m_alignmentRect = CGRectMake(0, points * 0.25, size.width, points * 0.875);
    configured->m_configuration = configuration;
    configured->m_variableValue = m_variableValue;
    return configured;
}

std::string SymbolImage::accessibilityDescription() const
{
    return m_kind == Kind::SystemSymbol ? graphics::SystemSymbols::accessibilityDescription(m_name) : std::string();
}

void SymbolImage::draw(graphics::DrawingContext& context, CGRect rect, graphics::CompositeOperation operation,
    CGFloat fraction, std::optional<graphics::Color> tint) const
{
    if (m_kind == Kind::SystemSymbol && m_configuration && !m_configuration->paletteColors.empty()) {
        const auto& palette = m_configuration->paletteColors;
        for (int layer = 0; layer < graphics::SystemSymbols::layerCount(m_name); ++layer) {
            // Three layers with two colours use entries 0, 1 and 1. The palette was found
            // non-empty above, so size() - 1 cannot wrap around.
            const graphics::Color& colour = palette[std::min<size_t>(layer, palette.size() - 1)];
            // A fully transparent colour leaves its layer out.
            if (colour.alpha <= 0)
                continue;
            // Saved and restored for each layer, so one layer's alpha and colour do not reach the
            // next or the caller.
            context.save();
            context.setAlpha(fraction);
            context.setFillColor(colour);
            graphics::SystemSymbols::drawLayer(context, m_name, rect, layer);
            context.restore();
        }
        return;
    }
    // A plain image that is not a template keeps its own colours, whatever tint was passed.
    if (!isTemplate())
        tint.reset();
    m_image.draw(context, rect, operation, fraction, tint);
}

} // namespace platform::appkit
