// StatusItemPicture: the item's painters laid out and drawn, each gauge from the model's values.
#include "StatusItemPicture.h"

#include <cmath>

#include "QXPainterLayout.h"
#include "TNQXMuteMarkPainter.h"
#include "TNQXStatusItemFillPainter.h"
#include "TNQXStatusItemImagePainter.h"
#include "platform/AppKit/Appearance.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/Foundation/Dictionary.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::graphics::Color;
using platform::graphics::DrawingContext;

namespace {

// Points in a box 22 high whose y grows downwards, so a segment's top is kSegmentsBottom less its
// height: the first spans 13 to 18, the last 4 to 18. kSegmentsStart comes to 23.
constexpr double kHeight = 22;
constexpr double kIconSide = 18;
constexpr double kIconInset = 2;
constexpr double kSegmentsStart = kIconInset + kIconSide + 3;
constexpr double kSegmentWidth = 2.5;
constexpr double kSegmentStep = 3.5;
constexpr double kSegmentHeights[] = {5, 8, 11, 14};
constexpr double kSegmentsBottom = 18;
constexpr double kBatteryWidth = 5;
constexpr double kBatteryHeight = 12;
// Only renderStatusItemPicture fills with these; drawStatusItemPicture leaves the background as it
// finds it.
const Color kLightMenuBar = Color::sRGB(0.93, 0.93, 0.94);
const Color kDarkMenuBar = Color::sRGB(0.17, 0.17, 0.19);

struct FixedLayout : QXPainterLayout {
    explicit FixedLayout(CGRect rect) : rect(rect) { }
    CGRect frame() const override { return rect; }
    QXEdgeInsets insets() const override { return {}; }
    CGRect rect;
};

// Each call makes a new painter set up from `info` alone, so no setting carries over from one draw
// to the next.
template<class Painter>
std::shared_ptr<Painter> painter(Dictionary info)
{
    auto made = std::make_shared<Painter>();
    (void)made->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info))));
    return made;
}

// Three steps and the last segment's own width, 10.5 + 2.5 = 13. Another number of segments also
// changes kSegmentHeights, the index in segmentsBox and the drawing loop.
double segmentsWidth()
{
    return 3 * kSegmentStep + kSegmentWidth;
}

// As tall as the tallest segment, from 4 to 18, so its middle falls at 11, half of kHeight, level
// with the icon's.
CGRect segmentsBox(CGPoint origin)
{
    return CGRectMake(origin.x + kSegmentsStart, origin.y + kSegmentsBottom - kSegmentHeights[3], segmentsWidth(), kSegmentHeights[3]);
}

// What `draw` paints is gathered apart and composited as a whole, so a painter that erases reaches
// only what the same call painted.
void drawInLayer(DrawingContext& context, const std::function<void()>& draw)
{
    context.save();
    context.beginTransparencyLayer();
    draw();
    context.endTransparencyLayer();
    context.restore();
}

} // namespace

// Takes the model's values once, so a size and a drawing made from one look agree even if the
// model changes in between.
StatusItemLook StatusItemLook::of(const TNQXStatusItemModel& model, double muteProgress)
{
    return {model.iconImage(), model.volumeChromeVisible(), model.volumeSegmentsFilled(), model.batteryVisible(),
        model.batteryLevel(), muteProgress};
}

// Gives 22 for the icon alone, 39 with segments, 30 with the battery and 47 with both.
// drawStatusItemPicture repeats these sums for its positions, so the two must change together.
CGSize statusItemPictureSize(const StatusItemLook& look)
{
    double width = kIconInset + kIconSide + kIconInset;
    if (look.volumeChromeVisible)
        width = kSegmentsStart + segmentsWidth() + 3;
    if (look.batteryVisible)
        width += kBatteryWidth + 3;
    return CGSizeMake(width, kHeight);
}

void drawStatusItemPicture(const StatusItemLook& look, CGPoint origin)
{
    const auto graphics = platform::graphics::GraphicsContext::current();
    DrawingContext* context = graphics ? graphics->drawingContext() : nullptr;
    // With no current graphics context nothing is drawn, and the caller isn't told.
    if (!context)
        return;
    if (look.icon) {
        auto image = painter<TNQXStatusItemImagePainter>({});
        const CGRect box = CGRectMake(origin.x + kIconInset, origin.y + (kHeight - kIconSide) / 2, kIconSide, kIconSide);
        const auto layout = std::make_shared<FixedLayout>(box);
        image->setFlex(layout);
        image->drawInRect(box, Value(std::const_pointer_cast<platform::appkit::SymbolImage>(look.icon)));
    }
    if (look.volumeChromeVisible) {
        const CGRect segments = segmentsBox(origin);
        const CGRect markBox = CGRectMake(CGRectGetMidX(segments) - TNQXMuteMarkPainter::kMarkSide / 2,
            CGRectGetMidY(segments) - TNQXMuteMarkPainter::kMarkSide / 2, TNQXMuteMarkPainter::kMarkSide, TNQXMuteMarkPainter::kMarkSide);
        const Dictionary markInfo {{"qxSymbolName", "xmark"}, {"qxFontSize", 12}, {"qxFontWeight", "bold"}};
        // The knock-out must follow the segments inside the same layer: before them it would find
        // nothing to cut, and outside it would cut the menu bar behind as well.
        drawInLayer(*context, [&] {
            for (int index = 0; index < 4; ++index) {
                // The thresholds run from 1 to 4 against one filled count: with 2 filled, the
                // first two segments reach theirs and the last two don't.
                auto segment = painter<TNQXStatusItemFillPainter>({{"qxLitAt", index + 1}, {"qxCornerRadius", 1}});
                const double height = kSegmentHeights[index];
                segment->drawInRect(CGRectMake(segments.origin.x + index * kSegmentStep, origin.y + kSegmentsBottom - height,
                                        kSegmentWidth, height),
                    Value(look.volumeSegmentsFilled));
            }
            painter<TNQXMuteKnockoutPainter>(markInfo)->drawInRect(markBox, Value(look.muteProgress));
        });
        // Drawn once the cut segments are composited, so the mark lands in the gap and the
        // knock-out can't erase it.
        drawInLayer(*context, [&] { painter<TNQXMuteMarkPainter>(markInfo)->drawInRect(markBox, Value(look.muteProgress)); });
    }
    if (look.batteryVisible) {
        // Begins where the width without a battery ends: 39 after the segments, 22 after the icon.
        const double left = origin.x + (look.volumeChromeVisible ? kSegmentsStart + segmentsWidth() + 3 : kIconInset + kIconSide + kIconInset);
        const CGRect battery = CGRectMake(left, origin.y + (kHeight - kBatteryHeight) / 2, kBatteryWidth, kBatteryHeight);
        // The empty gauge dimmed beneath the level it holds.
        painter<TNQXStatusItemFillPainter>({{"qxLitAt", 2}, {"qxCornerRadius", 1.5}})->drawInRect(battery, Value(1));
        painter<TNQXStatusItemFillPainter>({{"qxFillsLevel", true}, {"qxCornerRadius", 1.5}})->drawInRect(battery, Value(look.batteryLevel));
    }
}

platform::Result<platform::graphics::Bitmap> renderStatusItemPicture(const StatusItemLook& look, bool dark, double scale)
{
    const CGSize size = statusItemPictureSize(look);
    // Rounded up so that a part pixel isn't lost at the edge: 39 by 22 points at scale 1.5 is 58.5
    // by 33, made 59 by 33 pixels.
    auto made = platform::graphics::Bitmap::create(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)));
    if (!made)
        return made.error();
    platform::graphics::Bitmap bitmap = std::move(*made);
    {
        // The inner block ends the scope and lets go of the graphics context before the bitmap is
        // returned.
        auto graphics = platform::graphics::GraphicsContext::withBitmap(bitmap, scale);
        platform::graphics::GraphicsContext::Scope scope(graphics);
        DrawingContext& context = *graphics->drawingContext();
        context.setFillColor(dark ? kDarkMenuBar : kLightMenuBar);
        context.beginPath();
        context.addRect(CGRectMake(0, 0, size.width, size.height));
        context.fillPath();
        const auto appearance = platform::appkit::Appearance::named(dark ? platform::appkit::kAppearanceNameDarkAqua
                                                                         : platform::appkit::kAppearanceNameAqua);
        // Colours that depend on the appearance resolve to the named one only while this call
        // runs, so the drawing has to happen inside it.
        appearance->performAsCurrentDrawingAppearance([&] { drawStatusItemPicture(look, CGPointMake(0, 0)); });
    }
    return bitmap;
}
