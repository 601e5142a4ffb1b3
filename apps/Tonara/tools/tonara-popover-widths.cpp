// tonara-popover-widths: the main popover's content as the window widens from its compact to its expanded width,
// step by step: the width progress, a compact-expanding slot's width, the alphas of the content that fades with the
// width, the title's shift and a source row's header line; then the section stack with the handle between two
// sections pointed at, drawn; with --window, the header at each step in a window for a person to look at; with
// --transition, a width change played as the popover's transition does it, as a film strip.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/X11Display.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Value.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/System/WindowServerScene.h"

#include "ApplicationDrawing.h"
#include "AppActivity.h"
#include "TNQXSectionResizing.h"
#include "MarkupInfoValues.h"
#include "PictureLooks.h"
#include "PopoverWidthFilm.h"
#include "PopoverWidgets.h"
#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXInfo.h"
#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"
#include "QXModelBase.h"
#include "QXObjectFromInfo.h"
#include "TNQXCompactExpandingSlotView.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverTitleOffsetView.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXPopoverSections.h"
#include "TNQXSectionResizeHandleView.h"
#include "TNQXSourceHeaderLayoutView.h"
#include "TNQXSourceRowPictures.h"
#include "TNQXSourceRowSheet.h"
#include "TNQXWidthProgress.h"
#include "WindowMode.h"
#include "X11WindowShowing.h"

namespace {

using platform::foundation::Dictionary;
using platform::foundation::Value;

const std::string kUsage = std::string(
    "usage: tonara-popover-widths [--steps N] [--look LOOK] [--scale N] [--window | --rows [--close-after S]]\n"
    "       tonara-popover-widths --transition [--frames N] [--window [--close-after S]]\n"
      "Widens a window from the main popover's compact content width (430 points) to its expanded one (696) in N\n"
      "steps (6 unless given, 1 to 100), telling the content at each step as the popover's width change does, and\n"
      "prints the width progress, the width of a slot running from 48 to 100 points, the alphas of expanded,\n"
      "compact and eased-in compact content inside it, the title's shift of 20 points at the compact width, and a\n"
      "source row's header line there: how much of its name shows, where its slider starts and its device column's\n"
      "width.\n"
      "Then shows the main popover, as wide as the window mode holds, with its section stack, hanging from a status\n"
      "item on the menu bar's strip; tells where its body sits against the strip and the item, points at the handle\n"
      "between the two sections and, when TONARA_PICTURE_DIR names a folder, draws the screen with the strip into\n"
      "section-stack-active-handle.png there (the look and scale after the name unless light and 1:\n"
      "section-stack-active-handle-dark@2x.png).\n"
      "--window: then shows the header at each step, the source rows' other pieces below it, in a window on the X11\n"
      "display $DISPLAY names, which stays until it is closed (also to source-row-pieces.png in TONARA_PICTURE_DIR\n"
      "when that is set); --close-after S closes it after S seconds instead.\n"
      "--rows: instead shows whole collapsed source rows (an application, an excluded application, the system\n"
      "output, input and sound effects, each at the compact and the expanded width) in such a window (also to\n"
      "source-rows.png in TONARA_PICTURE_DIR when that is set).\n"
      "--transition: instead plays a width change from 430 to 696 points over a fixture of layered parts (a header\n"
      "and a row that widen, a badge that moves, content that appears and content that goes) on a virtual clock as\n"
      "the popover's transition does it, prints each animation added (layer, key, key path, from, to, duration) and\n"
      "draws N frames (8 unless given, 2 to 60) from its start to its end, top to bottom, into\n"
      "popover-width-transition.png in TONARA_PICTURE_DIR when that is set; with --window the film strip is shown\n"
      "in a window on $DISPLAY, so a person can watch the change frame by frame on their own desktop.\n"
      "Settings are kept in a temporary folder of the run's own.\n")
    + tools::kPictureLooksUsage;

// Runs what is ready on the main run loop without waiting: the deadline is the present moment, and
// each turn returns after one handled source. The loop ends at the first turn that handles none,
// so work queued by a handled source can still run in a later turn of the same call.
void runMainQueue()
{
    auto& loop = platform::dispatch::RunLoop::main();
    while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
        == platform::dispatch::RunLoop::Result::HandledSource) {
    }
}

// Makes a view through the same markup path as the application's views. The class name goes both
// into the info as nsClass and to vlObjectFromInfo, so the two can't differ; it must name a class
// that can be had as T. The info is taken by value because it is added to here.
template<class T>
std::shared_ptr<T> make(const std::string& className, Dictionary info, CGRect frame)
{
    info.set("nsClass", Value(QXClass(className)));
    auto made = vlObjectFromInfo<T>(QXInfo::infoWithDictionary(Value(std::move(info))), className);
    platform::check(made.ok(), "a view of the program's own markup");
    auto view = made.value();
    view->setFrame(frame);
    return view;
}

// Resizes one window through the widths and reads the followers after each change. Steps must be
// at least 1, since it is a divisor below; main lets through 1 to 100. Nothing here puts the
// window on a screen: it only gives the views a width to follow.
void printWidthSteps(int steps)
{
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 430, 120));
    auto root = make<QXDrawView>("QXDrawView", {}, CGRectMake(0, 0, 430, 120));
    // The slot is the parent of the three fading views, and its own width is asked from
    // desiredWidth at each step instead of being read from this frame.
    auto slot = make<TNQXCompactExpandingSlotView>("TNQXCompactExpandingSlotView",
        {{"qxCompactWidth", 48}, {"qxExpandedWidth", 100}}, CGRectMake(0, 0, 48, 20));
    auto expanded = make<QXDrawView>("QXDrawView", {{"qxExpandedContent", true}}, CGRectMake(0, 0, 40, 20));
    auto compact = make<QXDrawView>("QXDrawView", {{"qxCompactContent", true}}, CGRectMake(0, 0, 40, 20));
    // This view differs from the compact one only in the ease-in key, so any difference between
    // their printed alphas comes from the easing.
    auto eased = make<QXDrawView>("QXDrawView", {{"qxCompactContent", true}, {"qxWidthProgressEaseIn", true}}, CGRectMake(0, 0, 40, 20));
    auto title = make<TNQXMainPopoverTitleOffsetView>("TNQXMainPopoverTitleOffsetView", {}, CGRectMake(0, 30, 200, 20));
    for (const auto& view : {expanded, compact, eased})
        slot->addSubview(view);
    // A source row's header line: nine cells on the column grid, the name's layer clipped to the name column.
    auto header = make<TNQXSourceHeaderLayoutView>("TNQXSourceHeaderLayoutView", {}, CGRectMake(0, 60, 410, 40));
    // The cells are kept in the order they are added, because the layout and the printed line both
    // address them by index: 3 as the fallback for the name, 4 for the slider and 7 for the device
    // column.
    std::vector<std::shared_ptr<platform::appkit::View>> cells;
    for (int index = 0; index < 9; ++index) {
        cells.push_back(make<QXDrawView>("QXDrawView", {}, CGRectMake(0, 0, 10, 10)));
        header->addSubview(cells.back());
    }
    root->addSubview(header);
    root->addSubview(slot);
    root->addSubview(title);
    window->contentView()->addSubview(root);
    (void)title->vlSetViewValue(Value(20));

    // Both ends are included, so N steps print N + 1 widths. With 6 steps these are 430.0, 474.3,
    // 518.7, 563.0, 607.3, 651.7 and 696.0.
    for (int step = 0; step <= steps; ++step) {
        // 266 is the distance from 430 to 696. It is written as 266.0 so that the division is not
        // cut to whole points: step 1 of 6 adds 44.33, not 44.
        const CGFloat width = 430 + 266.0 * step / steps;
        window->setContentSize(CGSizeMake(width, 120));
        // The followers are told after the window has its new size and before anything is read, or
        // the line would print the alphas of the step before.
        notifyWidthProgressFollowers(*window->contentView());
        (void)title->vlDesiredSize();
        const CGFloat progress = currentWidthProgress(*slot);
        // The shift is read from the title's flex style after the desired size has been asked for
        // above; that call's own result is not needed.
        const double shift = title->vlFlexLayout()->style().offset[0];
        // The row is the content less the popover's margins.
        const CGFloat rowWidth = width - 20;
        // At the compact width this is 430 - 20 = 410, the width the header was made with.
        header->setFrame(CGRectMake(0, 60, rowWidth, 40));
        // The layout is called directly, so the cells have their places for this width when they
        // are read just below, without waiting for a layout pass of the window.
        header->layoutChildren(cells, header->bounds(), false);
        const auto& name = cells[TNQXSourceHeaderLayoutView::kTitleCell]->layer();
        // A clipped name shows only as much as its layer's mask is wide, so the mask's width is
        // preferred. Without a layer or a mask the whole cell is visible and its frame's width is
        // used.
        const double nameShown = name && name->mask() ? name->mask()->frame().size.width : cells[3]->frame().size.width;
        std::printf("content %5.1f  progress %.3f  slot %5.1f  expanded %.3f  compact %.3f  eased %.3f%s  title %+.1f\n"
                    "  header %5.1f  name %5.1f  slider at %5.1f  device %5.1f\n",
            width, progress, slot->desiredWidth(progress), expanded->alphaValue(), compact->alphaValue(), eased->alphaValue(),
            compact->isHidden() ? " (compact hidden)" : "", shift, rowWidth, nameShown, cells[4]->frame().origin.x,
            cells[7]->frame().size.width);
    }
    // Work left over from the steps runs while the views and their window still exist; only then
    // is the window closed.
    runMainQueue();
    window->close();
}

// Describes one section as markup: a plain filled view with a preferred height and a least height
// of 40 points. The name matters beyond the picture, since drawSectionStack finds the first
// section by it to measure the content's width.
MarkupDictionary section(const char* name, uint32_t hex, double height)
{
    return MarkupDictionary {
        {"nsClass", Value(QXClass("QXDrawView"))},
        {"qxViewName", Value(name)},
        {"qxFlex", Value(MarkupDictionary {{"sizey", markupCGFloat(height)}, {"miny", markupCGFloat(40)}})},
        {"qxBackPainter", Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(hex)).info())},
    };
}

// What the status item shows: a rounded mark across its button.
class StatusItemMark : public platform::appkit::View {
public:
    using View::View;
    // Draws the whole mark from the bounds and ignores the rectangle asked for. The inset takes 6
    // points from each side and 4 from top and bottom, so a button 30 points wide gets a mark 18
    // wide.
    void drawRect(platform::graphics::DrawingContext& context, CGRect) const override
    {
        context.setFillColor(platform::graphics::Color {0.16, 0.17, 0.2, 1});
        context.beginPath();
        context.addRoundedRect(CGRectInset(bounds(), 6, 4), 3);
        context.fillPath();
    }
};

// The sections as the main model answers them: both expanded, their rows 400 high, the heights the markup gives.
class MainModel : public QXModelBase, public TNQXPopoverSections {
public:
    std::string className() const override { return "TNQXMainModel"; }
    // Sections 0 and 1 are expanded, the same two that have a stored height below; any other
    // number is collapsed.
    bool popoverSectionExpanded(int section) override { return section < 2; }
    bool popoverExcludedSectionFlag() const override { return false; }
    // Both heights, 160 and 190, are less than the 400 points of rows that
    // sectionListContentHeight answers, so neither section is tall enough for its whole list.
    // Other sections have no stored height.
    std::optional<CGFloat> storedSectionHeight(int section) const override
    {
        return section == 0 ? std::optional<CGFloat>(160) : section == 1 ? std::optional<CGFloat>(190) : std::nullopt;
    }
    // A new height is dropped, so the stored heights stay the same for the whole run and the
    // picture doesn't depend on an earlier resize.
    void setStoredSectionHeight(int, CGFloat) override { }
    CGFloat sectionListContentHeight(platform::appkit::View&) override { return 400; }
    bool sectionListAnimating(platform::appkit::View&) override { return false; }
    void placeSectionListRowsNow(platform::appkit::View&) override { }
    std::optional<int> popoverSectionOfSource(const QXModelBase&) override { return std::nullopt; }
};

// Builds the popover on a described screen, points at the handle, paints the screen into a bitmap
// and takes everything down again. The result is true only if the handle's bar was drawn and the
// picture, when a folder is given, was written. A null folder means that no picture is wanted; the
// measurements are printed all the same.
bool drawSectionStack(const char* folder, const tools::PictureLooks& looks)
{
    // These must agree with the screen frame in the scene text below: the bitmap and the painted
    // areas use the constants, the windows are placed by the scene.
    constexpr int kWidth = 1440, kHeight = 900;
    // The looks' scale text is spliced in as a further member of the screen object, after the
    // comma that follows displayID, so it has to be valid there as it stands.
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1, )" + looks.sceneScale()
        + R"(}], "statusItemsRightEdge": 1000})");
    platform::check(scene.ok(), "the program's screen");
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    AppActivity::shared()->appActive.set(true);
    // Read only after the scene is set, because the strip's lower edge belongs to that screen. It
    // is used both to paint the strip and to measure the body against it.
    const CGFloat stripBottom = platform::appkit::Screen::mainScreen()->menuBarBottomY();
    tools::installApplicationDrawing();
    // The handle's grab bar shows while the main model would answer it active.
    TNQXSectionResizeActivityAnswer() = [](TNQXSectionResizePair) { return true; };

    const MarkupDictionary handle {
        {"nsClass", Value(QXClass("TNQXSectionResizeHandleView"))},
        {"qxViewName", Value("handle")},
        {"qxSectionResizePair", Value(0)},
        {"qxFlex", Value(MarkupDictionary {{"sizey", markupCGFloat(10)}})},
        {"qxBackPainter", Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(0x202024)).info())},
    };
    // The order of the children is the order of the stack: the handle has to stand between the two
    // sections it resizes.
    const MarkupDictionary stack {
        {"nsClass", Value(QXClass("TNQXSectionStackLayoutView"))},
        {"qxChildren", Value(platform::foundation::Array {Value(section(TNQXMainPopoverController::kSystemSourceListName, 0x2E6FD8, 120)),
                           Value(handle), Value(section(TNQXMainPopoverController::kApplicationsSourceListName, 0x3C8D5A, 150))})},
    };
    // The body takes the width the window mode holds and the content's 20 points of margins, as the application's
    // popover does, whose controller fits it so.
    const CGFloat bodyWidth = WindowMode::shared().currentWidth();
    auto controller = TNQXMainPopoverController::make(stack, std::make_shared<MainModel>(), CGSizeMake(bodyWidth + 20, 280));
    controller->install();
    const auto& popover = controller->popover();
    // Hung from a status item along its button's lower edge, as the application shows it.
    auto item = platform::appkit::StatusBar::systemStatusBar().statusItemWithLength(30);
    const auto& button = item->button();
    button->addSubview(std::make_shared<StatusItemMark>(button->bounds()));
    // A null view means the window's own coordinates. The rectangle is kept, as it is needed again
    // below to find the button on the screen.
    const CGRect buttonInWindow = button->convertRectToView(button->bounds(), nullptr);
    // The rectangle has no height and lies at the button's smallest y. As y runs upwards here,
    // that is its lower edge, and the popover hangs from that line.
    popover->attachToRect(button, CGRectMake(CGRectGetMinX(buttonInWindow), CGRectGetMinY(buttonInWindow), buttonInWindow.size.width, 0));
    popover->show(true);
    // Anything that showing the popover queued runs before the handle is looked up and measured.
    runMainQueue();
    // The cast gives null both when no view has the name and when the view is of another class, so
    // the one check covers both.
    auto shownHandle = std::dynamic_pointer_cast<TNQXSectionResizeHandleView>(vlSubviewWithName(*popover->payloadView(), "handle"));
    platform::check(shownHandle != nullptr, "the handle");
    const CGRect bounds = shownHandle->bounds();
    // The handle's middle is taken from the handle to its window and from there to the screen,
    // since the pointer is placed in screen coordinates.
    platform::appkit::Pointer::moveTo(popover->convertPointToScreen(
        shownHandle->convertPointToView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr)));

    // Layers marked for display are drawn after the pointer has moved, so that the picture holds
    // the handle as it looks when pointed at.
    tools::displayMarkedLayers(*popover->contentView());
    // The bitmap is measured in pixels, while the drawing below stays in points and is scaled by
    // the context. At scale 2 it has 2880 x 1800 pixels for the same 1440 x 900 points.
    auto bitmap = platform::graphics::Bitmap::create(kWidth * looks.scale(), kHeight * looks.scale());
    platform::check(bitmap.ok(), "the picture");
    {
        // The context lives only in this block, so it is gone before the bitmap is written. The
        // painting goes from back to front: desktop, menu bar strip, then the windows over both.
        platform::graphics::CairoDrawingContext context(*bitmap, looks.scale());
        context.setFillColor(platform::graphics::Color {0.12, 0.13, 0.17, 1});
        context.beginPath();
        context.addRect(CGRectMake(0, 0, kWidth, kHeight));
        context.fillPath();
        // The menu bar's strip across the screen's top, under the status item (the picture's rows run downwards).
        context.setFillColor(platform::graphics::Color {0.92, 0.92, 0.94, 1});
        context.beginPath();
        // Screen y runs upwards, so the strip's height is what lies above its lower edge: with
        // that edge at 875 it is 900 - 875 = 25 points.
        context.addRect(CGRectMake(0, 0, kWidth, kHeight - stripBottom));
        context.fillPath();
        platform::appkit::drawWindows(context, CGRectMake(0, 0, kWidth, kHeight));
    }
    const CGRect frame = popover->frame();
    const CGRect body = popover->bodyForFrame(frame);
    const CGRect buttonOnScreen = button->window()->convertRectToScreen(buttonInWindow);
    // The content is as wide as its sections.
    const auto system = vlSubviewWithName(*popover->payloadView(), TNQXMainPopoverController::kSystemSourceListName);
    platform::check(system != nullptr, "the first section");
    std::printf("main popover %.0f × %.0f, body %.0f wide (the window mode's %.0f and 20), content %.0f wide\n", frame.size.width,
        frame.size.height, body.size.width, bodyWidth, system->frame().size.width);
    // Both numbers are differences, and zero means the expected place. With the strip's edge at
    // 875, a body whose top is at 874 prints +0, and one at 870 prints -4.
    std::printf("body top %+.0f from a point below the strip, centre %+.0f from the status item's\n",
        CGRectGetMaxY(body) - (stripBottom - 1), CGRectGetMidX(body) - CGRectGetMidX(buttonOnScreen));
    std::printf("handle %s, bar %s\n", shownHandle->isActive() ? "active" : "inactive", shownHandle->indicatorDrawn() ? "drawn" : "not drawn");
    // Stays true when there is no folder, so a run without a picture isn't counted as failed.
    bool written = true;
    if (folder) {
        const auto path = std::filesystem::path(folder) / looks.fileName("section-stack-active-handle");
        written = bitmap->writePNG(path).ok();
        std::printf("picture %s %s, %d × %d\n", path.filename().c_str(), written ? "written" : "not written",
            bitmap->width(), bitmap->height());
    }
    // The popover goes before the status item whose button it is attached to. The queue is then
    // drained while the described screen is still set, and the screen is taken away last, as main
    // may open a window on a real display next.
    popover->hideIfAllowed(false);
    popover->close();
    platform::appkit::StatusBar::systemStatusBar().removeStatusItem(item);
    runMainQueue();
    platform::appkit::Screen::setScene(nullptr);
    // The handle can still be asked after the popover has closed, because shownHandle shares its
    // ownership.
    return written && shownHandle->indicatorDrawn();
}

// The header at each step and the source rows' other pieces, in a window on $DISPLAY until it is closed.
bool showHeaderSteps(int steps, std::optional<double> closeAfter)
{
    // The display is opened before the sheet is made, so a run without one ends here with the
    // display's message.
    auto display = platform::appkit::X11Display::open("");
    if (!display) {
        std::fprintf(stderr, "tonara-popover-widths: %s\n", display.error().message.c_str());
        return false;
    }
    auto sheet = TNQXSourceRowSheet::make(steps);
    if (!sheet) {
        std::fprintf(stderr, "tonara-popover-widths: %s\n", sheet.error().message.c_str());
        return false;
    }
    // The function answers with an exit status, so 0 is turned into true. The callback captures by
    // reference and uses the sheet, which therefore has to live until the call returns.
    return tools::showUntilClosed(**display, *sheet->window, closeAfter, "tonara-popover-widths", [&] {
        const char* folder = std::getenv("TONARA_PICTURE_DIR");
        // Without a folder no picture is wanted, and that counts as success.
        if (!folder)
            return true;
        const auto written = sheet->picture().writePNG(std::filesystem::path(folder) / "source-row-pieces.png");
        if (!written)
            std::fprintf(stderr, "tonara-popover-widths: %s\n", written.error().message.c_str());
        return written.ok();
    }) == 0;
}

// Whole rows of each kind of source at both widths, in a window on $DISPLAY until it is closed.
bool showSourceRows(std::optional<double> closeAfter)
{
    auto display = platform::appkit::X11Display::open("");
    if (!display) {
        std::fprintf(stderr, "tonara-popover-widths: %s\n", display.error().message.c_str());
        return false;
    }
    auto rows = TNQXSourceRowPictures::make();
    if (!rows) {
        std::fprintf(stderr, "tonara-popover-widths: %s\n", rows.error().message.c_str());
        return false;
    }
    // Works as in showHeaderSteps, with the rows in place of the sheet: rows must outlive the
    // call, and the callback's answer tells whether the picture could be written.
    return tools::showUntilClosed(**display, *rows->window, closeAfter, "tonara-popover-widths", [&] {
        const char* folder = std::getenv("TONARA_PICTURE_DIR");
        if (!folder)
            return true;
        const auto written = rows->picture().writePNG(std::filesystem::path(folder) / "source-rows.png");
        if (!written)
            std::fprintf(stderr, "tonara-popover-widths: %s\n", written.error().message.c_str());
        return written.ok();
    }) == 0;
}

// The frames of a film strip, scaled to fit a screen.
class FilmStripView : public platform::appkit::View {
public:
    // The strip is taken by value and moved in, so the view owns its pixels and doesn't depend on
    // the caller's bitmap.
    FilmStripView(CGRect frame, platform::graphics::Bitmap strip) : View(frame), m_strip(std::move(strip)) { }
    void drawRect(platform::graphics::DrawingContext& context, CGRect) const override
    {
        // The whole strip is drawn into the whole bounds, so the view's size alone decides the
        // scale. The caller has to keep the proportions.
        context.drawImage(m_strip, CGRectMake(0, 0, bounds().size.width, bounds().size.height));
    }
    const platform::graphics::Bitmap& strip() const { return m_strip; }

private:
    platform::graphics::Bitmap m_strip;
};

// The width change as a film strip, written and, with `window`, shown on $DISPLAY until it is closed.
bool playTransition(int frames, bool window, std::optional<double> closeAfter)
{
    // The film is played and drawn in full first, with its animations printed to standard output.
    // A window is opened only afterwards, so the strip can be made without a display.
    auto strip = playPopoverWidthFilm(frames, stdout);
    if (!strip) {
        std::fprintf(stderr, "tonara-popover-widths: the film strip could not be drawn\n");
        return false;
    }
    const char* folder = std::getenv("TONARA_PICTURE_DIR");
    if (folder) {
        const auto path = std::filesystem::path(folder) / "popover-width-transition.png";
        const auto written = strip->writePNG(path);
        std::printf("picture %s %s, %d × %d\n", path.filename().c_str(), written ? "written" : "not written", strip->width(), strip->height());
        // A picture that can't be written ends the run as failed, even when a window was asked
        // for.
        if (!written)
            return false;
    }
    if (!window)
        return true;
    auto display = platform::appkit::X11Display::open("");
    if (!display) {
        std::fprintf(stderr, "tonara-popover-widths: %s\n", display.error().message.c_str());
        return false;
    }
    // Tall strips are shrunk to 860 points and smaller ones are never enlarged: a strip 1720 high
    // gets 0.5, one 430 high gets 1. The same factor is used for the width, which keeps the
    // proportions.
    const double fit = std::min(1.0, 860.0 / strip->height());
    const CGRect frame = CGRectMake(0, 0, std::round(strip->width() * fit), std::round(strip->height() * fit));
    auto shown = platform::appkit::Window::create(frame);
    shown->setTitle("Width transition");
    // The bitmap is moved into the view here, so the strip must not be read after this line. Its
    // size has already gone into the frame, which the window and the view share.
    shown->setContentView(std::make_shared<FilmStripView>(frame, std::move(*strip)));
    return tools::showUntilClosed(**display, *shown, closeAfter, "tonara-popover-widths") == 0;
}

} // namespace

// Reads the arguments, gives the run a settings folder of its own, plays the transition or tells
// the widths, and removes the folder. The exit status is 0 when all that was asked for succeeded,
// 1 when something could not be made, drawn or shown, and 2 for arguments that are not understood.
int main(int argc, char** argv)
{
    int steps = 6;
    bool window = false;
    bool sourceRows = false;
    bool transition = false;
    int frames = 8;
    std::optional<double> closeAfter;
    tools::PictureLooks looks;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage.c_str(), stdout);
            return 0;
        }
        std::string error;
        // The looks get the first try at each argument. True means the argument was theirs, and a
        // filled error then tells that it was wrong; with false it goes on to the options below.
        if (looks.take(argc, argv, index, error)) {
            if (!error.empty()) {
                std::fprintf(stderr, "tonara-popover-widths: %s\n%s", error.c_str(), kUsage.c_str());
                return 2;
            }
            continue;
        }
        if (argument == "--steps" && index + 1 < argc) {
            char* end = nullptr;
            const long given = std::strtol(argv[++index], &end, 10);
            // Text after the digits, as in "6x", leaves end on the "x" and is refused. An empty
            // argument reads as 0 and falls to the lower bound, and a number too large for a long
            // is clamped by strtol and falls to the upper one.
            if (!end || *end || given < 1 || given > 100) {
                std::fprintf(stderr, "tonara-popover-widths: --steps takes a whole number from 1 to 100\n%s", kUsage.c_str());
                return 2;
            }
            steps = int(given);
            continue;
        }
        if (argument == "--window") {
            window = true;
            continue;
        }
        if (argument == "--transition") {
            transition = true;
            continue;
        }
        if (argument == "--frames" && index + 1 < argc) {
            char* end = nullptr;
            const long given = std::strtol(argv[++index], &end, 10);
            // Two is the least, as the strip runs from the change's start to its end.
            if (!end || *end || given < 2 || given > 60) {
                std::fprintf(stderr, "tonara-popover-widths: --frames takes a whole number from 2 to 60\n%s", kUsage.c_str());
                return 2;
            }
            frames = int(given);
            continue;
        }
        if (argument == "--rows") {
            sourceRows = true;
            continue;
        }
        // This option is known only after --window or --rows has been read, so the order matters:
        // "--window --close-after 5" is taken, while "--close-after 5 --window" ends at the
        // unknown argument below.
        if (argument == "--close-after" && (window || sourceRows) && index + 1 < argc) {
            char* end = nullptr;
            const double seconds = std::strtod(argv[++index], &end);
            // The comparison is negated so that NaN is refused together with negative numbers.
            // Zero is allowed.
            if (!end || *end || !(seconds >= 0)) {
                std::fprintf(stderr, "tonara-popover-widths: --close-after takes a number of seconds\n%s", kUsage.c_str());
                return 2;
            }
            closeAfter = seconds;
            continue;
        }
        // An option that needs a value but stands last on the line also ends here, because its own
        // test asks for a following argument.
        std::fprintf(stderr, "tonara-popover-widths: unknown argument \"%s\"\n%s", argv[index], kUsage.c_str());
        return 2;
    }

    // mkdtemp replaces the X's in place and returns a pointer to this same array. It therefore has
    // to be a writable array, not a literal, and must last until the folder is removed at the end.
    char folderTemplate[] = "/tmp/tonara-popover-widths-XXXXXX";
    const char* settings = ::mkdtemp(folderTemplate);
    if (!settings) {
        std::fprintf(stderr, "tonara-popover-widths: no folder for the run's settings\n");
        return 1;
    }
    // The defaults are pointed at the run's folder before the looks and the drawing are set up, so
    // that settings touched from here on stay out of the user's own.
    platform::defaults::UserDefaults::setDirectory(std::filesystem::path(settings));
    looks.applyToSystem();
    tools::installApplicationDrawing();

    // Both start as true so that a part that isn't run doesn't count as failed: --transition, for
    // example, leaves drawn as it is.
    bool drawn = true, shown = true;
    if (transition) {
        shown = playTransition(frames, window, closeAfter);
    } else {
        printWidthSteps(steps);
        drawn = drawSectionStack(std::getenv("TONARA_PICTURE_DIR"), looks);
        // --rows wins over --window when both are given, and with neither no display is opened.
        // This part runs even if the section stack failed; the two results are joined only in the
        // exit status.
        shown = sourceRows ? showSourceRows(closeAfter) : !window || showHeaderSteps(steps, closeAfter);
    }

    // The defaults are let go of the folder before it is deleted.
    platform::defaults::UserDefaults::setDirectory(std::nullopt);
    std::error_code ignored;
    // With an error code the call reports a failed removal there instead of throwing, and a folder
    // left behind doesn't change the exit status.
    std::filesystem::remove_all(settings, ignored);
    return drawn && shown ? 0 : 1;
}
