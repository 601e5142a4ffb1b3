// HALListenerRegistry: property listeners of the simulated HAL and the delivery of notifications.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::dispatch {
class Queue;
}

namespace platform::coreaudio {

// Any thread. A notification goes to every registration on its object whose
// address matches one of the changed addresses (selector, scope and element
// each equal or wildcard); each registration gets its matching addresses in
// one call, in the order they changed. Function listeners and block listeners
// without a queue run on the HAL's own notification queue, never on the
// thread that changed the property; a block with a queue runs on that queue.
// A registration removed before its call runs is not called.
//
// Each registration has a token, unique in the registry, so that one kept in
// another process (the audio-system server's mirror of a client's) can name
// it: `deliver` calls that registration alone, as `notify` would have.
class HALListenerRegistry {
public:
    using Token = uint64_t;
    // Runs on the thread that notifies, with the matching addresses; it must not block.
    using Forwarder = std::function<void(AudioObjectID, const std::vector<AudioObjectPropertyAddress>&)>;

    HALListenerRegistry();
    ~HALListenerRegistry();

    // `token`, when given, receives the registration's (or the removed one's) token.
    OSStatus add(AudioObjectID objectID, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc, void* clientData,
        Token* token = nullptr);
    OSStatus remove(AudioObjectID objectID, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc, void* clientData,
        Token* token = nullptr);
    OSStatus addBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address, std::shared_ptr<dispatch::Queue> queue,
        AudioObjectPropertyListenerBlock block, Token* token = nullptr);
    OSStatus removeBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address, const std::shared_ptr<dispatch::Queue>& queue,
        const AudioObjectPropertyListenerBlock& block, Token* token = nullptr);
    // A registration that passes its notifications on at once, on the
    // notifying thread, rather than calling anything on a queue.
    Token addForwarder(AudioObjectID objectID, const AudioObjectPropertyAddress& address, Forwarder forwarder);
    // False when no registration has the token.
    bool removeToken(Token token);

    // What one registration listens to, under its token.
    struct Listened {
        Token token = 0;
        AudioObjectID objectID = 0;
        AudioObjectPropertyAddress address {};
    };
    // Moves every registration of `from` here, each under a token of this
    // registry's own, and says what each listens to, in the order they were
    // made; `from` keeps none, so a removal through it finds nothing.
    std::vector<Listened> takeAll(HALListenerRegistry& from);

    void notify(AudioObjectID objectID, const std::vector<AudioObjectPropertyAddress>& addresses);
    // Calls the registration `token` with `addresses` as notify() would; nothing when it has gone.
    void deliver(Token token, const std::vector<AudioObjectPropertyAddress>& addresses);

    // Registrations on `objectID` (0: on any object), for tests.
    size_t count(AudioObjectID objectID = 0) const;
    // Returns once what the notification queue was given before has run.
    void settle();
    // The queue that serves function listeners and queue-less blocks.
    const std::shared_ptr<dispatch::Queue>& notificationQueue() const { return m_notificationQueue; }

    static bool matches(const AudioObjectPropertyAddress& registered, const AudioObjectPropertyAddress& changed);

private:
    struct Registration {
        Token token = 0;
        AudioObjectID objectID = 0;
        AudioObjectPropertyAddress address;
        AudioObjectPropertyListenerProc proc = nullptr;
        void* clientData = nullptr;
        std::shared_ptr<dispatch::Queue> queue;
        AudioObjectPropertyListenerBlock block;
        Forwarder forwarder;
        std::atomic<bool> registered {true};
    };

    Token addLocked(std::shared_ptr<Registration> registration);
    void schedule(std::shared_ptr<Registration> registration, std::vector<AudioObjectPropertyAddress> addresses);

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<Registration>> m_registrations;   // Guarded by m_lock.
    Token m_lastToken = 0;                                        // Guarded by m_lock.
    const std::shared_ptr<dispatch::Queue> m_notificationQueue;
};

} // namespace platform::coreaudio
