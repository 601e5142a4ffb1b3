// HALPropertyStore: objects by identifier and their stored properties.
#include "platform/CoreAudio/HALPropertyStore.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::coreaudio {

// Keeps object records by identifier and finds their properties by address. The system object
// exists from construction and cannot be erased, while other objects get their identifiers from a
// running counter in `add`. Property values are held either as raw bytes or as a Foundation
// object, and the static builders make both kinds. The store takes no lock itself, so callers must
// serialise access.
HALPropertyStore::HALPropertyStore()
{
    HALObjectRecord system;
    system.id = kAudioObjectSystemObject;
    system.classID = kAudioSystemObjectClassID;
    m_objects.emplace(system.id, std::move(system));
}

// Identifiers of erased objects are not handed back to the counter, so a stale one does not soon
// name a new object. The returned reference is to the stored record, so the caller can fill in its
// properties directly.
HALObjectRecord& HALPropertyStore::add(AudioClassID classID, AudioClassID baseClassID, AudioObjectID owner)
{
    HALObjectRecord record;
    record.id = m_nextID++;
    record.classID = classID;
    record.baseClassID = baseClassID;
    record.owner = owner;
    return m_objects.emplace(record.id, std::move(record)).first->second;
}

void HALPropertyStore::erase(AudioObjectID id)
{
    if (id != kAudioObjectSystemObject)
        m_objects.erase(id);
}

// Null when there is no such object. The pointer refers into the store and must not be used after
// the object is erased.
HALObjectRecord* HALPropertyStore::object(AudioObjectID id)
{
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : &it->second;
}

const HALObjectRecord* HALPropertyStore::object(AudioObjectID id) const
{
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : &it->second;
}

StoredProperty* HALPropertyStore::find(AudioObjectID id, const AudioObjectPropertyAddress& address)
{
    // Shares the const lookup; casting the const away is valid because this overload runs on a
    // non-const store.
    return const_cast<StoredProperty*>(std::as_const(*this).find(id, address));
}

const StoredProperty* HALPropertyStore::find(AudioObjectID id, const AudioObjectPropertyAddress& address) const
{
    const HALObjectRecord* record = object(id);
    if (!record)
        return nullptr;
    auto it = record->properties.find(PropertyKey::of(address));
    if (it != record->properties.end())
        return &it->second;
    if (address.mScope != kAudioObjectPropertyScopeGlobal) {
        // A scoped request falls back to the global entry, but only for the same element: output
        // scope, element 1 is not answered by global element 0. A global request never falls back
        // to a scoped entry.
        it = record->properties.find({address.mSelector, kAudioObjectPropertyScopeGlobal, address.mElement});
        if (it != record->properties.end())
            return &it->second;
    }
    return nullptr;
}

std::vector<AudioObjectID> HALPropertyStore::objectsOfClass(std::initializer_list<AudioClassID> classes) const
{
    std::vector<AudioObjectID> ids;
    for (const auto& [id, record] : m_objects) {
        // Matching the base class too lets a query for a general class find objects of its
        // subclasses. Only one level is checked, and an object matching both ways is listed once.
        if (std::find(classes.begin(), classes.end(), record.classID) != classes.end()
            || std::find(classes.begin(), classes.end(), record.baseClassID) != classes.end())
            ids.push_back(id);
    }
    return ids;
}

std::vector<AudioObjectID> HALPropertyStore::objectsOwnedBy(AudioObjectID owner) const
{
    std::vector<AudioObjectID> ids;
    for (const auto& [id, record] : m_objects) {
        // The identifier check keeps an object recorded as its own owner out of its own list.
        if (record.owner == owner && id != owner)
            ids.push_back(id);
    }
    return ids;
}

StoredProperty HALPropertyStore::scalar(UInt32 value, bool settable)
{
    return record(value, settable);
}

StoredProperty HALPropertyStore::float32(Float32 value, bool settable)
{
    return record(value, settable);
}

StoredProperty HALPropertyStore::float64(Float64 value, bool settable)
{
    return record(value, settable);
}

// Text is stored as an object, not as bytes, so readers such as `HAL::uidOf` must look in
// `object`.
StoredProperty HALPropertyStore::string(const std::string& text, bool settable)
{
    return object(foundation::Value(text), settable);
}

// Setting `object` is what marks the value as not raw; readers of bytes test it first and turn
// such a property away.
StoredProperty HALPropertyStore::object(foundation::Value value, bool settable)
{
    StoredProperty property;
    property.object = std::move(value);
    property.settable = settable;
    return property;
}

StoredProperty HALPropertyStore::uint32Array(const std::vector<UInt32>& values)
{
    return records(values);
}

} // namespace platform::coreaudio
