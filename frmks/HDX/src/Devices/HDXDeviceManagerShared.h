// HDXDeviceManagerShared: the device manager's process-wide state, made once and never destroyed.
#pragma once

#include "HDXSynchronization.h"
#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Dispatch/Queue.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class HDXDeviceManager;

struct HDXDeviceManagerShared {
    // The manager lock: every record, set and held default of the manager.
    std::recursive_mutex lock;
    const std::shared_ptr<platform::dispatch::Queue> queue = platform::dispatch::Queue::createSerial("HDXDeviceManager");
    const std::shared_ptr<platform::dispatch::Queue> defaultIDQueue
        = platform::dispatch::Queue::createSerial("HDXDeviceManager.defaultDeviceIDs");
    // Guards the cache only; taken alone or inside the manager lock, never around it.
    HDXLock defaultIDLock {"HDXDeviceManager.defaultDeviceIDs"};
    std::array<AudioObjectID, 3> defaultIDs {};   // Guarded by defaultIDLock.
    bool defaultIDsFilled = false;                // Guarded by defaultIDLock.
    // Its own lock, so that asking for the manager never waits for a pass.
    std::mutex singletonLock;
    std::shared_ptr<HDXDeviceManager> singleton;   // Guarded by singletonLock.
    // Set once the singleton has finished starting; until then callers wait for the manager lock.
    std::atomic<bool> ready {false};

    static HDXDeviceManagerShared& get();
};
