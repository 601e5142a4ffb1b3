// StatusItemLookPicturesTests: the main item drawn from its model's values: the icon and lit segments on light and
// dark menu bars at 1× and 2×, the mute glide cutting a gap and drawing the mark, the battery's level, pictures of
// every frame where TONARA_PICTURE_DIR says, and the same item shown in a real X11 window.
#include "StatusItemPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ApplicationColours.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"

using platform::graphics::Bitmap;
using platform::graphics::Pixel;

namespace {

// Progress of the mute glide from 0, unmuted, to 1, fully muted. The picture test names its files
// by index, so the last one is frame 4.
constexpr double kFrames[] = {0, 0.25, 0.5, 0.75, 1};

// Builds the values to draw: three lit segments, a battery at half when asked for, and the given
// glide progress. The main bundle points at the app just while the icon is rendered and is then
// cleared, so later tests don't inherit it.
StatusItemLook look(double muteProgress, bool battery = false)
{
    installApplicationColourCatalogue();
    platform::foundation::Bundle::setMainBundlePath(TONARA_APP_BUNDLE_DIR);
    VolumeController volume;
    volume.setVolume(0.6);
    StatusItemLook drawn {TNQXStatusItemModel::renderIcon(MenuIcon::icon, volume), true, 3, battery, 0.5, muteProgress};
    platform::foundation::Bundle::setMainBundlePath(std::nullopt);
    return drawn;
}

// How far a pixel is from the menu bar's own colour.
int inkOf(Pixel pixel, Pixel bar)
{
    // Sums the differences of the three colour channels, from 0 for the bar's own colour to 765
    // for black against white. Alpha is left out.
    return std::abs(pixel.red - bar.red) + std::abs(pixel.green - bar.green) + std::abs(pixel.blue - bar.blue);
}

// Reads a picture in points, whatever its scale. It holds a reference, so the bitmap must outlive
// the probe.
struct Probe {
    const Bitmap& bitmap;
    double scale;
    // Takes the corner pixel as the bar's colour, which holds as long as nothing is drawn there.
    Pixel bar() const { return bitmap.pixel(0, 0); }
    // Scales and then truncates: x 8.5 is pixel 17 at 2× and pixel 8 at 1×.
    int at(double x, double y) const { return inkOf(bitmap.pixel(int(x * scale), int(y * scale)), bar()); }
    // Pixels of the segments' box that were segment in `unmuted` and show the menu bar here: the gap's cut.
    int cutFrom(const Probe& unmuted) const
    {
        // Both pictures must share scale and menu-bar colour, as this picture's bar is used to
        // judge both. Pixels with ink between the two limits, such as soft edges, count on neither
        // side.
        int found = 0;
        for (int y = int(4 * scale); y < int(18 * scale); ++y)
            for (int x = int(23 * scale); x < int(36 * scale); ++x)
                found += inkOf(unmuted.bitmap.pixel(x, y), bar()) > 200 && inkOf(bitmap.pixel(x, y), bar()) < 24;
        return found;
    }
};

} // namespace

TEST(StatusItemLookPictures, TheIconAndLitSegmentsShowOnEitherMenuBar)
{
    for (bool dark : {false, true}) {
        for (double scale : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark" : "light") << " at " << scale << "x");
            auto picture = renderStatusItemPicture(look(0), dark, scale);
            ASSERT_TRUE(picture) << picture.error().message;
            const Probe probe {*picture, scale};
            EXPECT_EQ(picture->height(), int(22 * scale));
            EXPECT_GT(probe.at(8.5, 11), 200) << "the icon's speaker";
            for (int segment = 0; segment < 4; ++segment) {
                // Segments are 2.5 wide and start 3.5 apart from 23, so adding 1.25 hits the
                // middle: 24.25, 27.75, 31.25 and 34.75.
                const int ink = probe.at(23 + segment * 3.5 + 1.25, 17);
                if (segment < 3)
                    EXPECT_GT(ink, 300) << "lit segment " << segment;
                else
                    EXPECT_LT(ink, 200) << "the fourth dimmed";
                EXPECT_GT(ink, 40) << "every segment shows";
            }
        }
    }
}

TEST(StatusItemLookPictures, TheMuteGlideCutsAGapAndDrawsTheMark)
{
    auto unmuted = renderStatusItemPicture(look(0), false, 2);
    auto muted = renderStatusItemPicture(look(1), false, 2);
    ASSERT_TRUE(unmuted && muted);
    const Probe before {*unmuted, 2}, after {*muted, 2};
    // Segments cover 26.5 to 29 and 30 to 32.5, so 29.25 falls between two of them and ink there
    // comes from the mark.
    EXPECT_GT(after.at(29.25, 11), 300) << "the mark at the segments' centre";
    EXPECT_GT(after.cutFrom(before), 20) << "the gap shows the menu bar through the segments";
    // Checks the probe itself: no pixel can be both above 200 and below 24, so a picture compared
    // with itself has no cut.
    EXPECT_EQ(before.cutFrom(before), 0);
    EXPECT_EQ(after.at(8.5, 11), before.at(8.5, 11)) << "the icon is not cut";

    auto battery = renderStatusItemPicture(look(0, true), true, 2);
    ASSERT_TRUE(battery);
    const Probe gauge {*battery, 2};
    EXPECT_GT(battery->width(), unmuted->width()) << "room for the battery";
    // The segments end at 36, then come 3 of space and 2.5 to the battery's middle, which gives
    // 41.5.
    const double middle = (23 + 3 * 3.5 + 2.5 + 3) + 2.5;
    EXPECT_GT(gauge.at(middle, 15), gauge.at(middle, 7) + 100) << "filled to half from the bottom";
}

TEST(StatusItemLookPictures, EveryFrameOfTheGlideIsWrittenAsAPicture)
{
    const platform::foundation::testing::ScratchFolder folder("status-item-look");
    std::vector<std::filesystem::path> places {folder.path()};
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR"))
        places.emplace_back(keep);
    std::optional<Bitmap> first;
    // Starts below any possible count, so the first comparison passes even with no pixel cut.
    int previousCut = -1;
    for (size_t frame = 0; frame < std::size(kFrames); ++frame) {
        // Odd frames are drawn on the dark bar. They are written out but not compared, since
        // cutFrom needs the same bar colour; frames 2 and 4 are measured against frame 0.
        auto picture = renderStatusItemPicture(look(kFrames[frame], true), frame % 2 == 1, 2);
        ASSERT_TRUE(picture);
        const std::string name = "status-item-mute-glide-" + std::to_string(frame) + "@2x.png";
        for (const auto& place : places)
            ASSERT_TRUE(picture->writePNG(place / name).ok()) << (place / name);
        if (frame % 2 == 1)
            continue;
        if (!first)
            first = std::move(*picture);
        else {
            const int cut = Probe {*picture, 2}.cutFrom(Probe {*first, 2});
            EXPECT_GT(cut, previousCut) << "the gap opens as the glide goes on";
            previousCut = cut;
        }
    }
    auto read = Bitmap::readPNG(folder.path() / "status-item-mute-glide-4@2x.png");
    ASSERT_TRUE(read) << read.error().message;
}

// Needs a virtual X server and is skipped where none can be started. The picture is shown in a
// window and read back from it.
TEST(StatusItemLookPictures, TheItemAppearsInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(320, 240);
    if (!server)
        GTEST_SKIP() << server.error().message;
    auto picture = renderStatusItemPicture(look(1, true), true, 2);
    ASSERT_TRUE(picture);
    auto window = platform::graphics::X11Window::open((*server)->displayName(), picture->width(), picture->height(), "Menu-bar item");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(*picture).ok());
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    // Samples the icon, the mark, a segment and the bare bar. The window keeps no transparency, so
    // the colours must match with alpha at 255.
    for (auto [x, y] : {std::pair {8.5, 11.0}, {29.25, 11.0}, {24.0, 17.0}, {1.0, 1.0}}) {
        const Pixel drawn = picture->pixel(int(x * 2), int(y * 2));
        EXPECT_EQ(shown->pixel(int(x * 2), int(y * 2)), (Pixel {drawn.red, drawn.green, drawn.blue, 255})) << x << "," << y;
    }
}
