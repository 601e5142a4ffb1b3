// QXMarkupSymbolsTests: symbol nodes (size, weight, flips, colour names, the on look, the style lock), the symbol that
// fills while on, the key-equivalent glyphs and the chevron row of pop-up faces.
#include "QXMarkupNode.h"

#include <cmath>

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "PrimitivesTesting.h"
#include "QXMarkupColorValue.h"
#include "QXMarkupFont.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"

using namespace markup_testing;
using platform::foundation::Value;

// The box and the glyph are sized separately: the box is rounded up to an even number, while the
// font size stays as asked. A size of 13 gives a 14 by 14 box around a 13 point symbol. The weight
// index is rounded and then held within the named weights.
TEST(QXMarkupNode, SymbolsAreEvenSquaresWithANamedWeight)
{
    struct Row {
        const char* name;
        double size;
        double weightIndex;
        std::string flex;
        std::string weight;
    };
    // Index 3 is regular. 2.5 rounds to 3 and is regular, 2.4 rounds to 2 and is light; -0.5
    // rounds to -1 and is held at ultralight, as 12 is held at black. Not a number can't be
    // ordered or rounded usefully, so it falls back to regular. An empty flex string means that
    // the row is about the weight and its box isn't compared.
    const Row rows[] = {
        {"an odd size rounds up", 13, 3, R"({"hugx": false, "hugy": false, "sizex": 14.0, "sizey": 14.0, "stretch": {"x": 0, "y": 0}})", "\"regular\""},
        {"an even size stays", 12, 3, R"({"hugx": false, "hugy": false, "sizex": 12.0, "sizey": 12.0, "stretch": {"x": 0, "y": 0}})", "\"regular\""},
        {"a fraction rounds up to even", 7, 3, R"({"hugx": false, "hugy": false, "sizex": 8.0, "sizey": 8.0, "stretch": {"x": 0, "y": 0}})", "\"regular\""},
        {"zero", 0, 3, R"({"hugx": false, "hugy": false, "sizex": 0.0, "sizey": 0.0, "stretch": {"x": 0, "y": 0}})", "\"regular\""},
        {"half way rounds away from zero", 13, 2.5, "", "\"regular\""},
        {"below half way rounds down", 13, 2.4, "", "\"light\""},
        {"below the lightest", 13, -1, "", "\"ultralight\""},
        {"above the heaviest", 13, 12, "", "\"black\""},
        {"minus a half rounds away, then is held", 13, -0.5, "", "\"ultralight\""},
        {"not a number is regular", 13, std::nan(""), "", "\"regular\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode node = QXMarkupNode::symbol("speaker", {.size = row.size, .weightIndex = row.weightIndex});
        if (!row.flex.empty()) {
            EXPECT_EQ(flexText(node), row.flex);
        }
        EXPECT_EQ(painterKeyText(node, "qxForePainter", "qxFontWeight"), row.weight);
        // Compared with the size from the row, not the rounded one, so a box size leaking into the
        // font would fail at 13 and 7.
        EXPECT_EQ(painterKeyText(node, "qxForePainter", "qxFontSize"), QXMarkupPrinter::valueText(cg(row.size)));
    }
}

// With default options the symbol has the tint "content", but nothing locks it, so a foreground
// style around it can replace that tint at compile time. The first half pins the uncompiled node,
// the second compiles it inside a styled group.
TEST(QXMarkupNode, ASymbolWithoutArgumentsTakesTheForegroundAroundIt)
{
    const QXMarkupNode node = QXMarkupNode::symbol("speaker.wave.2", {});
    EXPECT_EQ(node.generatedNameStem, "symbol");
    EXPECT_TRUE(node.children.empty());
    EXPECT_EQ(keyText(node, "nsClass"), "@class(QXDrawView)");
    // The full painter text fixes the defaults: size 13, regular weight, scale 1, centred both
    // ways. A key added to the painter by default would fail here.
    EXPECT_EQ(keyText(node, "qxForePainter"),
        R"({"nsClass": @class(QXSystemSymbolPainter), "qxFontSize": 13.0, "qxFontWeight": "regular", "qxHAlign": 0.5, )"
        R"("qxSymbolName": "speaker.wave.2", "qxSymbolScale": 1, "qxTintColor": "content", "qxVAlign": 0.5})");
    // Joining the texts checks two keys in one expectation; "falsefalse" and "truetrue" can each
    // arise in one way. The keys are present with the value false, which differs from "absent" as
    // expected for the style lock below.
    EXPECT_EQ(keyText(node, "qxUseOnStyle") + keyText(node, "qxDisableOnNil"), "falsefalse");
    EXPECT_EQ(keyText(node, "axIsIgnored") + keyText(node, "qxFontLocked"), "truetrue");
    EXPECT_EQ(keyText(node, "qxForegroundStyleLocked"), "absent");
    EXPECT_TRUE(QXMarkupNode::canAdoptAsButton(node.attributes, node.children)) << "a button adopts a symbol";

    // Compiled under a foreground style, the unlocked symbol is tinted in it.
    const QXMarkupNode styled = QXMarkupNode{
        {{"qxForegroundStyle", QXMarkupColorValue::make(QXMarkupColor::catalog("secondaryContent"))}}, {node}, "group"};
    // Kept in a named variable because the reference taken on the next line points into it.
    const MarkupDictionary compiled = styled.compileInfo();
    const MarkupDictionary& symbol = *compiled.find("qxChildViews")->array()->at(0)->dictionary();
    EXPECT_EQ(QXMarkupPrinter::valueText(*symbol.find("qxForePainter")->dictionary()->find("qxTintColor")),
        "\"secondaryContent\"");
}

// Checks how the colour options become painter keys. Colours are written by name, so a hex colour,
// having none, appears as "content", and an opacity such as the 40 of accent is lost. A single
// colour is a tint, or a list of one if symbolColors is set.
TEST(QXMarkupNode, SymbolsNameTheirColours)
{
    const QXMarkupColor accent = QXMarkupColor::catalog("AccentColor", 40);
    const QXMarkupColor hex = QXMarkupColor::hex(0xFF8800);
    struct Row {
        const char* name;
        QXMarkupSymbolOptions options;
        std::string tint;
        std::string symbolColors;
        std::string on;
        std::string useOnStyle;
        std::string styleLocked;
    };
    // The style lock follows the color option alone: rows that give color are locked, rows with a
    // list or an on colour are not. An on colour sets qxUseOnStyle and adds an "on" look, in the
    // tint key or the layer key to match the base; the base keeps "content" because no colour was
    // given for it. An empty list leaves out the tint, but as layer colours it is written as [].
    const Row rows[] = {
        {"a catalogue colour by name, its opacity dropped", {.color = accent}, "\"AccentColor\"", "absent", "absent",
            "false", "true"},
        {"a hex colour tints content", {.color = hex}, "\"content\"", "absent", "absent", "false", "true"},
        {"a list of layer colours", {.symbolColors = true, .colors = std::vector{accent, hex}}, "absent",
            R"(["AccentColor", "content"])", "absent", "false", "absent"},
        {"a list tints in its first", {.colors = std::vector{hex, accent}}, "\"content\"", "absent", "absent", "false",
            "absent"},
        {"an empty list tints nothing", {.colors = std::vector<QXMarkupColor>{}}, "absent", "absent", "absent", "false",
            "absent"},
        {"an empty list of layer colours", {.symbolColors = true, .colors = std::vector<QXMarkupColor>{}}, "absent", "[]",
            "absent", "false", "absent"},
        {"the colour alone in layers", {.color = accent, .symbolColors = true}, "absent", R"(["AccentColor"])", "absent",
            "false", "true"},
        {"an on tint", {.onColor = accent}, "\"content\"", "absent", R"({"qxTintColor": "AccentColor"})", "true", "absent"},
        {"on layer colours", {.onColor = hex, .symbolColors = true}, "absent", R"(["content"])",
            R"({"qxSymbolColors": ["content"]})", "true", "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode node = QXMarkupNode::symbol("star", row.options);
        EXPECT_EQ(painterKeyText(node, "qxForePainter", "qxTintColor"), row.tint);
        EXPECT_EQ(painterKeyText(node, "qxForePainter", "qxSymbolColors"), row.symbolColors);
        EXPECT_EQ(painterKeyText(node, "qxForePainter", "on"), row.on);
        EXPECT_EQ(keyText(node, "qxUseOnStyle"), row.useOnStyle);
        EXPECT_EQ(keyText(node, "qxForegroundStyleLocked"), row.styleLocked);
    }
}

// A flip is done by choosing another painter class, not by an extra key, so one painter can't flip
// both ways: with both options set the horizontal class is taken. The scale is independent of the
// class and defaults to 1.
TEST(QXMarkupNode, SymbolsFlipAndScaleByTheirPainter)
{
    struct Row {
        const char* name;
        QXMarkupSymbolOptions options;
        std::string painterClass;
        std::string scale;
    };
    const Row rows[] = {
        {"unflipped", {}, "@class(QXSystemSymbolPainter)", "1"},
        {"horizontally", {.flipHorizontally = true}, "@class(TNQXHorizontalFlipSymbolPainter)", "1"},
        {"vertically", {.flipVertically = true}, "@class(TNQXVerticalFlipSymbolPainter)", "1"},
        {"both: horizontally wins", {.flipHorizontally = true, .flipVertically = true},
            "@class(TNQXHorizontalFlipSymbolPainter)", "1"},
        {"a scale given", {.scale = 0.75}, "@class(QXSystemSymbolPainter)", "0.75"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode node = QXMarkupNode::symbol("arrow.right", row.options);
        EXPECT_EQ(painterKeyText(node, "qxForePainter", "nsClass"), row.painterClass);
        EXPECT_EQ(painterKeyText(node, "qxForePainter", "qxSymbolScale"), row.scale);
    }
}

// filledWhenOn() swaps the painter's class and adds the two fill keys, keeping the other keys it
// finds. The existing painter may be a plain dictionary or a QXMarkupPainter object, with the same
// result. Where there is none, or the value is something else such as a string, it starts from an
// empty painter and doesn't fail.
TEST(QXMarkupNode, FilledWhenOnKeepsThePainterItFinds)
{
    // A short painter with just a class and a name: the class must be replaced and the name must
    // survive, so both effects show in the expected text.
    const MarkupDictionary symbolPainter{{"nsClass", cls("QXSystemSymbolPainter")}, {"qxSymbolName", "star"}};
    struct Row {
        const char* name;
        QXMarkupNode node;
        std::string painter;
    };
    const Row rows[] = {
        {"a symbol's painter", QXMarkupNode::symbol("star", {}).attribute("qxForePainter", dict(symbolPainter)),
            R"({"nsClass": @class(TNQXFilledWhenOnSymbolPainter), "qxSymbolName": "star", "tnFillCornerRadius": 4.0, "tnFillSymbolScale": 0.6})"},
        {"a painter value", leaf({{"qxForePainter", Value(std::make_shared<QXMarkupPainter>(symbolPainter))}}),
            R"({"nsClass": @class(TNQXFilledWhenOnSymbolPainter), "qxSymbolName": "star", "tnFillCornerRadius": 4.0, "tnFillSymbolScale": 0.6})"},
        {"no painter", leaf(),
            R"({"nsClass": @class(TNQXFilledWhenOnSymbolPainter), "tnFillCornerRadius": 4.0, "tnFillSymbolScale": 0.6})"},
        {"something else", leaf({{"qxForePainter", "star"}}),
            R"({"nsClass": @class(TNQXFilledWhenOnSymbolPainter), "tnFillCornerRadius": 4.0, "tnFillSymbolScale": 0.6})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The arguments land in separate places: "isFavorite" becomes the node's qxValueKey, while
        // 4 and 0.6 become the painter's tnFillCornerRadius and tnFillSymbolScale.
        const QXMarkupNode filled = row.node.filledWhenOn("isFavorite", 4, 0.6);
        EXPECT_EQ(keyText(filled, "qxForePainter"), row.painter);
        EXPECT_EQ(keyText(filled, "qxValueKey"), "\"isFavorite\"");
    }
}

// The whole attribute text is compared, so the view may carry no keys beyond these. The key passed
// in appears as qxValueKey, which binds the glyphs to it; the node is hidden from accessibility.
TEST(QXMarkupNode, KeyEquivalentGlyphsAreBoundAndOutOfHitTesting)
{
    const QXMarkupNode node = QXMarkupNode::keyEquivalentGlyphs("keyEquivalent");
    EXPECT_EQ(node.generatedNameStem, "keyEquivalentGlyphs");
    EXPECT_TRUE(node.children.empty());
    EXPECT_EQ(attributesText(node), R"({"axIsIgnored": true, "nsClass": @class(QXKeyEquivalentGlyphsView), )"
                                    R"("qxDenyHitTest": 2, "qxKeyEquivalentColor": {"+": "content"}, "qxValueKey": "keyEquivalent"})");
}

// The content comes first and takes the free width, and the chevron follows at a fixed size.
// Several content nodes are wrapped in one group, so the result has at most two nodes however many
// go in.
TEST(QXMarkupNode, TheChevronRowPutsASmallBlackChevronAfterTheContent)
{
    const QXMarkupNode title = leaf({{"qxTitle", "Output"}}, "label");
    struct Row {
        const char* name;
        bool showChevron;
        bool large;
        std::vector<QXMarkupNode> content;
        size_t nodes;
        double fontSize;
    };
    // The font size of the first row is 0 because no chevron is made and the loop moves on before
    // comparing it. "large" changes the font from 9.5 to 10 and nothing else that is checked here.
    const Row rows[] = {
        {"without a chevron", false, false, {title}, 1, 0},
        {"the small chevron", true, false, {title}, 2, 9.5},
        {"the large chevron", true, true, {title}, 2, 10},
        {"several nodes are stacked first", true, false, {title, title}, 2, 9.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<QXMarkupNode> nodes =
            QXMarkupNode::popupChevronRow(row.showChevron, "chevron.down", row.large, [&] { return row.content; });
        ASSERT_EQ(nodes.size(), row.nodes);
        // A single node is used directly and keeps its own stem, "label"; two are put in a new
        // "group". An extra wrapper around a single node would show up here.
        EXPECT_EQ(nodes[0].generatedNameStem, row.content.size() == 1 ? "label" : "group");
        // Stretched both ways, then growing along the row in place of its stretch there.
        EXPECT_EQ(QXMarkupPrinter::valueText(*nodes[0].flex().find("stretch")), R"({"x": 0, "y": 1})");
        EXPECT_EQ(QXMarkupPrinter::valueText(*nodes[0].flex().find("grow")), "1.0");
        // Without a chevron there is no second node to read, so the row ends before nodes[1] is
        // touched.
        if (nodes.size() < 2)
            continue;
        const QXMarkupNode& chevron = nodes[1];
        EXPECT_EQ(chevron.generatedNameStem, "symbol");
        EXPECT_EQ(painterKeyText(chevron, "qxForePainter", "qxSymbolName"), "\"chevron.down\"");
        EXPECT_EQ(painterKeyText(chevron, "qxForePainter", "qxTintColor"), "\"content\"");
        // The box is 14 for both chevrons. It doesn't follow their font: 9.5 and 10 would each
        // give 10 by the even rounding tested above, whereas the default symbol size of 13 gives
        // 14.
        EXPECT_EQ(QXMarkupPrinter::valueText(*chevron.flex().find("sizex")), "14.0");
        // A plain symbol has this lock set to true. On the chevron it is gone, and the size and
        // weight are given by a qxFont on the node instead.
        EXPECT_EQ(keyText(chevron, "qxFontLocked"), "absent");
        // The stored font is read back into a QXMarkupFont, so size and weight are compared as
        // values and the test doesn't depend on how the font is written in the dictionary.
        EXPECT_EQ(QXMarkupFont::fromInfoValue(*chevron.attributes.find("qxFont")),
            (QXMarkupFont{row.fontSize, platform::graphics::kFontWeightBlack}));
        EXPECT_EQ(QXMarkupPrinter::valueText(*chevron.flex().find("margins")), R"({"b": 0.0, "l": 5.0, "r": 5.0, "t": 0.0})");
    }
}
