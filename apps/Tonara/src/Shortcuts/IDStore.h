// IDStore: the process's cache from an identifier to the one string a saved shortcut knows it by.
#pragma once

// Once a string has been handed out or received for an identifier, the same
// identifier gives that same string for the rest of the process, even where
// a fresh encoding would differ (members in another order, other escapes,
// an older plain form), so a saved shortcut keeps matching. Entries are
// never removed. Any thread: every read and write of the entries is one
// synchronous call onto the store's serial queue ("IDStore.serial.<Type>");
// encoding and decoding run on the caller's thread between them, so two
// callers that miss at once both encode, and the later write wins with an
// equal string. Never call it from inside its own queue.
//
//     IDStore<DeviceAppEntityID>& store = deviceAppEntityIDStore();
//     std::string saved = store.string(id);                   // encoded once, then cached
//     Result<DeviceAppEntityID> back = store.identifier(saved);   // cached with exactly that text

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "EntityIDRecords.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Result.h"

template<typename ID>
class IDStore {
public:
    IDStore() : m_queue(platform::dispatch::Queue::createSerial(std::string("IDStore.serial.") + entityIDTypeName<ID>())) { }

    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return m_queue; }

    std::optional<std::string> cachedString(const ID& id) const
    {
        return m_queue->sync([&]() -> std::optional<std::string> {
            auto found = m_storage.find(id);
            if (found == m_storage.end())
                return std::nullopt;
            return found->second;
        });
    }

    void store(const ID& id, std::string string)
    {
        m_queue->sync([&] { m_storage.insert_or_assign(id, std::move(string)); });
    }

    // The cached string, else a fresh encoding, cached from then on.
    std::string string(const ID& id)
    {
        if (std::optional<std::string> cached = cachedString(id))
            return *cached;
        std::string encoded = encodeEntityID(id);
        store(id, encoded);
        return encoded;
    }

    // The identifier the JSON text decodes to, cached with exactly that text; a failed decode caches nothing.
    [[nodiscard]] platform::Result<ID> identifier(std::string_view text)
    {
        platform::Result<ID> decoded = decodeEntityID<ID>(text);
        if (decoded)
            store(*decoded, std::string(text));
        return decoded;
    }

private:
    const std::shared_ptr<platform::dispatch::Queue> m_queue;
    std::map<ID, std::string> m_storage;   // Only on m_queue.
};

// The process-wide stores, each made on first use and kept for the process.
IDStore<SourceAppEntityID>& sourceAppEntityIDStore();
IDStore<EffectAppEntityID>& effectAppEntityIDStore();
// An effect's UUID to the string last received for that effect.
IDStore<std::string>& effectUUIDStrings();
IDStore<DeviceAppEntityID>& deviceAppEntityIDStore();
// A connected device's current reference to the reference, or older string, saved shortcuts know it by.
IDStore<std::string>& deviceReferenceStrings();
IDStore<PresetAppEntityID>& presetAppEntityIDStore();
IDStore<EffectParameterEntityID>& effectParameterEntityIDStore();
