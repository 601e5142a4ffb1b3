// platform::graphics::Bitmap: cairo image surfaces with bounded sizes, pixel reads and PNG files.
#include "platform/CoreGraphics/Bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "platform/CoreImage/FilterImage.h"

namespace platform::graphics {
namespace {

// Wraps one cairo image surface per Bitmap and moves pixels in and out of it: PNG bytes, float
// filter images, single pixels. Surfaces made here come from create(), which checks the size and
// status, so decoding and filter conversion end in the same two formats. Failures travel as Result
// errors built by one helper, and cairo surfaces are released on the error paths too. Direct pixel
// access follows an order: flush through data() or mutableData(), touch the bytes, then call
// didWritePixels() after writing.
Error graphicsError(std::string message)
{
    return Error{kGraphicsErrorDomain, 1, std::move(message)};
}

// The width and height a PNG header gives: the signature, then the IHDR chunk first.
std::optional<std::pair<uint32_t, uint32_t>> pngHeaderSize(std::span<const uint8_t> bytes)
{
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Byte counts: 8 of signature, 4 of chunk length, 4 of chunk type, then 4 each of width and
    // height, 24 in all. The length test comes first so that neither comparison nor the reads
    // below pass the end of the span.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0
        || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    auto bigEndian = [&](size_t at) {
        // The widening to uint32_t comes before the shift, as a byte of 0x80 or more shifted by 24
        // would not fit an int. The bytes 00 00 01 60 give 352.
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    return std::pair {bigEndian(16), bigEndian(20)};
}

} // namespace

Result<Bitmap> Bitmap::fromPNGData(std::span<const uint8_t> bytes)
{
    auto size = pngHeaderSize(bytes);
    if (!size)
        return graphicsError("the bytes are no PNG image");
    // The comparison stays unsigned: a header can claim up to 4294967295 pixels, which would turn
    // negative as an int and slip under the upper bound.
    if (size->first < 1 || size->second < 1 || size->first > uint32_t(kMaxSide) || size->second > uint32_t(kMaxSide))
        return graphicsError("PNG image of " + std::to_string(size->first) + "x" + std::to_string(size->second)
            + " is outside 1 to " + std::to_string(kMaxSide) + " pixels a side");
    struct Reader {
        std::span<const uint8_t> rest;
    } reader {bytes};
    auto read = [](void* closure, unsigned char* data, unsigned int length) -> cairo_status_t {
        auto* from = static_cast<Reader*>(closure);
        // A file cut short ends here: cairo asks for more than is left, gets a read error and
        // gives back a surface in an error state, which the status check below turns into an
        // Error.
        if (length > from->rest.size())
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, from->rest.data(), length);
        from->rest = from->rest.subspan(length);
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(read, &reader);
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        // The status is read from the surface, so the reason is taken before the surface is
        // destroyed. cairo returns an error surface rather than null, and that one is released
        // like any other.
        std::string reason = cairo_status_to_string(cairo_surface_status(decoded));
        cairo_surface_destroy(decoded);
        return graphicsError("cannot decode the PNG image: " + reason);
    }
    // cairo hands back whichever format fits the file (opaque, grey, alpha
    // only); bitmaps are always ARGB32, so paint it into one.
    auto bitmap = create(cairo_image_surface_get_width(decoded), cairo_image_surface_get_height(decoded));
    if (!bitmap) {
        cairo_surface_destroy(decoded);
        return bitmap.error();
    }
    cairo_t* cr = cairo_create(bitmap->surface());
    cairo_set_source_surface(cr, decoded, 0, 0);
    // Source copies colour and alpha as they are instead of blending them over the new bitmap.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(decoded);
    return bitmap;
}

Result<Bitmap> Bitmap::readPNG(const std::filesystem::path& path)
{
    std::error_code error;
    const auto length = std::filesystem::file_size(path, error);
    if (error)
        return graphicsError("cannot read the PNG file " + path.string() + ": " + error.message());
    // The length is checked before the vector below is allocated, so an oversized file costs no
    // memory.
    if (length > kMaxPNGFileBytes)
        return graphicsError("the PNG file " + path.string() + " is larger than " + std::to_string(kMaxPNGFileBytes) + " bytes");
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes(length);
    // A file that shrank after its size was taken makes this read fail, so a partly filled buffer
    // is never decoded.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length)))
        return graphicsError("cannot read the PNG file " + path.string());
    auto bitmap = fromPNGData(bytes);
    if (!bitmap)
        return graphicsError(path.string() + ": " + bitmap.error().message);
    return bitmap;
}

// Both sides are checked before cairo allocates; at the largest size an ARGB32 bitmap takes 16384
// x 16384 x 4 bytes, 1 GiB. cairo can still refuse for lack of memory, which its status reports.
Result<Bitmap> Bitmap::create(int width, int height, PixelFormat format)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return graphicsError("bitmap size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1 to "
            + std::to_string(kMaxSide) + " pixels a side");
    cairo_surface_t* surface = cairo_image_surface_create(format == PixelFormat::Alpha8 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::string reason = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return graphicsError("no bitmap of " + std::to_string(width) + "x" + std::to_string(height) + ": " + reason);
    }
    return Bitmap(surface);
}

// Ownership of the surface moves with the pointer. The source is left with null, so it can only be
// destroyed or assigned to afterwards.
Bitmap::Bitmap(Bitmap&& other) noexcept : m_surface(std::exchange(other.m_surface, nullptr)) { }

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept
{
    // Without this test, assigning a bitmap to itself would destroy the surface it is about to
    // keep.
    if (this != &other) {
        if (m_surface)
            cairo_surface_destroy(m_surface);
        m_surface = std::exchange(other.m_surface, nullptr);
    }
    return *this;
}

Bitmap::~Bitmap()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

int Bitmap::width() const
{
    return cairo_image_surface_get_width(m_surface);
}

int Bitmap::height() const
{
    return cairo_image_surface_get_height(m_surface);
}

// Can be larger than the pixels need, as cairo pads rows to 4 bytes: an alpha bitmap 5 pixels wide
// has a stride of 8. Step from row to row with this, not with the width.
int Bitmap::stride() const
{
    return cairo_image_surface_get_stride(m_surface);
}

const uint8_t* Bitmap::data() const
{
    // cairo may hold back drawing; the flush brings it into memory before the bytes are looked at.
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

uint8_t* Bitmap::mutableData()
{
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

void Bitmap::didWritePixels()
{
    // Tells cairo that the memory changed behind its back, so that it drops anything it cached
    // from the old pixels.
    cairo_surface_mark_dirty(m_surface);
}

PixelFormat Bitmap::format() const
{
    return cairo_image_surface_get_format(m_surface) == CAIRO_FORMAT_A8 ? PixelFormat::Alpha8 : PixelFormat::ARGB32;
}

std::shared_ptr<const Bitmap> Bitmap::freeze(Bitmap bitmap)
{
    // Drawing is finished while the bitmap still has one owner, before the pointer can be handed
    // to other threads.
    cairo_surface_flush(bitmap.m_surface);
    return std::make_shared<const Bitmap>(std::move(bitmap));
}

// The image's x() and y() are not carried over, as a bitmap starts at (0, 0); a caller that needs
// the position adds it itself, as castShadow does.
Result<Bitmap> Bitmap::fromFilterImage(const filters::FilterImage& image)
{
    const bool alphaOnly = image.channels() == filters::FilterImage::Channels::Alpha;
    auto bitmap = create(image.width(), image.height(), alphaOnly ? PixelFormat::Alpha8 : PixelFormat::ARGB32);
    if (!bitmap)
        return bitmap.error();
    // Clamping first keeps samples outside 0 to 1 from spilling into the neighbouring component of
    // the word: 1.2 becomes 255, and 0.5 gives 127.5, rounded to 128.
    auto byte = [](float value) { return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); };
    uint8_t* pixels = bitmap->mutableData();
    for (int y = 0; y < image.height(); ++y) {
        const float* from = image.row(y);
        uint8_t* to = pixels + size_t(y) * size_t(bitmap->stride());
        for (int x = 0; x < image.width(); ++x) {
            if (alphaOnly) {
                to[x] = static_cast<uint8_t>(byte(from[x]));
                continue;
            }
            const float* p = from + size_t(x) * 4;
            // Rounding each component apart could leave one above its alpha.
            const uint32_t alpha = byte(p[3]);
            const uint32_t word = alpha << 24 | std::min(byte(p[0]), alpha) << 16 | std::min(byte(p[1]), alpha) << 8
                | std::min(byte(p[2]), alpha);
            // Copied as a whole word, so the byte order is the machine's own, which is how cairo
            // stores ARGB32.
            std::memcpy(to + size_t(x) * 4, &word, sizeof word);
        }
    }
    bitmap->didWritePixels();
    return bitmap;
}

Result<filters::FilterImage> Bitmap::filterImage() const
{
    const bool alphaOnly = format() == PixelFormat::Alpha8;
    auto image = filters::FilterImage::create(width(), height(),
        alphaOnly ? filters::FilterImage::Channels::Alpha : filters::FilterImage::Channels::RGBA);
    if (!image)
        return image.error();
    cairo_surface_flush(m_surface);
    for (int y = 0; y < height(); ++y) {
        const uint8_t* from = data() + size_t(y) * size_t(stride());
        float* to = image->row(y);
        for (int x = 0; x < width(); ++x) {
            if (alphaOnly) {
                // Dividing by 255 undoes the scaling in fromFilterImage: 128 becomes about 0.502
                // and rounds back to 128.
                to[x] = from[x] / 255.0f;
                continue;
            }
            uint32_t word;
            std::memcpy(&word, from + size_t(x) * 4, sizeof word);
            // The components stay premultiplied, in the order red, green, blue, alpha that
            // fromFilterImage reads.
            to[size_t(x) * 4] = float((word >> 16) & 0xff) / 255.0f;
            to[size_t(x) * 4 + 1] = float((word >> 8) & 0xff) / 255.0f;
            to[size_t(x) * 4 + 2] = float(word & 0xff) / 255.0f;
            to[size_t(x) * 4 + 3] = float(word >> 24) / 255.0f;
        }
    }
    return image;
}

Pixel Bitmap::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return {};
    if (format() == PixelFormat::Alpha8)
        return {0, 0, 0, data()[static_cast<size_t>(y) * stride() + static_cast<size_t>(x)]};
    uint32_t word;
    std::memcpy(&word, data() + static_cast<size_t>(y) * stride() + static_cast<size_t>(x) * 4, sizeof word);
    const uint8_t alpha = word >> 24;
    // With no alpha there is no colour to recover, and the division below would be by zero.
    if (alpha == 0)
        return {};
    auto unpremultiply = [alpha](uint32_t component) {
        // Adding half of alpha rounds to the nearest value: component 64 at alpha 128 gives (16320
        // + 64) / 128 = 128. The result fits a byte because a premultiplied component is no larger
        // than its alpha.
        return static_cast<uint8_t>((component * 255 + alpha / 2) / alpha);
    };
    return {unpremultiply((word >> 16) & 0xff), unpremultiply((word >> 8) & 0xff), unpremultiply(word & 0xff), alpha};
}

Result<void> Bitmap::writePNG(const std::filesystem::path& path) const
{
    const cairo_status_t status = cairo_surface_write_to_png(m_surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        return graphicsError("cannot write the PNG file " + path.string() + ": " + cairo_status_to_string(status));
    return {};
}

Result<std::vector<uint8_t>> Bitmap::pngData() const
{
    std::vector<uint8_t> bytes;
    auto append = [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
        auto* into = static_cast<std::vector<uint8_t>*>(closure);
        // cairo delivers the file in pieces, so each one is appended to those before it.
        into->insert(into->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    };
    const cairo_status_t status = cairo_surface_write_to_png_stream(m_surface, append, &bytes);
    if (status != CAIRO_STATUS_SUCCESS)
        return graphicsError(std::string("cannot encode the PNG image: ") + cairo_status_to_string(status));
    return bytes;
}

} // namespace platform::graphics
