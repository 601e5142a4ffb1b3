// HDXAudioHALAssertion: keeps an empty IO procedure running on the routing driver's clock device while audio runs on timers.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class HDXDispatchQueue;
class HDXDispatchTimer;
class HDXPropertyListener;

// One shared instance. The timer-driven IO of the session services reports
// each start and stop of its timer; the assertion runs the procedure while a
// timer runs and lets it go 10 seconds after the last one stopped. It follows
// the device list and the audio server's restart so that it moves with the
// clock device. Every operation posts onto the private serial queue
// "HDXAudioHALAssertion", where all state lives, and returns at once.
class HDXAudioHALAssertion : public std::enable_shared_from_this<HDXAudioHALAssertion> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static const std::shared_ptr<HDXAudioHALAssertion>& sharedAudioHALAssertion();
    // The class operations of the shared instance.
    static void timerDidStart();
    // Must balance timerDidStart(): a stop with no timer running ends the process.
    static void timerDidStop();
    // For good: later starts are ignored.
    static void disable();

    // A separate instance, for those that keep their own.
    static std::shared_ptr<HDXAudioHALAssertion> create();
    explicit HDXAudioHALAssertion(PassKey);
    ~HDXAudioHALAssertion();

    void _timerDidStart();
    void _timerDidStop();
    void _disable();

    // Read on the queue, for whoever must know: the device the procedure runs
    // on (0 when it does not run), and the running timers.
    AudioObjectID runningDeviceID() const;
    uint64_t timerCount() const;

    const std::string& deviceUID() const { return m_deviceUID; }
    const std::shared_ptr<HDXDispatchQueue>& queue() const { return m_queue; }
    std::string description() const;

private:
    // All below run on m_queue.
    void update();
    void start();
    void stop();
    void restarted();

    const std::shared_ptr<HDXDispatchQueue> m_queue;
    const std::string m_deviceUID;
    std::shared_ptr<HDXDispatchTimer> m_releaseTimer;
    std::shared_ptr<HDXPropertyListener> m_deviceListListener;
    std::shared_ptr<HDXPropertyListener> m_restartListener;
    uint64_t m_timerCount = 0;
    AudioObjectID m_deviceID = 0;
    AudioDeviceIOProcID m_procID = nullptr;
    bool m_loggedNoDevice = false;
    bool m_disabled = false;
};
