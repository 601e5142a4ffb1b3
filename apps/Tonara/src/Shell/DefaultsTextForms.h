// The text forms in which arrays, dictionaries, rectangles and devices are kept in user defaults, and the text of a
// product list in debug reports.
#pragma once

// Text forms never fail: what cannot be written gives the empty form, what
// cannot be read gives none and the reader answers its own default. Any
// thread; no shared state.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HDXDevice.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Value.h"

// The array as JSON; "[]" when it holds what JSON cannot.
std::string arrayRawValue(const platform::foundation::Array& array);
// Only a JSON array reads back.
std::optional<platform::foundation::Array> arrayFromRawValue(std::string_view text);

// The dictionary as a JSON object; "{}" when it holds what JSON cannot.
std::string dictionaryRawValue(const platform::foundation::Dictionary& dictionary);
// A JSON object whose every value `convert` takes, or none: one value it
// refuses makes the whole dictionary none.
template <typename T>
using DictionaryValueConversion = std::function<std::optional<T>(const platform::foundation::Value&)>;
template <typename T>
std::optional<std::vector<std::pair<std::string, T>>> dictionaryFromRawValue(
    std::string_view text, const DictionaryValueConversion<T>& convert);
// Any values: a JSON object reads back whole.
std::optional<platform::foundation::Dictionary> dictionaryFromRawValue(std::string_view text);

// "{{x, y}, {width, height}}".
std::string rectRawValue(CGRect rect);
// The numbers of the text in that order, those missing 0: every text gives a rectangle.
CGRect rectFromRawValue(std::string_view text);

// The device's reference text. Nothing reads a device back from it: a stored
// device is found again through the device library's own archive.
std::string deviceRawValue(const HDXDevice& device);

// One ("name", identifier) per line, for the unrecognised products of a scan.
std::string productListDescription(const std::vector<std::pair<std::string, uint32_t>>& products);

template <typename T>
std::optional<std::vector<std::pair<std::string, T>>> dictionaryFromRawValue(
    std::string_view text, const DictionaryValueConversion<T>& convert)
{
    std::optional<platform::foundation::Dictionary> read = dictionaryFromRawValue(text);
    if (!read)
        return std::nullopt;
    std::vector<std::pair<std::string, T>> entries;
    entries.reserve(read->size());
    for (const auto& entry : *read) {
        std::optional<T> value = convert(entry.value);
        if (!value)
            return std::nullopt;
        entries.emplace_back(std::string(*entry.key.string()), std::move(*value));
    }
    return entries;
}
