// QXListDropImport: payloads attached to the providers, and the bounded wait for a provider that has none.
#include "QXListDropImport.h"

#include <mutex>

#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/ItemProvider.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Semaphore.h"

namespace ContentType = platform::appkit::ContentType;
using platform::Result;
using platform::appkit::ItemProvider;
using platform::foundation::Data;
using platform::foundation::URL;

namespace QXListDropImport {

namespace {

// Builds item providers that carry their data twice: as registered data representations, and as a
// payload attached under a private key that can be read back at once. The pasteboard reader picks
// file URLs or items, and both ways end in the DataByType overload, which attaches the payload.
// Reading tries the payload's URL, then the payload's file URL data, and last a load on a worker
// queue that blocks the caller for a bounded time. The waiting reader and that load's completion
// share one mutex-guarded cell, so either may finish first.
struct SynchronousPayload {
    DataByType dataByType;
    std::optional<URL> url;
};

// Its address is the key and its value means nothing, so writers and payloadOf must name this one
// object.
const int kPayloadKey = 0;

std::shared_ptr<SynchronousPayload> payloadOf(const ItemProvider& provider)
{
    // The cast is unchecked: whatever is stored under this key has to be a SynchronousPayload.
    return std::static_pointer_cast<SynchronousPayload>(provider.associatedObject(&kPayloadKey));
}

// A URL from its data representation: its absolute text, not relative to anything.
std::optional<URL> urlFromData(const Data& data)
{
    std::optional<URL> url = URL::fromString(data.asStringView());
    // Text that gives a URL without a scheme, such as a bare path, is refused.
    if (!url || url->scheme().empty())
        return std::nullopt;
    return url;
}

// Shared by the waiting reader and the load's completion, which may come after the reader answered.
struct ResultCell {
    std::mutex mutex;
    std::optional<URL> url;   // Guarded by mutex.
    bool answered = false;    // Guarded by mutex: once set, the cell takes nothing more.
};

} // namespace

Provider itemProvider(const DataByType& dataByType)
{
    auto provider = ItemProvider::create();
    // The closure captures the data by value, so a load may come after dataByType is gone.
    for (const auto& [type, data] : dataByType)
        provider->registerDataRepresentation(type, [data = data]() -> Result<Data> { return data; });
    auto payload = std::make_shared<SynchronousPayload>();
    payload->dataByType = dataByType;
    provider->setAssociatedObject(&kPayloadKey, payload);
    return provider;
}

Provider itemProvider(const URL& fileURL)
{
    auto provider = itemProvider(DataByType{{ContentType::kFileURL, Data::fromString(fileURL.absoluteString())}});
    // The call above has just attached a payload without a URL. A copy of it gets the URL and is
    // attached under the same key, so later readers find the data and the URL together.
    auto payload = std::make_shared<SynchronousPayload>(*payloadOf(*provider));
    payload->url = fileURL;
    provider->setAssociatedObject(&kPayloadKey, payload);
    return provider;
}

Provider itemProvider(const platform::appkit::PasteboardItem& item)
{
    DataByType dataByType;
    for (const std::string& type : item.types()) {
        // A type without readable data is left out; an item with none still gives a provider, with
        // an empty payload.
        if (std::optional<Data> data = item.dataForType(type))
            dataByType.emplace_back(type, std::move(*data));
    }
    return itemProvider(dataByType);
}

std::vector<Provider> itemProviders(const platform::appkit::Pasteboard& pasteboard)
{
    std::vector<Provider> providers;
    const std::vector<URL> urls = pasteboard.fileURLs();
    if (!urls.empty()) {
        for (const URL& url : urls)
            providers.push_back(itemProvider(url));
        return providers;
    }
    for (const platform::appkit::PasteboardItem& item : pasteboard.items())
        providers.push_back(itemProvider(item));
    return providers;
}

std::optional<Data> payloadData(const std::string& type, const ItemProvider& provider)
{
    auto payload = payloadOf(provider);
    if (!payload)
        return std::nullopt;
    // The exact identifier is looked for in the whole payload before conformance counts. With
    // entries public.utf8-plain-text and public.text, asking for public.text gives the second,
    // although the first conforms to it too.
    for (const auto& [key, data] : payload->dataByType) {
        if (key == type)
            return data;
    }
    for (const auto& [key, data] : payload->dataByType) {
        if (ContentType::isDeclared(key) && ContentType::conforms(key, type))
            return data;
    }
    return std::nullopt;
}

std::optional<URL> fileURL(const ItemProvider& provider)
{
    if (auto payload = payloadOf(provider); payload && payload->url)
        return payload->url;
    if (std::optional<Data> data = payloadData(ContentType::kFileURL, provider)) {
        if (std::optional<URL> url = urlFromData(*data))
            return url;
    }
    if (!provider.hasItemConformingTo(ContentType::kFileURL))
        return std::nullopt;

    // Shared ownership lets a completion that comes after the timeout still find a valid cell and
    // semaphore.
    auto cell = std::make_shared<ResultCell>();
    auto done = std::make_shared<platform::dispatch::Semaphore>(0);
    // Asked from a worker: a provider answering where it was asked answers there, never onto this waiting thread.
    platform::dispatch::Queue::global()->async([provider = provider.shared_from_this(), cell, done] {
        provider->loadItem(ContentType::kFileURL, [cell, done](Result<ItemProvider::Item> item) {
            std::optional<URL> url;
            if (item) {
                if (const auto* each = std::get_if<URL>(&*item))
                    url = *each;
                else if (const auto* data = std::get_if<Data>(&*item))
                    url = urlFromData(*data);
            }
            {
                std::lock_guard lock(cell->mutex);
                if (cell->answered)
                    return;
                cell->url = std::move(url);
            }
            done->signal();
        });
    });
    (void)done->wait(kFileURLWait);
    // The wait's outcome is not needed: on a timeout or a failed load the cell's URL is still
    // empty.
    std::lock_guard lock(cell->mutex);
    cell->answered = true;
    return cell->url;
}

std::vector<URL> fileURLs(const std::vector<Provider>& providers)
{
    std::vector<URL> urls;
    for (const Provider& provider : providers) {
        if (!provider)
            continue;
        // Providers without a URL are left out, so positions in the result need not match those in
        // the input.
        if (std::optional<URL> url = fileURL(*provider))
            urls.push_back(std::move(*url));
    }
    return urls;
}

} // namespace QXListDropImport
