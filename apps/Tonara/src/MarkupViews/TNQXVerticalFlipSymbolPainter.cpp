// TNQXVerticalFlipSymbolPainter: the ink measured in a bitmap of four samples a point, the symbol mirrored about it.
#include "TNQXVerticalFlipSymbolPainter.h"

#include <cmath>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"

#include "TNQXSymbolPainting.h"

using namespace platform::graphics;

namespace {

constexpr double kSamplesPerPoint = 4;
constexpr uint8_t kInkAlpha = 128;

} // namespace

platform::Result<void> TNQXVerticalFlipSymbolPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    auto base = QXSystemSymbolPainter::vlSetInfo(painterInfo);
    inkDropSize.reset();
    return base;
}

void TNQXVerticalFlipSymbolPainter::drawContentWithValue(const std::optional<Value>& value)
{
    auto* context = currentContext();
    if (!context || m_measuring) {
        QXSystemSymbolPainter::drawContentWithValue(value);
        return;
    }
    const CGRect rect = painterRectAround(contentRect(), insets);
    if (!inkDropSize || !CGSizeEqualToSize(*inkDropSize, rect.size)) {
        inkDrop = symbolInkDrop(value, rect.size.width, rect.size.height);
        inkDropSize = rect.size;
    }
    // The ink's centre, in the context's own direction of y.
    const double y = context->isFlipped() ? CGRectGetMidY(rect) + inkDrop : CGRectGetMidY(rect) - inkDrop;
    context->save();
    context->translate(0, 2 * y);
    context->scale(1, -1);
    QXSystemSymbolPainter::drawContentWithValue(value);
    context->restore();
}

double TNQXVerticalFlipSymbolPainter::symbolInkDrop(const std::optional<Value>& value, double width, double height)
{
    if (!(width > 0) || !(height > 0))
        return 0;
    const double w = std::ceil(kSamplesPerPoint * width), h = std::ceil(kSamplesPerPoint * height);
    if (w > Bitmap::kMaxSide || h > Bitmap::kMaxSide)
        return 0;
    auto bitmap = Bitmap::create(int(w), int(h));
    if (!bitmap.ok())
        return 0;
    ++inkMeasurements;
    {
        // Our bitmap contexts run from the top, y downwards: row 0 is the top row.
        GraphicsContext::Scope scope(GraphicsContext::withBitmap(*bitmap, kSamplesPerPoint));
        // A copy draws, so that the rectangle this painter is drawing in now stays its own.
        auto measurer = std::static_pointer_cast<TNQXVerticalFlipSymbolPainter>(copy());
        measurer->m_measuring = true;
        measurer->drawInRect(CGRectMake(0, 0, width, height), value);
    }
    const int rows = bitmap->height(), columns = bitmap->width();
    int first = -1, last = -1;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (bitmap->pixel(column, row).alpha >= kInkAlpha) {
                if (first < 0)
                    first = row;
                last = row;
                break;
            }
        }
    }
    if (first < 0)
        return 0;
    return (first - (rows - 1 - last)) * 0.5 / kSamplesPerPoint;
}
