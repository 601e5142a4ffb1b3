// MainPopoverPicturesTests: on a 1440 × 900 screen with a menu bar and a status item, the main popover hangs below the
// item, drawn to a picture; the application going inactive lays the overlay over it; and the same shows in a real X11
// window of a private Xvfb server.
#include "TNQXMainPopoverWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "AppActivity.h"
#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXMarkupPainter.h"
#include "QXMarkupPalette.h"
#include "QXModelBase.h"
#include "TNPopoverShapeMasking.h"
#include "TNQXMainPopoverController.h"
#include "PopoverPictureTesting.h"

using namespace std::chrono_literals;
using namespace platform::graphics;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Value;
using popover_pictures::MaterialStandIn;
using popover_pictures::near;
using popover_pictures::Painted;
using popover_pictures::pixelOf;

namespace {

// The height is split below into 875 points of desktop and 25 of menu bar. The scene text repeats
// these numbers, so they have to change together.
constexpr int kWidth = 1440, kHeight = 900;
constexpr Color kDesktop {0.12, 0.13, 0.17, 1};
constexpr Color kMenuBar {0.92, 0.92, 0.94, 1};
constexpr Color kStatusItem {0.95, 0.55, 0.15, 1};
// The same colour is written out as 0x2E, 0x6F and 0xD8 where the attached picture is checked.
constexpr uint32_t kBodyHex = 0x2E6FD8;

class MainModel : public QXModelBase { };

// The desktop, the menu bar with the status item at x 1200, and the main popover attached below the item.
class Scene {
public:
    // Sets up what the controller depends on before making it: the screen, the defaults, the
    // reloaded state, the colours and the class registration. Windows come next and the popover
    // last, as it needs a button in a window to attach to.
    Scene()
    {
        // The visible frame stops at 875, leaving the top 25 points to the menu bar.
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        defaults = platform::defaults::UserDefaults::suite("test.main-popover-pictures", scratch.path());
        // The hook captures this object and hands out its member, so it must be restored before
        // the object goes, which the destructor does.
        platform::defaults::standardUserDefaultsHook().install("test", [this](const auto&) { return defaults; });
        // Reloaded only once the hook is in, so the shared state is read from the scratch suite
        // and not left over from an earlier test.
        TNQXMainPopoverState::shared().reload();
        registerNamedColourPalette();
        // Registered before the controller is made, so a view asked for by this name while it
        // builds is a `MaterialStandIn`.
        QXRegisterInfoClass("TNQXMaterialContainerView", [] { return std::make_shared<MaterialStandIn>(); });
        // The activity is shared by the whole process, so it is set here whatever an earlier test
        // left in it.
        AppActivity::shared()->appActive.set(true);

        desktop = Window::create(CGRectMake(0, 0, kWidth, 875), platform::appkit::kWindowStyleMaskBorderless);
        desktop->contentView()->addSubview(std::make_shared<Painted>(CGRectMake(0, 0, kWidth, 875), kDesktop, 0));
        desktop->orderFront();
        menuBar = Window::create(CGRectMake(0, 875, kWidth, 25), platform::appkit::kWindowStyleMaskBorderless);
        menuBar->contentView()->addSubview(std::make_shared<Painted>(CGRectMake(0, 0, kWidth, 25), kMenuBar, 0));
        // In the menu bar window the button starts at y 2, which is 877 on the screen. Its middle
        // is at x 1200 + 15 = 1215, the value the tests use for the centre of the popover.
        button = std::make_shared<Painted>(CGRectMake(1200, 2, 30, 21), kStatusItem, 4);
        menuBar->contentView()->addSubview(button);
        menuBar->orderFront();

        // The body's size stands both in the markup and in the size given to the controller, and
        // the two have to agree.
        const MarkupDictionary body {
            {"nsClass", Value(QXClass("QXDrawView"))},
            {"qxFlex", Value(MarkupDictionary {{"sizex", markupCGFloat(300)}, {"sizey", markupCGFloat(380)}})},
            {"qxBackPainter", Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(kBodyHex)).cornerRadius(10).info())},
        };
        controller = TNQXMainPopoverController::make(body, std::make_shared<MainModel>(), CGSizeMake(300, 380));
        controller->install();
        // Converting to a null view gives window coordinates, here x 1200, y 2, 30 wide and 21
        // high.
        const CGRect inWindow = button->convertRectToView(button->bounds(), nullptr);
        // The height is cut to zero, which leaves only the button's bottom edge as the line to
        // hang from, while the full width is kept for centring.
        controller->popover()->attachToRect(button, CGRectMake(inWindow.origin.x, inWindow.origin.y, inWindow.size.width, 0));
        platform::check(controller->popover()->isVisible(), "the popover shows");
    }
    // The popover goes before the window holding the button it is attached to. The queue is then
    // emptied while the scratch defaults are still installed, so late work does not reach the
    // restored ones. The state is reloaded after the restore so that later tests do not see this
    // scene's values.
    ~Scene()
    {
        controller->popover()->hideIfAllowed(false);
        menuBar->close();
        desktop->close();
        world.runUntilIdle();
        platform::defaults::standardUserDefaultsHook().restore("test");
        TNQXMainPopoverState::shared().reload();
        Screen::setScene(nullptr);
    }

    Bitmap draw() const
    {
        // The overlay's layer is brought up to date first, so the picture shows it as it is now.
        // The popover may have no overlay, in which case there is nothing to refresh.
        if (auto overlay = controller->popover()->inactiveOverlay())
            overlay->displayLayer();
        auto bitmap = Bitmap::create(kWidth, kHeight);
        platform::check(bitmap.ok(), "bitmap");
        CairoDrawingContext context(*bitmap);
        platform::appkit::drawWindows(context, CGRectMake(0, 0, kWidth, kHeight));
        return std::move(bitmap).value();
    }
    // Turns a screen point, measured from the bottom, into a bitmap pixel, measured from the top.
    // The status item's y of 887 becomes row 13, and 875.5 becomes 24.5, cut to row 24.
    static Pixel seen(const Bitmap& picture, CGPoint point) { return picture.pixel(int(point.x), int(kHeight - point.y)); }

    // Members are built in this order and destroyed in reverse, so the world is there before the
    // windows and the controller and outlives them. The scratch folder likewise outlives the
    // defaults stored in it.
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory scratch;
    std::shared_ptr<platform::defaults::UserDefaults> defaults;
    std::shared_ptr<Window> desktop;
    std::shared_ptr<Window> menuBar;
    std::shared_ptr<View> button;
    std::shared_ptr<TNQXMainPopoverController> controller;
};

void keep(const Bitmap& picture, const std::string& file)
{
    // A folder of this process's own: runs beside each other share the temporary folder.
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("main-popover-pictures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // A failed assertion here only leaves this helper; the test that called it goes on, already
    // marked as failed.
    ASSERT_TRUE(picture.writePNG(folder / file));
    if (const char* wanted = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(wanted) / file));
    }
    // The folder goes as soon as the picture is written, so a copy remains only when the variable
    // above names a place for one.
    std::filesystem::remove_all(folder);
}

TEST(MainPopoverPictures, ThePopoverHangsBelowTheStatusItemAndDimsWhileTheApplicationIsInactive)
{
    Scene scene;
    const auto& popover = scene.controller->popover();
    const CGRect body = popover->bodyForFrame(popover->frame());
    ASSERT_EQ(CGRectGetMaxY(body), 874);
    // Far enough in from the top left corner, 60 across and 40 down, to miss both the rounding of
    // 10 and the outline.
    const CGPoint content = CGPointMake(CGRectGetMinX(body) + 60, CGRectGetMaxY(body) - 40);
    // A point above the body's top, past the outer half of the hairline on its edge.
    const CGPoint justAbove = CGPointMake(CGRectGetMidX(body), 875.5);
    // Inside the status item, which covers 1200 to 1230 across and 877 to 898 up.
    const CGPoint item = CGPointMake(1215, 887);
    const CGPoint beside = CGPointMake(CGRectGetMinX(body) - 20, 600);

    const Bitmap attached = scene.draw();
    EXPECT_TRUE(near(Scene::seen(attached, content), pixelOf(Color {0x2E / 255.0, 0x6F / 255.0, 0xD8 / 255.0, 1}))) << "the content in the body";
    // The point lies close to where the menu bar meets the desktop at 875, so either colour is
    // accepted; what matters is that it is not the popover's.
    EXPECT_TRUE(near(Scene::seen(attached, justAbove), pixelOf(kMenuBar)) || near(Scene::seen(attached, justAbove), pixelOf(kDesktop)))
        << "nothing of the popover above its top";
    EXPECT_TRUE(near(Scene::seen(attached, item), pixelOf(kStatusItem))) << "the status item stays uncovered";
    EXPECT_TRUE(near(Scene::seen(attached, beside), pixelOf(kDesktop)));
    EXPECT_NEAR(CGRectGetMidX(body), 1215, 0.5) << "centred under the item";
    // The hairline along the body's every side, drawn by hosts over the whole chrome.
    EXPECT_EQ(popover_pictures::misplacedOutlineHosts(*popover), "") << "the outline's hosts cover the chrome";
    // Each probe compares a point on the outline with one just inside, so the check needs no fixed
    // outline colour and fails on any side where the line is missing.
    for (const popover_pictures::EdgeProbe& edge : popover_pictures::outlineProbesOf(body)) {
        EXPECT_FALSE(near(Scene::seen(attached, edge.onOutline), Scene::seen(attached, edge.inside)))
            << "the outline along the " << edge.side << " edge";
    }
    keep(attached, "main-popover-attached.png");

    AppActivity::shared()->appActive.set(false);
    // Moves the simulated clock on so the overlay has come in before it is checked and drawn.
    scene.world.advance(250ms);
    ASSERT_FALSE(popover->inactiveOverlay()->isHidden());
    const Bitmap inactive = scene.draw();
    // Compared with the earlier picture at the same point, so the test asks only that the content
    // changed and not which colour the overlay gives it.
    EXPECT_FALSE(near(Scene::seen(inactive, content), Scene::seen(attached, content), 2)) << "washed over";
    EXPECT_TRUE(near(Scene::seen(inactive, beside), pixelOf(kDesktop))) << "only over the popover";
    keep(inactive, "main-popover-inactive.png");
    // The scene's destructor does not reset the shared activity, so it is put back here.
    AppActivity::shared()->appActive.set(true);
}

TEST(MainPopoverPictures, ThePopoverAppearsInARealX11Window)
{
    // Started before the scene is built, so a machine that cannot run the server skips the test
    // without any shared state having been changed.
    auto server = platform::graphics::testing::XvfbServer::start(kWidth, kHeight);
    if (!server)
        GTEST_SKIP() << server.error().message;
    Scene scene;
    // Drawn once, then both shown in the window and kept as the reference for what is captured.
    const Bitmap picture = scene.draw();
    auto window = X11Window::open((*server)->displayName(), kWidth, kHeight, "Main popover");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    const auto& popover = scene.controller->popover();
    const CGRect body = popover->bodyForFrame(popover->frame());
    // One point each on the content, the status item and the desktop beside the popover.
    for (CGPoint point : {CGPointMake(CGRectGetMinX(body) + 60, CGRectGetMaxY(body) - 40), CGPointMake(1215, 887), CGPointMake(CGRectGetMinX(body) - 20, 600)}) {
        const int x = int(point.x), y = int(kHeight - point.y);
        // No margin is allowed here: nothing is drawn again between presenting and capturing, so
        // the pixels have to come back exactly as they were sent.
        EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << x << "," << y;
    }
}

} // namespace
