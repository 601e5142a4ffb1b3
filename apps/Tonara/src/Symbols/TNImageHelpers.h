// The application's icon helpers over images: bitmaps for every screen scale, template masks, system symbols
// drawn on demand at a point size, and symbols centred on whole device pixels.
#pragma once

// Free functions taking the image first. They keep no state but the template
// cache (one for the process, keyed by the source image's identity: copies
// of one image share an entry). Any thread may call them, though drawing
// into the current graphics context belongs to the thread that made it
// current. A step that cannot be made falls back as each function says;
// none reports an error.
//
//     auto sharp = rasterizedForScreens(icon, CGSizeMake(20, 20), true);   // 1x, 2x and any other screen's scale
//     auto mask = cachedTemplateImage(colourIcon);                        // dark ink opaque, light ink clear
//     auto speaker = symbolImage("speaker.wave.2", 13, CGSizeMake(22, 18));

#include <optional>
#include <string>

#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/Foundation/Geometry.h"

// A new image of `size` points (or, with `aspectFit`, the image's own aspect
// fitted inside it) holding one bitmap per backing scale in use: every
// screen's, and always 1 and 2; ascending, each tagged Display P3 (values not
// converted) and keeping the image's template flag. A size or an image size
// that is not above 0 gives the image itself; a bitmap that cannot be made,
// the image redrawn on demand at the size (vl_imageWithSize).
platform::graphics::Image rasterizedForScreens(const platform::graphics::Image& image, CGSize size, bool aspectFit = false);

// The image as a template mask: each pixel's coverage from its luminance
// (dark ink opaque, linear luminance 0.5 and above clear, partial alpha
// scaling the coverage), at least MWLargeIconSize; the image itself when it
// is a template already. Made once per source image, then served from the cache.
platform::graphics::Image cachedTemplateImage(const platform::graphics::Image& image);

// A template image of `size` points that draws the system symbol `name`
// (configured at the regular weight) afresh at whatever scale it is drawn:
// at `pointSize`, shrunk where that does not fit, centred with its origin on
// a whole device pixel; without a point size, fitted with its aspect kept
// and not snapped. None for a name the system has no symbol for, or a size
// that is not above 0.
std::optional<platform::graphics::Image> symbolImage(const std::string& name, std::optional<double> pointSize, CGSize size);

// Draws `symbol` at `size` centred in `rect` of the current graphics
// context, its origin rounded to whole device pixels with `snapToPixels`.
// Always true: the answer a drawing handler gives. Nothing is drawn without
// a current drawing context.
bool drawSymbolCentered(const platform::appkit::SymbolImage& symbol, CGRect rect, CGSize size, bool snapToPixels);
// Where drawSymbolCentered puts the symbol's origin, in user space.
CGPoint centeredSymbolOrigin(CGRect rect, CGSize size, bool snapToPixels);
