// QXMarkupJSBinding: a bound attribute whose getter, and setter when given, are script source of our own.
#pragma once

// The functions are compiled in the shared script context when the binding
// is made (main thread), again for every binding: the getter as
// "qxMarkupGetter"(model), the setter as "qxMarkupSetter"(model, value).
// The bound value is the getter alone, or {"get": getter, "set": setter}.
// A body that does not compile is a fault of our markup and stops the
// process. Never hand outside text to it as source: put such text in a body
// as a JSON literal (QXMarkupConstantTextGetterBody). Copies share the
// functions.
//
//     node.set("axValueKeyPath", Value(std::make_shared<QXMarkupJSBinding>(QXMarkupConstantTextGetterBody(name))));

#include <optional>
#include <string>
#include <string_view>

#include "QXMarkupBindingBox.h"

class QXMarkupJSBinding final : public QXMarkupBindingBox {
public:
    static constexpr const char* kGetterName = "qxMarkupGetter";
    static constexpr const char* kSetterName = "qxMarkupSetter";

    explicit QXMarkupJSBinding(std::string_view getterBody, std::optional<std::string_view> setterBody = std::nullopt);

    const MarkupValue& markup() const { return m_markup; }
    MarkupValue boundValue() const override { return m_markup; }
    std::string objectTypeName() const override { return "script binding"; }

private:
    MarkupValue m_markup;
};

// "return " + `text` as a JSON string literal + ";", the literal "" when
// `text` has none (an unpaired surrogate): a getter that answers the text.
std::string QXMarkupConstantTextGetterBody(std::string_view text);
