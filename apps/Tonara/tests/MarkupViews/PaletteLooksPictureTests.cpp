// PaletteLooksPictureTests: each catalogue entry of the named palette painted in a window of each look, light and
// dark, plain and with increased contrast, and the pixel read back against the catalogue's own colour for that look.
#include "QXMarkupPalette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include "LayerPaintingFixtures.h"
#include "QXMarkupColorResolution.h"
#include "QXMarkupPainter.h"
#include "QXWindow.h"

using platform::appkit::Appearance;
using platform::graphics::Bitmap;
using platform::graphics::CairoDrawingContext;
using platform::graphics::Color;
using platform::graphics::Pixel;

namespace {

constexpr int kCell = 12;
constexpr Color kBackdrop {0.5, 0.5, 0.5, 1};

struct Look {
    const char* name;
    const char* appearance;
    bool increasedContrast;
};

const Look kLooks[] = {
    {"light", platform::appkit::kAppearanceNameAqua, false},
    {"dark", platform::appkit::kAppearanceNameDarkAqua, false},
    {"light, increased contrast", platform::appkit::kAppearanceNameAccessibilityHighContrastAqua, true},
    {"dark, increased contrast", platform::appkit::kAppearanceNameAccessibilityHighContrastDarkAqua, true},
};

// The palette as a launch under this contrast setting builds it, handed to the runtime as the launch hands it.
void registerPaletteBuiltUnder(bool increasedContrast)
{
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(increasedContrast, false);
    MarkupDictionary infos;
    for (const auto& [name, entry] : buildNamedColourPalette())
        infos.set(platform::foundation::Value(name), platform::foundation::Value(entry.info));
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(platform::foundation::Value(std::move(infos))).ok());
}

Bitmap backdrop(int width, int height)
{
    auto bitmap = Bitmap::create(width, height).value();
    CairoDrawingContext context(bitmap, 1);
    context.setFillColor(kBackdrop);
    context.beginPath();
    context.addRect(CGRectMake(0, 0, width, height));
    context.fillPath();
    return bitmap;
}

// The catalogue colour as the look shows it, in the Display P3 hex and opacity the palette holds, filled over the
// backdrop as the toolkit's painters fill a colour.
Pixel expectedPixel(const platform::appkit::DynamicColor& colour, const Look& look)
{
    Color resolved;
    Appearance::named(look.appearance)->performAsCurrentDrawingAppearance([&] { resolved = colour.resolved(); });
    const QXP3Components p3 = p3Components(resolved).value();
    QXColor toolkit = QXColor::fromRGB(p3.hex);
    toolkit.alpha = p3.alpha;
    Bitmap bitmap = backdrop(1, 1);
    CairoDrawingContext context(bitmap, 1);
    context.setFillColor(QXPainter::color(toolkit));
    context.beginPath();
    context.addRect(CGRectMake(0, 0, 1, 1));
    context.fillPath();
    return bitmap.pixel(0, 0);
}

bool near(const Pixel& seen, const Pixel& wanted)
{
    auto close = [](int a, int b) { return std::abs(a - b) <= 3; };
    return close(seen.red, wanted.red) && close(seen.green, wanted.green) && close(seen.blue, wanted.blue);
}

std::string text(const Pixel& pixel)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", pixel.red, pixel.green, pixel.blue);
    return hex;
}

TEST(PaletteLooksPicture, EachCatalogueEntryIsPaintedInTheColourOfTheLookItsWindowDrawsIn)
{
    installApplicationColourCatalogue();
    const auto catalogue = applicationColourCatalogue();
    const auto& names = paletteCatalogueNames();
    const int width = int(names.size()) * kCell;
    Bitmap strip = backdrop(width, kCell * int(std::size(kLooks)));
    for (size_t row = 0; row < std::size(kLooks); ++row) {
        const Look& look = kLooks[row];
        SCOPED_TRACE(look.name);
        registerPaletteBuiltUnder(look.increasedContrast);
        // A key window, so that the colours dimmed outside the key window show as they are.
        auto window = platform::appkit::Window::create<QXWindow>(
            CGRectMake(0, 0, width, kCell), platform::appkit::kWindowStyleMaskBorderless);
        window->setAppearance(Appearance::named(look.appearance));
        // Clear, so that translucent entries show over the backdrop alone.
        window->setOpaque(false);
        window->setWindowStyles({"keyWindow"});
        auto content = layerpainting::makeView<QXView>("QXView", {}, CGRectMake(0, 0, width, kCell));
        window->setContentView(content);
        for (size_t index = 0; index < names.size(); ++index) {
            auto cell = layerpainting::makeView<QXView>("QXDrawView",
                layerpainting::Dictionary {{"qxBackPainter",
                    platform::foundation::Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog(names[index])).info())}},
                CGRectMake(CGFloat(index) * kCell, 0, kCell, kCell));
            content->addSubview(cell);
            cell->vlHelper().forceFullUpdate();
            cell->vlHelper().updateView();
        }
        window->orderFront();
        Bitmap picture = backdrop(width, kCell);
        {
            CairoDrawingContext context(picture, 1);
            platform::appkit::drawWindow(*window, context, window->frame());
        }
        for (size_t index = 0; index < names.size(); ++index) {
            const Pixel seen = picture.pixel(int(index) * kCell + kCell / 2, kCell / 2);
            const Pixel wanted = expectedPixel(catalogue.at(names[index]), look);
            EXPECT_TRUE(near(seen, wanted)) << names[index] << ": " << text(seen) << " drawn, " << text(wanted) << " wanted";
        }
        CairoDrawingContext context(strip, 1);
        context.drawImage(picture, CGRectMake(0, CGFloat(row) * kCell, width, kCell));
        window->close();
    }
    platform::appkit::Workspace::shared().reset();
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        EXPECT_TRUE(strip.writePNG(std::filesystem::path(folder) / "palette-looks.png"));
    }
}

} // namespace
