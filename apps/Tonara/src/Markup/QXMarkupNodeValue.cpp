// QXMarkupNodeValue: a node as an attribute value.
#include "QXMarkupNodeValue.h"

#include "QXMarkupPrinter.h"

using platform::foundation::Value;

MarkupValue QXMarkupNodeValue::make(QXMarkupNode node)
{
    return Value(std::make_shared<QXMarkupNodeValue>(std::move(node)));
}

const QXMarkupNode* QXMarkupNodeValue::nodeIn(const MarkupValue& value)
{
    // The object stays alive with `value`, which holds it shared.
    auto held = value.objectAs<QXMarkupNodeValue>();
    return held ? &held->m_node : nullptr;
}

bool QXMarkupNodeValue::isEqualToObject(const platform::foundation::ObjectValue& other) const
{
    const auto* value = dynamic_cast<const QXMarkupNodeValue*>(&other);
    return value && value->m_node == m_node;
}

size_t QXMarkupNodeValue::objectHash() const
{
    return std::hash<std::string>()(QXMarkupPrinter::nodeText(m_node));
}
