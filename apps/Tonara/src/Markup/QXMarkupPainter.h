// QXMarkupPainter: a painter as markup writes it, the attributes it will be drawn from.
#pragma once

// A painter stands in an attribute only until it is written: the write rule
// (QXMarkupNode::infoValue) stores its dictionary instead, so nodes never
// hold painter objects at the top of an attribute. Two painters are equal
// when their attributes are. A value; any thread.
//
//     node = node.attribute("qxBackPainter", QXMarkupPainter::make({{"nsClass", Value(QXClass("QXPainter"))}}));

#include <memory>
#include <string>

#include "platform/Foundation/ObjectValue.h"

#include "MarkupInfoValues.h"

class QXMarkupPainter final : public platform::foundation::ObjectValue {
public:
    MarkupDictionary attributes;

    QXMarkupPainter() = default;
    explicit QXMarkupPainter(MarkupDictionary painterAttributes) : attributes(std::move(painterAttributes)) { }

    // The painter as an attribute value, for the writers to convert.
    static MarkupValue make(MarkupDictionary painterAttributes);

    // Its painter dictionary, with String keys and values in info form.
    MarkupDictionary info() const { return attributes; }
    // A painter becomes its dictionary; any other value, null included, is returned as it is.
    static MarkupValue infoValue(const MarkupValue& value);

    std::string objectTypeName() const override { return "painter"; }
    bool isEqualToObject(const platform::foundation::ObjectValue& other) const override;
    size_t objectHash() const override;
};
