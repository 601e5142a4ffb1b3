// QXMarkupPainter: a painter's attributes as an attribute value.
#include "QXMarkupPainter.h"

using platform::foundation::Value;

MarkupValue QXMarkupPainter::make(MarkupDictionary painterAttributes)
{
    return Value(std::make_shared<QXMarkupPainter>(std::move(painterAttributes)));
}

MarkupValue QXMarkupPainter::infoValue(const MarkupValue& value)
{
    if (auto painter = value.objectAs<QXMarkupPainter>())
        return Value(painter->info());
    return value;
}

bool QXMarkupPainter::isEqualToObject(const platform::foundation::ObjectValue& other) const
{
    const auto* painter = dynamic_cast<const QXMarkupPainter*>(&other);
    return painter && painter->attributes == attributes;
}

size_t QXMarkupPainter::objectHash() const
{
    return Value(attributes).hash();
}
