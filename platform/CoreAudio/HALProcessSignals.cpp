// HAL: what the simulated processes play, and the lookups the playback and run-time aggregates read.
#include "platform/CoreAudio/HAL.h"

#include "platform/CoreAudio/HALPlayback.h"

#include <cstring>

namespace platform::coreaudio {

// Stores a process's signal and answers the property lookups that playback depends on, each under
// the HAL's lock. Queries return copies, so callers can use the results after the lock is
// released, though the objects may have changed by then. Missing or wrongly shaped properties give
// an empty result or 0 rather than an error.
bool HAL::setProcessSignal(AudioObjectID process, ProcessSignal signal)
{
    std::lock_guard lock(m_lock);
    const HALObjectRecord* object = m_store.object(process);
    if (!object || object->classID != kAudioProcessClassID)
        return false;
    // Called with the HAL's lock still held, so the class check stays true while the signal is
    // stored; the playback's lock is taken inside it, in that order.
    m_playback->setSignal(process, std::move(signal));
    return true;
}

std::vector<AudioObjectID> HAL::processes() const
{
    std::lock_guard lock(m_lock);
    return m_store.objectsOfClass({kAudioProcessClassID});
}

// Returns one channel count per buffer of the stored stream layout, in stream order. Streams with
// 0 channels are kept so that positions still match stream indexes.
std::vector<UInt32> HAL::streamChannels(AudioObjectID device, bool input) const
{
    std::lock_guard lock(m_lock);
    std::vector<UInt32> channels;
    const StoredProperty* layout
        = m_store.find(device, {kFourCC("slay"), input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, 0});
    if (!layout || layout->object || layout->bytes.size() < kAudioBufferListHeaderSize)
        return channels;
    UInt32 count;
    std::memcpy(&count, layout->bytes.data(), sizeof count);
    for (UInt32 index = 0; index < count; ++index) {
        const size_t offset = kAudioBufferListHeaderSize + size_t(index) * sizeof(AudioBuffer);
        // The stored count is not relied on beyond the bytes present: a count of 3 with room for
        // two buffers yields two entries.
        if (offset + sizeof(AudioBuffer) > layout->bytes.size())
            break;
        AudioBuffer buffer;
        std::memcpy(&buffer, layout->bytes.data() + offset, sizeof buffer);
        channels.push_back(buffer.mNumberChannels);
    }
    return channels;
}

std::string HAL::uidOf(AudioObjectID object) const
{
    std::lock_guard lock(m_lock);
    const StoredProperty* property = m_store.find(object, {kFourCC("uid "), kAudioObjectPropertyScopeGlobal, 0});
    if (property && property->object && property->object->string())
        return *property->object->string();
    return {};
}

std::vector<AudioObjectID> HAL::taps() const
{
    std::lock_guard lock(m_lock);
    return m_store.objectsOfClass({kAudioTapClassID});
}

AudioObjectID HAL::tapForUID(std::string_view uid) const
{
    std::lock_guard lock(m_lock);
    return objectWithStringLocked(kAudioTapClassID, kFourCC("tuid"), uid);
}

// Expects `m_lock` to be held, as it takes no lock itself. The first match in the store's order
// wins, and 0 means none.
AudioObjectID HAL::objectWithStringLocked(AudioClassID classID, AudioObjectPropertySelector selector, std::string_view value) const
{
    for (AudioObjectID object : m_store.objectsOfClass({classID})) {
        const StoredProperty* property = m_store.find(object, {selector, kAudioObjectPropertyScopeGlobal, 0});
        if (property && property->object && property->object->string() && *property->object->string() == value)
            return object;
    }
    return 0;
}

std::vector<UInt32> HAL::uint32Array(AudioObjectID objectID, const AudioObjectPropertyAddress& address) const
{
    std::lock_guard lock(m_lock);
    const StoredProperty* property = m_store.find(objectID, address);
    std::vector<UInt32> values;
    if (!property || property->object)
        return values;
    // Trailing bytes that do not fill a value are dropped: 10 bytes give two values.
    values.resize(property->bytes.size() / sizeof(UInt32));
    if (!values.empty())
        std::memcpy(values.data(), property->bytes.data(), values.size() * sizeof(UInt32));
    return values;
}

} // namespace platform::coreaudio
