// RGBABitmap: an image drawn into fresh pixels that code reads byte by byte: R, G, B, A, premultiplied.
#pragma once

// 8 bits a component, device RGB, alpha premultiplied and last; row 0 is the
// top row of the picture. The pixels are the bitmap's own. Sizes are
// bounded as Bitmap's are.
//
//     auto pixels = RGBABitmap::render(image, 64, 512, CGRectMake(0, 0, 64, 512));
//     uint8_t alpha = pixels->data[row * pixels->bytesPerRow + column * 4 + 3];

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/Image.h"
#include "platform/Foundation/Geometry.h"

struct RGBABitmap {
    int width = 0;
    int height = 0;
    size_t bytesPerRow = 0;
    std::vector<uint8_t> data;

    // `image` drawn into `rect` (points, one a pixel, from the bottom left)
    // of `width` × `height` transparent pixels; none for a size the pixels cannot have.
    static std::optional<RGBABitmap> render(const platform::graphics::Image& image, int width, int height, CGRect rect);

    uint8_t alpha(int column, int row) const { return data[size_t(row) * bytesPerRow + size_t(column) * 4 + 3]; }
};
