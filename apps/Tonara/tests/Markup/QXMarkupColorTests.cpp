// QXMarkupColorTests: the colour info of each form, painters re-coloured, mixed palette entries and resolution through a palette.
#include "QXMarkupColor.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "QXMarkupPrinter.h"

using platform::foundation::Array;
using platform::foundation::Value;
using Template = QXMarkupColor::Template;

namespace {

// Checks the dictionaries a markup colour writes, its effect on existing painters, and the light
// and dark components it resolves to. Most checks print a dictionary through QXMarkupPrinter and
// compare the whole text, so an extra key, a lost key or a changed number type fails the row. The
// expected texts list keys in sorted order, whatever order the input gave them. Colours take their
// opacity rules from a palette of templates, passed in by the test so that the results don't hang
// on the application's own entries.
std::string text(const MarkupDictionary& dictionary)
{
    return QXMarkupPrinter::dictionaryText(dictionary);
}

// An absent dictionary prints as "none", which keeps it apart from a present but empty one,
// printed as {}.
std::string text(const std::optional<MarkupDictionary>& dictionary)
{
    return dictionary ? text(*dictionary) : "none";
}

// Each mode value is hex, opacity in percent and darkening. The alpha here is the colour's own,
// and may scale the opacity of both modes.
QXMarkupColor withModes(QXMarkupColor::ModeValue light, QXMarkupColor::ModeValue dark, double alpha = 100)
{
    QXMarkupColor color;
    color.alpha = alpha;
    color.modes = QXMarkupColor::Modes {light, dark};
    return color;
}

// The colour is taken by value, so a const table row can tweak a factory's result in place and
// leave the source as it was.
template<class Edit>
QXMarkupColor edited(QXMarkupColor color, Edit edit)
{
    edit(color);
    return color;
}

// Three templates that show the opacity rules: one dark look at half opacity
// without modes, one with a light override, one with a dark variant alone.
const QXMarkupColor::Palette& testPalette()
{
    // Built on the first call and never freed, so the reference stays valid until the program
    // ends. The fields run info, dark alpha, light alpha, light mode, dark mode: the 0.5 in
    // halfDark belongs to the dark look, although the light mode comes before the dark one.
    static const auto& palette = *new const QXMarkupColor::Palette {
        {"halfDark", Template {{}, 0.5, 1, std::nullopt, std::nullopt}},
        {"lightOverride", Template {{}, 1, 1, MarkupDictionary {{"qxP3HexColor", markupUnsigned(0x112233)}}, MarkupDictionary {}}},
        {"darkOnly", Template {{}, 1, 1, std::nullopt, MarkupDictionary {{"qxDarken", markupCGFloat(10)}}}},
    };
    return palette;
}

} // namespace

TEST(QXMarkupColor, MixedInfoWritesModesOnlyForWhatDiffersAndAddsTheNamedVariants)
{
    struct Row {
        const char* name;
        uint32_t lightHex, darkHex;
        double lightAlpha, darkAlpha;
        // The top level repeats the dark look's values. For switchOffTrack it holds 30.0 and 0,
        // the dark opacity and hex, while the light 24.0 and 2500134 (0x262626) appear in
        // lightMode alone.
        const char* info;
        const char* lightMode;
        const char* darkMode;
    };
    // A mode holds just the keys that differ between the looks: equal hexes leave qxAlpha alone in
    // it, equal opacities leave qxP3HexColor alone. The last two rows have equal looks and so no
    // modes, but their names bring in the variants.
    const Row rows[] = {
        {"pureWhite", 0xFFFFFF, 0xFFFFFF, 1, 1, R"({"+": "BaseColor", "qxAlpha": 100.0, "qxP3HexColor": 16777215})", "none", "none"},
        {"switchOffTrack", 0x262626, 0x000000, 0.24, 0.3,
            R"({"+": "BaseColor", "darkMode": {"qxAlpha": 30.0, "qxP3HexColor": 0}, "lightMode": {"qxAlpha": 24.0, "qxP3HexColor": 2500134}, "qxAlpha": 30.0, "qxP3HexColor": 0})",
            R"({"qxAlpha": 24.0, "qxP3HexColor": 2500134})", R"({"qxAlpha": 30.0, "qxP3HexColor": 0})"},
        {"sameHexOtherOpacity", 0x808080, 0x808080, 1, 0.5,
            R"({"+": "BaseColor", "darkMode": {"qxAlpha": 50.0}, "lightMode": {"qxAlpha": 100.0}, "qxAlpha": 50.0, "qxP3HexColor": 8421504})",
            R"({"qxAlpha": 100.0})", R"({"qxAlpha": 50.0})"},
        {"otherHexSameOpacity", 0x000001, 0x000002, 1, 1,
            R"({"+": "BaseColor", "darkMode": {"qxP3HexColor": 2}, "lightMode": {"qxP3HexColor": 1}, "qxAlpha": 100.0, "qxP3HexColor": 2})",
            R"({"qxP3HexColor": 1})", R"({"qxP3HexColor": 2})"},
        {"warningYellow", 0xF7CE46, 0xF7CE46, 1, 1,
            R"({"+": "BaseColor", "keyWindow": {"qxMixPercent": 0}, "qxAlpha": 100.0, "qxMixPercent": 40, "qxMixToward": {"+": "windowBackground"}, "qxP3HexColor": 16240198})",
            "none", "none"},
        {"content", 0x101010, 0x101010, 1, 1,
            R"({"+": "BaseColor", "effectBypassed": {"qxMixPercent": 50, "qxMixToward": {"+": "windowBackground"}}, "keyWindow": {"qxMixPercent": 0}, "qxAlpha": 100.0, "qxMixPercent": 40, "qxMixToward": {"+": "windowBackground"}, "qxP3HexColor": 1052688})",
            "none", "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Here light comes before dark in both pairs, unlike the alphas in a Template. The alphas
        // go in as fractions and are written to the info as percentages: 0.24 becomes 24.0.
        const Template entry = QXMarkupColor::mixedInfo(row.name, row.lightHex, row.darkHex, row.lightAlpha, row.darkAlpha);
        EXPECT_EQ(text(entry.info), row.info);
        EXPECT_EQ(text(entry.lightMode), row.lightMode);
        EXPECT_EQ(text(entry.darkMode), row.darkMode);
        // The template keeps the fractions as given, so exact equality is right here.
        EXPECT_EQ(entry.lightAlpha, row.lightAlpha);
        EXPECT_EQ(entry.darkAlpha, row.darkAlpha);
    }
    // These name sets match the variants in the rows: content has both keyWindow and
    // effectBypassed, while warningYellow has keyWindow alone.
    EXPECT_TRUE(QXMarkupColor::keyWindowDimmedColourNames().contains("label"));
    EXPECT_TRUE(QXMarkupColor::effectBypassColourNames().contains("label"));
    EXPECT_FALSE(QXMarkupColor::effectBypassColourNames().contains("warningYellow"));
}

TEST(QXMarkupColor, HelperDictionariesMixTowardTheWindowBackground)
{
    // The mix percentage prints as 40 and not 40.0, so it must stay an integer, unlike the
    // opacities.
    EXPECT_EQ(text(QXMarkupColor::mix()), R"({"qxMixPercent": 40, "qxMixToward": {"+": "windowBackground"}})");
    // The bypassed variant mixes at 50 per cent where the plain mix uses 40.
    EXPECT_EQ(text(QXMarkupColor::effectBypassedVariant()),
        R"({"effectBypassed": {"qxMixPercent": 50, "qxMixToward": {"+": "windowBackground"}}})");
}

TEST(QXMarkupColor, InfoTakesTheFirstFormThatApplies)
{
    // NaN is unequal to zero but not greater than it, so the row that uses it would fail if the
    // darkening were written just for values above zero.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        QXMarkupColor color;
        const char* info;
    };
    // Scaling multiplies the colour's alpha by each look's own: halfDark at 80 gives 80 × 0.5 = 40
    // dark and 80 × 1 = 80 light, and the top level takes the dark 40. Without scaling the
    // colour's alpha replaces both, so 50 and 80 both become 60. A colour's darkening is added to
    // each mode's: 1 + 3 = 4 light, 2 + 3 = 5 dark. Modes win over a catalogue name, and a fully
    // opaque scaling catalogue colour stops at its name, with no qxAlpha.
    const Row rows[] = {
        {"the content colour", QXMarkupColor::content(), R"({"+": "content"})"},
        {"content kept while disabled", edited(QXMarkupColor::content(), [](auto& c) { c.fadesWhenDisabled = false; }),
            R"({"+": "content", "disabled": {}})"},
        {"scaled, without a template", QXMarkupColor::catalog("noTemplate", 50), R"({"+": "noTemplate", "qxAlpha": 50.0})"},
        {"opaque but not scaling: no early stop", edited(QXMarkupColor::catalog("noTemplate"), [](auto& c) { c.alphaScalesTemplate = false; }),
            R"({"+": "noTemplate", "qxAlpha": 100.0})"},
        {"scaled by a half-opaque dark look", QXMarkupColor::catalog("halfDark", 80),
            R"({"+": "halfDark", "darkMode": {"qxAlpha": 40.0}, "lightMode": {"qxAlpha": 80.0}, "qxAlpha": 40.0})"},
        {"not scaled by it", edited(QXMarkupColor::catalog("halfDark"), [](auto& c) { c.alphaScalesTemplate = false; }),
            R"({"+": "halfDark", "qxAlpha": 100.0})"},
        {"a light override carried", QXMarkupColor::catalog("lightOverride", 50),
            R"({"+": "lightOverride", "darkMode": {"qxAlpha": 50.0}, "lightMode": {"qxAlpha": 50.0, "qxP3HexColor": 1122867}, "qxAlpha": 50.0})"},
        {"a dark variant alone writes no modes", QXMarkupColor::catalog("darkOnly", 50), R"({"+": "darkOnly", "qxAlpha": 50.0})"},
        {"a NaN darkening is written", edited(QXMarkupColor::content(), [&](auto& c) { c.darken = nan; }),
            R"({"+": "content", "qxDarken": nan})"},
        {"a hex colour", QXMarkupColor::hex(0x336699, 70),
            R"({"nsClass": @class(QXColor), "qxAlpha": 70.0, "qxP3HexColor": 3368601})"},
        {"a hex colour never carries disabled", edited(QXMarkupColor::hex(0x336699), [](auto& c) { c.fadesWhenDisabled = false; c.darken = 5; }),
            R"({"nsClass": @class(QXColor), "qxAlpha": 100.0, "qxDarken": 5.0, "qxP3HexColor": 3368601})"},
        {"modes, scaled", withModes({0x111111, 50, 0}, {0x222222, 80, 0}, 50),
            R"({"+": "BaseColor", "darkMode": {"qxAlpha": 40.0, "qxDarken": 0.0, "qxP3HexColor": 2236962}, "lightMode": {"qxAlpha": 25.0, "qxDarken": 0.0, "qxP3HexColor": 1118481}, "qxAlpha": 40.0, "qxDarken": 0.0, "qxP3HexColor": 2236962})"},
        {"modes, not scaled, darkened and kept while disabled",
            edited(withModes({0x111111, 50, 1}, {0x222222, 80, 2}, 60), [](auto& c) { c.alphaScalesTemplate = false; c.darken = 3; c.fadesWhenDisabled = false; c.catalogName = "ignored"; }),
            R"({"+": "BaseColor", "darkMode": {"qxAlpha": 60.0, "qxDarken": 5.0, "qxP3HexColor": 2236962}, "disabled": {}, "lightMode": {"qxAlpha": 60.0, "qxDarken": 4.0, "qxP3HexColor": 1118481}, "qxAlpha": 60.0, "qxDarken": 5.0, "qxP3HexColor": 2236962})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The palette has no entry for content or noTemplate, so those rows also cover names
        // without a template.
        EXPECT_EQ(text(row.color.info(testPalette())), row.info);
    }
}

TEST(QXMarkupColor, ApplyToPainterRecoloursOnlyTheKeysAPainterAlreadyUses)
{
    const QXMarkupColor label = QXMarkupColor::catalog("label");
    // Taken before any painter is touched and compared at the end of the test.
    const MarkupDictionary labelInfo = label.info(testPalette());
    const MarkupDictionary grey {{"+", "grey"}};
    const MarkupDictionary red {{"+", "red"}};
    struct Row {
        const char* name;
        QXMarkupColor color;
        MarkupDictionary painter;
        // The expected return value: whether the call altered anything in the painter.
        bool changed;
        const char* after;
    };
    // The form of the old value decides the form of the new one. A tint held as a string gets a
    // name, one held as a dictionary gets the whole info, and symbol colours become a list of one
    // name even when the list was empty. A hex colour has no catalogue name, so content stands in
    // for it where a name is needed. A nested variant follows its parent when both held the same
    // old colour: on had the parent's grey and changes, selected had red and stays.
    const Row rows[] = {
        {"no colour keys: nothing added", label, {{"qxFontSize", markupCGFloat(13)}}, false, R"({"qxFontSize": 13.0})"},
        {"font colour", label, {{"qxFontColor", Value(grey)}}, true, R"({"qxFontColor": {"+": "label"}})"},
        {"symbol colours and a tint by name", label, {{"qxSymbolColors", Value(Array {Value("grey")})}, {"qxTintColor", "grey"}},
            true, R"({"qxSymbolColors": ["label"], "qxTintColor": "label"})"},
        {"a hex colour names content", QXMarkupColor::hex(0x123456), {{"qxSymbolColors", Value(Array {})}, {"qxTintColor", "grey"}},
            true, R"({"qxSymbolColors": ["content"], "qxTintColor": "content"})"},
        {"a tint as a dictionary takes the whole info", QXMarkupColor::hex(0x123456), {{"qxTintColor", Value(grey)}}, true,
            R"({"qxTintColor": {"nsClass": @class(QXColor), "qxAlpha": 100.0, "qxP3HexColor": 1193046}})"},
        {"a variant equal to its parent follows it, one of its own stays", label,
            {{"qxFontColor", Value(grey)}, {"on", Value(MarkupDictionary {{"qxFontColor", Value(grey)}})},
                {"selected", Value(MarkupDictionary {{"qxFontColor", Value(red)}})}, {"hover", "not a dictionary"}},
            true,
            R"({"hover": "not a dictionary", "on": {"qxFontColor": {"+": "label"}}, "qxFontColor": {"+": "label"}, "selected": {"qxFontColor": {"+": "red"}}})"},
        {"a variant with a colour under a parent without one takes it", label,
            {{"pressed", Value(MarkupDictionary {{"qxFontColor", Value(red)}})}}, true, R"({"pressed": {"qxFontColor": {"+": "label"}}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The call edits the painter in place, so each row works on a copy.
        MarkupDictionary painter = row.painter;
        // With three null pointers no old value is demanded, and the keys are re-coloured whatever
        // they hold.
        EXPECT_EQ(row.color.applyToPainter(painter, nullptr, nullptr, nullptr), row.changed);
        EXPECT_EQ(text(painter), row.after);
    }

    // Old values given: a key is re-coloured only where it still holds what the caller wrote before.
    MarkupDictionary painter {{"qxFontColor", Value(red)}};
    const Value oldGrey(grey);
    // The painter holds red and the caller claims grey, so the font colour is left alone and the
    // call reports no change.
    EXPECT_FALSE(label.applyToPainter(painter, &oldGrey, nullptr, nullptr));
    EXPECT_EQ(text(painter), R"({"qxFontColor": {"+": "red"}})");
    EXPECT_EQ(text(labelInfo), R"({"+": "label"})");
}

TEST(QXMarkupColor, ResolvedComponentsReadTheModesOrThePaletteOrTheColourItself)
{
    // As in the palette above, the dark alpha comes first: lightHex is 0.5 dark and 0.25 light.
    // The last two entries lack a usable hex, one because it just names another entry, one because
    // its hex is a string.
    const QXMarkupColor::Palette palette {
        {"entry", Template {MarkupDictionary {{"qxP3HexColor", markupUnsigned(0x202020)}}, 1, 1, std::nullopt, std::nullopt}},
        {"lightHex", Template {MarkupDictionary {{"qxP3HexColor", markupUnsigned(0x202020)}}, 0.5, 0.25,
                         MarkupDictionary {{"qxP3HexColor", markupUnsigned(0xE0E0E0)}}, MarkupDictionary {}}},
        {"inherits", Template {MarkupDictionary {{"+", "entry"}}, 1, 1, std::nullopt, std::nullopt}},
        {"textHex", Template {MarkupDictionary {{"qxP3HexColor", "#202020"}}, 1, 1, std::nullopt, std::nullopt}},
    };
    using C = QXMarkupColor::Components;
    // Works on a copy, and makes the colour's alpha replace the opacity of each look instead of
    // multiplying it.
    const auto unscaled = [](QXMarkupColor c) { c.alphaScalesTemplate = false; return c; };
    struct Row {
        const char* name;
        QXMarkupColor color;
        // Hex, opacity in percent and darkening, in that order.
        C light, dark;
    };
    // The catalogue colour lightHex at 80 gives 80 × 0.25 = 20 with the light override's hex, and
    // 80 × 0.5 = 40 with the base hex for dark. Unscaled, both looks keep the colour's 8. A "+"
    // parent is not followed, so an inherited hex ends in the magenta fallback like an unknown
    // name, still with the colour's own alpha of 100.
    const Row rows[] = {
        {"modes, scaled", withModes({0x111111, 50, 1}, {0x222222, 80, 2}, 50), {0x111111, 25, 1}, {0x222222, 40, 2}},
        {"modes, not scaled", unscaled(withModes({0x111111, 50, 1}, {0x222222, 80, 2}, 50)), {0x111111, 50, 1}, {0x222222, 50, 2}},
        {"catalogue, scaled by an opaque entry", QXMarkupColor::catalog("entry", 8), {0x202020, 8, 0}, {0x202020, 8, 0}},
        {"catalogue, not scaled", unscaled(QXMarkupColor::catalog("lightHex", 8)), {0xE0E0E0, 8, 0}, {0x202020, 8, 0}},
        {"catalogue, the light look's own hex", QXMarkupColor::catalog("lightHex", 80), {0xE0E0E0, 20, 0}, {0x202020, 40, 0}},
        {"an unknown name is magenta", QXMarkupColor::catalog("unknown"), {0xFF00FF, 100, 0}, {0xFF00FF, 100, 0}},
        {"an inherited entry has no hex of its own", QXMarkupColor::catalog("inherits"), {0xFF00FF, 100, 0}, {0xFF00FF, 100, 0}},
        {"a hex that is no number", QXMarkupColor::catalog("textHex"), {0xFF00FF, 100, 0}, {0xFF00FF, 100, 0}},
        {"a hex colour", edited(QXMarkupColor::hex(0x123456, 30), [](auto& c) { c.darken = 4; }), {0x123456, 30, 4}, {0x123456, 30, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The flag picks the light look when true and the dark one when false.
        EXPECT_EQ(row.color.resolvedComponents(true, palette), row.light);
        EXPECT_EQ(row.color.resolvedComponents(false, palette), row.dark);
    }
}
