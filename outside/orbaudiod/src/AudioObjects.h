// orbaudiod: the daemon's reads of the audio system's objects.
#pragma once

#include "platform/CoreAudio/AudioHardware.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orbaudiod {

// Why a read of an object did not give its value. The two ask for opposite
// answers: an object that went between the list naming it and the read (a
// process that ended, as clients do all the time) is one fewer, while an
// audio system that does not answer (its server killed, the next one not
// joined yet) says nothing of what it holds, and whoever took that for no
// object would end what the next server lists again.
enum class ReadFailure {
    Gone,          // "!obj": the object no longer exists
    NotAnswering,  // "stop", or any other answer that is no value of a live object
};
ReadFailure readFailureOf(OSStatus status);

// A value read, or why there is none.
template<typename T>
class Read {
public:
    Read(T value) : m_storage(std::in_place_index<0>, std::move(value)) { }
    Read(ReadFailure failure) : m_storage(std::in_place_index<1>, failure) { }

    bool ok() const { return m_storage.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& operator*() const& { return std::get<0>(m_storage); }
    T& operator*() & { return std::get<0>(m_storage); }
    const T* operator->() const { return &std::get<0>(m_storage); }
    ReadFailure failure() const { return std::get<1>(m_storage); }

private:
    std::variant<T, ReadFailure> m_storage;
};

// What several reads of one object say together: nothing when each read, else
// NotAnswering when any did not answer (an audio system that does not answer
// says nothing of whether the object went), else Gone.
template<typename... T>
std::optional<ReadFailure> failureOf(const Read<T>&... reads)
{
    const std::optional<ReadFailure> each[] = {reads.ok() ? std::optional<ReadFailure>() : std::optional(reads.failure())...};
    std::optional<ReadFailure> failure;
    for (const std::optional<ReadFailure>& one : each) {
        if (one && failure != ReadFailure::NotAnswering)
            failure = one;
    }
    return failure;
}

// Reads go through the C functions, so that a daemon on the shared audio
// system reads the server's world as every other process does.

// The objects of a list property of `object` in `scope`; empty when it has
// none, and when it does not read.
std::vector<AudioObjectID> objectsOf(AudioObjectID object, AudioObjectPropertySelector selector,
    AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal);
// The same list, or why it does not read.
Read<std::vector<AudioObjectID>> readObjectsOf(AudioObjectID object, AudioObjectPropertySelector selector,
    AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal);
// A 32-bit global property (a pid, a running flag).
Read<UInt32> readScalarOf(AudioObjectID object, AudioObjectPropertySelector selector);
// A string-valued global property (a bundle identifier); empty when it holds no string.
Read<std::string> readStringOf(AudioObjectID object, AudioObjectPropertySelector selector);

} // namespace orbaudiod
