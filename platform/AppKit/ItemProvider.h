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
#include <vector>

#include "platform/AppKit/Pasteboard.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"

namespace platform::appkit {

inline constexpr const char* kItemProviderErrorDomain = "NSItemProviderErrorDomain";
inline constexpr int64_t kItemProviderItemUnavailableError = -1000;

// Runs `work` on the main queue and returns once it ran. On the main thread
// it runs at once, inside the call: a wait there would wait for itself.
void performOnMainQueueAndWait(const std::function<void()>& work);

class ItemProvider : public std::enable_shared_from_this<ItemProvider> {
public:
    using Loader = std::function<Result<foundation::Data>()>;

    static std::shared_ptr<ItemProvider> create() { return std::make_shared<ItemProvider>(PassKey{}); }
    // Offers each representation of the item, in its order.
    static std::shared_ptr<ItemProvider> withPasteboardItem(const PasteboardItem& item);

    // A later registration of the same type is ignored, as the first one wins.
    void registerDataRepresentation(const std::string& type, Loader loader);
    std::vector<std::string> registeredTypeIdentifiers() const;
    // Whether a registered type conforms to `type`.
    bool hasItemConformingTo(const std::string& type) const;

    // Runs the loader of the first registered type that conforms to `type`
    // on a worker queue; `completion` runs there with the data or the error
    // (kItemProviderItemUnavailableError when none conforms).
    void loadDataRepresentation(const std::string& type, std::function<void(Result<foundation::Data>)> completion) const;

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

    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Loader>> m_representations;   // Guarded by m_mutex.
};

} // namespace platform::appkit
