// platform::appkit::ItemProvider: dragged or pasted things offered as data under type identifiers, loaded off the main thread; reading classes turn that data into objects.
#pragma once

// A reading class answers `readableTypeIdentifiersForItemProvider()` (most
// wanted first) and `objectWithItemProviderData(data, type)`, which the
// provider calls on its worker thread. Readers whose objects belong to the
// main thread do the work there with performOnMainQueueAndWait().
//
//     provider->loadObject<TNEffectModel>([](platform::Result<std::shared_ptr<TNEffectModel>> effect) { ... });

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/AppKit/Pasteboard.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"
#include "platform/Observation/AssociatedObjects.h"

namespace platform::appkit {

inline constexpr const char* kItemProviderErrorDomain = "NSItemProviderErrorDomain";
inline constexpr int64_t kItemProviderItemUnavailableError = -1000;

// Runs `work` on the main queue and returns once it ran. On the main thread
// it runs at once, inside the call: a wait there would wait for itself.
void performOnMainQueueAndWait(const std::function<void()>& work);

// Other code may attach values to a provider (AssociatedObjects), released with it.
class ItemProvider : public std::enable_shared_from_this<ItemProvider>, public observation::AssociatedObjects {
public:
    using Loader = std::function<Result<foundation::Data>()>;
    // What loadItem() hands over: the object a handler gave, a URL or data.
    using Item = std::variant<foundation::URL, foundation::Data>;
    using ItemCompletion = std::function<void(Result<Item>)>;
    // Answers through `completion` in its own time, on a queue of its own choosing, or never.
    using ItemLoadHandler = std::function<void(ItemCompletion completion)>;

    static std::shared_ptr<ItemProvider> create() { return std::make_shared<ItemProvider>(PassKey{}); }
    // Offers each representation of the item, in its order.
    static std::shared_ptr<ItemProvider> withPasteboardItem(const PasteboardItem& item);

    // A later registration of the same type is ignored, as the first one wins.
    void registerDataRepresentation(const std::string& type, Loader loader);
    // An item served by a handler that answers as it pleases, as a provider
    // made by another program does; the same first-wins rule holds.
    void registerItem(const std::string& type, ItemLoadHandler handler);
    std::vector<std::string> registeredTypeIdentifiers() const;
    // Whether a registered type conforms to `type`.
    bool hasItemConformingTo(const std::string& type) const;

    // Runs the loader of the first registered type that conforms to `type`
    // on a worker queue; `completion` runs there with the data or the error
    // (kItemProviderItemUnavailableError when none conforms).
    void loadDataRepresentation(const std::string& type, std::function<void(Result<foundation::Data>)> completion) const;
    // The item of the first registered type that conforms to `type`: a data
    // representation's data on a worker queue, an item handler's answer where
    // and when the handler gives it (an item as data for a data load); the
    // same error as above when none conforms.
    void loadItem(const std::string& type, ItemCompletion completion) const;

    template<typename Reader>
    bool canLoadObject() const
    {
        for (const std::string& type : Reader::readableTypeIdentifiersForItemProvider()) {
            if (hasItemConformingTo(type))
                return true;
        }
        return false;
    }
    // The data of the reader's first readable type this provider has, turned
    // into an object by the reader, both on the worker queue.
    template<typename Reader, typename Object>
    void loadObject(std::function<void(Result<Object>)> completion) const
    {
        for (const std::string& type : Reader::readableTypeIdentifiersForItemProvider()) {
            if (!hasItemConformingTo(type))
                continue;
            loadDataRepresentation(type, [type, completion = std::move(completion)](Result<foundation::Data> data) {
                if (!data) {
                    completion(data.error());
                    return;
                }
                completion(Reader::objectWithItemProviderData(*data, type));
            });
            return;
        }
        dispatch::Queue::global()->async([completion = std::move(completion)] { completion(unavailable()); });
    }

    struct PassKey { };
    explicit ItemProvider(PassKey) { }

private:
    static Error unavailable();

    struct Representation {
        std::string type;
        Loader data;              // One of the two is set.
        ItemLoadHandler item;
    };
    const Representation* conformingLocked(const std::string& type) const;

    mutable std::mutex m_mutex;
    std::vector<Representation> m_representations;   // Guarded by m_mutex.
};

} // namespace platform::appkit
