// TNQXEffectRowsSheetPicturesTests: a source's expanded effects, one row of each kind, built through the
// application's start-up and drawn: every row draws, the failed one shows its badge where the others show their
// switch, the loading one's name is dimmed; written where TONARA_PICTURE_DIR says, and shown in a real X11 window of a
// private Xvfb server.
#include "TNQXEffectRowsSheet.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"

#include "EffectRowCardsTesting.h"
#include "TNEffectKinds.h"
#include "TNQXEffectRowDynamicView.h"
#include "TNQXLoadingShimmerView.h"
#include "QXSegmentedControlView.h"
#include "ThemeApplication.h"

using platform::graphics::Bitmap;

namespace {

class EffectRowsSheet : public effectrows::EffectRowTest {
protected:
    void SetUp() override
    {
        effectrows::EffectRowTest::SetUp();
        // The application's node kinds before the theme, which loads the kinds: offered later, the headphone EQ's
        // kind would stay on the framework's deny list.
        TNOfferApplicationNodeKinds();
        ThemeApplication::applySelectedAppColor();
        auto made = TNQXEffectRowsSheet::make();
        ASSERT_TRUE(made) << made.error().message;
        sheet = std::move(*made);
        sheet.window->orderFront();
        world.runUntilIdle();
    }
    void TearDown() override
    {
        if (sheet.window)
            sheet.window->close();
        effectrows::EffectRowTest::TearDown();
    }
    size_t indexOf(const std::string& caption) const
    {
        for (size_t index = 0; index < sheet.shown.size(); ++index)
            if (sheet.shown[index].caption == caption)
                return index;
        ADD_FAILURE() << "no row " << caption;
        return 0;
    }
    // Pixels of `rect` that differ from the backdrop just left of it.
    static int inkIn(const Bitmap& picture, CGRect rect)
    {
        const auto backdrop = picture.pixel(int(rect.origin.x) - 4, int(rect.origin.y));
        int ink = 0;
        for (int y = int(rect.origin.y); y < int(CGRectGetMaxY(rect)); ++y)
            for (int x = int(rect.origin.x); x < int(CGRectGetMaxX(rect)); ++x)
                ink += picture.pixel(x, y) != backdrop;
        return ink;
    }
    // The switch's (or the badge's) place at the row's leading edge.
    CGRect leadingControl(size_t index) const
    {
        const CGRect row = sheet.pieceRectInPicture(index);
        return CGRectMake(row.origin.x + 10, row.origin.y + 12, 45, 20);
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

    TNQXEffectRowsSheet sheet;
};

// The shimmer views below `view`.
void shimmersIn(platform::appkit::View& view, std::vector<TNQXLoadingShimmerView*>& found)
{
    if (auto* shimmer = dynamic_cast<TNQXLoadingShimmerView*>(&view))
        found.push_back(shimmer);
    for (const auto& child : view.subviews())
        shimmersIn(*child, found);
}

} // namespace

TEST_F(EffectRowsSheet, EveryRowDrawsTheFailedOneWithItsBadgeAndTheLoadingOneDimmed)
{
    ASSERT_TRUE(sheet.window);
    const Bitmap picture = sheet.picture();
    // Written first, so that a person sees what a failure below is about.
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(folder) / "effect-rows.png"));
    }
    for (size_t index = 0; index < sheet.shown.size(); ++index)
        EXPECT_GT(inkIn(picture, sheet.pieceRectInPicture(index)), 0) << sheet.shown[index].caption;
    EXPECT_GT(differing(picture, leadingControl(indexOf("With an error")), leadingControl(indexOf("Preset"))), 0)
        << "the badge stands where the switch is";

    std::vector<TNQXLoadingShimmerView*> loading, plain;
    shimmersIn(*sheet.views[indexOf("Loading")], loading);
    shimmersIn(*sheet.views[indexOf("Preset")], plain);
    ASSERT_EQ(loading.size(), 1u);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_TRUE(loading[0]->loading());
    EXPECT_TRUE(loading[0]->shimmer() && loading[0]->layer()->mask() == loading[0]->shimmer()) << "masked while loading";
    EXPECT_FALSE(plain[0]->loading());
    EXPECT_FALSE(plain[0]->shimmer());

    // The overdrive choice fills its slot, a quarter each, rather than being measured as wide as anything could be.
    std::function<QXSegmentedControlView*(platform::appkit::View&)> findChoice = [&](platform::appkit::View& view) {
        if (auto* choice = dynamic_cast<QXSegmentedControlView*>(&view))
            return choice;
        for (const auto& subview : view.subviews())
            if (auto* choice = findChoice(*subview))
                return choice;
        return static_cast<QXSegmentedControlView*>(nullptr);
    };
    QXSegmentedControlView* choice = findChoice(*sheet.views[indexOf("Volume overdrive")]);
    ASSERT_TRUE(choice);
    ASSERT_TRUE(choice->superview());
    EXPECT_EQ(choice->frame(), choice->superview()->bounds());
    ASSERT_GE(choice->subviews().size(), 4u);
    for (size_t index = 0; index < 4; ++index)
        EXPECT_DOUBLE_EQ(choice->subviews()[index]->frame().size.width, choice->frame().size.width / 4) << index;
}

TEST_F(EffectRowsSheet, TheRowsAppearInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(1024, 700);
    if (!server)
        GTEST_SKIP() << server.error().message;
    ASSERT_TRUE(sheet.window);
    const Bitmap picture = sheet.picture();
    auto window = platform::graphics::X11Window::open((*server)->displayName(), picture.width(), picture.height(), "Effect rows");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    for (size_t index = 0; index < sheet.shown.size(); ++index) {
        const CGRect rect = leadingControl(index);
        const int x = int(CGRectGetMidX(rect)), y = int(CGRectGetMidY(rect));
        EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << sheet.shown[index].caption;
    }
}
