// QXMarkupPaletteSwatchesTests: every palette entry drawn as a named swatch under the four looks, checked at a few
// pixels and written as a picture where TONARA_PICTURE_DIR says.
#include "QXMarkupPalette.h"

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "QXInfo.h"

#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/Font.h"

using platform::foundation::Value;
using namespace platform::graphics;

namespace {

// The shell's theme colours, as it registers them beside the palette.
MarkupDictionary themeStandIns()
{
    // Outside the key window the accent is mixed 40 percent toward "windowBackground"; the
    // "keyWindow" variant sets the mix to 0, so swatches resolved with that style show 0x2F7DF0
    // itself.
    const MarkupDictionary theme {{"+", "BaseColor"}, {"qxP3HexColor", markupUnsigned(0x2F7DF0)},
        {"qxMixToward", Value(MarkupDictionary {{"+", "windowBackground"}})}, {"qxMixPercent", 40},
        {"keyWindow", Value(MarkupDictionary {{"qxMixPercent", 0}})}};
    return {{"ThemeBaseColor", Value(theme)}, {"ThemeBaseColorIgnoringBypass", Value(theme)},
        {"MenuHighlightContentBase", Value(MarkupDictionary {{"+", "BaseColor"}, {"qxP3HexColor", markupUnsigned(0xFFFFFF)}})}};
}

// `value` with every "+" that names one of `names` renamed to `prefix` + name.
Value prefixed(const Value& value, const std::set<std::string>& names, const std::string& prefix)
{
    // Recursion ends at a value that is not a dictionary: it comes back unchanged, so numbers and
    // plain strings survive.
    const auto* dictionary = value.dictionary();
    if (!dictionary)
        return value;
    MarkupDictionary renamed;
    for (const auto& entry : *dictionary) {
        const auto* key = entry.key.string();
        const auto* name = entry.value.string();
        // Under the prefix "plain.", {"+": "content"} becomes {"+": "plain.content"} when `names`
        // holds "content". A name outside the set stays as it is and still refers to whatever the
        // runtime knows by it.
        if (key && *key == "+" && name && names.contains(*name))
            renamed.set(entry.key, Value(prefix + *name));
        else
            renamed.set(entry.key, prefixed(entry.value, names, prefix));
    }
    return Value(std::move(renamed));
}

// Registers the palette (with the theme's colours) under `prefix`, so that two palettes resolve side by side.
void registerPrefixed(const QXMarkupColor::Palette& palette, const std::string& prefix)
{
    MarkupDictionary infos = themeStandIns();
    for (const auto& [name, entry] : palette)
        infos.set(Value(name), Value(entry.info));
    // The names are gathered in full before the renaming starts, since an entry may refer to one
    // that comes later in the dictionary.
    std::set<std::string> names;
    for (const auto& entry : infos)
        names.insert(*entry.key.string());
    MarkupDictionary renamed;
    // The entry's own key and the references inside the entries get the same prefix; with one of
    // them left out, "plain.listSelection" would look for a name that is not registered.
    for (const auto& entry : infos)
        renamed.set(Value(prefix + *entry.key.string()), prefixed(entry.value, names, prefix));
    // A fatal assertion needs a function that returns void, and on failure it leaves this helper,
    // not the calling test.
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(std::move(renamed))).ok());
}

// The contrast is fixed when a palette is built and so is chosen by `prefix`; light or dark is
// chosen at lookup by passing `mode` as a style.
struct Look {
    const char* title;
    const char* prefix;
    const char* mode;
};
// The index here is the picture's column, for the drawing as well as for the pixel checks.
constexpr Look kLooks[] = {
    {"light", "plain.", "lightMode"},
    {"dark", "plain.", "darkMode"},
    {"light, high contrast", "contrast.", "lightMode"},
    {"dark, high contrast", "contrast.", "darkMode"},
};

// The entry as a view in the key window draws it in `look`.
std::optional<QXColor> resolved(const std::string& name, const Look& look)
{
    // The colour is looked up through a small holder whose fill refers to the prefixed name, so
    // the runtime follows the "+" reference and applies the variants for the given styles.
    auto holder = QXInfo::infoWithDictionary(MarkupDictionary {{"qxFillColor", Value(MarkupDictionary {{"+", look.prefix + name}})}});
    return holder->colorForKey("qxFillColor", {look.mode, "keyWindow"});
}

// The components are handed over as Display P3 numbers, with no conversion on the way.
Color drawn(const QXColor& color)
{
    return Color::displayP3(color.red, color.green, color.blue, color.alpha);
}

} // namespace

TEST(QXMarkupPalette, EveryEntryIsASwatchUnderTheFourLooks)
{
    // The catalogue has to be in place before a palette is built, because the builder reads its
    // colours from there.
    installApplicationColourCatalogue();
    auto& workspace = platform::appkit::Workspace::shared();
    // The first argument is the contrast switch. Each build takes the setting posted just before
    // it, so the two posts and the two builds must keep this order.
    workspace.postAccessibilityDisplayOptions(false, false);
    const auto plain = buildNamedColourPalette();
    workspace.postAccessibilityDisplayOptions(true, false);
    const auto contrast = buildNamedColourPalette();
    // Both palettes are finished values by now, so the shared workspace can go back to its
    // defaults before anything is resolved.
    workspace.reset();
    registerPrefixed(plain, "plain.");
    registerPrefixed(contrast, "contrast.");

    // The picture is 200 + 4 * 130 = 720 pixels wide; its height is 28 for the titles plus 24 for
    // each palette entry.
    constexpr int kNameWidth = 200, kCell = 130, kRow = 24, kHeader = 28;
    const int width = kNameWidth + kCell * 4;
    const int height = kHeader + kRow * int(plain.size());
    auto picture = Bitmap::create(width, height);
    ASSERT_TRUE(picture);
    {
        // The context lives in this block alone, so the drawing is over before pixels are read and
        // the picture is written.
        CairoDrawingContext context(*picture);
        context.setFillColor(Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, width, height));
        context.fillPath();
        context.setFillColor(Color::black());
        for (int column = 0; column < 4; ++column)
            context.drawText(kLooks[column].title, Font::system(11, FontWeight::Semibold),
                CGRectMake(kNameWidth + column * kCell + 6, 7, kCell - 8, 16));
        int row = 0;
        for (const auto& [name, entry] : plain) {
            // The first entry starts at 28 and the second at 52; the increment happens here, once
            // for each entry.
            const double top = kHeader + row++ * kRow;
            context.setFillColor(Color::black());
            context.drawText(name, Font::system(11), CGRectMake(8, top + 5, kNameWidth - 12, 16));
            for (int column = 0; column < 4; ++column) {
                const Look& look = kLooks[column];
                const CGRect cell = CGRectMake(kNameWidth + column * kCell, top, kCell, kRow);
                // Each swatch sits on its look's window, so that its opacity shows as it would.
                if (auto window = resolved("windowBackground", look)) {
                    context.setFillColor(drawn(*window));
                    context.beginPath();
                    context.addRect(cell);
                    context.fillPath();
                }
                auto colour = resolved(name, look);
                // An entry that does not resolve ends the test here, naming the entry and the
                // look, before the empty optional is read.
                ASSERT_TRUE(colour) << name << " under " << look.title;
                context.setFillColor(drawn(*colour));
                context.beginPath();
                // The 130 by 24 cell shrinks to a swatch of 114 by 16, which leaves a rim of the
                // window colour around it.
                context.addRoundedRect(CGRectInset(cell, 8, 4), 4);
                context.fillPath();
            }
        }
    }

    // A fixed colour looks the same everywhere; a catalogue colour differs between the looks.
    auto swatchPixel = [&](const std::string& name, int column) {
        // The row is found by walking `plain` in the same order as the drawing did. An unknown
        // name would end one row below the last, so callers must pass names the palette holds.
        int row = 0;
        for (const auto& entry : plain) {
            if (entry.first == name)
                break;
            ++row;
        }
        // The centre of the cell lies clear of the rounded corners: column 1 in row 0 is read at x
        // = 200 + 130 + 65 = 395 and y = 28 + 12 = 40.
        return picture->pixel(kNameWidth + column * kCell + kCell / 2, kHeader + row * kRow + kRow / 2);
    };
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(kLooks[column].title);
        const Pixel yellow = swatchPixel("warningYellow", column);
        // Column 0 is the reference the other three looks are compared with.
        EXPECT_EQ(yellow, swatchPixel("warningYellow", 0));
        // The limits are loose on purpose of the check: #F7CE46 has red 247 and blue 70, so small
        // rounding in the drawing does not matter.
        EXPECT_GT(yellow.red, 200);
        EXPECT_LT(yellow.blue, 120);
    }
    // A set drops equal triples, so its size counts the different label colours as they appear
    // over their windows.
    std::set<std::tuple<int, int, int>> labels;
    for (int column = 0; column < 4; ++column) {
        const Pixel pixel = swatchPixel("label", column);
        labels.insert({pixel.red, pixel.green, pixel.blue});
    }
    EXPECT_EQ(labels.size(), 4u) << "each look has a label colour of its own";

    // With the variable unset no file is written; with it set, a failed write fails the test.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "palette-swatches.png"));
    }
}
