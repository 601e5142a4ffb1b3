// TNQXSourceRowPicturesTests: whole collapsed rows of each kind of source at the compact and expanded widths, built
// through the application's start-up and drawn: every row draws, an excluded row differs from a playing one (its
// stripes, its stop-excluding button in place of the controls), the input's glyph from the output's, and the
// expanded width from the compact one; written where TONARA_PICTURE_DIR says, and shown in a real X11 window of a
// private Xvfb server.
#include "TNQXSourceRowPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Dispatch/testing/World.h"

#include "QXView.h"
#include "SourceRowsTesting.h"
#include "ThemeApplication.h"

using platform::graphics::Bitmap;

namespace {

class RowPictures : public ::testing::Test {
protected:
    RowPictures()
    {
        sourcerows::installApplicationMarkup();
        ThemeApplication::applySelectedAppColor();
        auto made = TNQXSourceRowPictures::make();
        if (!made) {
            ADD_FAILURE() << made.error().message;
            return;
        }
        rows = std::move(*made);
        rows.window->orderFront();
        world.runUntilIdle();
    }
    ~RowPictures() override
    {
        if (rows.window)
            rows.window->close();
        world.runUntilIdle();
    }
    size_t indexOf(const std::string& caption) const
    {
        for (size_t index = 0; index < rows.shown.size(); ++index)
            if (rows.shown[index].caption == caption)
                return index;
        ADD_FAILURE() << "no row " << caption;
        return 0;
    }
    // Pixels of the first `width` points of two rows that differ.
    static int differing(const Bitmap& picture, CGRect a, CGRect b, double width)
    {
        int count = 0;
        for (int y = 0; y < int(a.size.height); ++y)
            for (int x = 0; x < int(std::min(width, a.size.width)); ++x)
                count += picture.pixel(int(a.origin.x) + x, int(a.origin.y) + y)
                    != picture.pixel(int(b.origin.x) + x, int(b.origin.y) + y);
        return count;
    }
    static int ink(const Bitmap& picture, CGRect rect)
    {
        const auto backdrop = picture.pixel(int(rect.origin.x) - 4, int(rect.origin.y));
        int count = 0;
        for (int y = int(rect.origin.y); y < int(CGRectGetMaxY(rect)); ++y)
            for (int x = int(rect.origin.x); x < int(CGRectGetMaxX(rect)); ++x)
                count += picture.pixel(x, y) != backdrop;
        return count;
    }

    platform::testing::World world;
    sourcerows::WindowModeKept kept;
    TNQXSourceRowPictures rows;
};

} // namespace

TEST_F(RowPictures, EveryKindDrawsItsRowAndTheKindsDiffer)
{
    ASSERT_TRUE(rows.window);
    const Bitmap picture = rows.picture();
    // Written first, so that a person sees what a failure below is about.
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(folder) / "source-rows.png"));
    }
    ASSERT_EQ(rows.shown.size(), 10u);
    for (size_t index = 0; index < rows.shown.size(); ++index)
        EXPECT_GT(ink(picture, rows.pieceRectInPicture(index)), 0) << rows.shown[index].caption;
    const auto rect = [&](const char* caption) { return rows.pieceRectInPicture(indexOf(caption)); };
    const double compact = rect("Application, compact").size.width;
    EXPECT_GT(differing(picture, rect("Application, compact"), rect("Excluded application, compact"), compact), 0);
    EXPECT_GT(differing(picture, rect("System output, compact"), rect("System input, compact"), compact), 0)
        << "the microphone in place of the speaker, and no boost";
    EXPECT_GT(rect("Application, expanded").size.width, compact);
    EXPECT_GT(differing(picture, rect("Application, compact"), rect("Application, expanded"), compact), 0)
        << "the columns move with the width";
}

TEST_F(RowPictures, TheBoostToggleLiesInsideItsRow)
{
    ASSERT_TRUE(rows.window);
    // Its disc, backdrop and chevrons over one another, not stacked below the row.
    size_t found = 0;
    for (size_t index = 0; index < rows.views.size(); ++index) {
        platform::appkit::View& row = *rows.views[index];
        vlForViewAndSubviews(row, [&](platform::appkit::View& view) {
            if (view.className() != "TNQXBoostChevronsView" || view.isHiddenOrHasHiddenAncestor())
                return;
            ++found;
            const CGRect inRow = view.convertRectToView(view.bounds(), rows.views[index].get());
            EXPECT_TRUE(CGRectContainsRect(row.bounds(), inRow)) << rows.shown[index].caption << " at y " << inRow.origin.y;
        });
    }
    EXPECT_EQ(found, 4u) << "the application and the output, at both widths";
}

TEST_F(RowPictures, TheRowsAppearInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(1024, 900);
    if (!server)
        GTEST_SKIP() << server.error().message;
    ASSERT_TRUE(rows.window);
    const Bitmap picture = rows.picture();
    auto window = platform::graphics::X11Window::open((*server)->displayName(), picture.width(), picture.height(), "Source rows");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    for (const char* caption : {"Application, compact", "Excluded application, expanded", "System input, expanded"}) {
        const CGRect rect = rows.pieceRectInPicture(indexOf(caption));
        const int x = int(CGRectGetMidX(rect)), y = int(CGRectGetMidY(rect));
        EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << caption;
    }
}

