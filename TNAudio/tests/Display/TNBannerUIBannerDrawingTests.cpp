// TNBannerUIBannerDrawingTests: the own banner drawn for a volume change: pixels checked, saved as a PNG, and shown in a real X11 window.
#include "TNBannerUIBannerView.h"

#include "MWDebugCenter.h"
#include "TNAudioDebugLog.h"
#include "TNBannerUIControlCenterGlass.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/PrivateSymbols.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace std::chrono_literals;
using namespace platform::graphics;
using TNBannerUI::BannerLayout;
using TNBannerUI::BannerView;
using TNBannerUI::SystemBannerPresenter;
using TNBannerUI::VolumeSystemBannerContent;

namespace {

// The bitmaps and the X11 window share this size, so one view point is one pixel and layout
// coordinates can be used as pixel positions.
constexpr int kWidth = static_cast<int>(BannerLayout::kViewSize.width);
constexpr int kHeight = static_cast<int>(BannerLayout::kViewSize.height);

// A banner for the volume change, fully faded in.
struct DrawnBanner {
    // Presents first, then lets the view appear and waits 600 ms, past the end of the fade-in.
    // Drawn earlier, the pixels would still be partly transparent and the brightness limits below
    // would not hold.
    DrawnBanner(platform::testing::World& world, double volume,
        TNBannerUI::ColorSchemeContrast contrast = TNBannerUI::ColorSchemeContrast::Standard)
        : view(BannerView::create(presenter, contrast))
    {
        VolumeSystemBannerContent content;
        content.value = volume;
        content.displayName = "MacBook Pro Speakers";
        presenter->present(content);
        view->appear();
        world.advance(600ms);
    }
    // Draws the view's present state into a new bitmap on each call, so a test can change the
    // presenter and draw again.
    Bitmap draw() const
    {
        auto bitmap = Bitmap::create(kWidth, kHeight);
        platform::check(bitmap.ok(), "banner bitmap");
        CairoDrawingContext context(*bitmap);
        view->draw(context);
        return std::move(bitmap).value();
    }

    // Must stay declared before view: members are initialised in this order, and the view is
    // created from the presenter.
    std::shared_ptr<SystemBannerPresenter> presenter = SystemBannerPresenter::create();
    std::shared_ptr<BannerView> view;
};

// The title's line, taller than the layout's zero-height rectangle for no font.
CGRect titleLine(const BannerLayout& layout)
{
    return CGRectMake(layout.title.origin.x, layout.title.origin.y, layout.title.size.width, 16);
}

// The mean of the three channels scaled by alpha, from 0 to 255. Opaque white gives 765 × 255 /
// 765 = 255; the same colour values at alpha 128 give 128, so faint pixels count as dark.
int brightness(Pixel pixel)
{
    return (pixel.red + pixel.green + pixel.blue) * pixel.alpha / (3 * 255);
}

// Counts the pixels brighter than 160. The lower edges are cut to whole numbers and the upper
// edges are exclusive: a rectangle from 44.75 to 59.25 covers rows 44 to 59.
int brightPixels(const Bitmap& bitmap, CGRect rect)
{
    int count = 0;
    for (int y = static_cast<int>(CGRectGetMinY(rect)); y < CGRectGetMaxY(rect); ++y) {
        for (int x = static_cast<int>(CGRectGetMinX(rect)); x < CGRectGetMaxX(rect); ++x)
            count += brightness(bitmap.pixel(x, y)) > 160;
    }
    return count;
}

// A desktop to look at the translucent banner against: a blue-grey gradient of bands.
Bitmap overDesktop(const Bitmap& banner)
{
    auto desktop = Bitmap::create(kWidth, kHeight);
    platform::check(desktop.ok(), "desktop bitmap");
    CairoDrawingContext context(*desktop);
    // The last band starts at the largest multiple of 4 below the height and may reach past the
    // bitmap's edge, where it is cut off.
    for (int band = 0; band < kHeight; band += 4) {
        // Rises from 0.25 at the first band to just under 0.6 at the last. The multiplication by
        // 0.35 comes first and makes the division a floating-point one; band / kHeight alone would
        // be 0 throughout.
        const double shade = 0.25 + 0.35 * band / kHeight;
        context.setFillColor(Color{shade * 0.6, shade * 0.8, shade, 1});
        context.beginPath();
        context.addRect(CGRectMake(0, band, kWidth, 4));
        context.fillPath();
    }
    // Drawn at its own size, so the banner's pixels are blended one to one and not resampled.
    context.drawImage(banner, CGRectMake(0, 0, kWidth, kHeight));
    return std::move(desktop).value();
}

} // namespace

TEST(BannerDrawing, AVolumeChangeDrawsTheNameTheFillUpToTheVolumeAndNothingOutsideTheBox)
{
    platform::testing::World world;
    DrawnBanner banner(world, 0.5);
    const Bitmap drawn = banner.draw();
    const BannerLayout layout = banner.view->layout();
    // The fill is optional and is dereferenced below.
    ASSERT_TRUE(layout.fill);

    // Samples halfway up the track, clear of its upper and lower edges.
    const int trackMiddle = static_cast<int>(CGRectGetMidY(layout.track));
    EXPECT_GT(brightness(drawn.pixel(static_cast<int>(CGRectGetMidX(*layout.fill)), trackMiddle)), 240) << "the fill is white";
    // At half volume the fill ends near the middle of the track, so 20 points before the right end
    // is well beyond it.
    EXPECT_LT(brightness(drawn.pixel(static_cast<int>(CGRectGetMaxX(layout.track)) - 20, trackMiddle)), 60)
        << "the track past the volume is faint";
    EXPECT_GT(brightPixels(drawn, titleLine(layout)), 40) << "the device's name is written";
    EXPECT_GT(brightPixels(drawn, layout.quieterButton), 5);
    EXPECT_GT(brightPixels(drawn, layout.louderButton), 5);
    // The box begins at x 30 and y 10, so this corner lies outside it, and so does the next point,
    // below the box.
    EXPECT_EQ(drawn.pixel(5, 5).alpha, 0) << "outside the box the panel is all but transparent";
    EXPECT_EQ(drawn.pixel(176, 140).alpha, 0);
    EXPECT_GT(drawn.pixel(176, 30).alpha, 50) << "the box has its material";

    // Saved for a person to look at: over a desktop, as it appears on screen.
    const char* folder = std::getenv("TONARA_TEST_OUTPUT_DIR");
    // Without the environment variable the picture goes to the current directory.
    const auto path = std::filesystem::path(folder ? folder : ".") / "banner-volume-change.png";
    ASSERT_TRUE(overDesktop(drawn).writePNG(path));
    // Guards against a file that was created but holds next to nothing.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

TEST(BannerDrawing, IncreasedContrastBordersTheTrackAndAHiddenBannerDrawsNoBox)
{
    platform::testing::World world;
    // Both banners live in one world, so making the second also moves time on for the first, which
    // is fully faded in already.
    DrawnBanner standard(world, 0.25);
    DrawnBanner contrasted(world, 0.25, TNBannerUI::ColorSchemeContrast::Increased);
    const BannerLayout layout = standard.view->layout();
    // At a quarter volume this column is far to the right of the fill, so a border is the only
    // thing that can make its top edge brighter.
    const int x = static_cast<int>(CGRectGetMaxX(layout.track)) - 20;
    const int topEdge = static_cast<int>(CGRectGetMinY(layout.track));
    EXPECT_GT(brightness(contrasted.draw().pixel(x, topEdge)), brightness(standard.draw().pixel(x, topEdge)) + 60);

    // Dismissed without animation: the box has to be gone in the next drawing with no time
    // passing.
    standard.presenter->dismiss(false, [] { });
    EXPECT_EQ(standard.draw().pixel(176, 30).alpha, 0);
}

TEST(BannerDrawing, TheBannerForAVolumeChangeAppearsInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(640, 480);
    // A machine on which the X server cannot be started skips the test instead of failing it.
    if (!server)
        GTEST_SKIP() << server.error().message;
    platform::testing::World world;
    DrawnBanner banner(world, 0.75);
    // Blended onto the opaque desktop first, so what the window shows can be compared without
    // regard to transparency.
    const Bitmap onDesktop = overDesktop(banner.draw());
    auto window = X11Window::open((*server)->displayName(), kWidth, kHeight, "Volume");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(onDesktop));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;

    const BannerLayout layout = banner.view->layout();
    // Equal counts alone would also hold for two blank pictures, so the next check asks for a
    // written title as well.
    EXPECT_EQ(brightPixels(*shown, titleLine(layout)), brightPixels(onDesktop, titleLine(layout)));
    EXPECT_GT(brightPixels(*shown, titleLine(layout)), 40);
    // One point in the bare desktop corner, the others within the box's width, each compared
    // exactly.
    for (auto [x, y] : {std::pair{5, 5}, std::pair{100, 51}, std::pair{250, 51}, std::pair{176, 30}})
        EXPECT_EQ(shown->pixel(x, y), onDesktop.pixel(x, y)) << x << "," << y;
}

TEST(BannerMaterial, PublicMaterialsFollowTheReleaseWithoutThePrivateGlass)
{
    // With no symbols exported and the remembered answer cleared, the private glass is ruled out
    // and the system version alone decides.
    platform::system::PrivateSymbols::reset();
    TNBannerUI::resetControlCenterGlass();
    platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion{15, 4, 0});
    platform::testing::World world;
    DrawnBanner before(world, 0.5);
    EXPECT_EQ(before.view->material(), TNBannerUI::BannerMaterial::UltraThin);
    // The same view gives a new answer after the change, so the material is worked out when asked
    // for and not kept from creation.
    platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion{26, 0, 0});
    EXPECT_EQ(before.view->material(), TNBannerUI::BannerMaterial::ClearGlass);
}

TEST(BannerMaterial, ThePrivateGlassIsUsedWhenAllThreeSymbolsExistAndItsVariantFits)
{
    // As in a fresh process: no symbols and no answer yet, whatever earlier tests looked up.
    platform::system::PrivateSymbols::reset();
    TNBannerUI::resetControlCenterGlass();
    platform::system::PrivateSymbols::setExported(TNBannerUI::kGlassMaterialConstructorSymbol, true);
    platform::system::PrivateSymbols::setExported(TNBannerUI::kGlassControlCenterVariantSymbol, true);
    // 512 bytes still fits; the next test shows that 513 does not.
    platform::system::PrivateSymbols::setValueSize(TNBannerUI::kGlassVariantMetadataSymbol, 512);
    EXPECT_TRUE(TNBannerUI::controlCenterGlass());
    // Takes the symbols away but leaves the remembered answer, which is what the next line checks.
    platform::system::PrivateSymbols::reset();
    EXPECT_TRUE(TNBannerUI::controlCenterGlass()) << "decided once per process";
}

TEST(BannerMaterial, AVariantTooLargeFallsBackToPublicGlassWithADebugLine)
{
    // As in a fresh process: no symbols and no answer yet, whatever earlier tests looked up.
    platform::system::PrivateSymbols::reset();
    TNBannerUI::resetControlCenterGlass();
    // The debugger must be active for the line to be recorded, and cleared so that the count of
    // one below means this line alone.
    MWDebugCenter::sharedCenter()->setDebuggerState(TNAudioDebuggerName, MWDebuggerState::Active);
    MWDebugCenter::sharedCenter()->debuggerNamed(TNAudioDebuggerName)->clearLines();
    platform::system::PrivateSymbols::setExported(TNBannerUI::kGlassMaterialConstructorSymbol, true);
    platform::system::PrivateSymbols::setExported(TNBannerUI::kGlassControlCenterVariantSymbol, true);
    // One byte over the largest size that fits, with both other symbols present, so the size alone
    // causes the refusal.
    platform::system::PrivateSymbols::setValueSize(TNBannerUI::kGlassVariantMetadataSymbol, 513);
    EXPECT_FALSE(TNBannerUI::controlCenterGlass());
    const auto lines = MWDebugCenter::sharedCenter()->debuggerNamed(TNAudioDebuggerName)->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "TNBannerUI - _GlassVariant is 513 bytes, using public glass");
}

TEST(BannerMaterial, AMissingSymbolMeansNoGlassAndNoDebugLine)
{
    // As in a fresh process: no symbols and no answer yet, whatever earlier tests looked up.
    platform::system::PrivateSymbols::reset();
    TNBannerUI::resetControlCenterGlass();
    // Active here too, so that the empty log at the end is the code's silence and not a debugger
    // that was switched off.
    MWDebugCenter::sharedCenter()->setDebuggerState(TNAudioDebuggerName, MWDebuggerState::Active);
    MWDebugCenter::sharedCenter()->debuggerNamed(TNAudioDebuggerName)->clearLines();
    platform::system::PrivateSymbols::setExported(TNBannerUI::kGlassMaterialConstructorSymbol, true);
    // A size that would fit. Only the control center variant symbol is left out, and that is
    // enough to refuse.
    platform::system::PrivateSymbols::setValueSize(TNBannerUI::kGlassVariantMetadataSymbol, 100);
    EXPECT_FALSE(TNBannerUI::controlCenterGlass());
    EXPECT_TRUE(MWDebugCenter::sharedCenter()->debuggerNamed(TNAudioDebuggerName)->lines().empty());
}
