// StoredLists: the stored element kinds, device lists read from archives, and repeats removed.
#include "StoredLists.h"

#include <unordered_set>

#include "HDXDeviceManager.h"
#include "platform/Foundation/Data.h"

using platform::foundation::Data;
using platform::foundation::Value;

// Turns stored values into texts and devices, and drops repeated devices. The list decoders pass
// the element converters to decodeStoredArray, which gives up at the first none.
// firstUndecodableDevice runs the same device converter, so it points at the element that makes a
// device list fail.
std::optional<std::string> storedText(const Value& element)
{
    const std::string* text = element.string();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::shared_ptr<HDXDevice>> storedDevice(const Value& element)
{
    const Data* archive = element.data();
    if (!archive)
        return std::nullopt;
    std::shared_ptr<HDXDevice> device = HDXDeviceManager::sharedDeviceManager()->deviceFromArchive(archive->asStringView());
    // A null device must become none: decodeStoredArray tests only the optional, so a wrapped null
    // would enter the list.
    return device ? std::optional<std::shared_ptr<HDXDevice>>(std::move(device)) : std::nullopt;
}

std::optional<std::vector<std::string>> decodeStoredTexts(const std::optional<Value>& stored)
{
    return decodeStoredArray<std::string>(stored, storedText);
}

std::optional<std::vector<std::shared_ptr<HDXDevice>>> decodeStoredDevices(const std::optional<Value>& stored)
{
    return decodeStoredArray<std::shared_ptr<HDXDevice>>(stored, storedDevice);
}

std::optional<size_t> firstUndecodableDevice(const std::optional<Value>& stored)
{
    const platform::foundation::Array* array = stored ? stored->array() : nullptr;
    if (!array)
        return std::nullopt;
    for (size_t index = 0; index < array->size(); ++index) {
        if (!storedDevice((*array)[index]))
            return index;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<HDXDevice>> uniquedDevices(const std::vector<std::shared_ptr<HDXDevice>>& devices)
{
    // Sameness is the object's address, not its content. For A, B, A the third insert reports
    // false and the result is A, B; null counts as one address, so one null at most is kept.
    std::unordered_set<const HDXDevice*> seen;
    std::vector<std::shared_ptr<HDXDevice>> unique;
    for (const std::shared_ptr<HDXDevice>& device : devices) {
        if (seen.insert(device.get()).second)
            unique.push_back(device);
    }
    return unique;
}
