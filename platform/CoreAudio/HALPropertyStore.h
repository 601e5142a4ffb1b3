// HALPropertyStore: the simulated HAL's objects and the property values they hold.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Value.h"

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::coreaudio {

struct PropertyKey {
    AudioObjectPropertySelector selector = 0;
    AudioObjectPropertyScope scope = 0;
    AudioObjectPropertyElement element = 0;

    auto operator<=>(const PropertyKey&) const = default;
    static PropertyKey of(const AudioObjectPropertyAddress& address)
    {
        return {address.mSelector, address.mScope, address.mElement};
    }
    AudioObjectPropertyAddress address() const { return {selector, scope, element}; }
};

// A property's value: raw bytes, or an object that reads as an 8-byte reference.
struct StoredProperty {
    std::vector<uint8_t> bytes;
    std::optional<foundation::Value> object;
    bool settable = false;
    // The status a write answers; 0 lets writes through.
    OSStatus writeStatus = 0;

    UInt32 size() const { return object ? 8 : UInt32(bytes.size()); }
};

struct HALObjectRecord {
    AudioObjectID id = 0;
    AudioClassID classID = 0;
    AudioClassID baseClassID = kAudioObjectClassID;
    AudioObjectID owner = 0;
    std::map<PropertyKey, StoredProperty> properties;
    // Values of qualified reads: the key's element holds the 4-byte qualifier
    // (a data-source name under "lscn" is found by the source's identifier).
    std::map<PropertyKey, foundation::Value> qualified;
};

// Not thread-safe: HAL guards it with its lock. A property stored under the
// global scope answers every scope unless the object also stores that scope,
// the way the HAL treats object-wide properties.
class HALPropertyStore {
public:
    HALPropertyStore();

    // A new object with a fresh identifier (identifiers are never reused).
    HALObjectRecord& add(AudioClassID classID, AudioClassID baseClassID, AudioObjectID owner);
    void erase(AudioObjectID id);
    HALObjectRecord* object(AudioObjectID id);
    const HALObjectRecord* object(AudioObjectID id) const;

    StoredProperty* find(AudioObjectID id, const AudioObjectPropertyAddress& address);
    const StoredProperty* find(AudioObjectID id, const AudioObjectPropertyAddress& address) const;

    // Every object in identifier order whose class or base class is one of `classes`.
    std::vector<AudioObjectID> objectsOfClass(std::initializer_list<AudioClassID> classes) const;
    std::vector<AudioObjectID> objectsOwnedBy(AudioObjectID owner) const;

    // Value helpers, for code that builds and scripts objects.
    static StoredProperty scalar(UInt32 value, bool settable = false);
    static StoredProperty float32(Float32 value, bool settable = false);
    static StoredProperty float64(Float64 value, bool settable = false);
    static StoredProperty string(const std::string& text, bool settable = false);
    static StoredProperty object(foundation::Value value, bool settable = false);
    static StoredProperty uint32Array(const std::vector<UInt32>& values);
    template<typename Record>
    static StoredProperty record(const Record& value, bool settable = false)
    {
        StoredProperty property;
        const auto* begin = reinterpret_cast<const uint8_t*>(&value);
        property.bytes.assign(begin, begin + sizeof(Record));
        property.settable = settable;
        return property;
    }
    template<typename Record>
    static StoredProperty records(const std::vector<Record>& values)
    {
        StoredProperty property;
        const auto* begin = reinterpret_cast<const uint8_t*>(values.data());
        property.bytes.assign(begin, begin + values.size() * sizeof(Record));
        return property;
    }

private:
    std::map<AudioObjectID, HALObjectRecord> m_objects;
    AudioObjectID m_nextID = 2;
};

} // namespace platform::coreaudio
