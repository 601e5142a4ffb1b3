// The whole main popover as a person sees it: its content over a fixture of sources, hanging below the status item in
// the compact and the expanded width with one section collapsed, drawn to pictures and shown in a real X11 window of a
// private Xvfb server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "AppActivity.h"
#include "QXElement.h"
#include "QXListAccessibilityRowView.h"
#include "QXView.h"
#include "TNApplicationMarkup.h"
#include "TNQXHiddenSourceTabsLayoutView.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXPopoverContentPictures.h"
#include "WindowMode.h"

using namespace platform::graphics;
using platform::appkit::Window;

namespace {

// Puts a popover of fixture sources on a simulated screen, draws the screen's windows into a
// bitmap, and checks both the view tree and sampled pixels. A scene object sets up the
// process-wide state the popover reads (screen, defaults, window mode, popover state) and puts it
// back when it ends, so each test or loop pass builds its own. Two of the tests also present the
// bitmap in an X11 window and compare what is captured from it with what was drawn. View frames
// count upward from the bottom of the screen and bitmap rows downward from the top, so every
// sampled row is the height less y.
constexpr int kWidth = 1440, kHeight = 900;

// One popover to build and what to expect of it: the file its picture is kept under, the width,
// the key of the collapsed section and the number of rows then left showing.
struct Variant {
    const char* file;
    bool expanded;
    const char* collapsed;
    size_t shownRows;
    // The applications' sources hidden above their list.
    bool hiddenAbove = false;
};

// The screen, a plain desktop, and the popover of the content attached below a point of the menu bar.
class ContentScene {
public:
    // The order matters: the screen and the defaults are in place before the shared state is
    // reloaded, and the window mode is set before the content and its controller are made.
    explicit ContentScene(const Variant& variant)
    {
        // The literal repeats kWidth and kHeight, so they must change together. The visible frame
        // is 25 points shorter than the screen, which leaves the strip of the menu bar at the top.
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        defaults = platform::defaults::UserDefaults::suite("test.main-popover-content-pictures", scratch.path());
        // The hook captures this scene, so the destructor has to restore it before the scene's
        // members go.
        platform::defaults::standardUserDefaultsHook().install("test", [this](const auto&) { return defaults; });
        // Reloaded only after the hook is in place, so that the shared state reads the scratch
        // suite.
        TNQXMainPopoverState::shared().reload();
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
        TNInstallApplicationMarkup();
        AppActivity::shared()->appActive.set(true);
        WindowMode::shared().setWindowExpanded(variant.expanded);

        // Covers the visible frame only, and is ordered front before the popover is shown, so that
        // the popover has a plain background to be compared with.
        desktop = Window::create(CGRectMake(0, 0, kWidth, 875), platform::appkit::kWindowStyleMaskBorderless);
        desktop->orderFront();
        model = TNQXPopoverContentPicturesModel::make(
            {.expanded = variant.expanded, .collapsed = {variant.collapsed}, .hiddenAbove = variant.hiddenAbove});
        controller = TNQXMainPopoverController::make(
            TNQXPopoverContentPictures::compiledContent(), model, TNQXPopoverContentPictures::bodySize());
        controller->install();
        controller->popover()->show(false);
        // Half a second of the test world's time passes before the frame is read, since the origin
        // below is worked out from the height.
        world.advance(std::chrono::milliseconds(500));
        const CGRect frame = controller->popover()->frame();
        // Pins the top edge at 874, one point under the visible frame's top at 875, whatever the
        // height: a popover 600 high gets the origin 274.
        controller->popover()->setFrameOrigin(CGPointMake(700, 874 - frame.size.height));
        platform::check(controller->popover()->isVisible(), "the popover shows");
    }
    // The windows go first and pending work runs while the scene's defaults and screen are still
    // installed. The shared state is reloaded after the hook is restored, so that it does not keep
    // values of the scratch suite for the next scene.
    ~ContentScene()
    {
        controller->popover()->hideIfAllowed(false);
        desktop->close();
        world.runUntilIdle();
        WindowMode::shared().setWindowExpanded(false);
        platform::defaults::standardUserDefaultsHook().restore("test");
        TNQXMainPopoverState::shared().reload();
        platform::appkit::Screen::setScene(nullptr);
    }

    // Draws the whole screen rather than the popover alone, so a point's column in the bitmap is
    // its x on the screen.
    Bitmap draw() const
    {
        auto bitmap = Bitmap::create(kWidth, kHeight);
        platform::check(bitmap.ok(), "bitmap");
        CairoDrawingContext context(*bitmap);
        platform::appkit::drawWindows(context, CGRectMake(0, 0, kWidth, kHeight));
        return std::move(bitmap).value();
    }
    // Gives null when the payload is not a QXView, so callers assert the result before using it.
    std::shared_ptr<QXView> named(const std::string& name) const
    {
        auto payload = std::dynamic_pointer_cast<QXView>(controller->popover()->payloadView());
        return payload ? vlSubviewWithName(*payload, name) : nullptr;
    }

    // The source rows shown in the popover.
    size_t shownRows() const
    {
        size_t rows = 0;
        // A std::function because the lambda calls itself. A hidden view is skipped with
        // everything inside it, which leaves out rows of a hidden section, and a row is counted
        // without looking inside it.
        std::function<void(const platform::appkit::View&)> count = [&](const platform::appkit::View& view) {
            for (const auto& subview : view.subviews()) {
                if (subview->isHidden())
                    continue;
                if (dynamic_cast<const QXListAccessibilityRowView*>(subview.get()))
                    ++rows;
                else
                    count(*subview);
            }
        };
        count(*controller->popover()->payloadView());
        return rows;
    }

    // The tabs over the applications list: the layout view and the tab above, as placed.
    std::shared_ptr<platform::appkit::View> applicationsTabs() const
    {
        // The applications' tabs come first: the system section has none.
        std::shared_ptr<platform::appkit::View> found;
        // The walk is not cut short at a match; the test of found keeps the first one.
        vlForViewAndSubviews(*controller->popover()->payloadView(), [&](platform::appkit::View& view) {
            if (!found && dynamic_cast<TNQXHiddenSourceTabsLayoutView*>(&view))
                found = view.shared_from_this();
        });
        return found;
    }

    // Declared first and so destroyed last: the controller, the model and the windows go while the
    // world still exists.
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory scratch;
    std::shared_ptr<platform::defaults::UserDefaults> defaults;
    std::shared_ptr<Window> desktop;
    std::shared_ptr<TNQXPopoverContentPicturesModel> model;
    std::shared_ptr<TNQXMainPopoverController> controller;
};

// Proves that the picture can be written as a PNG, then removes it. A copy stays only when
// TONARA_PICTURE_DIR names a folder, which is not created here. The assertions return from this
// helper, not from the calling test.
void keep(const Bitmap& picture, const std::string& file)
{
    // A folder of this process's own: runs beside each other share the temporary folder.
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("main-popover-content-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(picture.writePNG(folder / file));
    if (const char* wanted = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(wanted) / file));
    }
    std::filesystem::remove_all(folder);
}

// Each row collapses a different section, hence the different row counts. The X11 test of the
// whole popover takes the second, expanded one by index.
const Variant kVariants[] = {
    {"main-popover-content-compact.png", false, "excludedExpanded", 6},
    {"main-popover-content-expanded.png", true, "systemExpanded", 4},
};

} // namespace

TEST(MainPopoverContentPictures, TheWholePopoverShowsItsSectionsInEitherWidthWithOneCollapsed)
{
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.file);
        ContentScene scene(variant);
        // Read after the scene is built, because the scene's constructor sets the mode this width
        // comes from.
        const CGFloat width = WindowMode::shared().currentWidth() + 20;
        const Bitmap picture = scene.draw();
        const CGRect frame = scene.controller->popover()->frame();
        const Pixel inside = picture.pixel(int(CGRectGetMidX(frame)), int(kHeight - CGRectGetMidY(frame)));
        // Thirty columns left of the popover at the same height: with its left edge at 700, column
        // 670 of the desktop.
        const Pixel outside = picture.pixel(int(CGRectGetMinX(frame)) - 30, int(kHeight - CGRectGetMidY(frame)));
        EXPECT_NE(inside, outside) << "the popover is drawn over the desktop";
        keep(picture, variant.file);
        for (const char* name : {"systemSourceHeader", "applicationsSourceHeader", "excludedSourceHeader", "popoverFooter"}) {
            auto view = scene.named(name);
            ASSERT_TRUE(view) << name;
            EXPECT_FALSE(view->isHiddenOrHasHiddenAncestor()) << name;
        }
        EXPECT_EQ(scene.shownRows(), variant.shownRows) << "the rows of the expanded sections, none of the collapsed one";
        // The footer's two pop-ups, Add Favorite on the left and Vedid Uvazods on the right, stand out white.
        auto footer = scene.named("popoverFooter");
        ASSERT_TRUE(footer);
        std::vector<CGRect> buttons;
        // The pop-ups are told from the footer's other views by their height of 24. Their
        // rectangles are in window coordinates, so the popover's origin is added below before a
        // pixel is read.
        for (const auto& item : footer->subviews())
            if (!item->isHidden() && item->frame().size.height == 24)
                buttons.push_back(item->convertRectToView(item->bounds(), nullptr));
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0].size.width, 145);
        EXPECT_EQ(buttons[1].size.width, 150);
        EXPECT_LT(CGRectGetMaxX(buttons[0]), buttons[1].origin.x);
        for (const CGRect& button : buttons) {
            const int y = int(kHeight - (frame.origin.y + CGRectGetMidY(button)));
            const int x = int(frame.origin.x + button.origin.x);
            // Three columns either side of the button's left edge: for an edge at 720, column 723
            // is its face and 717 the footer around it. The face must be brighter by more than 30
            // over the three channels together.
            const Pixel face = picture.pixel(x + 3, y), around = picture.pixel(x - 3, y);
            EXPECT_GT(face.red + face.green + face.blue, around.red + around.green + around.blue + 30) << "a white face at " << x;
        }
        EXPECT_NEAR(scene.controller->popover()->payloadView()->frame().size.width, width, 1) << "as wide as the window mode says";

    }
}

TEST(MainPopoverContentPictures, TheWholePopoverAppearsInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(kWidth, kHeight);
    // A machine where the server can't start skips the test instead of failing it.
    if (!server)
        GTEST_SKIP() << server.error().message;
    ContentScene scene(kVariants[1]);
    const Bitmap picture = scene.draw();
    auto window = X11Window::open((*server)->displayName(), kWidth, kHeight, "Main popover");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    const CGRect frame = scene.controller->popover()->frame();
    // Three points across the popover's middle row: for a left edge at 700 and a width of 400,
    // columns 780, 900 and 1020.
    for (double along : {0.2, 0.5, 0.8}) {
        const int x = int(CGRectGetMinX(frame) + along * frame.size.width), y = int(kHeight - CGRectGetMidY(frame));
        EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << x << "," << y;
    }
}

TEST(MainPopoverContentPictures, ATabAboveTheApplicationsListShowsTheSourcesHiddenAboveIt)
{
    const Variant variant {"main-popover-hidden-source-tab.png", false, "excludedExpanded", 6, true};
    ContentScene scene(variant);
    auto tabs = scene.applicationsTabs();
    ASSERT_TRUE(tabs);
    // Tabs that are hidden or have an empty frame don't count as shown.
    std::vector<std::shared_ptr<platform::appkit::View>> shown;
    for (const auto& tab : tabs->subviews())
        if (!tab->isHiddenOrHasHiddenAncestor() && !CGRectIsEmpty(tab->frame()))
            shown.push_back(tab);
    ASSERT_EQ(shown.size(), 1u) << "the tab above only";
    const auto lists = scene.controller->sourceLists();
    ASSERT_GE(lists.size(), 2u);
    const auto& list = lists[1];
    // The tab and the list sit in different parent views, so both are converted to window
    // coordinates before their edges are compared.
    const CGRect tab = shown[0]->convertRectToView(shown[0]->bounds(), nullptr);
    const CGRect rows = list->convertRectToView(list->bounds(), nullptr);
    EXPECT_EQ(tab.size.height, 20);
    // The arrow and three icons overlapping by 4, in 2 points of inset: 2 + 16 + 2 + 3 × 12 + 4 + 2.
    EXPECT_EQ(tab.size.width, 62);
    // With y counting upward, the larger y is the top edge.
    EXPECT_NEAR(CGRectGetMaxY(tab), CGRectGetMaxY(rows), 1) << "at the list's top edge";

    const Bitmap picture = scene.draw();
    keep(picture, variant.file);
    const CGRect frame = scene.controller->popover()->frame();
    // The tab's fill against the row it lies over, a little to its left.
    const int y = int(kHeight - (frame.origin.y + CGRectGetMidY(tab)));
    const Pixel onTab = picture.pixel(int(frame.origin.x + CGRectGetMaxX(tab)) - 3, y);
    const Pixel beside = picture.pixel(int(frame.origin.x + CGRectGetMinX(tab)) - 6, y);
    EXPECT_NE(onTab, beside) << "the tab stands out from the row below it";

    // Each hidden source's icon is drawn: along its middle, the part of it no later icon covers is not all the tab's
    // fill (taken in the tab's inset).
    const platform::observation::AnyValue listed = scene.model->valueForKey("applicationsHiddenAbove");
    const auto* hidden = listed.get<std::vector<std::shared_ptr<QXModelBase>>>();
    ASSERT_TRUE(hidden && hidden->size() == 3);
    std::vector<CGRect> icons;
    // Gives the view's source only if it is one of the hidden ones, and null otherwise, also for a
    // null view, which is what the superview of a topmost view may be.
    const auto sourceOf = [&hidden](platform::appkit::View* view) -> std::shared_ptr<QXModelBase> {
        const QXElement* element = view ? vlHelperMaybe(*view) : nullptr;
        const bool owns = element && std::find(hidden->begin(), hidden->end(), element->baseModel()) != hidden->end();
        return owns ? element->baseModel() : nullptr;
    };
    vlForViewAndSubviews(*shown[0], [&](platform::appkit::View& view) {
        // An icon's outermost view: the views inside it show the same source.
        const auto source = sourceOf(&view);
        // A view whose parent shows the same source is part of an icon already listed, so each
        // icon is taken once.
        if (source && sourceOf(view.superview().get()) != source)
            icons.push_back(view.convertRectToView(view.bounds(), nullptr));
    });
    ASSERT_EQ(icons.size(), 3u) << "one per hidden source";
    const int row = int(kHeight - (frame.origin.y + CGRectGetMidY(icons[0])));
    // One point in from the tab's left edge, inside the 2-point inset before the arrow, on the
    // same row the icons are sampled on.
    const Pixel fill = picture.pixel(int(frame.origin.x + CGRectGetMinX(tab)) + 1, row);
    for (size_t index = 0; index < icons.size(); ++index) {
        SCOPED_TRACE(index);
        const CGRect icon = icons[index];
        // A later icon covers the end of the one before it, so only the distance to the next icon
        // counts: 12 points for the first two and the full 16 for the last. Less two at either
        // side, that leaves 8 and 12 columns to look at.
        const CGFloat visibleWidth = index + 1 < icons.size() ? CGRectGetMinX(icons[index + 1]) - CGRectGetMinX(icon) : icon.size.width;
        const int left = int(frame.origin.x + CGRectGetMinX(icon));
        bool drawn = false;
        // Two points in from either side: clear of the tab's rounded edge beside the last icon.
        for (int x = left + 2; x < left + int(visibleWidth) - 2; ++x)
            drawn = drawn || picture.pixel(x, row) != fill;
        EXPECT_TRUE(drawn) << "a blank icon leaves the tab's fill alone";
    }
}

TEST(MainPopoverContentPictures, TheHiddenSourceTabAppearsInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(kWidth, kHeight);
    if (!server)
        GTEST_SKIP() << server.error().message;
    // The file name is empty because this test keeps no picture.
    ContentScene scene({"", false, "excludedExpanded", 6, true});
    auto tabs = scene.applicationsTabs();
    ASSERT_TRUE(tabs && !tabs->subviews().empty());
    const Bitmap picture = scene.draw();
    auto window = X11Window::open((*server)->displayName(), kWidth, kHeight, "Hidden-source tab");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    const CGRect frame = scene.controller->popover()->frame();
    // The first subview is the tab above, the one this variant gives sources to.
    const auto& above = tabs->subviews().front();
    const CGRect tab = above->convertRectToView(above->bounds(), nullptr);
    const int y = int(kHeight - (frame.origin.y + CGRectGetMidY(tab)));
    for (double along : {0.2, 0.5, 0.8}) {
        // On a tab 62 points wide the samples lie 12.4, 31 and 49.6 points from its left edge, cut
        // down to whole columns.
        const int x = int(frame.origin.x + CGRectGetMinX(tab) + along * tab.size.width);
        EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << x << "," << y;
    }
}
