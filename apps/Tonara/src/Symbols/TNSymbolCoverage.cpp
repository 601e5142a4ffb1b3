// Symbol ink measured at 512 pixels high, and the coverage mask averaged from a drawing eight times its size.
#include "TNSymbolCoverage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "RGBABitmap.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/FontWeights.h"

using platform::appkit::SymbolImage;
using platform::graphics::Bitmap;
using platform::graphics::Image;

namespace {

// Finds the part of a symbol that carries ink and turns it into an 8-bit coverage mask of a wanted
// size. symbolCoverageMask() draws the configured symbol into an image, and symbolContentBounds()
// measures its ink as fractions of that image. The mask function fits the ink's proportions into
// the height and width allowed, draws the image again so that the ink fills an enlarged bitmap,
// and averages blocks of samples into single mask pixels. Failure at any of these steps gives an
// empty result.
constexpr int kMeasuringHeight = 512;
// Tied to the shift in the averaging loop: 8 by 8 samples make 64, which is 2 to the power 6.
// Changing one means changing the other.
constexpr int kSamplesPerSide = 8;

// The configured symbol as an image of its own size.
std::optional<Image> imageOfSymbol(const std::shared_ptr<SymbolImage>& symbol)
{
    // The callback holds the symbol by shared pointer, so it stays alive for as long as the image
    // may call for drawing.
    auto image = Image::drawn(symbol->size(), true, [symbol](platform::graphics::DrawingContext& context, CGRect destination) {
        symbol->draw(context, destination);
        return true;
    });
    return image ? std::optional<Image>(std::move(*image)) : std::nullopt;
}

} // namespace

// The result is in fractions of the image's size, with y counted up from the bottom edge. An image
// with no ink gives nothing.
std::optional<CGRect> symbolContentBounds(const Image& image)
{
    const CGSize size = image.size();
    if (!(size.width > 0) || !(size.height > 0))
        return std::nullopt;
    // Brings the image to 512 pixels high with its proportions kept: 64 by 32 gives k = 16 and a
    // width of 1024.
    const double k = kMeasuringHeight / size.height;
    const double width = size.width * k;
    auto pixels = RGBABitmap::render(image, int(std::ceil(width)), kMeasuringHeight, CGRectMake(0, 0, width, kMeasuringHeight));
    if (!pixels)
        return std::nullopt;
    // The highest alpha in each column and row is kept, so the outermost nonzero entries mark
    // where the ink begins and ends.
    std::vector<uint8_t> columnMax(size_t(pixels->width), 0);
    std::vector<uint8_t> rowMax(size_t(pixels->height), 0);
    for (int row = 0; row < pixels->height; ++row)
        for (int column = 0; column < pixels->width; ++column) {
            const uint8_t alpha = pixels->alpha(column, row);
            columnMax[size_t(column)] = std::max(columnMax[size_t(column)], alpha);
            rowMax[size_t(row)] = std::max(rowMax[size_t(row)], alpha);
        }
    auto inked = [](uint8_t value) { return value > 0; };
    const auto left = std::find_if(columnMax.begin(), columnMax.end(), inked);
    const auto top = std::find_if(rowMax.begin(), rowMax.end(), inked);
    if (left == columnMax.end() || top == rowMax.end())
        return std::nullopt;
    const auto right = std::find_if(columnMax.rbegin(), columnMax.rend(), inked);
    const auto bottom = std::find_if(rowMax.rbegin(), rowMax.rend(), inked);
    const double leftIndex = double(left - columnMax.begin());
    // Turns the reverse iterator back into a forward index. With 10 columns and the last ink in
    // column 7, rend() - right is 8, less 1 is 7.
    const double rightIndex = double(columnMax.rend() - right - 1);
    const double topIndex = double(top - rowMax.begin());
    const double bottomIndex = double(rowMax.rend() - bottom - 1);
    // The alpha of an outermost pixel is taken as the share of it that is covered, which places
    // the edge within the pixel. A left column 10 with alpha 51 is a fifth covered and puts the
    // edge at 10.8; a right column 20 with the same alpha puts it at 20.2.
    const double leftEdge = leftIndex + 1 - *left / 255.0;
    const double rightEdge = rightIndex + *right / 255.0;
    const double topEdge = topIndex + 1 - *top / 255.0;
    const double bottomEdge = bottomIndex + *bottom / 255.0;
    // Rows count down from the top, so y is measured from the bottom edge instead. Edges at rows
    // 128 and 448 give y = 64 / 512 = 0.125 and a height of 320 / 512 = 0.625.
    return CGRectMake(leftEdge / width, (kMeasuringHeight - bottomEdge) / kMeasuringHeight, (rightEdge - leftEdge) / width,
        (bottomEdge - topEdge) / kMeasuringHeight);
}

std::shared_ptr<const Bitmap> symbolCoverageMask(const std::string& name, double height, double maxWidth, double scale)
{
    auto named = SymbolImage::systemSymbol(name);
    std::shared_ptr<SymbolImage> symbol = named ? named->withConfiguration({64, platform::graphics::kFontWeightRegular}) : nullptr;
    if (!symbol || !(symbol->size().width > 0) || !(symbol->size().height > 0))
        return nullptr;
    auto image = imageOfSymbol(symbol);
    const auto bounds = image ? symbolContentBounds(*image) : std::nullopt;
    if (!bounds || !(bounds->size.width > 0) || !(bounds->size.height > 0))
        return nullptr;
    const CGSize size = symbol->size();
    // The proportions are those of the ink alone, so blank margins around the symbol do not shrink
    // the mask.
    const double aspect = (bounds->size.width * size.width) / (bounds->size.height * size.height);
    // The height rules unless the width would pass its limit. With height 20, maxWidth 30 and
    // aspect 2, the width of 40 is cut to 30 and the height becomes 15.
    const double fittedWidth = std::min(maxWidth, height * aspect);
    const double fittedHeight = maxWidth < height * aspect ? maxWidth / aspect : height;
    // A very thin or small symbol still gets at least one pixel each way.
    const double pw = std::max(1.0, std::round(fittedWidth * scale));
    const double ph = std::max(1.0, std::round(fittedHeight * scale));
    // Tested while the values are still doubles, since converting one beyond the range of int is
    // undefined. The limit applies to the enlarged drawing, not to the mask.
    if (!(pw * kSamplesPerSide <= Bitmap::kMaxSide) || !(ph * kSamplesPerSide <= Bitmap::kMaxSide))
        return nullptr;
    const int width = int(pw);
    const int heightPixels = int(ph);
    // The size at which the whole image must be drawn for its ink to fill the samples. A mask 20
    // wide has 160 samples; ink from 0.25 to 0.75 of the image gives sx = 320 and an origin of
    // -80, so the ink runs from 0 to 160.
    const double sx = width * kSamplesPerSide / bounds->size.width;
    const double sy = heightPixels * kSamplesPerSide / bounds->size.height;
    auto samples = RGBABitmap::render(*image, width * kSamplesPerSide, heightPixels * kSamplesPerSide,
        CGRectMake(-bounds->origin.x * sx, -bounds->origin.y * sy, sx, sy));
    auto grey = Bitmap::create(width, heightPixels, platform::graphics::PixelFormat::Alpha8);
    if (!samples || !grey)
        return nullptr;
    uint8_t* data = grey->mutableData();
    for (int j = 0; j < heightPixels; ++j)
        for (int i = 0; i < width; ++i) {
            int sum = 0;
            for (int row = j * kSamplesPerSide; row < (j + 1) * kSamplesPerSide; ++row)
                for (int column = i * kSamplesPerSide; column < (i + 1) * kSamplesPerSide; ++column)
                    sum += samples->alpha(column, row);
            // The sum is at most 64 * 255 = 16320, and shifting by 6 gives 255, so it fits a byte.
            // The division rounds down: a sum of 63 becomes 0. Rows are stepped by the stride,
            // which need not equal the width.
            data[size_t(j) * size_t(grey->stride()) + size_t(i)] = uint8_t(sum >> 6);
        }
    grey->didWritePixels();
    return Bitmap::freeze(std::move(*grey));
}
