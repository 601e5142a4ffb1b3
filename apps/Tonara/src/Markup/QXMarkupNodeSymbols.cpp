// QXMarkupNode: system symbols, the symbol that fills a shape while on, the key-equivalent glyphs and the chevron row of pop-up faces.
#include "QXMarkupNode.h"

#include <algorithm>
#include <cmath>

#include "platform/Foundation/Array.h"

#include "QXClasses.h"
#include "QXMarkupFont.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// Builds symbol nodes from a painter dictionary and the view attributes around it, with colours
// passed on by catalogue name; one without a name falls back to content. symbol does the main
// work, and popupChevronRow uses it to set a chevron beside a face's content. filledWhenOn
// rewrites the fore painter a node already has, and the key-equivalent glyphs are a view of their
// own.
std::string colourName(const QXMarkupColor& color)
{
    return color.catalogName.value_or("content");
}

// Half away from zero, held to the nine named weights; a NaN is regular, as
// it is when a platform weight is named.
const std::string& weightName(double weightIndex)
{
    const auto& names = QXMarkupFont::weightNames();
    // A NaN has to leave here: clamp would let it through, and converting it to an index is
    // undefined.
    if (std::isnan(weightIndex))
        return names.at(size_t(QXMarkupFont::nearestWeight(weightIndex)));
    // With nine names the index runs from 0 to 8: 2.5 gives 3, 12 gives 8 and -1 gives 0.
    const double index = std::clamp(std::round(weightIndex), 0.0, double(names.size() - 1));
    return names.at(size_t(index));
}

const char* painterClassName(const QXMarkupSymbolOptions& options)
{
    // Horizontal is tested first and wins when both flips are asked for.
    if (options.flipHorizontally)
        return "TNQXHorizontalFlipSymbolPainter";
    if (options.flipVertically)
        return "TNQXVerticalFlipSymbolPainter";
    return "QXSystemSymbolPainter";
}

Value namesValue(const std::vector<std::string>& names)
{
    Array list;
    for (const auto& name : names)
        list.append(Value(name));
    return Value(std::move(list));
}

} // namespace

QXMarkupNode QXMarkupNode::symbol(std::string_view name, const QXMarkupSymbolOptions& options)
{
    MarkupDictionary painter{
        {"nsClass", Value(QXClass(painterClassName(options)))},
        {"qxSymbolName", Value(name)},
        {"qxFontSize", markupCGFloat(options.size)},
        {"qxFontWeight", Value(weightName(options.weightIndex))},
        {"qxSymbolScale", markupInteger(1)},
        {"qxHAlign", markupCGFloat(0.5)},
        {"qxVAlign", markupCGFloat(0.5)},
    };

    // A colors list takes the place of color for the names, but only color locks the foreground
    // style further down.
    std::vector<std::string> names;
    if (options.colors) {
        for (const auto& color : *options.colors)
            names.push_back(colourName(color));
    } else {
        names.push_back(colourName(options.color.value_or(QXMarkupColor::content())));
    }
    // symbolColors passes the whole list on; otherwise just the first name becomes the tint, so a
    // list of two tints with the first. An empty list then sets no tint at all.
    if (options.symbolColors)
        painter.set(Value("qxSymbolColors"), namesValue(names));
    else if (!names.empty())
        painter.set(Value("qxTintColor"), Value(names.front()));

    // The on state is written under the same key as the normal state, as a list of one name or as
    // a plain tint name.
    if (options.onColor) {
        const std::string onName = colourName(*options.onColor);
        painter.set(Value("on"),
            Value(options.symbolColors ? MarkupDictionary{{"qxSymbolColors", namesValue({onName})}}
                                       : MarkupDictionary{{"qxTintColor", Value(onName)}}));
    }
    // Replaces the scale of 1 written above.
    if (options.scale)
        painter.set(Value("qxSymbolScale"), markupCGFloat(*options.scale));

    QXMarkupNode node{infoAttributes({}), {}, "symbol"};
    node.attributes.set(Value("nsClass"), Value(QXClass("QXDrawView")));
    node = node.attribute("qxForePainter", QXMarkupPainter::make(std::move(painter)))
               .attribute("qxUseOnStyle", options.onColor.has_value())
               .attribute("qxDisableOnNil", false)
               .attribute("axIsIgnored", true);
    // Symbols are centred in a square whose side is even, so they land on whole points.
    const double side = 2 * std::ceil(options.size / 2);
    // Half the size is rounded up and doubled: 13 gives a side of 14, 14 stays 14 and 14.5 gives
    // 16.
    node = node.size(side, side).attribute("qxFontLocked", true);
    // Unlocked, the symbol is re-coloured by the foreground style it inherits.
    if (options.color)
        node = node.attribute("qxForegroundStyleLocked", true);
    return node;
}

MarkupDictionary QXMarkupPainter::filledWhenOnSymbol(MarkupDictionary painter, double cornerRadius, double fillSymbolScale)
{
    // The class is swapped and two fill keys are added, while the symbol name, colours and size
    // already in the painter are kept. The caller should therefore pass in a painter that
    // describes a symbol.
    painter.set(Value("nsClass"), Value(QXClass("TNQXFilledWhenOnSymbolPainter")));
    painter.set(Value("tnFillCornerRadius"), markupCGFloat(cornerRadius));
    painter.set(Value("tnFillSymbolScale"), markupCGFloat(fillSymbolScale));
    return painter;
}

QXMarkupNode QXMarkupNode::filledWhenOn(std::string_view key, double cornerRadius, double fillSymbolScale) const
{
    // Used when the node has no fore painter or its value is not a dictionary. filledWhenOnSymbol
    // replaces this class too, so the result then has no symbol name.
    MarkupDictionary painter{{"nsClass", Value(QXClass("QXPainter"))}};
    const Value fore = QXMarkupPainter::infoValue(attributes.find("qxForePainter") ? *attributes.find("qxForePainter") : Value());
    if (const MarkupDictionary* dictionary = fore.dictionary())
        painter = *dictionary;
    // The binding goes through valueKey, so dictionary entries in qxChildLayers receive the key as
    // well.
    return attribute("qxForePainter", Value(QXMarkupPainter::filledWhenOnSymbol(std::move(painter), cornerRadius, fillSymbolScale)))
        .valueKey(Value(key));
}

QXMarkupNode QXMarkupNode::keyEquivalentGlyphs(std::string_view key)
{
    QXMarkupNode node{infoAttributes({{"qxKeyEquivalentColor", Value(QXMarkupColor::content().info())}}), {},
        "keyEquivalentGlyphs"};
    node.attributes.set(Value("nsClass"), Value(QXClass("QXKeyEquivalentGlyphsView")));
    node = node.valueKey(Value(key));
    installMarkupModifierRuntime();
    // The number 2, not true: the glyphs and anything inside them are out of hit testing.
    return node.attribute("qxDenyHitTest", markupInteger(2)).attribute("axIsIgnored", true);
}

std::vector<QXMarkupNode> QXMarkupNode::popupChevronRow(
    bool showChevron, const std::string& chevronName, bool largeChevron, const QXMarkupContent& content)
{
    // The content becomes one node that grows and stretches both ways, taking the spare room
    // beside the chevron. It is returned in the same form when there is no chevron.
    QXMarkupNode title = reduced(content()).stretch(QXMarkupAxis::both).grow(1);
    if (!showChevron)
        return {title};
    const QXMarkupFont& font = QXMarkupFont::regular13();
    // No colour is given, so the chevron starts with the content tint and stays unlocked,
    // following the foreground style it inherits. Its square is sized from this font, not from the
    // 10 or 9.5 set below.
    QXMarkupNode chevron = symbol(chevronName, {.size = font.size, .weightIndex = double(QXMarkupFont::nearestWeight(font.weight))});
    // Its own font, not a lock, keeps the face's font off it.
    chevron = chevron.attribute("qxFontLocked", Value())
                  .attribute("qxFont", QXMarkupFont{largeChevron ? 10.0 : 9.5, platform::graphics::kFontWeightBlack}.infoValue());
    // The order is leading, top, trailing, bottom, so there are 5 points on either side and none
    // above or below. The chevron has no children, so the padding becomes margins around it.
    return {title, chevron.padding(5, 0, 5, 0, 0, 0)};
}
