// TNAudioMediaKeyListener: the volume, mute and brightness keys caught system-wide by two event taps.
#pragma once

// Two taps (the HID stream, and the login-window process) are served by the
// thread "TNAudioMediaKeyListener"; volume and mute keys go to the delegate on
// the main queue and are swallowed, brightness keys are reported and passed
// on, and from release 15 the HID tap carries out the screen-lock and sleep
// requests itself. A health check every 5 s rebuilds taps the window server
// disabled and, with "TNAudioPrioritySuperVolumeKeys", keeps the HID tap at
// the head of the chain. While System Settings is frontmost the class polls
// the Accessibility trust and announces its changes.
//
// Threads: setEnabled(), cleanup(), restart() and the checks on the main
// thread (the owner may switch it from the thread its subscriptions deliver
// on, one at a time); tapEventCallback() on the tap thread. The listener has
// no teardown of its own: switch it off before letting it go.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/System/EventTap.h"

namespace platform::dispatch {
class RunLoopTimer;
class Thread;
}
namespace platform::observation {
struct Notification;
}

inline constexpr const char* TNAudioPrioritySuperVolumeKeysPreferenceKey = "TNAudioPrioritySuperVolumeKeys";
inline constexpr const char* TNAudioMediaKeyListenerPermissionsChangedNotification = "TNAudioMediaKeyListenerPermissionsChangedNotification";
inline constexpr const char* TNAudioMediaKeyListenerThreadName = "TNAudioMediaKeyListener";
inline constexpr const char* TNAudioSystemSettingsBundleID = "com.apple.systempreferences";
inline constexpr const char* TNAudioLoginWindowBundleID = "com.apple.loginwindow";

// Which tap saw the key.
using TNAudioMediaKeyEventSource = uintptr_t;
inline constexpr TNAudioMediaKeyEventSource TNAudioMediaKeyEventSourceHID = 0;
inline constexpr TNAudioMediaKeyEventSource TNAudioMediaKeyEventSourceLoginWindow = 1;

// Key codes the delegate hears.
inline constexpr int32_t TNAudioMediaKeyVolumeUp = 0;
inline constexpr int32_t TNAudioMediaKeyVolumeDown = 1;
inline constexpr int32_t TNAudioMediaKeyBrightnessUp = 2;
inline constexpr int32_t TNAudioMediaKeyBrightnessDown = 3;
inline constexpr int32_t TNAudioMediaKeyMute = 7;

class TNAudioMediaKeyListenerDelegate {
public:
    virtual ~TNAudioMediaKeyListenerDelegate() = default;
    // Main thread. `state` true for a key down.
    virtual void mediaKeyEvent(int32_t keyCode, bool state, bool repeat, TNAudioMediaKeyEventSource source) = 0;
};

class TNAudioMediaKeyListener : public std::enable_shared_from_this<TNAudioMediaKeyListener> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Off, without a delegate. Loads the class (load()) on first use.
    static std::shared_ptr<TNAudioMediaKeyListener> create();
    explicit TNAudioMediaKeyListener(PassKey);
    ~TNAudioMediaKeyListener();

    // Class-wide. load() once per process: follows the activation of
    // applications on the workspace's centre to poll the trust.
    static void load();
    static bool hasPrivileges();
    // Shows the application controller's Accessibility window when untrusted.
    static void requestPrivileges();
    static void systemPrefsWindowActive(const platform::observation::Notification& notification);
    static void setPollingPrivileges(bool polling);
    static bool pollingPrivileges();
    static void timerFired();

    // Both taps exist and the window server has both enabled.
    bool enabled() const;
    void setEnabled(bool enabled);
    void cleanup();
    void restart();
    void checkHealth();
    void ensureIsHeadTap();
    void startHealthCheckPolling();
    void stopHealthCheckPolling();
    bool highPriorityTap() const;

    // Tap thread: the event to pass on, or null to swallow it.
    std::shared_ptr<platform::system::Event> tapEventCallback(platform::system::EventTapProxy proxy, uint32_t type,
        const std::shared_ptr<platform::system::Event>& event, TNAudioMediaKeyEventSource source);
    // Posts one key to the delegate on the main queue.
    void handleAndReleaseMediaKeyEvent(int32_t keyCode, bool state, bool repeat, TNAudioMediaKeyEventSource source);

    std::shared_ptr<TNAudioMediaKeyListenerDelegate> delegate() const;
    // Held weakly.
    void setDelegate(std::weak_ptr<TNAudioMediaKeyListenerDelegate> delegate);

    // The screen-lock and sleep requests, on the main queue.
    static void lockScreen();
    static void sleepNow();
    // Lets go of the login framework, so that the next lock loads it again (tests). Main queue.
    static void forgetLoginFramework();

    // What the tap thread and cleanup() share: the thread's run loop, handed
    // over under a lock so that a cleanup that comes first keeps the thread
    // from ever adding its sources.
    struct TapThread;

private:
    void eventTapThread(const std::shared_ptr<TapThread>& tapThread);
    bool handleAuxiliaryKey(uint32_t data1, uint64_t flags, TNAudioMediaKeyEventSource source);
    bool handleOtherSystemEvent(const platform::system::Event& event, uint32_t subtype, TNAudioMediaKeyEventSource source);

    std::shared_ptr<platform::system::EventTapPort> m_eventPortLoginWindow;
    std::shared_ptr<platform::system::EventTapPort> m_eventPortHID;
    std::shared_ptr<TapThread> m_tapThread;
    std::shared_ptr<platform::system::EventTapRunLoopSource> m_eventPortSourceLoginWindow;
    std::shared_ptr<platform::system::EventTapRunLoopSource> m_eventPortSourceHID;
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_pollEnabled;
    bool m_gotKeyDown = false;   // Tap thread only.
    mutable std::mutex m_delegateMutex;
    std::weak_ptr<TNAudioMediaKeyListenerDelegate> m_delegate;   // Guarded by m_delegateMutex.
};
