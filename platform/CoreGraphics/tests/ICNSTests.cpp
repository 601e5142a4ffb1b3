// ICNSTests: a square bitmap as icon-file data (header, lengths, the entry type its side names, its PNG read back), and the image destination that writes it.
#include "platform/CoreGraphics/ICNS.h"

#include "platform/CoreGraphics/ImageDestination.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <string>

using namespace platform::graphics;

namespace {

// Checks icon-file data byte by byte, then the image destination that writes the same data into a
// caller's vector. The data is an 8-byte file header, an 8-byte entry header and a PNG, and the
// lengths in both headers are big-endian, which this helper reads at a given offset. It does no
// bounds check, so callers first make sure the data is longer than both headers. The PNG is
// decoded with cairo rather than with the code under test, so a marked pixel confirms its contents
// independently.
uint32_t bigEndianAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

// The colour of one pixel of a PNG file in memory, read by cairo's own reader.
Pixel pixelOfPNG(const std::vector<uint8_t>& png, int x, int y)
{
    struct Reader {
        const std::vector<uint8_t>* bytes;
        // How far the reader has got. Cairo asks for the file in pieces, and each successful read
        // moves this on.
        size_t offset = 0;
    } reader {&png};
    auto read = [](void* closure, unsigned char* data, unsigned int length) -> cairo_status_t {
        auto* from = static_cast<Reader*>(closure);
        // Cairo needs the full length or an error, so a request that runs past the end fails as a
        // whole and nothing is copied.
        if (from->offset + length > from->bytes->size())
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, from->bytes->data() + from->offset, length);
        from->offset += length;
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read, &reader);
    Pixel pixel;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && x < cairo_image_surface_get_width(surface)) {
        // Cairo asks for a flush before a surface's memory is read directly.
        cairo_surface_flush(surface);
        const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        uint32_t word;
        // Cairo keeps a pixel as one 32-bit word in the machine's own byte order with alpha at the
        // top. Reading the whole word and shifting gives the right channels on either byte order.
        // Colours stay multiplied by alpha, which changes nothing for the opaque and clear pixels
        // probed here.
        std::memcpy(&word, row + x * 4, 4);
        pixel = Pixel {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), uint8_t(word >> 24)};
    }
    cairo_surface_destroy(surface);
    return pixel;
}

} // namespace

TEST(ICNS, ASquareBitmapBecomesOnePNGBackedEntryOfTheTypeItsSideNames)
{
    struct Row {
        int width, height;
        const char* type;   // nullptr: refused
    };
    // A side must have an entry type and the bitmap must be square: 128 by 64 is refused although
    // 128 alone has a type.
    const Row rows[] = {{128, 128, "ic07"}, {256, 256, "ic08"}, {100, 100, nullptr}, {128, 64, nullptr}, {16, 16, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        auto bitmap = Bitmap::create(row.width, row.height);
        ASSERT_TRUE(bitmap);
        // One opaque red pixel in a corner, the rest transparent.
        uint32_t red = 0xFFFF0000u;
        // Row 3, column 5. The two differ so that swapped axes would be noticed when the pixel is
        // read back at (5, 3).
        std::memcpy(bitmap->mutableData() + 3 * bitmap->stride() + 5 * 4, &red, 4);
        // Reports the direct write to the bitmap before anything encodes its pixels.
        bitmap->didWritePixels();
        auto data = icnsData(*bitmap);
        if (!row.type) {
            ASSERT_FALSE(data);
            EXPECT_EQ(data.error().domain, kGraphicsErrorDomain);
            continue;
        }
        ASSERT_TRUE(data) << data.error().message;
        ASSERT_GT(data->size(), 16u);
        EXPECT_EQ(std::string(data->begin(), data->begin() + 4), "icns");
        EXPECT_EQ(bigEndianAt(*data, 4), data->size()) << "the file's length, header included";
        EXPECT_EQ(std::string(data->begin() + 8, data->begin() + 12), row.type);
        // The count covers everything after the file header. With a 200-byte PNG the file is 216
        // bytes long and its entry 208.
        EXPECT_EQ(bigEndianAt(*data, 12), data->size() - 8) << "the entry's length, its own header included";
        const std::vector<uint8_t> png(data->begin() + 16, data->end());
        EXPECT_EQ(png, *bitmap->pngData()) << "the entry is the bitmap's PNG file";
        EXPECT_EQ(pixelOfPNG(png, 5, 3), (Pixel {255, 0, 0, 255}));
        EXPECT_EQ(pixelOfPNG(png, 6, 3).alpha, 0);
    }
}

TEST(ImageDestination, WritesTheIconFileOnlyWhenMadeForItAndFinalizedWithOneImageThatHasAnEntry)
{
    auto icon = Bitmap::create(128, 128);
    auto odd = Bitmap::create(100, 100);
    ASSERT_TRUE(icon && odd);
    uint32_t green = 0xFF00FF00u;
    std::memcpy(icon->mutableData() + 7 * icon->stride() + 9 * 4, &green, 4);
    icon->didWritePixels();

    struct Row {
        const char* name;
        const char* type;
        // How many images are promised at creation, which the number added later must match.
        size_t count;
        std::vector<const Bitmap*> added;
        bool made;
        bool finalized;
    };
    const Row rows[] = {
        {"one icon", kICNSTypeIdentifier, 1, {&*icon}, true, true},
        {"another type", "public.png", 1, {}, false, false},
        {"two images promised", kICNSTypeIdentifier, 2, {}, false, false},
        {"nothing added", kICNSTypeIdentifier, 1, {}, true, false},
        {"a side with no entry", kICNSTypeIdentifier, 1, {&*odd}, true, false},
        {"more than promised", kICNSTypeIdentifier, 1, {&*icon, &*icon}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting with some bytes shows both outcomes: a failure must leave them alone, and a
        // success must replace them rather than append.
        const std::vector<uint8_t> before {1, 2, 3};
        std::vector<uint8_t> data = before;
        auto destination = ImageDestination::create(data, row.type, row.count);
        ASSERT_EQ(destination != nullptr, row.made);
        if (!destination)
            continue;
        // Nothing is checked as the images go in; a bad side or one image too many has to show in
        // the result of finalizing.
        for (const Bitmap* bitmap : row.added)
            destination->addImage(*bitmap);
        ASSERT_EQ(destination->finalize(), row.finalized);
        if (!row.finalized) {
            EXPECT_EQ(data, before) << "a failed finalize leaves the data as it was";
            continue;
        }
        EXPECT_EQ(data, *icnsData(*icon));
        const std::vector<uint8_t> png(data.begin() + 16, data.end());
        EXPECT_EQ(pixelOfPNG(png, 9, 7), (Pixel {0, 255, 0, 255})) << "the one entry decodes back to the bitmap";
        EXPECT_EQ(pixelOfPNG(png, 10, 7).alpha, 0);
        EXPECT_FALSE(destination->finalize()) << "finalized once";
    }
}
