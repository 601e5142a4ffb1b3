// QXAccessibilityStrings: values as texts.
#include "QXAccessibilityStrings.h"

std::optional<std::string> accessibilityString(const std::optional<platform::foundation::Value>& value)
{
    // A missing value and a present null both give none; an empty string passes through as an
    // empty text.
    if (!value || value->isNull())
        return std::nullopt;
    if (value->isString())
        return *value->string();
    return value->description();
}

std::optional<std::string> accessibilityString(const std::optional<std::string>& text)
{
    return text;
}

std::optional<std::string> nonEmptyAccessibilityString(const std::optional<platform::foundation::Value>& value)
{
    auto text = accessibilityString(value);
    // Tested after the conversion, so a description that comes out empty counts as none too. A
    // text of one space is kept.
    if (text && text->empty())
        return std::nullopt;
    return text;
}

std::optional<std::string> nonEmptyAccessibilityString(const std::optional<std::string>& text)
{
    if (text && text->empty())
        return std::nullopt;
    return text;
}
