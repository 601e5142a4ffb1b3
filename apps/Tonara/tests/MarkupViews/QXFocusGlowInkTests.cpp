// QXFocusGlowInkTests: ink found or missed in both pixel formats, and the ink box placed in flipped and unflipped views.
#include "QXFocusGlowInk.h"

#include <cstring>

#include <gtest/gtest.h>

using platform::graphics::Bitmap;
using platform::graphics::PixelFormat;

namespace {

// Checks, in both pixel formats, whether a bitmap holds ink and where its box falls in a view.
// Each test starts from a transparent 10 x 20 bitmap, plants pixels through setAlpha and asks
// QXFocusGlowInk. The two questions use different thresholds: hasInk counts an alpha of 1, while
// inkRect passes over alpha up to and including kInkAlpha.
Bitmap blank(PixelFormat format, int width = 10, int height = 20)
{
    auto bitmap = Bitmap::create(width, height, format);
    EXPECT_TRUE(bitmap.ok());
    return std::move(bitmap.value());
}

void setAlpha(Bitmap& bitmap, int x, int y, uint8_t alpha)
{
    // Rows may be padded, so the step is the stride and not the width.
    uint8_t* row = bitmap.mutableData() + static_cast<size_t>(y) * bitmap.stride();
    if (bitmap.format() == PixelFormat::Alpha8) {
        row[x] = alpha;
    } else {
        // Premultiplied black at that alpha.
        const uint32_t word = static_cast<uint32_t>(alpha) << 24;
        std::memcpy(row + 4 * x, &word, sizeof word);
    }
    bitmap.didWritePixels();
}

class QXFocusGlowInkFormats : public testing::TestWithParam<PixelFormat> { };

TEST_P(QXFocusGlowInkFormats, AnyAlphaIsInk)
{
    auto bitmap = blank(GetParam());
    EXPECT_FALSE(QXFocusGlowInk::hasInk(bitmap));
    // The last pixel at the lowest alpha: a scan that stopped a row or column early would miss it.
    setAlpha(bitmap, 9, 19, 1);
    EXPECT_TRUE(QXFocusGlowInk::hasInk(bitmap));
}

TEST_P(QXFocusGlowInkFormats, InkBoxMapsOntoTheViewFromItsTop)
{
    auto bitmap = blank(GetParam());
    for (int y = 5; y <= 9; ++y)
        for (int x = 2; x <= 4; ++x)
            setAlpha(bitmap, x, y, 255);
    // Faint pixels far away stay out of the box.
    setAlpha(bitmap, 0, 0, QXFocusGlowInk::kInkAlpha);
    setAlpha(bitmap, 9, 19, QXFocusGlowInk::kInkAlpha);
    // Two pixels a point, in a view whose bounds start at (100, 200).
    const CGRect bounds = CGRectMake(100, 200, 5, 10);
    // 10 pixels over 5 points is 2 a point, so column 2 gives 100 + 2 / 2 = 101 and row 5 gives
    // 200 + 5 / 2 = 202.5.
    const CGRect flipped = QXFocusGlowInk::inkRect(bitmap, true, bounds);
    EXPECT_DOUBLE_EQ(flipped.origin.x, 101);
    EXPECT_DOUBLE_EQ(flipped.origin.y, 202.5);
    EXPECT_DOUBLE_EQ(flipped.size.width, 1.5);
    EXPECT_DOUBLE_EQ(flipped.size.height, 2.5);
    // Unflipped, y counts from the bottom: 10 empty rows lie below row 9, so 200 + 10 / 2 = 205.
    const CGRect unflipped = QXFocusGlowInk::inkRect(bitmap, false, bounds);
    EXPECT_DOUBLE_EQ(unflipped.origin.x, 101);
    EXPECT_DOUBLE_EQ(unflipped.origin.y, 205);
    EXPECT_DOUBLE_EQ(unflipped.size.width, 1.5);
    EXPECT_DOUBLE_EQ(unflipped.size.height, 2.5);
}

TEST_P(QXFocusGlowInkFormats, NoInkGivesTheWholeRect)
{
    auto bitmap = blank(GetParam());
    setAlpha(bitmap, 3, 3, QXFocusGlowInk::kInkAlpha);
    const CGRect bounds = CGRectMake(1, 2, 3, 4);
    EXPECT_TRUE(CGRectEqualToRect(QXFocusGlowInk::inkRect(bitmap, false, bounds), bounds));
}

INSTANTIATE_TEST_SUITE_P(, QXFocusGlowInkFormats, testing::Values(PixelFormat::ARGB32, PixelFormat::Alpha8),
                         [](const auto& info) { return info.param == PixelFormat::ARGB32 ? "ARGB32" : "Alpha8"; });

} // namespace
