// HDXPropertyListener: one registration of a callable for changes of one HAL property address.
#pragma once

#include "platform/CoreAudio/AudioHardware.h"

#include <functional>
#include <memory>

// Notifications run on the listener's queue (on the HAL's notification
// thread when it has none) and reach a target held weakly: a notification
// that finds the listener or its target gone is dropped. start() and stop()
// are not locked: the owner calls them from one thread or its own serial
// queue. Destroying a started listener unregisters it.
class HDXPropertyListener : public std::enable_shared_from_this<HDXPropertyListener> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // One call per changed address.
    using Block = std::function<void(const std::shared_ptr<void>& target, const AudioObjectPropertyAddress* address)>;
    // One call per notification with all its addresses.
    using MultiBlock = std::function<void(const std::shared_ptr<void>& target, UInt32 count, const AudioObjectPropertyAddress* addresses)>;

    static std::shared_ptr<HDXPropertyListener> create(AudioObjectID objectID, const AudioObjectPropertyAddress* address,
        dispatch_queue_t queue, std::weak_ptr<void> target, Block block);
    static std::shared_ptr<HDXPropertyListener> create(AudioObjectID objectID, const AudioObjectPropertyAddress* address,
        dispatch_queue_t queue, std::weak_ptr<void> target, MultiBlock block);

    HDXPropertyListener(PassKey, AudioObjectID objectID, const AudioObjectPropertyAddress* address, dispatch_queue_t queue,
        std::weak_ptr<void> target, int32_t type);
    ~HDXPropertyListener();

    // Registers with the HAL; does nothing while started. Returns the listener.
    std::shared_ptr<HDXPropertyListener> start();
    // Unregisters; does nothing while stopped.
    void stop();
    bool isStarted() const { return m_listener != nullptr; }

    AudioObjectID objectID() const { return m_objectID; }
    const AudioObjectPropertyAddress& addr() const { return m_addr; }

private:
    void deliver(UInt32 count, const AudioObjectPropertyAddress* addresses);

    const dispatch_queue_t m_queue;
    const std::weak_ptr<void> m_target;
    const int32_t m_type;
    Block m_block;
    MultiBlock m_multiblock;
    AudioObjectPropertyListenerBlock m_listener;   // Registered with the HAL while started.
    const AudioObjectID m_objectID;
    const AudioObjectPropertyAddress m_addr;
};
