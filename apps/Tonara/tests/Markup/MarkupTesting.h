// MarkupTesting: small nodes and the printed forms the markup tests compare.
#pragma once

#include <string>
#include <utility>

#include "QXClasses.h"
#include "QXMarkupNode.h"
#include "QXMarkupPrinter.h"

namespace markup_testing {

inline MarkupValue cg(double value)
{
    return markupCGFloat(value);
}
inline MarkupValue integer(int64_t value)
{
    return markupInteger(value);
}
inline MarkupValue dict(MarkupDictionary dictionary)
{
    return MarkupValue(std::move(dictionary));
}
// A class as markup names it.
inline MarkupValue cls(const char* name)
{
    return MarkupValue(QXClass(name));
}

// A node without children holding `attributes`.
inline QXMarkupNode leaf(MarkupDictionary attributes = {}, std::string stem = "draw")
{
    return QXMarkupNode{std::move(attributes), {}, std::move(stem)};
}
inline QXMarkupNode leafWithFlex(MarkupValue flex, std::string stem = "draw")
{
    return leaf(MarkupDictionary{{"qxFlex", std::move(flex)}}, std::move(stem));
}
// A container of two leaves holding `attributes`.
inline QXMarkupNode parent(MarkupDictionary attributes = {}, std::string stem = "group")
{
    return QXMarkupNode{std::move(attributes), {leaf({}, "first"), leaf({}, "second")}, std::move(stem)};
}
inline QXMarkupNode parentWithFlex(MarkupValue flex, std::string stem = "group")
{
    return parent(MarkupDictionary{{"qxFlex", std::move(flex)}}, std::move(stem));
}

// The printed "qxFlex" of a node, or "absent".
inline std::string flexText(const QXMarkupNode& node)
{
    const MarkupValue* flex = node.attributes.find("qxFlex");
    return flex ? QXMarkupPrinter::valueText(*flex) : "absent";
}
inline std::string attributesText(const QXMarkupNode& node)
{
    return QXMarkupPrinter::dictionaryText(node.attributes);
}

} // namespace markup_testing
