#include "platform/AppKit/ItemProvider.h"

#include <algorithm>

#include "platform/AppKit/ContentType.h"
#include "platform/Dispatch/Thread.h"

namespace platform::appkit {

using foundation::Data;

void performOnMainQueueAndWait(const std::function<void()>& work)
{
    if (dispatch::isMainThread()) {
        work();
        return;
    }
    dispatch::Queue::main()->sync([&] { work(); });
}

std::shared_ptr<ItemProvider> ItemProvider::withPasteboardItem(const PasteboardItem& item)
{
    auto provider = create();
    for (const std::string& type : item.types()) {
        // A type the writer named without data offers nothing to load.
        if (std::optional<Data> data = item.dataForType(type))
            provider->registerDataRepresentation(type, [data = *data]() -> Result<Data> { return data; });
    }
    return provider;
}

void ItemProvider::registerDataRepresentation(const std::string& type, Loader loader)
{
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_representations) {
        if (entry.type == type)
            return;
    }
    m_representations.push_back({type, std::move(loader), nullptr});
}

void ItemProvider::registerItem(const std::string& type, ItemLoadHandler handler)
{
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_representations) {
        if (entry.type == type)
            return;
    }
    m_representations.push_back({type, nullptr, std::move(handler)});
}

std::vector<std::string> ItemProvider::registeredTypeIdentifiers() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> types;
    for (const auto& entry : m_representations)
        types.push_back(entry.type);
    return types;
}

bool ItemProvider::hasItemConformingTo(const std::string& type) const
{
    std::lock_guard lock(m_mutex);
    return conformingLocked(type) != nullptr;
}

const ItemProvider::Representation* ItemProvider::conformingLocked(const std::string& type) const
{
    for (const auto& entry : m_representations) {
        if (ContentType::conforms(entry.type, type))
            return &entry;
    }
    return nullptr;
}

Error ItemProvider::unavailable()
{
    return Error{kItemProviderErrorDomain, kItemProviderItemUnavailableError, "Cannot load representation of type"};
}

void ItemProvider::loadDataRepresentation(const std::string& type, std::function<void(Result<Data>)> completion) const
{
    Loader loader;
    ItemLoadHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (const Representation* entry = conformingLocked(type)) {
            loader = entry->data;
            handler = entry->item;
        }
    }
    if (handler) {
        // The handler's item as data: a URL by its absolute text, as a pasteboard holds it.
        handler([completion = std::move(completion)](Result<Item> item) {
            if (!item) {
                completion(item.error());
                return;
            }
            if (const auto* url = std::get_if<foundation::URL>(&*item))
                completion(Data::fromString(url->absoluteString()));
            else
                completion(std::get<Data>(*item));
        });
        return;
    }
    dispatch::Queue::global()->async([loader = std::move(loader), completion = std::move(completion)] {
        completion(loader ? loader() : Result<Data>(unavailable()));
    });
}

void ItemProvider::loadItem(const std::string& type, ItemCompletion completion) const
{
    Loader loader;
    ItemLoadHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (const Representation* entry = conformingLocked(type)) {
            loader = entry->data;
            handler = entry->item;
        }
    }
    if (handler) {
        handler(std::move(completion));
        return;
    }
    dispatch::Queue::global()->async([loader = std::move(loader), completion = std::move(completion)] {
        if (!loader) {
            completion(Result<Item>(unavailable()));
            return;
        }
        Result<Data> data = loader();
        if (!data)
            completion(Result<Item>(data.error()));
        else
            completion(Result<Item>(Item(std::move(*data))));
    });
}

} // namespace platform::appkit
