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
    for (const std::string& type : item.types())
        provider->registerDataRepresentation(type, [data = *item.dataForType(type)]() -> Result<Data> { return data; });
    return provider;
}

void ItemProvider::registerDataRepresentation(const std::string& type, Loader loader)
{
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_representations) {
        if (entry.first == type)
            return;
    }
    m_representations.emplace_back(type, std::move(loader));
}

std::vector<std::string> ItemProvider::registeredTypeIdentifiers() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> types;
    for (const auto& entry : m_representations)
        types.push_back(entry.first);
    return types;
}

bool ItemProvider::hasItemConformingTo(const std::string& type) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_representations.begin(), m_representations.end(),
        [&](const auto& entry) { return ContentType::conforms(entry.first, type); });
}

Error ItemProvider::unavailable()
{
    return Error{kItemProviderErrorDomain, kItemProviderItemUnavailableError, "Cannot load representation of type"};
}

void ItemProvider::loadDataRepresentation(const std::string& type, std::function<void(Result<Data>)> completion) const
{
    Loader loader;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_representations) {
            if (ContentType::conforms(entry.first, type)) {
                loader = entry.second;
                break;
            }
        }
    }
    dispatch::Queue::global()->async([loader = std::move(loader), completion = std::move(completion)] {
        completion(loader ? loader() : Result<Data>(unavailable()));
    });
}

} // namespace platform::appkit
