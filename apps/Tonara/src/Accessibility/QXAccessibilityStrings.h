// QXAccessibilityStrings: the text of an accessibility value, as texts are compared and joined for VoiceOver.
#pragma once

// Any thread; pure.

#include <optional>
#include <string>

#include "platform/Foundation/Value.h"

// None for none, a string as itself, any other value as its description.
std::optional<std::string> accessibilityString(const std::optional<platform::foundation::Value>& value);
std::optional<std::string> accessibilityString(const std::optional<std::string>& text);
// The same, with an empty text counting as none.
std::optional<std::string> nonEmptyAccessibilityString(const std::optional<platform::foundation::Value>& value);
std::optional<std::string> nonEmptyAccessibilityString(const std::optional<std::string>& text);
