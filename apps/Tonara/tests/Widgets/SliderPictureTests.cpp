// SliderPictureTests: one picture of a slider with three detents at five values, 1× on the left and 2× on the
// right, its detent ticks and knob positions probed.
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"

#include "SliderTesting.h"

using namespace slidertesting;
using namespace std::chrono_literals;
using platform::graphics::Bitmap;
using platform::graphics::CairoDrawingContext;
using platform::graphics::Color;
using platform::graphics::CompositeOperation;

namespace {

constexpr int kWidth = 220;
constexpr int kHeight = 32;
constexpr int kMargin = 8;
constexpr double kValues[] = {0.0, 0.25, 0.5, 0.8, 1.0};

Dictionary colour(const char* hex)
{
    return Dictionary {{"qxHexColor", hex}};
}

// A thin rounded track, dark ticks at the detents and a round knob.
Dictionary sliderInfo()
{
    return Dictionary {{"qxDetents", "0.25, 0.5, 0.75"},
        {"qxTrackPainter",
            Dictionary {{"qxFillColor", colour("#C8C8CC")}, {"qxCornerRadius", 2.0},
                {"qxInsets", Dictionary {{"t", 14.0}, {"b", 14.0}, {"l", 10.0}, {"r", 10.0}}}}},
        {"qxDetentPainter", Dictionary {{"qxFillColor", colour("#505058")}}},
        {"qxKnobPainter",
            Dictionary {{"nsClass", Value(QXClass("QXCirclePainter"))}, {"qxFillColor", colour("#2060E0")}}}};
}

} // namespace

TEST(SliderPicture, ASliderAtSeveralValuesWithItsDetents)
{
    platform::testing::World world;
    auto picture = Bitmap::create(
        kMargin + 3 * (kWidth + kMargin), kMargin + 2 * std::size(kValues) * (kHeight + kMargin));
    ASSERT_TRUE(picture.ok());
    {
        CairoDrawingContext context(*picture);
        context.setFillColor(Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, picture->width(), picture->height()));
        context.fillPath();
    }
    auto model = std::make_shared<Volume>();
    auto slider = makeSlider(sliderInfo());
    vlAttachViewsToModel(*slider, model);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const int s = int(scale);
        for (size_t row = 0; row < std::size(kValues); ++row) {
            SCOPED_TRACE(kValues[row]);
            model->show(kValues[row]);
            world.advance(1s);
            auto tile = slider->cacheDisplayInRect(slider->bounds(), scale);
            ASSERT_TRUE(tile.ok());
            // The knob's centre is blue; the track's middle away from the knob is grey.
            const int knobX = int((10 + 200 * kValues[row]) * s);
            const auto knob = tile->pixel(knobX, 16 * s);
            EXPECT_GT(knob.blue, 180);
            EXPECT_LT(knob.red, 80);
            // A detent tick stands above the track where no knob covers it.
            if (std::abs(kValues[row] - 0.75) > 0.1) {
                const auto tick = tile->pixel(int((10 + 200 * 0.75) * s), 13 * s);
                EXPECT_LT(tick.red, 110);
            }
            CairoDrawingContext context(*picture);
            const double x = scale == 1 ? kMargin : 2 * kMargin + kWidth;
            const double y
                = scale == 1 ? kMargin + row * (kHeight + kMargin) : kMargin + 2 * row * (kHeight + kMargin);
            context.drawImage(
                *tile, CGRectMake(x, y, tile->width(), tile->height()), CompositeOperation::SourceOver, 1);
        }
    }
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "slider-detents.png"));
    }
}
