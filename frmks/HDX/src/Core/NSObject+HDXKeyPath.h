// NSObject+HDXKeyPath: looking values up by key path and describing value graphs as "path=value" lines.
#pragma once

#include "platform/Foundation/Format.h"
#include "platform/Foundation/Value.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Lookups walk only dictionaries (by name) and arrays (by index). An invalid key
// path, or a step into a value that is neither, is logged at ERROR; a missing
// entry or an index out of range yields nothing silently.
std::optional<platform::foundation::Value> hdx_objectForKeyPath(
    const platform::foundation::Value& receiver, std::string_view keyPath);

std::optional<platform::foundation::Value> hdx_objectForKeyPathWithFormat(const platform::foundation::Value& receiver,
    std::string_view format, std::span<const platform::foundation::FormatArgument> arguments);

template<typename... Args>
std::optional<platform::foundation::Value> hdx_objectForKeyPathWithFormat(
    const platform::foundation::Value& receiver, std::string_view format, const Args&... arguments)
{
    return hdx_objectForKeyPath(receiver, platform::foundation::format(format, arguments...));
}

// The canonical description: one line per leaf, "path=value", keys and set
// members in case-insensitive numeric order of their descriptions, without
// the final line breaks. Two graphs with the same content describe alike.
std::string hdx_keyPathDescription(const platform::foundation::Value& receiver);

// The description of the value at `keyPath`, its paths beginning with the key
// path text; the receiver's description when `keyPath` is nothing, and the
// empty text when the key path leads to no value.
std::string hdx_keyPathDescription(
    const platform::foundation::Value& receiver, std::optional<std::string_view> keyPath);

// The description without the dictionary entries, at any depth, whose key is in `excludedKeys`.
std::string hdx_keyPathDescriptionExcludingKeys(
    const platform::foundation::Value& receiver, const platform::foundation::Set& excludedKeys);

std::string hdx_keyPathDescription(const platform::foundation::Value& receiver,
    std::optional<std::string_view> keyPath, const platform::foundation::Set* excludedKeys);
