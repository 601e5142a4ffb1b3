// PainterGalleryTests: every painter kind, both inner-shadow forms and a hatched track at three values, at scales 1 and 2, in one picture.
#include "TNQXInnerShadowPainter.h"
#include "TNQXMaxVolumeTrackPainter.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"

#include "QXClasses.h"

#include <gtest/gtest.h>

using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace platform::graphics;

namespace {

// In points. Each tile takes 72 plus a margin of 8, so neighbours start 80 apart, and no drawing
// rectangle in tiles() is larger than a tile.
constexpr double kTile = 72;
constexpr double kMargin = 8;

// Some dictionaries below have no nsClass, so the lookup must yield a painter for those too, or
// the check stops the test.
std::shared_ptr<QXPainter> painterOf(Dictionary dictionary)
{
    TNQXRegisterMarkupViewPainters();
    auto holder = QXInfo::infoWithDictionary(Value(Dictionary{{"painter", Value(std::move(dictionary))}}));
    auto painter = QXPainter::painterForKey(*holder, "painter");
    platform::check(painter.ok() && painter.value(), "gallery painter");
    return painter.value();
}

// One form of dictionary serves both the outer shadow under qxShadow and the inner one under
// qxInnerShadow.
Value shadow(double blur, double offset)
{
    return Value(Dictionary{{"qxHexColor", "#000000"}, {"qxAlpha", 60}, {"qxBlur", blur}, {"qxOffset", offset}});
}

// With no insets the track is the whole frame rectangle. The rectangle is unset until row() places
// the tile, so a track has to be drawn through row().
struct TrackLayout final : QXPainterLayout {
    CGRect frameRect;
    CGRect frame() const override { return frameRect; }
    QXEdgeInsets insets() const override { return {}; }
};

struct Tile {
    std::shared_ptr<QXPainter> painter;
    // Handed to the painter as it is, except when layout is set: then it is a fraction of the
    // track's width that row() turns into a position.
    std::optional<Value> value;
    CGSize size;
    std::shared_ptr<TrackLayout> layout;   // for the tracks
};

std::vector<Tile> tiles()
{
    const Dictionary frame{{"qxFillColor", "#F2F2F7"}, {"qxFrameColor", "#8E8E93"}, {"qxStrokeWidth", 2}, {"qxCornerRadii", "12,4,12,4"}};
    std::vector<Tile> all;
    all.push_back({painterOf(frame), std::nullopt, {56, 40}, nullptr});
    all.push_back({painterOf(Dictionary{{"qxFillColor", "#0A84FF"}, {"qxCornerRadius", 8},
                       {"qxShadow", shadow(4, -3)}, {"qxEdgeInsets", Dictionary{{"l", 4}, {"t", 4}, {"r", 4}, {"b", 8}}}}),
        std::nullopt, {56, 40}, nullptr});
    all.push_back({painterOf(Dictionary{{"nsClass", Value(QXClass("QXCirclePainter"))}, {"qxFillColor", "#FF9F0A"},
                       {"qxFrameColor", "#C93400"}, {"qxStrokeWidth", 2}}),
        std::nullopt, {56, 40}, nullptr});
    // Both ends of the range and its middle.
    for (double value : {0.0, 0.5, 1.0})
        all.push_back({painterOf(Dictionary{{"nsClass", Value(QXClass("QXValuePositionPainter"))}, {"qxFillColor", "#FFFFFF"},
                           {"qxFrameColor", "#8E8E93"}, {"qxStrokeWidth", 1}, {"qxCornerRadius", 7}, {"qxPositionSize", 14},
                           {"qxBackColor", "#D1D1D6"}}),
            Value(value), {56, 16}, nullptr});
    // The text is far too long for a tile 64 wide at font size 12, so the picture also shows how
    // the painter deals with text that does not fit.
    all.push_back({painterOf(Dictionary{{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", 12}, {"qxFontWeight", "semibold"},
                       {"qxFontColor", "#1C1C1E"}, {"qxHAlign", 0.5}, {"qxVAlign", 0.5}}),
        Value("Headphones of the living room"), {64, 20}, nullptr});
    all.push_back({painterOf(Dictionary{{"nsClass", Value(QXClass("QXSystemSymbolPainter"))}, {"qxSymbolName", "speaker.wave.2.fill"},
                       {"qxTintColor", "#30D158"}}),
        std::nullopt, {32, 32}, nullptr});
    // A copy of the first tile's dictionary, changed step by step. Each painter is built from the
    // state at that moment, so the later settings for the stroke do not reach the tile already
    // added.
    Dictionary inner = frame;
    inner.set("nsClass", Value(QXClass("TNQXInnerShadowPainter")));
    inner.set("qxInnerShadow", shadow(3, -2));
    all.push_back({painterOf(inner), std::nullopt, {56, 40}, nullptr});
    inner.set("qxInnerShadowInsideStroke", true);
    inner.set("qxStrokeWidth", 4);
    all.push_back({painterOf(inner), std::nullopt, {56, 40}, nullptr});
    // At 1.0 the hatching would start at the right end, so that tile shows only the track's own
    // fill and outline.
    for (double fraction : {0.2, 0.6, 1.0}) {
        auto layout = std::make_shared<TrackLayout>();
        auto track = painterOf(Dictionary{{"nsClass", Value(QXClass("TNQXMaxVolumeTrackPainter"))}, {"qxFillColor", "#E5E5EA"},
            {"qxFrameColor", "#FF453A"}, {"qxStrokeWidth", 1}, {"qxCornerRadius", 4}});
        track->setFlex(layout);
        // The tile and the painter share one layout, which lets row() move the track after the
        // painter has been built.
        all.push_back({track, Value(fraction), {64, 8}, layout});
    }
    return all;
}

// One row of tiles at a scale, as a bitmap of its own.
Bitmap row(std::vector<Tile>& all, double scale)
{
    // Thirteen tiles give 13 * 80 + 8 = 1048 points across and 88 down, doubled in pixels at scale
    // 2.
    const double width = double(all.size()) * (kTile + kMargin) + kMargin;
    auto bitmap = Bitmap::create(int(width * scale), int((kTile + 2 * kMargin) * scale));
    platform::check(bitmap.ok(), "gallery row");
    GraphicsContext::Scope scope(GraphicsContext::withBitmap(*bitmap, scale));
    DrawingContext& context = *GraphicsContext::current()->drawingContext();
    // The white ground is needed by the test as well as the eye: it counts as drawn whatever is
    // not opaque white.
    context.setFillColor(Color::white());
    context.beginPath();
    context.addRect(CGRectMake(0, 0, width, kTile + 2 * kMargin));
    context.fillPath();
    double x = kMargin;
    for (Tile& tile : all) {
        // Centres the drawing in its tile: one of 56 by 40 in the first tile starts at x = 8 + 8 =
        // 16 and y = 8 + 16 = 24.
        const CGRect rect = CGRectMake(x + (kTile - tile.size.width) / 2, kMargin + (kTile - tile.size.height) / 2, tile.size.width, tile.size.height);
        std::optional<Value> value = tile.value;
        if (tile.layout) {
            // The track fills its tile; the value is the x where the hatching starts.
            tile.layout->frameRect = rect;
            // The first track is the eleventh tile, whose rectangle starts at x = 812 and is 64
            // wide, so a fraction of 0.2 becomes 812 + 12.8 = 824.8.
            value = Value(rect.origin.x + rect.size.width * tile.value->doubleValue().value_or(0));
        }
        tile.painter->drawInRect(rect, value);
        x += kTile + kMargin;
    }
    return std::move(bitmap).value();
}

} // namespace

TEST(PainterGallery, EveryPainterAtScalesOneAndTwoIsAPicture)
{
    std::vector<Tile> all = tiles();
    // Both rows use the same painters. That works because row() sets each track's rectangle again
    // before drawing, and in points it is the same at either scale.
    const Bitmap single = row(all, 1);
    const Bitmap doubled = row(all, 2);
    // The rows go one above the other, 88 and 176 pixels high, in a picture as wide as the doubled
    // row.
    auto picture = Bitmap::create(doubled.width(), single.height() + doubled.height());
    ASSERT_TRUE(picture.ok());
    {
        CairoDrawingContext context(*picture);
        context.drawImage(single, CGRectMake(0, 0, single.width(), single.height()));
        context.drawImage(doubled, CGRectMake(0, single.height(), doubled.width(), doubled.height()));
    }
    // Every tile drew something at both scales, about four times as many pixels at 2.
    auto drawnPixels = [](const Bitmap& bitmap, size_t tile, int scale) {
        int count = 0;
        // Left edge of the tile in pixels: tile 1 at scale 2 starts at (8 + 80) * 2 = 176 and is
        // 144 wide. The margins are left out, so a neighbour's pixels are not counted.
        const int left = int((kMargin + double(tile) * (kTile + kMargin)) * scale);
        for (int y = 0; y < bitmap.height(); ++y) {
            for (int x = left; x < left + int(kTile * scale); ++x)
                count += !(bitmap.pixel(x, y) == Pixel{255, 255, 255, 255});
        }
        return count;
    };
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        const int one = drawnPixels(single, i, 1), two = drawnPixels(doubled, i, 2);
        // Doubling the scale gives four times the area, but softened edge pixels also count as
        // drawn and do not grow at that rate, hence the room between three and five times.
        EXPECT_GT(one, 20);
        EXPECT_GT(two, one * 3);
        EXPECT_LT(two, one * 5);
    }
    // The picture is written only on request; the checks above run either way.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "painter-gallery.png"));
    }
}
