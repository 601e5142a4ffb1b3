// PopoverPicturesTests: a popover of each style attached below, beside and above a target view, built from the
// chrome's window info, drawn to a picture and shown in a real X11 window of a private Xvfb server.
#include "QXMarkupPopoverWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/System/WindowServerScene.h"

#include "MWScreenGeometry.h"
#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXInfo.h"
#include "QXMarkupPainter.h"
#include "QXMarkupPalette.h"
#include "QXPopoverChrome.h"
#include "TNPopoverShapeMasking.h"
#include "PopoverPictureTesting.h"

using namespace platform::graphics;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Value;
using popover_pictures::EdgeProbe;
using popover_pictures::MaterialStandIn;
using popover_pictures::misplacedOutlineHosts;
using popover_pictures::outlineProbesOf;
using popover_pictures::near;
using popover_pictures::Painted;
using popover_pictures::pixelOf;

namespace {

// These two size the host window, the bitmap, the X11 window and its server alike, so a picture
// pixel and a window pixel have the same coordinates. The screen in Scene's constructor repeats
// 900 and 560 inside its JSON text and has to be changed along with them.
constexpr int kWidth = 900, kHeight = 560;
constexpr Color kDesktop {0.12, 0.13, 0.17, 1};
constexpr Color kTargetFill {0.95, 0.55, 0.15, 1};
// The first test spells the same three bytes out again as fractions of 255 for its expected
// colour, so a change here needs one there.
constexpr uint32_t kBodyHex = 0x2E6FD8;

// The body, and the content at its top middle: the rest of the body shows the outline's fill.
const CGSize kBody {180, 80};
// Smaller than the body on purpose: centred, it leaves (180 - 120) / 2 = 30 points of fill at
// either side and 80 - 40 = 40 below, and probesOf takes its fill point from that strip.
const CGSize kContent {120, 40};

// Three targets in a window of the desktop's colour, a popover of `style` hanging from each.
class Scene {
public:
    // The order matters: the screen is set before a window is made, and the info classes are
    // registered before hang() builds a popover that names them.
    explicit Scene(const QXPopoverStyle& style)
    {
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 900, 560], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        registerNamedColourPalette();
        QXMarkupPopoverWindow::registerInfoClass();
        // Markup naming this class now gets the test's pale fill. At 0.92 some desktop shows
        // through: over the plain desktop, red comes to 0.92 × 0.86 + 0.08 × 0.12, about 0.80,
        // still far from the desktop's own 0.12.
        QXRegisterInfoClass("TNQXMaterialContainerView", [] { return std::make_shared<MaterialStandIn>(0.92); });

        host = Window::create(CGRectMake(0, 0, kWidth, kHeight), platform::appkit::kWindowStyleMaskBorderless);
        // An opaque backdrop of one known colour lets a probe tell "nothing drawn here" by
        // comparing with kDesktop.
        host->contentView()->addSubview(std::make_shared<Painted>(CGRectMake(0, 0, kWidth, kHeight), kDesktop, 0));
        host->orderFront();
        struct Hanging {
            CGRect target;
            int orientation;
        };
        // The targets lie far enough apart that no popover covers another's probes. With y
        // upwards, the first at 420 has room beneath it and the third at 120 has room over it.
        const Hanging hangings[] = {
            {CGRectMake(110, 420, 60, 26), QXPopover::kOrientationBelow},
            {CGRectMake(360, 260, 60, 26), QXPopover::kOrientationRight},
            {CGRectMake(700, 120, 60, 26), QXPopover::kOrientationAbove},
        };
        for (const Hanging& hanging : hangings) {
            auto target = std::make_shared<Painted>(hanging.target, kTargetFill, 6);
            host->contentView()->addSubview(target);
            popovers.push_back(hang(style, target, hanging.orientation));
        }
    }
    // Popovers close before the window they are attached to, then the world runs whatever the
    // closing queued. The screen is shared by the whole process, so it is cleared last, and the
    // next Scene starts without this one's.
    ~Scene()
    {
        for (const auto& popover : popovers)
            popover->close();
        host->close();
        world.runUntilIdle();
        Screen::setScene(nullptr);
    }

    // Builds the popover as an info dictionary first and an object second, then places it. Target
    // and orientation go in before the first frame, because the frame asked for has to be the one
    // for that side of that target.
    std::shared_ptr<QXMarkupPopoverWindow> hang(const QXPopoverStyle& style, const std::shared_ptr<View>& target, int orientation)
    {
        const MarkupDictionary body {
            {"nsClass", Value(QXClass("QXDrawView"))},
            {"qxFlex", Value(MarkupDictionary {{"sizex", markupCGFloat(kContent.width)}, {"sizey", markupCGFloat(kContent.height)}})},
            {"qxBackPainter", Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(kBodyHex)).cornerRadius(10).info())},
        };
        const auto info = popoverWindowInfo(body, style, QXClass("QXMarkupPopoverWindow"), "QXFlexHostView", false);
        auto made = vlObjectFromInfo<QXMarkupPopoverWindow>(QXInfo::infoWithDictionary(Value(info)), "QXMarkupPopoverWindow");
        platform::check(made.ok(), made ? "popover" : made.error().message.c_str());
        auto popover = *made;
        popover->setTargetView(target, target->bounds());
        popover->setOrientation(orientation);
        popover->applyFrame(popover->frameForContentSize(kBody), false);
        // With the popover on its target, the markup's margins gain the pointer's room.
        QXEdgeInsets margins;
        if (popover->markupMargins(margins)) {
            popover->setMargins(margins);
            // The frame is asked for again after setMargins rather than reusing the one applied
            // above, so that it answers for the margins now set. When markupMargins gives none,
            // the first frame stands.
            popover->tnSetMargins(margins, popover->frameForContentSize(kBody));
        }
        // As a child ordered above the host, the popover is drawn over the host's desktop and
        // targets.
        host->addChildWindow(popover, platform::appkit::WindowOrderingMode::Above);
        popover->setShown(true);
        return popover;
    }

    // Draws the windows of the screen area rather than the host's views, since the popovers are
    // windows of their own.
    Bitmap draw() const
    {
        auto bitmap = Bitmap::create(kWidth, kHeight);
        platform::check(bitmap.ok(), "bitmap");
        CairoDrawingContext context(*bitmap);
        platform::appkit::drawWindows(context, CGRectMake(0, 0, kWidth, kHeight));
        return std::move(bitmap).value();
    }

    // A screen point (y upwards) as the picture's pixel.
    static std::pair<int, int> pixelAt(CGPoint point) { return {int(point.x), int(kHeight - point.y)}; }

    // Declared first, so it is destroyed last and outlives the windows held below.
    platform::testing::World world;
    std::shared_ptr<Window> host;
    std::vector<std::shared_ptr<QXMarkupPopoverWindow>> popovers;
};

struct Preset {
    // Labels a failure and names the picture: "solid-window" gives popover-solid-window.png.
    const char* name;
    const QXPopoverStyle& style;
};

const Preset kPresets[] = {
    {"standard", QXPopoverStyle::standard()},
    {"solid-window", QXPopoverStyle::solidWindow()},
    {"pointerless", QXPopoverStyle::pointerless()},
};

// Screen points of one popover: inside its content; inside the body beyond the content; 1.5 points off the body toward the target, on the pointer's
// axis, and beside the pointer; 3 points off the body on the side away from the target.
struct Probes {
    CGPoint content, body, pointer, besidePointer, awayFromTarget;
};

// Works from the popover's own body and target, so the probes follow wherever it was placed. An
// orientation other than right or above is read as below.
Probes probesOf(const QXMarkupPopoverWindow& popover)
{
    const CGRect body = popover.bodyForFrame(popover.frame());
    const CGRect target = popover.targetScreenRect();
    const CGPoint middle = MWCenterOfRect(body);
    const CGPoint content = CGPointMake(middle.x, CGRectGetMaxY(body) - 20);
    // Twelve points in from the lower right corner. In a body from x = 50 to 230 that is x = 218,
    // while the centred content ends at 200, so the point meets fill and no content.
    const CGPoint fill = CGPointMake(CGRectGetMaxX(body) - 12, CGRectGetMinY(body) + 12);
    switch (popover.orientation()) {
    case QXPopover::kOrientationRight:
        // With a body 80 high centred on the target, the pointer's axis is 40 above the bottom
        // edge. The point beside it, at 22, is then 18 off the axis and clear of the pointer.
        return {content, fill, CGPointMake(CGRectGetMinX(body) - 1.5, CGRectGetMidY(target)),
            CGPointMake(CGRectGetMinX(body) - 1.5, CGRectGetMinY(body) + 22), CGPointMake(CGRectGetMaxX(body) + 3, middle.y)};
    case QXPopover::kOrientationAbove:
        // Here the pointer's axis is about 90 from the left edge of a 180 wide body, so 30 is well
        // beside it.
        return {content, fill, CGPointMake(CGRectGetMidX(target), CGRectGetMinY(body) - 1.5),
            CGPointMake(CGRectGetMinX(body) + 30, CGRectGetMinY(body) - 1.5), CGPointMake(middle.x, CGRectGetMaxY(body) + 3)};
    default:
        return {content, fill, CGPointMake(CGRectGetMidX(target), CGRectGetMaxY(body) + 1.5),
            CGPointMake(CGRectGetMinX(body) + 30, CGRectGetMaxY(body) + 1.5), CGPointMake(middle.x, CGRectGetMinY(body) - 3)};
    }
}

// The margin on the side facing the target, where the pointer is drawn.
double marginTowardTarget(const QXMarkupPopoverWindow& popover)
{
    switch (popover.orientation()) {
    case QXPopover::kOrientationRight:
        return popover.margins().left;
    case QXPopover::kOrientationAbove:
        return popover.margins().bottom;
    default:
        return popover.margins().top;
    }
}

TEST(PopoverPictures, EachStyleHangsBelowBesideAndAboveItsTargetWithItsOutline)
{
    for (const Preset& preset : kPresets) {
        SCOPED_TRACE(preset.name);
        // Made anew for each style; the previous one has closed its windows and cleared the screen
        // by the end of its turn.
        Scene scene(preset.style);
        const Bitmap picture = scene.draw();
        // A style whose pointer has no length has nothing to draw in the margin, so the three
        // pointer checks are left out for it.
        const bool pointed = preset.style.pointerLength > 0;
        for (const auto& popover : scene.popovers) {
            SCOPED_TRACE(popover->orientation());
            const Probes probes = probesOf(*popover);
            // Turns a screen point into a picture pixel: y = 420 upwards is row 560 - 420 = 140.
            auto seen = [&](CGPoint point) {
                const auto [x, y] = Scene::pixelAt(point);
                return picture.pixel(x, y);
            };
            EXPECT_TRUE(near(seen(probes.content), pixelOf(Color {0x2E / 255.0, 0x6F / 255.0, 0xD8 / 255.0, 1}))) << "the content in the body";
            // Checked as "not the desktop" because the fill is translucent and no single colour is
            // expected of it.
            EXPECT_FALSE(near(seen(probes.body), pixelOf(kDesktop))) << "the outline's fill around the content";
            EXPECT_TRUE(near(seen(probes.awayFromTarget), pixelOf(kDesktop))) << "nothing drawn beyond the outline";
            EXPECT_EQ(misplacedOutlineHosts(*popover), "") << "the outline's hosts cover the chrome";
            // The outline's hairline runs along the whole body, each side of it: the hosts drawing it fill the chrome.
            if (preset.style.stroke && preset.style.strokeWidth > 0) {
                for (const EdgeProbe& edge : outlineProbesOf(popover->bodyForFrame(popover->frame()))) {
                    // Both points belong to the same popover, so the hairline is found by contrast
                    // and needs no expected colour per style.
                    EXPECT_FALSE(near(seen(edge.onOutline), seen(edge.inside))) << "the outline along the " << edge.side << " edge";
                }
            }
            if (pointed) {
                EXPECT_EQ(marginTowardTarget(*popover), 6) << "the margin toward the target holds the pointer";
                EXPECT_FALSE(near(seen(probes.pointer), pixelOf(kDesktop))) << "the pointer reaches toward the target";
                EXPECT_TRUE(near(seen(probes.besidePointer), pixelOf(kDesktop))) << "the margin beside the pointer is clear";
            }
        }
        // A folder of this run's own: tests run at once must not write into each other's.
        const platform::foundation::testing::ScratchFolder folder("popover-pictures");
        const std::string file = std::string("popover-") + preset.name + ".png";
        ASSERT_TRUE(picture.writePNG(folder.path() / file));
        // With this variable set, a copy outlives the run; its name is the same every time, so a
        // later run writes to the same path.
        if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
            ASSERT_TRUE(picture.writePNG(std::filesystem::path(keep) / file));
        }
    }
}

TEST(PopoverPictures, ThePopoversAppearInARealX11Window)
{
    // Started before the X11 window and so stopped after it. Where no server can start, the test
    // is skipped and does not fail.
    auto server = platform::graphics::testing::XvfbServer::start(kWidth, kHeight);
    if (!server)
        GTEST_SKIP() << server.error().message;
    Scene scene(QXPopoverStyle::standard());
    const Bitmap picture = scene.draw();
    auto window = X11Window::open((*server)->displayName(), kWidth, kHeight, "Popovers");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    for (const auto& popover : scene.popovers) {
        const Probes probes = probesOf(*popover);
        for (CGPoint point : {probes.content, probes.body, probes.pointer, probes.besidePointer, probes.awayFromTarget}) {
            const auto [x, y] = Scene::pixelAt(point);
            // Compared exactly, without near()'s tolerance: what was presented has to come back
            // from the server pixel for pixel.
            EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << x << "," << y;
        }
    }
}

} // namespace
