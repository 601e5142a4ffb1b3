// QXMarkupLabel: plain text in markup: the default text painter, the label node, the text style of any markup value, and a two-node block.
#pragma once

// A label is a one-line text view 20 points high whose text is also its
// accessibility title; textStyle() sets any value in a font and colour of
// its own, locked against inherited fonts, and against an inherited colour
// unless it asks for plain content. Values; main thread, as markup is built.
//
//     auto title = QXMarkupLabel::label("Speakers");
//     auto heading = QXMarkupLabel::textStyle(title, QXMarkupColor::content(), QXMarkupHAlign::Leading,
//         QXMarkupVAlign::Centre, 4, std::nullopt, 13, kFontWeightSemibold);

#include <optional>
#include <string>
#include <vector>

#include "QXMarkup.h"
#include "QXMarkupColor.h"
#include "QXMarkupNode.h"

// The three places along an axis, written 0, 0.5 and 1.
enum class QXMarkupHAlign { Leading = 0, Centre = 1, Trailing = 2 };
enum class QXMarkupVAlign { Top = 0, Centre = 1, Bottom = 2 };

struct QXMarkupEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

class QXMarkupLabel {
public:
    // The default text painter: content-coloured, 13 points regular, leading
    // and centred vertically, cut at the tail. Always the same seven keys.
    static MarkupDictionary textPainter();
    static QXMarkupNode label(const std::string& text);

    template<QXMarkupValue T>
    static QXMarkupNode textStyle(const T& value, const QXMarkupColor& color, QXMarkupHAlign hAlign,
        QXMarkupVAlign vAlign, uint64_t lineBreakMode, std::optional<QXMarkupEdgeInsets> insets, double size, double weight)
    {
        return styled(QXMarkup::markupNode(value), color, hAlign, vAlign, lineBreakMode, insets, size, weight);
    }
    template<QXMarkupValue T>
    static QXMarkupNode forePainter(const T& value, MarkupDictionary painter)
    {
        return QXMarkup::painter(value, QXPainterSlot::Fore, Value(std::move(painter)));
    }
    // The two nodes in order, the first fitted to its content on both axes when `fit`.
    static std::vector<QXMarkupNode> twoNodeBlock(const QXMarkupNode& first, bool fit, const QXMarkupNode& second);

private:
    using Value = platform::foundation::Value;
    static QXMarkupNode styled(QXMarkupNode node, const QXMarkupColor& color, QXMarkupHAlign hAlign, QXMarkupVAlign vAlign,
        uint64_t lineBreakMode, const std::optional<QXMarkupEdgeInsets>& insets, double size, double weight);
};
