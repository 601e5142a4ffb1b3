// TNQXSourceRowExpansionSheetTests: an expanded application row with three effects and its options popover, built
// through the application's start-up and drawn: the row shows an effect row per effect and its footer below the
// header, the popover its sections; written where TONARA_PICTURE_DIR says, and shown in a real X11 window of a
// private Xvfb server.
#include "TNQXSourceRowExpansionSheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Dispatch/testing/World.h"

#include "QXView.h"
#include "SourceRowFaces.h"
#include "SourceRowsTesting.h"
#include "TNQXSourceRowMarkup.h"
#include "ThemeApplication.h"
#include "WindowMode.h"

using platform::graphics::Bitmap;

namespace {

// Builds the sheet in its constructor, so a test starts with the row and popover already laid out,
// and puts the changed setting back in its destructor. A failed build leaves sheet.window empty,
// so a test checks the window before it reads a picture.
class ExpandedRowSheet : public ::testing::Test {
protected:
    ExpandedRowSheet()
    {
        sourcerows::installApplicationMarkup();
        ThemeApplication::applySelectedAppColor();
        // Read before the setting is overwritten below, so that the destructor can put it back;
        // the destructor also runs after the early return of a failed build.
        advancedWere = TNQXSourceRowFace::optionsAdvancedExpanded();
        WindowMode::shared().setWindowExpanded(true);
        TNQXSourceRowFace::setOptionsAdvancedExpanded(true);
        auto made = TNQXSourceRowExpansionSheet::make();
        if (!made) {
            // The ASSERT macros return from their function and cannot be used in a constructor, so
            // the failure is recorded and the constructor returns by hand.
            ADD_FAILURE() << made.error().message;
            return;
        }
        sheet = std::move(*made);
        sheet.window->orderFront();
        // Timed work started by showing the window gets its second before the layout is forced;
        // what the layout itself queues is drained after the loop.
        world.advance(std::chrono::seconds(1));
        for (const auto& view : sheet.views)
            if (auto* qx = dynamic_cast<QXView*>(view.get()))
                qx->vlLayoutFlexNow();
        world.runUntilIdle();
    }
    ~ExpandedRowSheet() override
    {
        if (sheet.window)
            sheet.window->close();
        TNQXSourceRowFace::setOptionsAdvancedExpanded(advancedWere);
        world.runUntilIdle();
    }

    // Rows of the piece that hold anything other than the backdrop, from the top.
    static int inkedRows(const Bitmap& picture, CGRect rect, double fromY)
    {
        // The reference colour comes from 4 pixels left of the piece, so a piece needs at least
        // that much bare margin beside it.
        const auto backdrop = picture.pixel(int(rect.origin.x) - 4, int(rect.origin.y));
        int rows = 0;
        // With a piece at y 10 that is 200 high and a fromY of 40, rows 50 to 209 are looked at.
        // The inner loop stops at the first differing pixel, so a row counts once however much it
        // holds.
        for (int y = int(rect.origin.y + fromY); y < int(CGRectGetMaxY(rect)); ++y) {
            bool inked = false;
            for (int x = int(rect.origin.x); x < int(CGRectGetMaxX(rect)) && !inked; ++x)
                inked = picture.pixel(x, y) != backdrop;
            rows += inked;
        }
        return rows;
    }

    // Declared first and so destroyed last: the sheet's views go while the world still exists.
    platform::testing::World world;
    sourcerows::WindowModeKept kept;
    TNQXSourceRowExpansionSheet sheet;
    bool advancedWere = false;
};

} // namespace

TEST_F(ExpandedRowSheet, TheRowDrawsItsEffectsAndFooterUnderItsHeaderAndThePopoverItsSections)
{
    ASSERT_TRUE(sheet.window);
    const Bitmap picture = sheet.picture();
    // Written before the ink checks, so a run that fails them still leaves its picture to look at.
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(folder) / "source-row-expanded.png"));
    }
    ASSERT_EQ(sheet.views.size(), 2u);
    const CGRect row = sheet.pieceRectInPicture(0);
    EXPECT_GT(inkedRows(picture, row, TNQXSourceRowMarkup::kHeaderHeight), 100) << "three effect rows and the footer below the header";
    EXPECT_GT(inkedRows(picture, sheet.pieceRectInPicture(1), 0), 100) << "menu bar, meters, the shortcuts header and the advanced options";

    size_t effectRows = 0;
    // Hidden effect rows are left out, including those under a hidden ancestor, so three built but
    // collapsed rows would count as 0.
    vlForViewAndSubviews(*sheet.views[0], [&effectRows](platform::appkit::View& view) {
        effectRows += view.className() == "TNQXEffectRowDynamicView" && !view.isHiddenOrHasHiddenAncestor();
    });
    EXPECT_EQ(effectRows, 3u);
}

TEST_F(ExpandedRowSheet, TheSheetAppearsInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(1024, 900);
    // A machine that cannot start the server skips the test; from here on a failure to open,
    // present or capture is a real one.
    if (!server)
        GTEST_SKIP() << server.error().message;
    ASSERT_TRUE(sheet.window);
    const Bitmap picture = sheet.picture();
    auto window = platform::graphics::X11Window::open((*server)->displayName(), picture.width(), picture.height(), "Expanded source row");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    // One pixel at the middle of each piece is compared, which shows that the picture arrived in
    // place, not that the whole window matches.
    for (size_t index = 0; index < 2; ++index) {
        const CGRect rect = sheet.pieceRectInPicture(index);
        const int x = int(CGRectGetMidX(rect)), y = int(CGRectGetMidY(rect));
        EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << index;
    }
}
