// QXMarkupInfoReading: how the compiler, the collapsing rules and the finalisation read compiled info.
#pragma once

// Every reader here answers "absent" for a value of an unexpected kind, so a
// rule that meets markup it does not understand leaves it as it is. Numbers
// are read as the platform bridges them: a Boolean is the number 0 or 1.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Number.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include "MarkupInfoValues.h"

namespace markup_info {

// A dictionary keyed by strings only, as every info dictionary is.
inline const MarkupDictionary* infoDictionary(const MarkupValue* value)
{
    const MarkupDictionary* dictionary = value ? value->dictionary() : nullptr;
    if (!dictionary)
        return nullptr;
    for (const auto& entry : *dictionary) {
        if (!entry.key.isString())
            return nullptr;
    }
    return dictionary;
}

inline const MarkupDictionary* infoDictionaryAt(const MarkupDictionary& dictionary, std::string_view key)
{
    return infoDictionary(dictionary.find(key));
}

// A list whose every element is an info dictionary.
inline const platform::foundation::Array* infoDictionaryList(const MarkupValue* value)
{
    const platform::foundation::Array* list = value ? value->array() : nullptr;
    if (!list)
        return nullptr;
    for (const auto& element : *list) {
        if (!infoDictionary(&element))
            return nullptr;
    }
    return list;
}

// The class object under "nsClass", or none.
inline std::shared_ptr<platform::runtime::RuntimeClass> infoClass(const MarkupDictionary& info)
{
    const MarkupValue* held = info.find("nsClass");
    return held ? held->objectAs<platform::runtime::RuntimeClass>() : nullptr;
}

// A number, Booleans included, as the platform's number object holds it.
inline std::optional<platform::foundation::Number> bridgedNumber(const MarkupValue* value)
{
    if (!value)
        return std::nullopt;
    if (const auto* number = value->number())
        return *number;
    if (value->isBoolean())
        return platform::foundation::Number(platform::foundation::NumberType::SInt8, int64_t(*value->boolean() ? 1 : 0));
    return std::nullopt;
}

// True when the value is a number whose Boolean value is true.
inline bool isTrue(const MarkupValue* value)
{
    auto number = bridgedNumber(value);
    return number && number->boolValue();
}

inline std::optional<int64_t> integerValue(const MarkupValue* value)
{
    auto number = bridgedNumber(value);
    return number ? std::optional<int64_t>(number->int64Value()) : std::nullopt;
}

} // namespace markup_info
