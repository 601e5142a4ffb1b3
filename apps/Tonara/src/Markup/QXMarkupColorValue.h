// QXMarkupColorValue: a colour held as an attribute value, the foreground style the compiler hands down.
#pragma once

// "qxForegroundStyle" keeps the colour itself rather than its info: the
// compiler pushes it into the painters of the node and of everything below,
// so it must still be a colour when the children are compiled. Equal when
// the colours are. Any thread.

#include <optional>
#include <string>

#include "platform/Foundation/ObjectValue.h"

#include "QXMarkupColor.h"

class QXMarkupColorValue final : public platform::foundation::ObjectValue {
public:
    explicit QXMarkupColorValue(QXMarkupColor color) : m_color(std::move(color)) { }

    static MarkupValue make(QXMarkupColor color);
    // The colour `value` holds, or none when it holds none.
    static std::optional<QXMarkupColor> colorIn(const MarkupValue& value);

    const QXMarkupColor& color() const { return m_color; }

    std::string objectTypeName() const override { return "colour"; }
    std::string objectDescription() const override;
    bool isEqualToObject(const platform::foundation::ObjectValue& other) const override;
    size_t objectHash() const override;

private:
    const QXMarkupColor m_color;
};
