// HALListenerRegistry: property listeners of the simulated HAL and the delivery of notifications.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <atomic>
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
class HALListenerRegistry {
public:
    HALListenerRegistry();
    ~HALListenerRegistry();

    OSStatus add(AudioObjectID objectID, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc, void* clientData);
    OSStatus remove(AudioObjectID objectID, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc, void* clientData);
    OSStatus addBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address, std::shared_ptr<dispatch::Queue> queue,
        AudioObjectPropertyListenerBlock block);
    OSStatus removeBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address, const std::shared_ptr<dispatch::Queue>& queue,
        const AudioObjectPropertyListenerBlock& block);

    void notify(AudioObjectID objectID, const std::vector<AudioObjectPropertyAddress>& addresses);

    // Registrations on `objectID` (0: on any object), for tests.
    size_t count(AudioObjectID objectID = 0) const;
    // The queue that serves function listeners and queue-less blocks.
    const std::shared_ptr<dispatch::Queue>& notificationQueue() const { return m_notificationQueue; }

    static bool matches(const AudioObjectPropertyAddress& registered, const AudioObjectPropertyAddress& changed);

private:
    struct Registration {
        AudioObjectID objectID = 0;
        AudioObjectPropertyAddress address;
        AudioObjectPropertyListenerProc proc = nullptr;
        void* clientData = nullptr;
        std::shared_ptr<dispatch::Queue> queue;
        AudioObjectPropertyListenerBlock block;
        std::atomic<bool> registered {true};
    };

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<Registration>> m_registrations;   // Guarded by m_lock.
    const std::shared_ptr<dispatch::Queue> m_notificationQueue;
};

} // namespace platform::coreaudio
