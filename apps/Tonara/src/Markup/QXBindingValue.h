// QXBindingValue: the application's value types as the objects the script bridge passes, and back.
#pragma once

// bindingValue() makes the bridge's object (a truth value is the platform's
// Boolean number, a list of texts an array of strings); fromBindingValue()
// reads one back, or nothing. Nothing is converted between kinds: a string
// never reads as a number or a truth value (though the platform's own
// conversions would read "5" as 5), nor a number as a string. The platform
// keeps its Boolean numbers apart from the others, so the numeric readings
// take both. CGFloat is double here, and converts as one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MarkupInfoValues.h"

template<typename T>
struct QXBindingValue;

namespace qxbindingvalue {
inline bool isNumberObject(const MarkupValue& value)
{
    return value.isNumber() || value.isBoolean();
}
} // namespace qxbindingvalue

template<>
struct QXBindingValue<bool> {
    static constexpr const char* typeName = "Bool";
    static MarkupValue bindingValue(bool value) { return MarkupValue(value); }
    static std::optional<bool> fromBindingValue(const std::optional<MarkupValue>& value)
    {
        if (!value || !qxbindingvalue::isNumberObject(*value))
            return std::nullopt;
        return value->boolValue();
    }
};

template<>
struct QXBindingValue<double> {
    static constexpr const char* typeName = "Double";
    static MarkupValue bindingValue(double value) { return MarkupValue(value); }
    static std::optional<double> fromBindingValue(const std::optional<MarkupValue>& value)
    {
        if (!value || !qxbindingvalue::isNumberObject(*value))
            return std::nullopt;
        return value->doubleValue();
    }
};

template<>
struct QXBindingValue<float> {
    static constexpr const char* typeName = "Float";
    static MarkupValue bindingValue(float value) { return MarkupValue(value); }
    static std::optional<float> fromBindingValue(const std::optional<MarkupValue>& value)
    {
        if (!value || !qxbindingvalue::isNumberObject(*value))
            return std::nullopt;
        return value->floatValue();
    }
};

template<>
struct QXBindingValue<int64_t> {
    static constexpr const char* typeName = "Int";
    static MarkupValue bindingValue(int64_t value) { return markupInteger(value); }
    static std::optional<int64_t> fromBindingValue(const std::optional<MarkupValue>& value)
    {
        if (!value || !qxbindingvalue::isNumberObject(*value))
            return std::nullopt;
        return value->integerValue();
    }
};

template<>
struct QXBindingValue<std::string> {
    static constexpr const char* typeName = "String";
    static MarkupValue bindingValue(const std::string& value) { return MarkupValue(value); }
    static std::optional<std::string> fromBindingValue(const std::optional<MarkupValue>& value)
    {
        if (!value || !value->string())
            return std::nullopt;
        return *value->string();
    }
};

template<>
struct QXBindingValue<std::vector<std::string>> {
    static constexpr const char* typeName = "Array<String>";
    static MarkupValue bindingValue(const std::vector<std::string>& value)
    {
        platform::foundation::Array strings;
        for (const auto& text : value)
            strings.append(MarkupValue(text));
        return MarkupValue(std::move(strings));
    }
    // All or nothing: one element that is no string refuses the list.
    static std::optional<std::vector<std::string>> fromBindingValue(const std::optional<MarkupValue>& value)
    {
        if (!value || !value->array())
            return std::nullopt;
        std::vector<std::string> texts;
        for (const auto& element : *value->array()) {
            if (!element.string())
                return std::nullopt;
            texts.push_back(*element.string());
        }
        return texts;
    }
};
