// QXMarkupJSBinding: getter and setter compiled in the shared script context.
#include "QXMarkupJSBinding.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/JSON.h"

#include "QXScriptContext.h"

namespace {

// Both a failed getter and a failed setter end here, with the function's name and the compiler's
// message in the failure text.
std::shared_ptr<QXScriptFunction> compiled(const char* name, const std::vector<std::string>& parameters, std::string_view body)
{
    auto function = QXScriptContext::shared().defineFunction(name, parameters, body);
    if (!function)
        platform::fail(std::string("a markup binding's ") + name + " does not compile: " + function.error().message);
    return std::move(function).value();
}

} // namespace

QXMarkupJSBinding::QXMarkupJSBinding(std::string_view getterBody, std::optional<std::string_view> setterBody)
{
    // The parameter names are part of the contract with the body: a getter reads "model", a setter
    // "model" and "value".
    auto getter = compiled(kGetterName, {"model"}, getterBody);
    if (!setterBody) {
        m_markup = MarkupValue(getter);
        return;
    }
    auto setter = compiled(kSetterName, {"model", "value"}, *setterBody);
    m_markup = MarkupValue(MarkupDictionary{{"get", MarkupValue(getter)}, {"set", MarkupValue(setter)}});
}

// The JSON writer adds the quotes and escapes those inside the text, so the text cannot end the
// literal early: say "hi" becomes return "say \"hi\"";
std::string QXMarkupConstantTextGetterBody(std::string_view text)
{
    auto literal = platform::foundation::JSON::write(platform::foundation::Value(text));
    return "return " + (literal ? *literal : std::string("\"\"")) + ";";
}
