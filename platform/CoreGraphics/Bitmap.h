// platform::graphics::Bitmap: an offscreen image of premultiplied 32-bit ARGB (or 8-bit alpha) pixels that can be read back and saved as PNG.
#pragma once

// What a drawing context draws into when nothing is on screen. Sizes are
// bounded (kMaxSide pixels a side), so a size from elsewhere cannot make it
// allocate without limit. A bitmap is not shared between threads while one
// draws into it; frozen (freeze()), it is an immutable image any thread may
// read and draw from. An alpha-only bitmap holds one byte a pixel: masks and
// shadows, read back as black at that alpha.
//
//     auto bitmap = Bitmap::create(352, 149);
//     ... draw ...
//     Pixel p = bitmap->pixel(40, 20);
//     auto saved = bitmap->writePNG("banner.png");

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/Foundation/Result.h"

namespace platform::filters {
class FilterImage;
}

typedef struct _cairo_surface cairo_surface_t;

namespace platform::graphics {

// One pixel, unpremultiplied, each component 0 to 255.
struct Pixel {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

inline constexpr const char* kGraphicsErrorDomain = "platform.graphics";

enum class PixelFormat { ARGB32, Alpha8 };

class Bitmap {
public:
    static constexpr int kMaxSide = 16384;

    // Fully transparent; an error for a side that is not 1 to kMaxSide.
    [[nodiscard]] static Result<Bitmap> create(int width, int height, PixelFormat format = PixelFormat::ARGB32);
    // The pixels of a filter image's extent, its samples rounded to bytes;
    // an error for an extent past the bounds.
    [[nodiscard]] static Result<Bitmap> fromFilterImage(const platform::filters::FilterImage& image);
    // Its pixels as a filter image at (0, 0), with the same channels.
    [[nodiscard]] Result<platform::filters::FilterImage> filterImage() const;
    // Made immutable: drawing into it and writing its pixels are no longer
    // possible, and any thread may read it and draw it at once.
    static std::shared_ptr<const Bitmap> freeze(Bitmap bitmap);
    // The image of PNG bytes; an error for bytes that are no PNG image, or
    // one whose header gives a side past kMaxSide (checked before decoding).
    [[nodiscard]] static Result<Bitmap> fromPNGData(std::span<const uint8_t> bytes);
    // The same from a file of at most kMaxPNGFileBytes.
    [[nodiscard]] static Result<Bitmap> readPNG(const std::filesystem::path& path);
    static constexpr size_t kMaxPNGFileBytes = 64 << 20;

    Bitmap(Bitmap&&) noexcept;
    Bitmap& operator=(Bitmap&&) noexcept;
    ~Bitmap();

    int width() const;
    int height() const;
    PixelFormat format() const;
    // Outside the bitmap: a transparent pixel.
    Pixel pixel(int x, int y) const;
    // Rows of width() pixels, each a native-endian 0xAARRGGBB premultiplied
    // word (or one alpha byte), stride() bytes apart.
    const uint8_t* data() const;
    int stride() const;
    // For writing pixels directly; call didWritePixels() before drawing or reading again.
    uint8_t* mutableData();
    void didWritePixels();

    [[nodiscard]] Result<void> writePNG(const std::filesystem::path& path) const;
    // The same PNG file's bytes, in memory.
    [[nodiscard]] Result<std::vector<uint8_t>> pngData() const;

    // The cairo surface behind the bitmap, for the drawing context.
    cairo_surface_t* surface() const { return m_surface; }

private:
    explicit Bitmap(cairo_surface_t* surface) : m_surface(surface) { }
    cairo_surface_t* m_surface = nullptr;
};

} // namespace platform::graphics
