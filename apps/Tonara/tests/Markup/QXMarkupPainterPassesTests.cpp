// QXMarkupPainterPassesTests: an inherited foreground and font pushed into compiled painters, and selected rows of list templates.
#include "QXMarkupNode.h"

#include <optional>

#include <gtest/gtest.h>

#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupPrinter.h"
#include "QXPainterSlot.h"

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

Value cg(double value)
{
    return markupCGFloat(value);
}

Value d(MarkupDictionary dictionary)
{
    return Value(std::move(dictionary));
}

// Dictionaries are compared as printed text, so a failure shows both in full, and an integer
// differs from a CGFloat of the same value.
std::string text(const MarkupDictionary& dictionary)
{
    return QXMarkupPrinter::dictionaryText(dictionary);
}

Value colour(const char* name)
{
    return Value(QXMarkupColor::catalog(name).info());
}

// The expected values rely on the standard font having the regular weight: only the size is
// changed here, and a bold painter is expected to turn regular.
QXMarkupFont font15()
{
    QXMarkupFont font = QXMarkupFont::standard();
    font.size = 15;
    return font;
}

// Holds both font keys, so that sized(13) restyled with font15() must equal sized(15).
MarkupDictionary sized(double size)
{
    return {{"qxFontSize", cg(size)}, {"qxFontWeight", Value("regular")}};
}

} // namespace

// The pass edits the info dictionary in place. The style and the font have a flag each, and the
// font must also be present for its flag to have an effect. Values are replaced only under keys
// that already exist: a painter with just a weight gains no size.
TEST(QXMarkupPainterPasses, TheForegroundPassRestylesForeAndTextAndTheNodesOwnSizes)
{
    struct Row {
        const char* what;
        MarkupDictionary info;
        bool applyStyle;
        bool applyFont;
        MarkupDictionary expected;
        // Last and with a default, so that a row may leave it out; only the row that tests a
        // missing font passes nullopt.
        std::optional<QXMarkupFont> font = font15();
    };
    // sizex equals the old font size of 13 and sizey does not, so a change to 15 may move sizex
    // only.
    const Value flex = d({{"sizex", cg(13)}, {"sizey", cg(20)}});
    const Value coloured = d({{"qxFontColor", colour("content")}});
    const Value recoloured = d({{"qxFontColor", colour("accentContent")}});
    // A layout size follows a change of the fore painter's font or of the node's own qxFontSize,
    // but not of the text painter's. Thus an own size of 11 turns to 15 and takes a sizey of 11
    // with it. A qxFontSize that is not a number stays, whereas qxSegmentFontSize is overwritten
    // whatever it holds, provided the key is there.
    const Row rows[] = {
        {"a fore font change carries a size written equal to it", {{"qxForePainter", d(sized(13))}, {"qxFlex", flex}}, false, true,
            {{"qxForePainter", d(sized(15))}, {"qxFlex", d({{"sizex", cg(15)}, {"sizey", cg(20)}})}}},
        {"a text font change leaves the layout", {{"qxTextPainter", d(sized(13))}, {"qxFlex", flex}}, false, true,
            {{"qxTextPainter", d(sized(15))}, {"qxFlex", flex}}},
        {"a weight-only change leaves the layout", {{"qxForePainter", d({{"qxFontWeight", Value("bold")}})}, {"qxFlex", flex}}, false, true,
            {{"qxForePainter", d({{"qxFontWeight", Value("regular")}})}, {"qxFlex", flex}}},
        {"an own size that is not a number stays; a segment size of any value is overwritten",
            {{"qxFontSize", Value("big")}, {"qxSegmentFontSize", Value("x")}}, false, true,
            {{"qxFontSize", Value("big")}, {"qxSegmentFontSize", cg(15)}}},
        {"an own size follows the font, and the layout with it", {{"qxFontSize", markupInteger(11)}, {"qxFlex", d({{"sizey", cg(11)}})}},
            false, true, {{"qxFontSize", cg(15)}, {"qxFlex", d({{"sizey", cg(15)}})}}},
        {"a missing segment size stays missing", {{"qxFontSize", cg(15)}}, false, true, {{"qxFontSize", cg(15)}}},
        {"the style goes to fore and text, never to the back", {{"qxForePainter", coloured}, {"qxTextPainter", coloured},
            {"qxBackPainter", coloured}}, true, false, {{"qxForePainter", recoloured}, {"qxTextPainter", recoloured},
            {"qxBackPainter", coloured}}},
        {"a style with no fore or text painter changes nothing", {{"qxBackPainter", coloured}, {"qxFontSize", cg(13)}}, true, false,
            {{"qxBackPainter", coloured}, {"qxFontSize", cg(13)}}},
        {"nothing applies without a flag", {{"qxForePainter", d(sized(13))}, {"qxFontSize", cg(13)}}, false, false,
            {{"qxForePainter", d(sized(13))}, {"qxFontSize", cg(13)}}},
        {"a font flag without a font changes nothing", {{"qxForePainter", d(sized(13))}, {"qxSegmentFontSize", cg(13)}}, false, true,
            {{"qxForePainter", d(sized(13))}, {"qxSegmentFontSize", cg(13)}}, std::nullopt},
        {"a painter that is not a dictionary is skipped", {{"qxForePainter", Value("painter")}}, true, true,
            {{"qxForePainter", Value("painter")}}},
    };
    // Must name the same colour as the recoloured value above, which is what the styled rows
    // expect.
    const QXMarkupColor style = QXMarkupColor::catalog("accentContent");
    for (const Row& row : rows) {
        MarkupDictionary info = row.info;
        QXMarkupNode::compilePainters(style, row.applyStyle, row.font, row.applyFont, info);
        EXPECT_EQ(text(info), text(row.expected)) << row.what;
    }
}

// The arguments are the old size and the new one. Only sizex and sizey take part; grow stays at 13
// although it has the same value.
TEST(QXMarkupPainterPasses, FlexFollowsOnlyTheSizesThatEqualTheOldFont)
{
    MarkupDictionary flex {{"sizex", cg(13)}, {"sizey", markupInteger(13)}, {"grow", cg(13)}};
    // With equal sizes nothing is written at all, which shows in sizey still being an integer.
    QXMarkupNode::flexFollowFontSize(flex, 13, 13);
    EXPECT_EQ(text(flex), text(MarkupDictionary {{"sizex", cg(13)}, {"sizey", markupInteger(13)}, {"grow", cg(13)}}));
    // The comparison is by number, so the integer 13 matches too, and both sizes are written back
    // as CGFloats.
    QXMarkupNode::flexFollowFontSize(flex, 13, 17);
    EXPECT_EQ(text(flex), text(MarkupDictionary {{"sizex", cg(17)}, {"sizey", cg(17)}, {"grow", cg(13)}}));
}

// For each colour key the painter uses, the selection colour is added under both "selected" and
// "on". A state that already names that key keeps its own colour, while the other state still
// gains one. A painter without these keys gets no new state dictionaries.
TEST(QXMarkupPainterPasses, SelectedRowsGainTheSelectionContentWhereThePainterUsesTheKey)
{
    struct Row {
        const char* what;
        MarkupDictionary painter;
        MarkupDictionary expected;
    };
    // The added colour takes the form of the one it stands in for: a dictionary for a dictionary,
    // a bare name for a name, and an array of one name for symbol colours.
    const Value content = Value(QXMarkupColor::catalog("listSelectionContent").info());
    const Value accent = colour("AccentColor");
    const Value own = colour("content");
    const Value symbols = Value(Array {Value("listSelectionContent")});
    const Row rows[] = {
        {"a state naming its own colour keeps it", {{"qxFontColor", own}, {"selected", d({{"qxFontColor", accent}})}},
            {{"qxFontColor", own}, {"selected", d({{"qxFontColor", accent}})}, {"on", d({{"qxFontColor", content}})}}},
        {"a tint given as a name", {{"qxTintColor", Value("content")}},
            {{"qxTintColor", Value("content")}, {"selected", d({{"qxTintColor", Value("listSelectionContent")}})},
                {"on", d({{"qxTintColor", Value("listSelectionContent")}})}}},
        {"a tint given as a dictionary", {{"qxTintColor", own}},
            {{"qxTintColor", own}, {"selected", d({{"qxTintColor", content}})}, {"on", d({{"qxTintColor", content}})}}},
        {"symbol colours, present whatever their value", {{"qxSymbolColors", Value()}},
            {{"qxSymbolColors", Value()}, {"selected", d({{"qxSymbolColors", symbols}})}, {"on", d({{"qxSymbolColors", symbols}})}}},
        {"a painter without colour keys", {{"qxFillColor", own}, {"on", d({{"qxAlpha", cg(1)}})}},
            {{"qxFillColor", own}, {"on", d({{"qxAlpha", cg(1)}})}}},
    };
    for (const Row& row : rows) {
        // The slot only decides which info key is looked up; fore and back painters are treated
        // alike.
        for (QXPainterSlot slot : {QXPainterSlot::Fore, QXPainterSlot::Back}) {
            MarkupDictionary info {{Value(infoKey(slot)), d(row.painter)}};
            QXMarkupNode::applyListSelectionContent(info, slot);
            EXPECT_EQ(text(info), text(MarkupDictionary {{Value(infoKey(slot)), d(row.expected)}})) << row.what;
        }
    }
}

// The same small view is placed under every key of interest, so that a changed copy shows where
// the pass went and an unchanged one where it did not.
TEST(QXMarkupPainterPasses, TheTemplatePassVisitsChildViewsAndNestedTemplatesButNotLayers)
{
    const Value plain = d({{"qxForePainter", d({{"qxFontColor", colour("content")}})}});
    // A copy is compiled, so plain itself stays untouched and can serve as the "not visited"
    // value.
    MarkupDictionary compiled = *plain.dictionary();
    QXMarkupNode::compileTemplates(compiled);
    const Value selected = d(compiled);
    // If the pass did nothing to a single view, selected would equal plain and the comparison
    // below could not tell visited places from skipped ones.
    ASSERT_NE(text(compiled), text(*plain.dictionary()));

    // The provider is entered only through its itemView, and its count stays an integer. The
    // node's own text painter keeps its colour, although the pass does change a fore painter.
    MarkupDictionary info {
        {"qxChildViews", Value(Array {plain, plain})},
        {"qxChildLayers", Value(Array {plain})},
        {"qxListItemView", plain},
        {"qxDocumentView", plain},
        {"qxChildProvider", d({{"itemView", plain}, {"count", markupInteger(2)}})},
        {"qxTextPainter", d({{"qxFontColor", colour("content")}})},
    };
    QXMarkupNode::compileTemplates(info);
    const MarkupDictionary expected {
        {"qxChildViews", Value(Array {selected, selected})},
        {"qxChildLayers", Value(Array {plain})},
        {"qxListItemView", selected},
        {"qxDocumentView", selected},
        {"qxChildProvider", d({{"itemView", selected}, {"count", markupInteger(2)}})},
        {"qxTextPainter", d({{"qxFontColor", colour("content")}})},
    };
    EXPECT_EQ(text(info), text(expected));

    // One element that is not a dictionary keeps the whole child array as it was, including the
    // valid view beside it. An itemView that is a string is left alone as well.
    MarkupDictionary odd {{"qxChildProvider", d({{"itemView", Value("row")}})}, {"qxChildViews", Value(Array {plain, Value(3)})}};
    const MarkupDictionary before = odd;
    QXMarkupNode::compileTemplates(odd);
    EXPECT_EQ(text(odd), text(before));
}
