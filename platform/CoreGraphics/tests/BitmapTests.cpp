// BitmapTests: size bounds, unpremultiplied pixel reads, and PNG files written and read back.
#include "platform/CoreGraphics/Bitmap.h"

#include "platform/CoreGraphics/CairoDrawingContext.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <unistd.h>

using namespace platform::graphics;

// Checks bitmaps at their edges: which sizes are accepted, what a pixel read returns, and whether
// PNG output survives a round trip. The drawing tests paint a shape through CairoDrawingContext
// and then inspect the bitmap itself. Failing cases are judged by the error's domain or by text in
// its message, so those message parts are fixed by these tests too.
TEST(Bitmap, RefusesSidesOutsideItsBounds)
{
    struct Row { const char* name; int width; int height; bool ok; };
    const Row rows[] = {
        {"one pixel", 1, 1, true},
        {"banner", 352, 149, true},
        {"largest side", Bitmap::kMaxSide, 1, true},
        {"zero width", 0, 10, false},
        {"negative height", 10, -1, false},
        {"side past the bound", Bitmap::kMaxSide + 1, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto bitmap = Bitmap::create(row.width, row.height);
        ASSERT_EQ(bitmap.ok(), row.ok);
        if (bitmap) {
            EXPECT_EQ(bitmap->width(), row.width);
            EXPECT_EQ(bitmap->pixel(0, 0), Pixel{}) << "a new bitmap is transparent";
        } else {
            EXPECT_EQ(bitmap.error().domain, kGraphicsErrorDomain);
        }
    }
}

TEST(Bitmap, ReadsPixelsUnpremultipliedAndTransparentOutside)
{
    auto bitmap = Bitmap::create(4, 4);
    ASSERT_TRUE(bitmap);
    {
        CairoDrawingContext context(*bitmap);
        context.setFillColor(Color{1, 0.5, 0, 0.5});
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 2, 4));
        context.fillPath();
    }
    const Pixel drawn = bitmap->pixel(1, 1);
    EXPECT_EQ(drawn.red, 255);
    EXPECT_NEAR(drawn.green, 128, 1);
    EXPECT_EQ(drawn.blue, 0);
    EXPECT_NEAR(drawn.alpha, 128, 1);
    // Column 3 is inside the bitmap but right of the 2-wide rectangle; columns -1 and 4 are the
    // first ones outside the bitmap on either side.
    EXPECT_EQ(bitmap->pixel(3, 1), Pixel{});
    EXPECT_EQ(bitmap->pixel(-1, 0), Pixel{});
    EXPECT_EQ(bitmap->pixel(4, 0), Pixel{});
}

TEST(Bitmap, PNGFilesHoldItsPixelsAndAFailedWriteSaysWhere)
{
    auto bitmap = Bitmap::create(8, 6);
    ASSERT_TRUE(bitmap);
    {
        CairoDrawingContext context(*bitmap);
        context.setFillColor(Color{0.2, 0.4, 0.8, 1});
        context.beginPath();
        // The ellipse's edge gives partly covered pixels, so the comparison below also covers
        // alphas between clear and opaque.
        context.addEllipse(CGRectMake(1, 1, 6, 4));
        context.fillPath();
    }
    // The process id keeps test processes that run at the same time from writing the same file.
    const auto path = std::filesystem::temp_directory_path() / ("bitmap-test-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(bitmap->writePNG(path));
    // Read back with cairo itself, into a bitmap of ours, to compare pixel by pixel.
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    // The surface is already loaded, so the file can go now, before an assertion that fails could
    // leave it behind.
    std::filesystem::remove(path);
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
    auto copy = Bitmap::create(cairo_image_surface_get_width(read), cairo_image_surface_get_height(read));
    ASSERT_TRUE(copy);
    // Painting over a new, fully transparent bitmap leaves the source's pixels unchanged, so the
    // copy can be compared exactly.
    cairo_t* cr = cairo_create(copy->surface());
    cairo_set_source_surface(cr, read, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(read);
    ASSERT_EQ(copy->width(), 8);
    ASSERT_EQ(copy->height(), 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(copy->pixel(x, y), bitmap->pixel(x, y)) << x << "," << y;
    }

    // The folder is missing, so the file cannot be created, and the message must name the path
    // that failed.
    auto unwritable = bitmap->writePNG("/nonexistent-folder/banner.png");
    ASSERT_FALSE(unwritable.ok());
    EXPECT_NE(unwritable.error().message.find("/nonexistent-folder/banner.png"), std::string::npos);
}

TEST(Bitmap, PNGBytesReadBackPixelForPixelAndBadBytesAreRefused)
{
    auto bitmap = Bitmap::create(9, 5);
    ASSERT_TRUE(bitmap);
    {
        CairoDrawingContext context(*bitmap);
        context.setFillColor(Color{0.9, 0.3, 0.1, 0.5});
        context.beginPath();
        context.addEllipse(CGRectMake(1, 0, 7, 5));
        context.fillPath();
    }
    auto bytes = bitmap->pngData();
    ASSERT_TRUE(bytes);
    auto read = Bitmap::fromPNGData(*bytes);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read->width(), 9);
    ASSERT_EQ(read->height(), 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(read->pixel(x, y), bitmap->pixel(x, y)) << x << "," << y;
    }

    // A header claiming a side past the bound is refused before anything is decoded.
    std::vector<uint8_t> huge = *bytes;
    // In a PNG the width is a big-endian number at bytes 16 to 19, after the 8-byte signature and
    // the header chunk's length and type. 0x50 in the third byte is 80 * 256 = 20480; the height
    // stays 5, which gives the "20480x5" expected below.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x50, huge[19] = 0;   // 20480 pixels wide.
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    // Each row fails at a different stage. The GIF bytes are 24 long, enough to reach past a PNG's
    // width and height, so shortness is not what gives them away. The 40 bytes of the cut file
    // hold the signature and the whole header, 33 bytes, so the size can be read and only the
    // decoding fails.
    const Row rows[] = {
        {"empty", {}, "no PNG"},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "no PNG"},
        {"cut short", std::vector<uint8_t>(bytes->begin(), bytes->begin() + 40), "cannot decode"},
        {"too wide", huge, "20480x5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto refused = Bitmap::fromPNGData(row.bytes);
        ASSERT_FALSE(refused.ok());
        // Looking for the stage's own words shows that the bytes were refused for the expected
        // reason and not for some other one.
        EXPECT_NE(refused.error().message.find(row.says), std::string::npos) << refused.error().message;
    }
    auto missing = Bitmap::readPNG("/nonexistent-folder/banner.png");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("/nonexistent-folder/banner.png"), std::string::npos);
}
