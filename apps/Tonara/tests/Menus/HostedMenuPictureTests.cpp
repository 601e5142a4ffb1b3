// HostedMenuPictureTests: a menu of hosted rows as it is seen, light and dark: checkmarks, the glyph column lined up
// with a plain row's, submenu arrows, the row under the pointer emphasised in the accent and its parent row plainly
// selected beside the open submenu. The pictures are written where TONARA_PICTURE_DIR names.
#include "MenuTestWorld.h"

#include "MarkupFlexHostView.h"
#include "MenuGroup.h"
#include "MenuItem.h"
#include "NSBackingMenu.h"
#include "QXMarkupLabel.h"
#include "QXMarkupView.h"
#include "QXElement.h"
#include "QXMarkupPalette.h"
#include "QXMenuItemHostingRow.h"
#include "QXStringPainter.h"
#include "QXView.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AppKit/SystemAccent.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using platform::appkit::Appearance;
using platform::appkit::MenuItemObject;
using platform::graphics::Bitmap;
using platform::graphics::Pixel;

namespace {

// Opens a menu of markup rows and one plain item in a tracking session, moves the pointer into its
// submenu, and paints both menu windows into one bitmap for each appearance. The rows' views are
// asked for their state, and the bitmaps are probed at points worked out from the views' frames.
// The order matters: the view classes are registered before the menu is built, the submenu is
// opened before its window is measured, and a label's ink is read after the picture that drew it.
// The leaf rows all share an action that does nothing, since only their look is tested.
platform::concurrency::Async<void> nothing()
{
    co_return;
}

MenuItem row(const std::string& title, const char* key, bool selected, MenuContent submenu = {})
{
    MenuItemFields fields;
    fields.title = title;
    // A row with a submenu gets no action, as it opens its submenu instead. This is tested before
    // `submenu` is moved from below.
    if (!submenu)
        fields.action = nothing;
    fields.subMenu = std::move(submenu);
    // The closure has its own copy of the title because it can run after this function has
    // returned.
    fields.qxMarkup = QXMarkupView({}, 150, 20, [title] { return std::vector<QXMarkupNode> {QXMarkupLabel::label(title)}; });
    // Every row asks for both columns, whether or not it has a mark or a key, so that titles and
    // glyphs line up from row to row.
    MenuItem item = MenuItem(std::move(fields)).id(title).selected(selected).showStateColumn(true).showKeyEquivalentColumn(true);
    if (key)
        item.keyEquivalent(key);
    return item;
}

std::shared_ptr<platform::appkit::Menu> outputMenu()
{
    return TNMenu::makeBackingMenu("Output", [] {
        MenuItem settings = MenuItem("Sound Settings…", nothing).id("settings").showStateColumn(true).showKeyEquivalentColumn(true);
        settings.keyEquivalent("⌘,");
        // The test finds rows by position: 0 is Speakers, 1 Headphones, 2 Devices with the
        // submenu. The keys of the first two differ in length, which gives the check of their
        // common right edge something to tell apart.
        return MenuGroup::build({row("Speakers", "⌘1", true).view(), row("Headphones", "⌥⌘2", false).view(),
            row("Devices", nullptr, false,
                [] {
                    return MenuGroup::build({row("Studio Display", "⇧⌘D", true).view(), row("Desk Speakers", nullptr, false).view()});
                })
                .view(),
            settings.view()});
    });
}

// The screen rectangle of `view` in a picture of `area` (top-left origin).
CGRect inPicture(const platform::appkit::View& view, CGRect area)
{
    const CGRect inWindow = view.convertRectToView(view.bounds(), nullptr);
    // Goes through screen coordinates because the two menus are separate windows in one picture.
    // The vertical axis is turned over: with the area's top at 500, a window at 300 and a view 20
    // high at 150 inside it, the result is 500 - (300 + 150 + 20) = 30 from the top.
    const CGRect frame = view.window()->frame();
    return CGRectMake(frame.origin.x + inWindow.origin.x - area.origin.x,
        CGRectGetMaxY(area) - (frame.origin.y + inWindow.origin.y + inWindow.size.height), inWindow.size.width, inWindow.size.height);
}

bool near(Pixel a, Pixel b)
{
    // Allows 3 steps in each channel for rounding and blending: 100 and 103 are near, 100 and 104
    // are not. Alpha is not compared.
    return std::abs(int(a.red) - int(b.red)) <= 3 && std::abs(int(a.green) - int(b.green)) <= 3 && std::abs(int(a.blue) - int(b.blue)) <= 3;
}

Pixel pixelOf(platform::graphics::Color color)
{
    // Rounds and does not truncate: 0.5 becomes 127.5 and then 128. Components must lie between 0
    // and 1, because the conversion to eight bits would wrap beyond that.
    return Pixel {uint8_t(std::lround(color.red * 255)), uint8_t(std::lround(color.green * 255)), uint8_t(std::lround(color.blue * 255)), 255};
}

// The colour a row's markup label draws its text in; none without a label.
std::optional<platform::graphics::Color> labelInk(const QXMenuItemHostingRow& hosted)
{
    std::optional<platform::graphics::Color> ink;
    // The walk visits every view below the content, so with several labels the last one that has a
    // string painter decides the colour.
    vlForViewAndSubviews(*hosted.content(), [&](platform::appkit::View& view) {
        if (!dynamic_cast<TNQXLabelView*>(&view))
            return;
        // Reads the painters that the label has cached, so the row must have been drawn in the
        // look that is being asked about.
        const auto& painters = vlHelperMaybe(view)->cachedPainters();
        if (auto found = painters.find("qxForePainter"); found != painters.end())
            if (auto text = std::dynamic_pointer_cast<QXStringPainter>(found->second))
                ink = text->attributes.color;
    });
    return ink;
}

} // namespace

TEST(HostedMenuPicture, AMenuOfHostedRowsLightAndDark)
{
    MenuTestWorld world;
    // The markup's named colours ("content" among them): without them a label's colour names nothing and draws black.
    registerNamedColourPalette();
    // The markup's views are made from registered classes, so these calls come before the rows are
    // built.
    TNQXRegisterMarkupFlexHostView();
    TNQXRegisterContainerView();
    TNQXRegisterLabelViews();
    auto menu = outputMenu();
    rebuild(*menu);
    auto delegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(delegate);
    auto session = platform::appkit::MenuTrackingSession::create(menu);
    session->open();
    auto devices = menu->itemAtIndex(2);
    ASSERT_TRUE(devices->submenu());
    // The submenu needs the delegate before the pointer reaches its row, as that is what opens it.
    devices->submenu()->setDelegate(delegate);
    session->pointAt(devices);
    auto inner = devices->submenu();
    auto studio = inner->itemAtIndex(0);
    // The pointer goes on into the submenu. This leaves Devices as the parent of an open submenu
    // and no longer the row pointed at, which is the difference checked below.
    session->pointAt(studio);
    auto* outer = menu->menuImpl() ? menu->menuImpl()->window().get() : nullptr;
    auto* beside = inner->menuImpl() ? inner->menuImpl()->window().get() : nullptr;
    ASSERT_TRUE(outer && beside);
    // Negative insets enlarge the rectangle, here by 16 on every side: windows that together cover
    // 200 by 100 give a picture of 232 by 132.
    const CGRect area = CGRectInset(CGRectUnion(outer->frame(), beside->frame()), -16, -16);

    // Casts to references, so a row that is not hosted throws here and ends the test instead of
    // giving a null pointer.
    auto& devicesRow = dynamic_cast<QXMenuItemHostingRow&>(*devices->view());
    auto& studioRow = dynamic_cast<QXMenuItemHostingRow&>(*studio->view());
    auto& speakersRow = dynamic_cast<QXMenuItemHostingRow&>(*menu->itemAtIndex(0)->view());
    const auto picture = [&](const char* appearance) {
        platform::appkit::Application::shared().setAppearance(Appearance::named(appearance));
        for (const auto& item : menu->items())
            if (auto* hosted = dynamic_cast<QXMenuItemHostingRow*>(item->view().get()))
                hosted->updateHighlight();
        for (const auto& item : inner->items())
            dynamic_cast<QXMenuItemHostingRow&>(*item->view()).updateHighlight();
        // Work that the new appearance has set off is finished before anything is drawn.
        world.world.runUntilIdle();
        auto bitmap = Bitmap::create(int(area.size.width), int(area.size.height));
        EXPECT_TRUE(bitmap.ok());
        platform::graphics::CairoDrawingContext context(*bitmap);
        const bool dark = std::string(appearance) == platform::appkit::kAppearanceNameDarkAqua;
        // The backdrop is painted first, since the windows are drawn over it; its shade follows
        // the look.
        context.setFillColor(dark ? platform::graphics::Color::sRGB(0.08, 0.09, 0.12, 1) : platform::graphics::Color::sRGB(0.78, 0.82, 0.88, 1));
        context.beginPath();
        context.addRect(CGRectMake(0, 0, area.size.width, area.size.height));
        context.fillPath();
        platform::appkit::drawWindows(context, area);
        return std::move(bitmap.value());
    };
    const Bitmap light = picture(platform::appkit::kAppearanceNameAqua);
    // Taken before the dark picture is made, because drawing in the new look replaces the label's
    // painter.
    const auto lightInk = labelInk(speakersRow);
    EXPECT_TRUE(studioRow.effectView()->isEmphasized()) << "the row under the pointer";
    EXPECT_TRUE(studioRow.menuHighlighted());
    EXPECT_TRUE(beside->isKeyWindow()) << "an emphasised row makes its menu's window key";
    EXPECT_FALSE(devicesRow.effectView()->isHidden()) << "its parent row, beside the open submenu";
    EXPECT_FALSE(devicesRow.effectView()->isEmphasized());
    EXPECT_TRUE(speakersRow.effectView()->isHidden());
    EXPECT_FALSE(speakersRow.checkmark()->isHidden());
    EXPECT_TRUE(speakersRow.checkmark()->image()) << "the system's checkmark";
    EXPECT_TRUE(devicesRow.submenuArrow()->image()) << "and its chevron";
    EXPECT_FALSE(devicesRow.submenuArrow()->isHidden());
    // Compares right edges and not left ones: "⌘1" and "⌥⌘2" differ in length but have to end at
    // the same place.
    EXPECT_EQ(CGRectGetMaxX(speakersRow.keyEquivalentLabel()->frame()), CGRectGetMaxX(dynamic_cast<QXMenuItemHostingRow&>(
        *menu->itemAtIndex(1)->view()).keyEquivalentLabel()->frame())) << "one glyph column";
    const Bitmap dark = picture(platform::appkit::kAppearanceNameDarkAqua);
    EXPECT_EQ(devicesRow.restyledAppearanceStyle(), std::optional<std::string>("darkMode")) << "restyled for the new look";
    const auto darkInk = labelInk(speakersRow);
    ASSERT_TRUE(lightInk && darkInk);
    // Green alone serves as the measure of brightness, with one half as the line between dark and
    // light.
    EXPECT_LT(lightInk->green, 0.5) << "a plain row's label is dark on the light material";
    EXPECT_GT(darkInk->green, 0.5) << "and light on the dark one";
    // The application object is shared by the whole test program, so the forced look is given up
    // once both pictures are made.
    platform::appkit::Application::shared().setAppearance(nullptr);

    // Inside each selection, left of the checkmark: the effect view alone shows there.
    const auto probe = [&](const QXMenuItemHostingRow& hosted) {
        const CGRect selection = inPicture(*hosted.effectView(), area);
        // Three points in from the left edge, at half the height. For Speakers the effect view is
        // hidden, but its frame still gives the matching spot, where the bare menu material shows.
        return CGPointMake(selection.origin.x + 3, selection.origin.y + selection.size.height / 2);
    };
    const Pixel accent = pixelOf(platform::appkit::SystemAccent::effectiveAccentColor());
    for (const Bitmap* shot : {&light, &dark}) {
        SCOPED_TRACE(shot == &light ? "light" : "dark");
        const CGPoint emphasised = probe(studioRow);
        EXPECT_TRUE(near(shot->pixel(int(emphasised.x), int(emphasised.y)), accent)) << "the accent behind the row acted on";
        const CGPoint plain = probe(devicesRow);
        const CGPoint none = probe(speakersRow);
        const Pixel selected = shot->pixel(int(plain.x), int(plain.y));
        const Pixel background = shot->pixel(int(none.x), int(none.y));
        // The plain selection has to differ from both neighbours: from the accent, or it would
        // look like the row acted on, and from the background, or it would not be seen.
        EXPECT_FALSE(near(selected, accent));
        EXPECT_FALSE(near(selected, background)) << "the plain selection shows on the menu's material";
    }
    const CGPoint none = probe(speakersRow);
    EXPECT_FALSE(near(light.pixel(int(none.x), int(none.y)), dark.pixel(int(none.x), int(none.y))))
        << "the menu's material follows the look";

    // The pictures always go to the test's temporary folder; the environment variable adds a
    // second copy.
    const auto folder = std::filesystem::path(::testing::TempDir()) / "hosted-menu";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(light.writePNG(folder / "hosted-menu-light.png"));
    ASSERT_TRUE(dark.writePNG(folder / "hosted-menu-dark.png"));
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(light.writePNG(std::filesystem::path(keep) / "hosted-menu-light.png"));
        ASSERT_TRUE(dark.writePNG(std::filesystem::path(keep) / "hosted-menu-dark.png"));
    }
    session->cancel();
}
