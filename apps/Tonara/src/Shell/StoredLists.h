// StoredLists: stored arrays read back all or nothing, and device lists without repeats.
#pragma once

// A stored list is worth only as much as its weakest element: a list that
// silently lost an entry would be written back shorter and the loss made
// permanent, so one element that no longer converts makes the whole value
// none and the caller falls back to its default. Main thread for devices (the
// device manager makes them), any thread otherwise.
//
//     auto names = decodeStoredArray<std::string>(stored, storedText);   // none unless every element is a text

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Value.h"

class HDXDevice;

// The elements of `stored` converted in order, or none when `stored` is
// missing, is no array, or holds one element `convert` answers none for. An
// empty array is an empty list.
template <typename Element>
std::optional<std::vector<Element>> decodeStoredArray(const std::optional<platform::foundation::Value>& stored,
    const std::function<std::optional<Element>(const platform::foundation::Value&)>& convert)
{
    const platform::foundation::Array* array = stored ? stored->array() : nullptr;
    if (!array)
        return std::nullopt;
    std::vector<Element> elements;
    elements.reserve(array->size());
    for (const platform::foundation::Value& element : *array) {
        std::optional<Element> converted = convert(element);
        if (!converted)
            return std::nullopt;
        elements.push_back(std::move(*converted));
    }
    return elements;
}

// The element kinds the application stores in lists.
std::optional<std::string> storedText(const platform::foundation::Value& element);
// A device archive (data) that the shared device manager turns into a device.
std::optional<std::shared_ptr<HDXDevice>> storedDevice(const platform::foundation::Value& element);

std::optional<std::vector<std::string>> decodeStoredTexts(const std::optional<platform::foundation::Value>& stored);
std::optional<std::vector<std::shared_ptr<HDXDevice>>> decodeStoredDevices(const std::optional<platform::foundation::Value>& stored);

// The position (from 0) of the first element of a stored device list that
// makes no device, none when every one does or `stored` is no array.
std::optional<size_t> firstUndecodableDevice(const std::optional<platform::foundation::Value>& stored);

// Each device the first time it comes, in order; later repeats dropped.
std::vector<std::shared_ptr<HDXDevice>> uniquedDevices(const std::vector<std::shared_ptr<HDXDevice>>& devices);
