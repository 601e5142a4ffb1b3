// SectionStackPictureTests: the main popover's section stack drawn with the pointer on the handle between the system
// and the applications sections: the handle's grab bar shows in the accent colour over the handle, and nowhere once
// the handle is no longer active.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include "SectionHandlesTesting.h"

using namespace popoverwidgets;
using namespace platform::graphics;

namespace {

constexpr int kWidth = 1440, kHeight = 900;

Bitmap draw()
{
    auto bitmap = Bitmap::create(kWidth, kHeight);
    platform::check(bitmap.ok(), "bitmap");
    CairoDrawingContext context(*bitmap);
    context.setFillColor(Color {0.12, 0.13, 0.17, 1});
    context.beginPath();
    context.addRect(CGRectMake(0, 0, kWidth, kHeight));
    context.fillPath();
    platform::appkit::drawWindows(context, CGRectMake(0, 0, kWidth, kHeight));
    return std::move(bitmap).value();
}

Pixel seen(const Bitmap& picture, CGPoint screen)
{
    return picture.pixel(int(screen.x), int(kHeight - screen.y));
}

void keep(const Bitmap& picture, const std::string& file)
{
    // A folder of this process's own: runs beside each other share the temporary folder.
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("section-stack-pictures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(picture.writePNG(folder / file));
    if (const char* wanted = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(wanted) / file));
    }
    std::filesystem::remove_all(folder);
}

} // namespace

TEST(SectionStackPictures, ThePointedAtHandleShowsItsGrabBarBetweenTheSections)
{
    SectionHandles scene;
    const auto& handle = *scene.handle;
    const CGPoint bar = scene.onScreen(handle, CGPointMake(0.5, 0.5));
    const CGPoint beside = scene.onScreen(handle, CGPointMake(4 / handle.bounds().size.width, 0.5));
    const CGPoint system = scene.onScreen(handle, CGPointMake(0.5, -3));
    const CGPoint applications = scene.onScreen(handle, CGPointMake(0.5, 4));
    platform::appkit::Pointer::moveTo(bar);

    const Bitmap active = draw();
    EXPECT_TRUE(handle.indicatorDrawn());
    const Pixel handleColour = seen(active, beside);
    EXPECT_NE(seen(active, bar), handleColour) << "the bar over the handle";
    EXPECT_NE(seen(active, system), seen(active, applications)) << "the two sections around it";
    EXPECT_EQ(seen(active, system).blue > seen(active, system).green, true) << "the system section's blue above";
    keep(active, "section-stack-active-handle.png");

    SectionHandleActivity::active()[0] = false;
    const Bitmap inactive = draw();
    EXPECT_FALSE(handle.indicatorDrawn());
    EXPECT_EQ(seen(inactive, bar), handleColour) << "no bar on an inactive handle";
}
