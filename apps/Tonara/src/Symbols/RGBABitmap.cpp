// RGBABitmap: drawn through cairo's premultiplied words, then laid out byte by byte.
#include "RGBABitmap.h"

#include <cstring>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

using platform::graphics::Bitmap;
using platform::graphics::Image;

std::optional<RGBABitmap> RGBABitmap::render(const Image& image, int width, int height, CGRect rect)
{
    auto pixels = Bitmap::create(width, height);
    if (!pixels)
        return std::nullopt;
    {
        // The inner scope ends the drawing context before the pixels are read below.
        platform::graphics::CairoDrawingContext context(*pixels);
        // The rectangle counts from the bottom left; the bitmap's rows from the top.
        const CGRect topDown = CGRectMake(rect.origin.x, height - rect.origin.y - rect.size.height, rect.size.width, rect.size.height);
        // For a height of 512, a rectangle at y 10 and 100 high is drawn with its top at row 512 -
        // 10 - 100 = 402.
        image.draw(context, topDown);
    }
    RGBABitmap result;
    result.width = width;
    result.height = height;
    result.bytesPerRow = size_t(width) * 4;
    result.data.resize(result.bytesPerRow * size_t(height));
    for (int row = 0; row < height; ++row) {
        // Source rows advance by the bitmap's stride, which may include padding; the result's rows
        // are packed at width * 4 bytes.
        const uint8_t* source = pixels->data() + size_t(row) * size_t(pixels->stride());
        uint8_t* target = result.data.data() + size_t(row) * result.bytesPerRow;
        for (int column = 0; column < width; ++column) {
            uint32_t word;
            // Cairo keeps a pixel as one native-endian word with alpha in the highest byte.
            // Shifting the word gives the same bytes on any machine: 0x80402010 becomes 40, 20,
            // 10, 80. Copying it out avoids an unaligned read.
            std::memcpy(&word, source + size_t(column) * 4, 4);
            target[column * 4 + 0] = uint8_t(word >> 16);
            target[column * 4 + 1] = uint8_t(word >> 8);
            target[column * 4 + 2] = uint8_t(word);
            target[column * 4 + 3] = uint8_t(word >> 24);
        }
    }
    return result;
}
