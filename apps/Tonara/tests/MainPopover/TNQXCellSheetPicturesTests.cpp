// TNQXCellSheetPicturesTests: the sheet of the popover's cells built through the application's start-up and
// drawn through the painters: the slider's fill, the readouts at 90 and 150 percent, the star on and off, the
// band expanded and collapsed; written where TONARA_PICTURE_DIR says, and shown in a real X11 window of a
// private Xvfb server.
#include "TNQXCellSheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Bundle.h"

#include "QXView.h"
#include "TNApplicationMarkup.h"
#include "ThemeApplication.h"

using platform::graphics::Bitmap;

namespace {

class CellSheet : public ::testing::Test {
protected:
    CellSheet()
    {
        (void)platform::appkit::Application::shared();
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
        TNInstallApplicationMarkup();
        ThemeApplication::applySelectedAppColor();
        auto made = TNQXCellSheet::make();
        if (!made) {
            ADD_FAILURE() << made.error().message;
            return;
        }
        sheet = std::move(*made);
        sheet.window->orderFront();
        world.runUntilIdle();
    }
    ~CellSheet() override
    {
        if (sheet.window)
            sheet.window->close();
        world.runUntilIdle();
        platform::foundation::Bundle::setMainBundlePath(std::nullopt);
    }
    // How many pixels of the cell's view differ from the first one of its row: something is drawn there.
    static int inkIn(const Bitmap& picture, const CGRect& rect, int windowHeight)
    {
        const int top = windowHeight - int(CGRectGetMaxY(rect));
        const auto backdrop = picture.pixel(int(rect.origin.x), top);
        int ink = 0;
        for (int y = top; y < top + int(rect.size.height); ++y)
            for (int x = int(rect.origin.x); x < int(CGRectGetMaxX(rect)); ++x)
                ink += picture.pixel(x, y) != backdrop;
        return ink;
    }
    CGRect cellRect(size_t index) const
    {
        const auto& view = sheet.views[index];
        const CGRect row = view->convertRectToView(view->bounds(), nullptr);
        return CGRectMake(row.origin.x + 190, row.origin.y, sheet.shown[index].size.width, row.size.height);
    }

    platform::testing::World world;
    TNQXCellSheet sheet;
};

} // namespace

TEST_F(CellSheet, EveryCellDrawsAndTheTwoStatesOfACellDiffer)
{
    ASSERT_TRUE(sheet.window);
    const Bitmap picture = sheet.picture();
    const int height = int(sheet.window->frame().size.height);
    ASSERT_EQ(sheet.shown.size(), 9u);
    for (size_t index = 0; index < sheet.shown.size(); ++index)
        EXPECT_GT(inkIn(picture, cellRect(index), height), 0) << sheet.shown[index].caption;
    // Pairs of one cell in two states: the readouts, the stars, the bands.
    for (size_t first : {2u, 4u, 6u}) {
        SCOPED_TRACE(sheet.shown[first].caption);
        const CGRect a = cellRect(first), b = cellRect(first + 1);
        int differing = 0;
        for (int y = 0; y < int(a.size.height); ++y)
            for (int x = 0; x < int(a.size.width); ++x)
                differing += picture.pixel(int(a.origin.x) + x, height - int(CGRectGetMaxY(a)) + y)
                    != picture.pixel(int(b.origin.x) + x, height - int(CGRectGetMaxY(b)) + y);
        EXPECT_GT(differing, 0);
    }
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(folder) / "popover-cells.png"));
    }
}

TEST_F(CellSheet, TheSheetAppearsInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(1024, 768);
    if (!server)
        GTEST_SKIP() << server.error().message;
    ASSERT_TRUE(sheet.window);
    const Bitmap picture = sheet.picture();
    auto window = platform::graphics::X11Window::open(
        (*server)->displayName(), picture.width(), picture.height(), "Popover cells");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    const int height = picture.height();
    for (size_t index : {0u, 3u, 7u}) {
        const CGRect rect = cellRect(index);
        const int x = int(CGRectGetMidX(rect)), y = height - int(CGRectGetMidY(rect));
        EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << sheet.shown[index].caption;
    }
}
