// What a system symbol covers: the box its ink fills, and an 8-bit coverage mask of it for knock-out drawing.
#pragma once

// The mask is sampled by hand (64 points a pixel) rather than left to a
// downscale, so thin strokes keep their weight at small sizes.
//
//     auto mask = symbolCoverageMask("speaker.slash.fill", 12, 16, 2);   // at most 32 x 24 pixels
//     context.clipToMask(*mask, rect);

#include <memory>
#include <optional>
#include <string>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/Foundation/Geometry.h"

// Where an image's ink lies, in fractions of its size from its bottom left,
// with sub-pixel edges from the edge pixels' coverage, measured 512 pixels
// high; none when nothing is drawn or no bitmap can be made.
std::optional<CGRect> symbolContentBounds(const platform::graphics::Image& image);

// The ink of system symbol `name`, fitted into `maxWidth` × `height` points
// with its own aspect, at `scale` pixels a point (each side at least one
// pixel), as one grey byte a pixel (an alpha-only bitmap): each the mean of
// an 8 × 8 block of the symbol drawn eight times as large, rounded down.
// None for a name the system has no symbol for or a symbol that draws nothing.
std::shared_ptr<const platform::graphics::Bitmap> symbolCoverageMask(const std::string& name, double height, double maxWidth, double scale);
