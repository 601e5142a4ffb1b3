// TNQXEffectEditorPopoverPicturesTests: an effect's editor popover built through the application's start-up and
// drawn at the editor's own size, its header, editor and preset bar inked; written where TONARA_PICTURE_DIR says, and
// shown in a real X11 window of a private Xvfb server.
#include "TNQXEffectEditorPopoverSheet.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"

#include "EffectEditorHostTesting.h"
#include "TNQXEffectNodeScrollView.h"
#include "TNEffectKinds.h"
#include "ThemeApplication.h"
#include "platform/AudioToolbox/Editors/TestUnitEditors.h"

using namespace std::chrono_literals;
using platform::graphics::Bitmap;

namespace {

constexpr const char* kEffect = kEqualizer10NodeUID;

class EffectEditorPopoverPictures : public editorhost::EffectEditorHostTest {
protected:
    void SetUp() override
    {
        editorhost::EffectEditorHostTest::SetUp();
        TNOfferApplicationNodeKinds();
        ThemeApplication::applySelectedAppColor();
    }

    void TearDown() override
    {
        platform::audiotoolbox::TestUnitEditors::setStyle(std::nullopt);
        editorhost::EffectEditorHostTest::TearDown();
    }

    // The editor popover of the effect of kind `uid` on a screen of `width` × `height`, settled.
    TNQXEffectEditorPopoverSheet opened(int width, int height, const std::string& uid = kEffect,
        const std::string& name = "Equalizer")
    {
        editorhost::useScreen(width, height);
        auto made = TNQXEffectEditorPopoverSheet::make(uid, name);
        platform::check(made.ok(), "the editor popover");
        world.advance(1s);
        made->settle([this] { world.advance(300ms); });
        return std::move(*made);
    }

    static int inkIn(const Bitmap& picture)
    {
        const auto backdrop = picture.pixel(0, 0);
        int ink = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                ink += picture.pixel(x, y) != backdrop;
        return ink;
    }

    static void write(const Bitmap& picture, const char* name)
    {
        if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
            ASSERT_TRUE(picture.writePNG(std::filesystem::path(folder) / name));
        }
    }
};

} // namespace

TEST_F(EffectEditorPopoverPictures, TheHeaderTheEditorAndThePresetBarDraw)
{
    TNQXEffectEditorPopoverSheet sheet = opened(1600, 1000);
    const Bitmap picture = sheet.picture();
    write(picture, "effect-editor-popover.png");
    ASSERT_TRUE(sheet.host->embeddedView()) << "the effect's editor is installed";
    // The equaliser's settings view measured at its rows' size, and the popover's chrome leaving the host all of it.
    const CGSize editor = sheet.host->embeddedView()->frame().size;
    EXPECT_GT(editor.height, TNQXEffectNodeHostView::kMinimumSide);
    EXPECT_EQ(sheet.host->contentSize().width, editor.width);
    EXPECT_EQ(sheet.host->contentSize().height, editor.height);
    EXPECT_GE(sheet.host->frame().size.height, editor.height) << "not squeezed by the header and the preset bar";
    EXPECT_GT(inkIn(picture), 0);
    EXPECT_FALSE(sheet.host->nodeScrollView()) << "only an editor the screen clips scrolls";
    EXPECT_LE(sheet.window->frame().size.height, 1000) << "on the screen";
}

TEST_F(EffectEditorPopoverPictures, ThePopoverAppearsInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(1024, 700);
    if (!server)
        GTEST_SKIP() << server.error().message;
    TNQXEffectEditorPopoverSheet sheet = opened(1600, 1000);
    const Bitmap picture = sheet.picture();
    auto window = platform::graphics::X11Window::open((*server)->displayName(), picture.width(), picture.height(), "Effect editor");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    for (const int y : {30, picture.height() / 2, picture.height() - 30}) {
        const int x = picture.width() / 2;
        EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << y;
    }
}

TEST_F(EffectEditorPopoverPictures, AnAudioUnitsOwnEditorIsEmbeddedInItsContainerAtItsSizeAndDrawn)
{
    TNQXEffectEditorPopoverSheet sheet = opened(1600, 1000, "aufx.TnTs.edit", "Custom Editor");
    const Bitmap picture = sheet.picture();
    write(picture, "effect-editor-popover-audio-unit.png");
    ASSERT_TRUE(sheet.host->remoteContainer()) << "the unit's editor container, found by its resizability notice";
    // The test unit's fixed editor: its size is the settings view's, though that view only pins the container.
    EXPECT_EQ(sheet.host->contentSize().width, platform::audiotoolbox::kFixedTestEditorSize.width);
    EXPECT_EQ(sheet.host->contentSize().height, platform::audiotoolbox::kFixedTestEditorSize.height);
    // Its dark face fills most of that area of the picture.
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const auto pixel = picture.pixel(x, y);
            dark += pixel.red < 80 && pixel.green < 80 && pixel.blue < 90;
        }
    EXPECT_GE(dark, int(0.8 * platform::audiotoolbox::kFixedTestEditorSize.width * platform::audiotoolbox::kFixedTestEditorSize.height));
}

// A unit's editor fixed in size by its own constraints cannot follow a screen too small for it: the popover keeps to
// the screen, and the editor, at its whole size, scrolls within the room left along the side the screen clips.
TEST_F(EffectEditorPopoverPictures, AnEditorFixedInSizeScrollsOnASmallScreenAndFillsALargeOne)
{
    using platform::audiotoolbox::kPinnedTestEditorSize;
    platform::audiotoolbox::TestUnitEditors::setStyle(platform::audiotoolbox::TestEditorStyle::Pinned);
    struct Screen {
        int width, height;
        bool scrolls;
        const char* picture;
    };
    for (const Screen& screen : {Screen {1600, 1000, false, "effect-editor-popover-fixed-editor.png"},
             Screen {900, 480, true, "effect-editor-popover-fixed-editor-scrolled.png"}}) {
        SCOPED_TRACE(screen.picture);
        TNQXEffectEditorPopoverSheet sheet = opened(screen.width, screen.height, "aufx.TnTs.edit", "Custom Editor");
        const Bitmap picture = sheet.picture();
        write(picture, screen.picture);
        const auto remote = sheet.host->remoteContainer();
        ASSERT_TRUE(remote);
        EXPECT_FALSE(remote->audioUnitViewCanResizeHorizontally());
        EXPECT_FALSE(remote->audioUnitViewCanResizeVertically());
        EXPECT_EQ(remote->audioUnitViewFrameSize(), kPinnedTestEditorSize) << "never squeezed";
        EXPECT_EQ(bool(sheet.host->nodeScrollView()), screen.scrolls);
        EXPECT_EQ(sheet.host->contentSize().width, kPinnedTestEditorSize.width) << "the screen's width holds it";
        if (screen.scrolls) {
            EXPECT_LT(sheet.host->contentSize().height, kPinnedTestEditorSize.height) << "limited to the screen";
            EXPECT_GE(sheet.host->contentSize().height, TNQXEffectNodeHostView::kMinimumSide);
            EXPECT_TRUE(std::isinf(sheet.host->screenSizeLimit().width));
            EXPECT_FALSE(std::isinf(sheet.host->screenSizeLimit().height));
            // The editor's top is in view, in a clip as large as the host.
            const auto& scroll = sheet.host->nodeScrollView();
            EXPECT_EQ(scroll->contentView()->bounds().origin, CGPointZero);
            EXPECT_EQ(scroll->contentView()->bounds().size.height, sheet.host->frame().size.height);
        } else {
            EXPECT_EQ(sheet.host->contentSize().height, kPinnedTestEditorSize.height);
        }
        // The editor's knob, near its top, is drawn: the part in view starts at the editor's top.
        int knob = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const auto pixel = picture.pixel(x, y);
                knob += pixel.blue > 200 && pixel.red < 120 && pixel.green > 130 && pixel.green < 190;
            }
        EXPECT_GT(knob, 1000);
        EXPECT_LE(sheet.window->frame().size.height, screen.height) << "on the screen";
        EXPECT_GT(inkIn(picture), 0);
        sheet.window->close();
        world.runUntilIdle();
    }
}
