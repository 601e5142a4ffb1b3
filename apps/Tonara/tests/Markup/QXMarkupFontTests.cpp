// QXMarkupFontTests: the nearest named weight with its ties, fonts written into painters and their variants, the presets.
#include "QXMarkupFont.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "QXMarkupPrinter.h"

using platform::foundation::Value;
using platform::graphics::kNamedFontWeights;
namespace graphics = platform::graphics;

// nearestWeight gives an index into kNamedFontWeights. The rows pin 0 for ultralight, 3 for
// regular, 6 for bold, 7 for heavy and 8 for the heaviest, so a table put in another order fails
// here.
TEST(QXMarkupFont, NearestWeightFindsTheNamedWeightAndBreaksTiesTowardRegularThenTheLighter)
{
    // weightNames() must run in the table's order, because it is read with an index that
    // nearestWeight found, as the preset test below does.
    for (int i = 0; i < int(kNamedFontWeights.size()); ++i) {
        SCOPED_TRACE(kNamedFontWeights[i].name);
        EXPECT_EQ(QXMarkupFont::nearestWeight(kNamedFontWeights[i].value), i);
        EXPECT_EQ(QXMarkupFont::weightNames()[i], kNamedFontWeights[i].name);
    }
    // Midpoints are computed from the constants, so the tie rows follow when a weight's value
    // moves.
    auto halfway = [](double a, double b) { return (a + b) / 2; };
    struct Row {
        const char* name;
        double weight;
        int index;
    };
    // On a tie regular wins from either side: light to regular goes up to 3, regular to medium
    // goes down to 3. Between other neighbours the lower index wins, so bold to heavy gives 6, and
    // nextafter's smallest possible step above that midpoint already gives 7. Values outside the
    // range take the end entry, and NaN, which has no distance to anything, takes regular.
    const Row rows[] = {
        {"below the lightest", graphics::kFontWeightUltraLight - 1, 0},
        {"above the heaviest", graphics::kFontWeightBlack + 1, 8},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 3},
        {"halfway light to regular", halfway(graphics::kFontWeightLight, graphics::kFontWeightRegular), 3},
        {"halfway regular to medium", halfway(graphics::kFontWeightRegular, graphics::kFontWeightMedium), 3},
        {"halfway ultralight to thin", halfway(graphics::kFontWeightUltraLight, graphics::kFontWeightThin), 0},
        {"halfway medium to semibold", halfway(graphics::kFontWeightMedium, graphics::kFontWeightSemibold), 4},
        {"halfway bold to heavy", halfway(graphics::kFontWeightBold, graphics::kFontWeightHeavy), 6},
        {"a little past halfway", std::nextafter(halfway(graphics::kFontWeightBold, graphics::kFontWeightHeavy), 1.0), 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXMarkupFont::nearestWeight(row.weight), row.index);
    }
}

TEST(QXMarkupFont, ApplyToPainterWritesSizeAndWeightOnlyWhereThePainterHasThem)
{
    const Value regular("regular");
    // An empty oldSize or oldWeight means whatever value is present is replaced; a given one lets
    // only an entry equal to it follow. changed is the expected return value, after the painter's
    // text.
    struct Row {
        const char* name;
        MarkupDictionary painter;
        std::optional<double> oldSize;
        std::optional<std::string> oldWeight;
        bool changed;
        const char* after;
    };
    // A size is what makes a painter take a weight it lacks: 13 alone becomes 15 with bold, but
    // with the old weight "regular" given and none present, only the size changes. The string "13"
    // is no number, so that painter gains nothing. Nested dictionaries are edited like their
    // parent: selected at 13 goes to 15, hover at 11 keeps its size.
    const Row rows[] = {
        {"size and weight", {{"qxFontSize", markupCGFloat(13)}, {"qxFontWeight", regular}}, {}, {}, true,
            R"({"qxFontSize": 15.0, "qxFontWeight": "bold"})"},
        {"a size alone gains the weight", {{"qxFontSize", markupCGFloat(13)}}, {}, {}, true, R"({"qxFontSize": 15.0, "qxFontWeight": "bold"})"},
        {"a size alone with an old weight gains none", {{"qxFontSize", markupCGFloat(13)}}, {}, "regular", true, R"({"qxFontSize": 15.0})"},
        {"a weight alone gains no size", {{"qxFontWeight", regular}}, {}, {}, true, R"({"qxFontWeight": "bold"})"},
        {"nothing to change", {}, {}, {}, false, "{}"},
        {"a size of another kind counts as absent", {{"qxFontSize", "13"}}, {}, {}, false, R"({"qxFontSize": "13"})"},
        {"a size that is no longer the old one stays", {{"qxFontSize", markupCGFloat(12)}, {"qxFontWeight", regular}}, 13.0, "light",
            false, R"({"qxFontSize": 12.0, "qxFontWeight": "regular"})"},
        {"the old values still there follow", {{"qxFontSize", markupCGFloat(13)}, {"qxFontWeight", regular}}, 13.0, "regular", true,
            R"({"qxFontSize": 15.0, "qxFontWeight": "bold"})"},
        // Without a weight at the top there is no old weight, so each variant with a size gains one.
        {"a variant equal to its parent follows, one of its own stays",
            {{"qxFontSize", markupCGFloat(13)}, {"selected", Value(MarkupDictionary {{"qxFontSize", markupCGFloat(13)}})},
                {"hover", Value(MarkupDictionary {{"qxFontSize", markupCGFloat(11)}})}},
            {}, {}, true,
            R"({"hover": {"qxFontSize": 11.0, "qxFontWeight": "bold"}, "qxFontSize": 15.0, "qxFontWeight": "bold", "selected": {"qxFontSize": 15.0, "qxFontWeight": "bold"}})"},
        {"a variant's own weight stays beside the parent's",
            {{"qxFontSize", markupCGFloat(13)}, {"qxFontWeight", regular}, {"on", Value(MarkupDictionary {{"qxFontWeight", "light"}})},
                {"off", Value(MarkupDictionary {{"qxFontWeight", regular}})}},
            {}, {}, true,
            R"({"off": {"qxFontWeight": "bold"}, "on": {"qxFontWeight": "light"}, "qxFontSize": 15.0, "qxFontWeight": "bold"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // applyToPainter edits its argument, so the const row's painter is copied first.
        MarkupDictionary painter = row.painter;
        EXPECT_EQ(QXMarkupFont::applyToPainter(painter, row.oldSize, row.oldWeight, 15, graphics::kFontWeightBold), row.changed);
        // The printer writes keys in sorted order, which is why hover stands before qxFontSize in
        // the expected text though it was given last.
        EXPECT_EQ(QXMarkupPrinter::dictionaryText(painter), row.after);
    }
}

TEST(QXMarkupFont, PresetsAndTheFontAsAnAttributeValue)
{
    struct Row {
        const char* name;
        const QXMarkupFont& font;
        double size;
        const char* weight;
    };
    const Row rows[] = {
        {"standard", QXMarkupFont::standard(), 13, "regular"},
        {"regular17", QXMarkupFont::regular17(), 17, "regular"},
        {"regular15", QXMarkupFont::regular15(), 15, "regular"},
        {"bold13", QXMarkupFont::bold13(), 13, "bold"},
        {"regular13", QXMarkupFont::regular13(), 13, "regular"},
        {"regular12", QXMarkupFont::regular12(), 12, "regular"},
        {"regular11", QXMarkupFont::regular11(), 11, "regular"},
        {"regular10", QXMarkupFont::regular10(), 10, "regular"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.font.size, row.size);
        // The size must match exactly, the weight only up to its nearest name.
        EXPECT_EQ(QXMarkupFont::weightNames()[QXMarkupFont::nearestWeight(row.font.weight)], row.weight);
    }
    const QXMarkupFont semibold {13, graphics::kFontWeightSemibold};
    EXPECT_EQ(QXMarkupFont::fromInfoValue(semibold.infoValue()), semibold);
    EXPECT_EQ(semibold.infoValue(), (QXMarkupFont {13, graphics::kFontWeightSemibold}.infoValue())) << "equal fonts, equal values";
    // Both have size 13, so the weight alone has to make the values differ.
    EXPECT_FALSE(semibold.infoValue() == QXMarkupFont::standard().infoValue());
    // A bare number is not taken for a size; the result is empty.
    EXPECT_FALSE(QXMarkupFont::fromInfoValue(Value(13)));
}
