// PrimitivesTesting: the printed value of one key of a node or of one of its painters.
#pragma once

#include <string>

#include "QXMarkupNode.h"
#include "QXMarkupPrinter.h"

namespace markup_testing {

// The printed value under `key`, or "absent".
inline std::string keyText(const QXMarkupNode& node, const char* key)
{
    const MarkupValue* value = node.attributes.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// The printed value under `key` of the painter dictionary under `painter`, or "absent".
inline std::string painterKeyText(const QXMarkupNode& node, const char* painter, const char* key)
{
    const MarkupValue* value = node.attributes.find(painter);
    const MarkupValue* entry = value && value->dictionary() ? value->dictionary()->find(key) : nullptr;
    return entry ? QXMarkupPrinter::valueText(*entry) : "absent";
}

} // namespace markup_testing
