// QXMarkupLabelTests: the label's exact attributes, text styles and when they lock the foreground, and the two-node block.
#include "QXMarkupLabel.h"

#include <limits>

#include <gtest/gtest.h>

#include "QXMarkupFont.h"
#include "QXMarkupPrinter.h"

using platform::foundation::Value;
namespace graphics = platform::graphics;

TEST(QXMarkupLabel, ALabelHasExactlyItsAttributes)
{
    const QXMarkupNode label = QXMarkupLabel::label("Speakers");
    // The whole text is compared, so an attribute too many fails as well as one missing. Number
    // kinds show too: sizey prints as 20.0, the stretch as a whole 0.
    EXPECT_EQ(QXMarkupPrinter::nodeText(label),
        "label {\"axIsIgnored\": false, \"axTitle\": \"Speakers\", \"nsClass\": @class(TNQXLabelView), "
        "\"qxDefaultValue\": \"Speakers\", \"qxFlex\": {\"hugy\": false, \"sizey\": 20.0, \"stretch\": {\"y\": 0}}, "
        "\"qxForePainter\": {\"nsClass\": @class(QXStringPainter), \"qxFontColor\": {\"+\": \"content\"}, \"qxFontSize\": 13.0, "
        "\"qxFontWeight\": \"regular\", \"qxHAlign\": 0.0, \"qxLineBreakMode\": 4, \"qxVAlign\": 0.5}, \"qxLiveMeasure\": true}\n");
    // Checked with ASSERT because the next line dereferences the dictionary.
    ASSERT_TRUE(label.attributes.find("qxForePainter")->isDictionary());
    EXPECT_EQ(*label.attributes.find("qxForePainter")->dictionary(), QXMarkupLabel::textPainter());
}

TEST(QXMarkupLabel, TextStyleLocksTheForegroundForAnythingButPlainContent)
{
    // Starts from plain content and edits one field, so a row's result can depend on that field
    // alone.
    auto content = [](auto edit) {
        QXMarkupColor color = QXMarkupColor::content();
        edit(color);
        return color;
    };
    struct Row {
        const char* name;
        QXMarkupColor color;
        bool locked;
    };
    // Of the edited fields only fadesWhenDisabled leaves the style unlocked. NaN needs its own row
    // because it is unequal to everything and fails every ordering test: a check such as darken >
    // 0 would miss it.
    const Row rows[] = {
        {"plain content", QXMarkupColor::content(), false},
        {"content kept while disabled", content([](auto& c) { c.fadesWhenDisabled = false; }), false},
        {"content at 80 %", content([](auto& c) { c.alpha = 80; }), true},
        {"content not scaling", content([](auto& c) { c.alphaScalesTemplate = false; }), true},
        {"content darkened", content([](auto& c) { c.darken = 5; }), true},
        {"content with a NaN darkening", content([](auto& c) { c.darken = std::numeric_limits<double>::quiet_NaN(); }), true},
        {"another name", QXMarkupColor::catalog("label"), true},
        {"a hex colour", QXMarkupColor::hex(0x112233), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode node = QXMarkupLabel::textStyle(QXMarkupLabel::label("x"), row.color, QXMarkupHAlign::Leading,
            QXMarkupVAlign::Centre, 4, std::nullopt, 13, graphics::kFontWeightSemibold);
        // The flag is written for both outcomes, as false and not left out, so find() can be
        // dereferenced here.
        EXPECT_EQ(*node.attributes.find("qxForegroundStyleLocked"), Value(row.locked));
        EXPECT_EQ(*node.attributes.find("qxFontLocked"), Value(true));
    }
}

TEST(QXMarkupLabel, TextStyleWritesItsPainterAndFont)
{
    // An empty node, so whatever is found afterwards was written by textStyle.
    const QXMarkupNode plain {};
    // The insets are given as top, left, bottom, right: 1, 2, 3, 4 print as t 1, l 2, b 3, r 4.
    // The weight lies 0.01 above semibold, which separates the two places it goes to: the painter
    // stores the nearest name, qxFont the exact number.
    const QXMarkupNode styled = QXMarkupLabel::textStyle(plain, QXMarkupColor::catalog("label"), QXMarkupHAlign::Trailing,
        QXMarkupVAlign::Bottom, 5, QXMarkupEdgeInsets {1, 2, 3, 4}, 15, graphics::kFontWeightSemibold + 0.01);
    EXPECT_EQ(QXMarkupPrinter::valueText(*styled.attributes.find("qxForePainter")),
        "{\"nsClass\": @class(QXStringPainter), \"qxEdgeInsets\": {\"b\": 3.0, \"l\": 2.0, \"r\": 4.0, \"t\": 1.0}, "
        "\"qxFontColor\": {\"+\": \"label\"}, \"qxFontSize\": 15.0, \"qxFontWeight\": \"semibold\", \"qxHAlign\": 1.0, "
        "\"qxLineBreakMode\": 5, \"qxVAlign\": 1.0}");
    EXPECT_EQ(QXMarkupFont::fromInfoValue(*styled.attributes.find("qxFont")),
        (QXMarkupFont {15, graphics::kFontWeightSemibold + 0.01}));

    const QXMarkupNode noInsets = QXMarkupLabel::textStyle(plain, QXMarkupColor::content(), QXMarkupHAlign::Centre,
        QXMarkupVAlign::Top, 4, std::nullopt, 13, graphics::kFontWeightRegular);
    const auto* painter = noInsets.attributes.find("qxForePainter")->dictionary();
    ASSERT_TRUE(painter);
    EXPECT_FALSE(painter->contains("qxEdgeInsets"));
    // Centre maps to 0.5 and top to 0; trailing and bottom above map to 1.0.
    EXPECT_EQ(*painter->find("qxHAlign"), markupCGFloat(0.5));
    EXPECT_EQ(*painter->find("qxVAlign"), markupCGFloat(0));
}

TEST(QXMarkupLabel, TwoNodeBlockFitsOnlyTheFirstAndOnlyWhenAsked)
{
    const QXMarkupNode first = QXMarkupLabel::label("first");
    const QXMarkupNode second = QXMarkupLabel::label("second");
    EXPECT_EQ(QXMarkupLabel::twoNodeBlock(first, false, second), (std::vector<QXMarkupNode> {first, second}));
    const auto fitted = QXMarkupLabel::twoNodeBlock(first, true, second);
    ASSERT_EQ(fitted.size(), 2u);
    EXPECT_EQ(fitted[0], first.fitContent(true, true));
    // Shows that fitContent does alter this label; otherwise the line above would also pass if
    // nothing had been fitted.
    EXPECT_NE(fitted[0], first);
    EXPECT_EQ(fitted[1], second);
}
