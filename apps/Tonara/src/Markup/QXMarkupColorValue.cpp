// QXMarkupColorValue: a colour as an attribute value.
#include "QXMarkupColorValue.h"

#include "QXMarkupPrinter.h"

using platform::foundation::Value;

MarkupValue QXMarkupColorValue::make(QXMarkupColor color)
{
    return Value(std::make_shared<QXMarkupColorValue>(std::move(color)));
}

std::optional<QXMarkupColor> QXMarkupColorValue::colorIn(const MarkupValue& value)
{
    if (auto held = value.objectAs<QXMarkupColorValue>())
        return held->m_color;
    return std::nullopt;
}

// Its info, so that printed markup tells two colours apart as the runtime would.
std::string QXMarkupColorValue::objectDescription() const
{
    return QXMarkupPrinter::dictionaryText(m_color.info());
}

bool QXMarkupColorValue::isEqualToObject(const platform::foundation::ObjectValue& other) const
{
    const auto* value = dynamic_cast<const QXMarkupColorValue*>(&other);
    return value && value->m_color == m_color;
}

size_t QXMarkupColorValue::objectHash() const
{
    return std::hash<std::string>()(objectDescription());
}
