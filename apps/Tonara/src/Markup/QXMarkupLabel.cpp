// QXMarkupLabel: the label's attributes in their order, and text styles.
#include "QXMarkupLabel.h"

#include "QXClasses.h"

#include "QXMarkupFont.h"
#include "QXMarkupPainter.h"

using platform::foundation::Value;

namespace {

// Halves the enum's number, so Leading 0 gives 0, Centre 1 gives 0.5 and Trailing 2 gives 1.
// Renumbering either enum would move the text.
double alignment(int raw)
{
    return raw * 0.5;
}

// Only plain content may still take a foreground style from around it.
bool locksForeground(const QXMarkupColor& color)
{
    // All four conditions must hold: content at alpha 50, or darkened, counts as a colour of its
    // own and is locked.
    const bool plainContent = color.catalogName == "content" && color.alphaScalesTemplate && color.alpha == 100 && color.darken == 0;
    return !plainContent;
}

} // namespace

// The two alignments are written as the numbers alignment() would give for Leading and Centre. The
// weight goes in by name, as painters carry it, not as the font's number.
MarkupDictionary QXMarkupLabel::textPainter()
{
    const QXMarkupFont& font = QXMarkupFont::regular13();
    return MarkupDictionary {
        {"nsClass", Value(QXClass("QXStringPainter"))},
        {"qxFontColor", Value(QXMarkupColor::content().info())},
        {"qxFontSize", markupCGFloat(font.size)},
        {"qxFontWeight", Value(QXMarkupFont::weightNames()[QXMarkupFont::nearestWeight(font.weight)])},
        {"qxHAlign", markupCGFloat(0)},
        {"qxVAlign", markupCGFloat(0.5)},
        {"qxLineBreakMode", markupUnsigned(4)},
    };
}

// The modifiers return changed copies, so each result has to be assigned back or the change is
// lost. The width is left open and only the height is fixed.
QXMarkupNode QXMarkupLabel::label(const std::string& text)
{
    QXMarkupNode node {QXMarkupNode::infoAttributes(MarkupDictionary {{"nsClass", Value(QXClass("TNQXLabelView"))},
                           {"qxDefaultValue", Value(text)}}),
        {}, "label"};
    node = node.size(std::nullopt, 20);
    node = node.attribute("qxLiveMeasure", true);
    node = node.attribute("qxForePainter", QXMarkupPainter::make(textPainter()));
    // The node has no "qxDocumentView", so the title lands on the label itself, together with
    // "axIsIgnored" false.
    return node.listAwareAccessibilityTitle(text);
}

// Neither argument is changed: fitting makes a copy of the first node.
std::vector<QXMarkupNode> QXMarkupLabel::twoNodeBlock(const QXMarkupNode& first, bool fit, const QXMarkupNode& second)
{
    return {fit ? first.fitContent(true, true) : first, second};
}

// Writes the style twice, into a fore painter for the node's own text and under "qxFont" for what
// inherits from it.
QXMarkupNode QXMarkupLabel::styled(QXMarkupNode node, const QXMarkupColor& color, QXMarkupHAlign hAlign,
    QXMarkupVAlign vAlign, uint64_t lineBreakMode, const std::optional<QXMarkupEdgeInsets>& insets, double size, double weight)
{
    MarkupDictionary painter {
        {"nsClass", Value(QXClass("QXStringPainter"))},
        {"qxFontColor", Value(color.info())},
        {"qxFontSize", markupCGFloat(size)},
        {"qxFontWeight", Value(QXMarkupFont::weightNames()[QXMarkupFont::nearestWeight(weight)])},
        {"qxHAlign", markupCGFloat(alignment(int(hAlign)))},
        {"qxVAlign", markupCGFloat(alignment(int(vAlign)))},
        {"qxLineBreakMode", markupUnsigned(lineBreakMode)},
    };
    // Without insets the key is left out altogether, not written as zeros.
    if (insets)
        painter.set(Value("qxEdgeInsets"), Value(MarkupDictionary {{"l", markupCGFloat(insets->left)},
            {"t", markupCGFloat(insets->top)}, {"r", markupCGFloat(insets->right)}, {"b", markupCGFloat(insets->bottom)}}));
    node = forePainter(node, std::move(painter));
    // Keeps the weight as the number given, while the painter above holds the nearest name.
    node = node.attribute("qxFont", QXMarkupFont {size, weight}.infoValue());
    node = node.attribute("qxFontLocked", true);
    // Written for either answer: false is not null, so it is stored and replaces an earlier true.
    return node.attribute("qxForegroundStyleLocked", locksForeground(color));
}
