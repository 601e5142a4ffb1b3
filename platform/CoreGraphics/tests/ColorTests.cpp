// ColorTests: conversion between spaces through linear light, HSB read out and made back, highlight, luminance, and drawing converting to the bitmap's sRGB.
#include "platform/CoreGraphics/Color.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::graphics;

namespace {

// Holds colour arithmetic to tables of known numbers, then checks that drawing agrees with it. A
// table row gives a colour, one operation is run on it, and the components are compared within one
// ten-thousandth, which suits figures written to four decimals. Operations that may have no answer
// return something that can be empty, so the tests look at that before they read the value. The
// last test moves on to a bitmap, where one colour given in two spaces must leave identical bytes.
constexpr double kTolerance = 1e-4;

// Compares numbers alone and not the space they are in, so callers check the space themselves. The
// checks don't stop at the first mismatch, so a failure shows which of the four components are
// off.
void expectComponents(const Color& color, double red, double green, double blue, double alpha)
{
    EXPECT_NEAR(color.red, red, kTolerance);
    EXPECT_NEAR(color.green, green, kTolerance);
    EXPECT_NEAR(color.blue, blue, kTolerance);
    EXPECT_NEAR(color.alpha, alpha, kTolerance);
}

// The power segment of the sRGB curve, from linear light to the encoded component. The curve is a
// straight line near black, so this holds only above about 0.0031. For example, 0.7551 encodes to
// about 0.883.
double encodedOf(double linear)
{
    return 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

} // namespace

TEST(Color, ConvertsBetweenSpacesThroughLinearLightAndRefusesPatterns)
{
    struct Row {
        const char* name;
        Color from;
        ColorSpace to;
        bool converts;
        double red, green, blue;
    };
    const Row rows[] = {
        {"sRGB red into Display P3", Color::sRGB(1, 0, 0), ColorSpace::DisplayP3, true, 0.9175, 0.2003, 0.1386},
        {"Display P3 red outside sRGB keeps extended components", Color::displayP3(1, 0, 0), ColorSpace::SRGB, true, 1.0931, -0.2267, -0.1501},
        {"Display P3 white is sRGB white", Color::displayP3(1, 1, 1), ColorSpace::SRGB, true, 1, 1, 1},
        {"device RGB carries sRGB's numbers", Color::deviceRGB(0.2, 0.4, 0.6), ColorSpace::SRGB, true, 0.2, 0.4, 0.6},
        {"grey into sRGB", Color::grey(0.5), ColorSpace::SRGB, true, 0.5, 0.5, 0.5},
        {"sRGB grey into grey", Color::sRGB(0.5, 0.5, 0.5), ColorSpace::Grey, true, 0.5, 0.5, 0.5},
        {"a pattern into sRGB", Color::pattern(), ColorSpace::SRGB, false, 0, 0, 0},
        {"sRGB into a pattern", Color::sRGB(1, 1, 1), ColorSpace::Pattern, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A quarter alpha, unlike the opaque colours in the table, shows that conversion carries
        // alpha across instead of resetting it to 1.
        auto converted = row.from.withAlpha(0.25).converted(row.to);
        ASSERT_EQ(converted.has_value(), row.converts);
        if (!converted)
            continue;
        EXPECT_EQ(converted->space, row.to);
        expectComponents(*converted, row.red, row.green, row.blue, 0.25);
        // The way back works only if nothing was clamped on the way out. Display P3 red becomes
        // -0.2267 in sRGB green, and cutting that to 0 would not return to (1, 0, 0).
        auto back = converted->converted(row.from.space);
        ASSERT_TRUE(back);
        expectComponents(*back, row.from.red, row.from.green, row.from.blue, 0.25);
    }
    EXPECT_EQ(Color::pattern().converted(ColorSpace::Pattern), Color::pattern());
}

TEST(Color, ReadsHueSaturationAndBrightnessAndMakesTheSameColourBack)
{
    struct Row {
        const char* name;
        Color color;
        HSBComponents hsb;
    };
    // Hue is counted in turns, from 0 up to 1. For (0.2, 0.4, 0.6) the spread is 0.4, so
    // saturation is 0.4 / 0.6 and hue is (4 + (0.2 - 0.4) / 0.4) / 6 = 7/12. For (1, 0, 0.5) the
    // same sum gives -1/12, which wraps to 11/12.
    const Row rows[] = {
        {"red", Color::deviceRGB(1, 0, 0), {0, 1, 1, 1}},
        {"green", Color::deviceRGB(0, 1, 0), {1.0 / 3, 1, 1, 1}},
        {"blue", Color::deviceRGB(0, 0, 1), {2.0 / 3, 1, 1, 1}},
        {"yellow", Color::deviceRGB(1, 1, 0), {1.0 / 6, 1, 1, 1}},
        {"magenta, hue just below a full turn", Color::deviceRGB(1, 0, 0.5), {11.0 / 12, 1, 1, 1}},
        {"a mixed blue, half opaque", Color::deviceRGB(0.2, 0.4, 0.6, 0.5), {7.0 / 12, 2.0 / 3, 0.6, 0.5}},
        {"mid grey has no hue or saturation", Color::deviceRGB(0.5, 0.5, 0.5), {0, 0, 0.5, 1}},
        {"black", Color::deviceRGB(0, 0, 0), {0, 0, 0, 1}},
        {"a Display P3 colour, in its own space", Color::displayP3(0.6, 0.3, 0.3), {0, 0.5, 0.6, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto hsb = row.color.hsb();
        ASSERT_TRUE(hsb);
        EXPECT_NEAR(hsb->hue, row.hsb.hue, kTolerance);
        EXPECT_NEAR(hsb->saturation, row.hsb.saturation, kTolerance);
        EXPECT_NEAR(hsb->brightness, row.hsb.brightness, kTolerance);
        EXPECT_NEAR(hsb->alpha, row.hsb.alpha, kTolerance);
        const Color back = Color::fromHSB(hsb->hue, hsb->saturation, hsb->brightness, hsb->alpha, row.color.space);
        EXPECT_EQ(back.space, row.color.space);
        expectComponents(back, row.color.red, row.color.green, row.color.blue, row.color.alpha);
    }
    // A quarter turn is halfway from yellow at 1/6 to green at 1/3, hence red at 0.5 beside full
    // green.
    expectComponents(Color::fromHSB(1.25, 1, 1), 0.5, 1, 0, 1);   // a hue past a turn wraps to 0.25
    EXPECT_FALSE(Color::grey(0.5).hsb()) << "a grey colour has no HSB until converted";
    EXPECT_FALSE(Color::pattern().hsb());
}

TEST(Color, HighlightMixesTowardWhiteByTheLevelInItsOwnSpace)
{
    const Color accent = Color::displayP3(0.2, 0.4, 0.6, 0.8);
    struct Row {
        const char* name;
        double level;
        double red, green, blue;
    };
    // Each component moves by the level times its distance to 1: at 0.15, red goes from 0.2 to 0.2
    // + 0.15 * 0.8 = 0.32. Levels outside 0 to 1 behave as the nearer end, and alpha stays at 0.8
    // throughout.
    const Row rows[] = {
        {"level 0 is the colour", 0, 0.2, 0.4, 0.6},
        {"a fraction mixes", 0.15, 0.32, 0.49, 0.66},
        {"a half", 0.5, 0.6, 0.7, 0.8},
        {"level 1 is white", 1, 1, 1, 1},
        {"past 1 stays white", 3, 1, 1, 1},
        {"below 0 is the colour", -1, 0.2, 0.4, 0.6},
        {"not a number is the colour", std::nan(""), 0.2, 0.4, 0.6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto highlighted = accent.highlight(row.level);
        ASSERT_TRUE(highlighted);
        EXPECT_EQ(highlighted->space, ColorSpace::DisplayP3);
        expectComponents(*highlighted, row.red, row.green, row.blue, 0.8);
    }
    EXPECT_FALSE(Color::pattern().highlight(0.5));
}

TEST(Color, LuminanceIsTheWeightedLinearLightAndAPatternHasNone)
{
    struct Row {
        const char* name;
        Color color;
        double luminance;
    };
    // Components are made linear before they are weighted. Yellow adds the red and green weights,
    // 0.2126 + 0.7152 = 0.9278, while grey 0.5 gives 0.2140 because the curve is undone first.
    const Row rows[] = {
        {"white", Color::white(), 1},
        {"black", Color::black(), 0},
        {"sRGB red", Color::sRGB(1, 0, 0), 0.2126},
        {"Display P3 red, by P3's own primaries", Color::displayP3(1, 0, 0), 0.2290},
        {"yellow", Color::sRGB(1, 1, 0), 0.9278},
        {"mid grey, through the curve", Color::grey(0.5), 0.2140},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto luminance = row.color.luminance();
        ASSERT_TRUE(luminance);
        EXPECT_NEAR(*luminance, row.luminance, kTolerance);
    }
    // Either side of the lightness threshold callers compare with.
    EXPECT_GT(*Color::grey(encodedOf(0.7551)).luminance(), 0.755);
    EXPECT_LT(*Color::grey(encodedOf(0.7549)).luminance(), 0.755);
    EXPECT_FALSE(Color::pattern().luminance());
}

TEST(Color, IsDrawnConvertedToTheBitmapsSRGB)
{
    auto bitmap = Bitmap::create(2, 1);
    ASSERT_TRUE(bitmap);
    const Color blue = Color::sRGB(0.2, 0.4, 0.6);
    {
        CairoDrawingContext context(*bitmap);
        context.setFillColor(blue);
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 1, 1));
        context.fillPath();
        context.setFillColor(*blue.converted(ColorSpace::DisplayP3));
        context.beginPath();
        context.addRect(CGRectMake(1, 0, 1, 1));
        context.fillPath();
    }
    // The bytes are the components times 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153.
    EXPECT_EQ(bitmap->pixel(0, 0), (Pixel {51, 102, 153, 255}));
    EXPECT_EQ(bitmap->pixel(1, 0), bitmap->pixel(0, 0)) << "the same colour given in Display P3";
}
