// TNQXSourceRowSheetPicturesTests: the source rows' pieces built through the application's start-up and drawn: the
// header's film strip with its name wiped in as the width grows, every glyph and ring drawn and the ring's three
// points told apart, the stripes only on the excluded row, the hatch, the alert button, the limit
// mark on a boosted slider and the chevrons mid-surge; written where TONARA_PICTURE_DIR says, and shown in a real X11 window of a private Xvfb server.
#include "TNQXSourceRowSheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Dispatch/testing/World.h"

#include "SourceRowsTesting.h"
#include "TNQXVolumeSliderView.h"
#include "ThemeApplication.h"

using platform::graphics::Bitmap;

namespace {

class RowSheet : public ::testing::Test {
protected:
    RowSheet()
    {
        sourcerows::installApplicationMarkup();
        ThemeApplication::applySelectedAppColor();
        auto made = TNQXSourceRowSheet::make();
        if (!made) {
            ADD_FAILURE() << made.error().message;
            return;
        }
        sheet = std::move(*made);
        sheet.window->orderFront();
        world.runUntilIdle();
    }
    ~RowSheet() override
    {
        if (sheet.window)
            sheet.window->close();
        world.runUntilIdle();
    }
    size_t indexOf(const std::string& caption) const
    {
        for (size_t index = 0; index < sheet.shown.size(); ++index)
            if (sheet.shown[index].caption == caption)
                return index;
        ADD_FAILURE() << "no piece " << caption;
        return 0;
    }
    // Pixels of `rect` (picture coordinates) that differ from the backdrop just left of it.
    static int inkIn(const Bitmap& picture, CGRect rect)
    {
        const auto backdrop = picture.pixel(int(rect.origin.x) - 4, int(rect.origin.y));
        int ink = 0;
        for (int y = int(rect.origin.y); y < int(CGRectGetMaxY(rect)); ++y)
            for (int x = int(rect.origin.x); x < int(CGRectGetMaxX(rect)); ++x)
                ink += picture.pixel(x, y) != backdrop;
        return ink;
    }
    // Part of the header's name cell (which starts 90 points in): `from` to `to` points into it.
    CGRect nameCell(size_t index, double from, double to) const
    {
        const CGRect header = sheet.pieceRectInPicture(index);
        return CGRectMake(header.origin.x + 90 + from, header.origin.y + 6, to - from, 28);
    }
    int differing(const Bitmap& picture, CGRect a, CGRect b) const
    {
        int count = 0;
        for (int y = 0; y < int(a.size.height); ++y)
            for (int x = 0; x < int(a.size.width); ++x)
                count += picture.pixel(int(a.origin.x) + x, int(a.origin.y) + y)
                    != picture.pixel(int(b.origin.x) + x, int(b.origin.y) + y);
        return count;
    }

    platform::testing::World world;
    sourcerows::WindowModeKept kept;
    TNQXSourceRowSheet sheet;
};

} // namespace

TEST_F(RowSheet, EveryPieceDrawsAndTheNameIsWipedInAsTheHeaderWidens)
{
    ASSERT_TRUE(sheet.window);
    const Bitmap picture = sheet.picture();
    // Written first, so that a person sees what a failure below is about.
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(folder) / "source-row-pieces.png"));
    }
    for (size_t index = 0; index < sheet.shown.size(); ++index) {
        const bool drawsNothing = sheet.shown[index].caption == "Not excluded";
        const CGRect rect = sheet.pieceRectInPicture(index);
        EXPECT_EQ(inkIn(picture, rect) > 0, !drawsNothing) << sheet.shown[index].caption << " at " << rect.origin.x << ", " << rect.origin.y;
    }
    // A quarter of the way the name column is 22.5 points wide: the name shows up to there and not past it,
    // where half of the way it shows on (the slider starts past the name column, 32.5 and 65 points in).
    const size_t quarter = indexOf("Header at 476.5 points"), half = indexOf("Header at 543.0 points");
    EXPECT_GT(inkIn(picture, nameCell(quarter, 0, 22)), 0);
    EXPECT_EQ(inkIn(picture, nameCell(quarter, 23, 32)), 0) << "wiped in only as far as the name column";
    EXPECT_GT(inkIn(picture, nameCell(half, 23, 32)), 0);
    // The ring at its three points differs each from the next.
    const size_t start = indexOf("Timed mute ring at 0 %");
    for (size_t index : {start, start + 1})
        EXPECT_GT(differing(picture, sheet.pieceRectInPicture(index), sheet.pieceRectInPicture(index + 1)), 0) << index;
    // A speaker's levels differ from one another, the microphone from the speaker.
    const size_t speaker = indexOf("Speaker at 50 %");
    EXPECT_GT(differing(picture, sheet.pieceRectInPicture(speaker), sheet.pieceRectInPicture(speaker + 1)), 0);
    EXPECT_GT(differing(picture, sheet.pieceRectInPicture(speaker), sheet.pieceRectInPicture(indexOf("Microphone at 50 %"))), 0);
}

TEST_F(RowSheet, TheBoostedSliderMarksItsLimitAndTheChevronsSurgeAndSettle)
{
    ASSERT_TRUE(sheet.window);
    const size_t sliderIndex = indexOf("Slider in a boost range, limit 80 %");
    std::shared_ptr<TNQXVolumeSliderView> slider;
    vlForViewAndSubviews(*sheet.views[sliderIndex], [&](platform::appkit::View& view) {
        if (auto* found = dynamic_cast<TNQXVolumeSliderView*>(&view))
            slider = std::static_pointer_cast<TNQXVolumeSliderView>(found->shared_from_this());
    });
    ASSERT_TRUE(slider);
    EXPECT_DOUBLE_EQ(slider->rangeMax(), 2);
    ASSERT_TRUE(slider->volumeLimit());
    EXPECT_NEAR(*slider->volumeLimit(), 1.6, 1e-6);
    EXPECT_NEAR(slider->knobValue(), 1.2, 1e-6);

    const size_t chevronsIndex = indexOf("Boost chevrons");
    const CGRect chevrons = CGRectInset(sheet.pieceRectInPicture(chevronsIndex), -6, -6);
    const Bitmap atRest = sheet.picture();
    // The mark: a column of the track at the limit differs from the track a little past it.
    const CGRect track = sheet.pieceRectInPicture(sliderIndex);
    const CGRect sliderRect = slider->convertRectToView(slider->bounds(), nullptr);
    const double limitX = sliderRect.origin.x + slider->positionFromValue(1.6).x;
    const int midY = int(CGRectGetMidY(track));
    int marked = 0;
    for (int dy = -4; dy <= 4; ++dy)
        marked += atRest.pixel(int(limitX), midY + dy) != atRest.pixel(int(limitX) + 10, midY + dy);
    EXPECT_GT(marked, 0) << "the limit mark stands out of the track at 80 %";

    auto& model = *sheet.shown[chevronsIndex].model;
    model.boost = true;
    model.modelChanged();
    world.advance(std::chrono::milliseconds(150));
    const Bitmap surging = sheet.picture();
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(surging.writePNG(std::filesystem::path(folder) / "source-row-boost-surge.png"));
    }
    int moved = 0;
    for (int y = int(chevrons.origin.y); y < int(CGRectGetMaxY(chevrons)); ++y)
        for (int x = int(chevrons.origin.x); x < int(CGRectGetMaxX(chevrons)); ++x)
            moved += surging.pixel(x, y) != atRest.pixel(x, y);
    EXPECT_GT(moved, 0) << "mid-surge the chevrons are drawn away from their rest";
}

TEST_F(RowSheet, TheSheetAppearsInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(1024, 900);
    if (!server)
        GTEST_SKIP() << server.error().message;
    ASSERT_TRUE(sheet.window);
    const Bitmap picture = sheet.picture();
    auto window = platform::graphics::X11Window::open(
        (*server)->displayName(), picture.width(), picture.height(), "Source row pieces");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    for (const char* caption :
        {"Header at 676.0 points", "Speaker at 90 %", "Excluded stripes", "Slider in a boost range, limit 80 %"}) {
        const CGRect rect = sheet.pieceRectInPicture(indexOf(caption));
        const int x = int(CGRectGetMidX(rect)), y = int(CGRectGetMidY(rect));
        EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << caption;
    }
}
