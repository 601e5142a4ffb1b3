// TNAudioMediaKeyListener: the taps, their thread, the reading of each event and the health check.
#include "TNAudioMediaKeyListener.h"

#include "TNAudioMediaKeyEvent.h"
#include "TNAudioStandardDefaults.h"

#include "MWOperatingSystem.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/ThreadRecord.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/System/RunningApplications.h"

#include <cstdio>
#include <utility>

#include <unistd.h>

using namespace std::chrono_literals;
using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::dispatch::RunLoop;
using platform::dispatch::RunLoopTimer;
using platform::foundation::systemLog;
using platform::system::Event;
using platform::system::EventTapPlacement;
using platform::system::EventTaps;

namespace {

constexpr uint64_t kTapMask = 0x4400;                 // Key down (10) and system-defined (14).
// Command 0x100000, Option 0x80000 and 0x20000 for Shift. handleAuxiliaryKey() masks with this and
// compares with kOption: flags of 0x80000 match and the key is left to the system, while Option
// with Shift gives 0xA0000, does not match and goes on to the delegate.
constexpr uint64_t kCommandOptionShift = 0x1A0000;
constexpr uint64_t kOption = 0x80000;
constexpr uint64_t kCommand = 0x100000;
constexpr platform::dispatch::Duration kHealthCheckInterval = 5s;
constexpr size_t kTapListRoom = 128;

// userInfo is the raw listener pointer given by setEnabled(). This function and the next differ
// only in the source they add, which is how the shared callback tells the taps apart.
std::shared_ptr<Event> tapEventCallbackHID(platform::system::EventTapProxy proxy, uint32_t type,
    const std::shared_ptr<Event>& event, void* userInfo)
{
    return static_cast<TNAudioMediaKeyListener*>(userInfo)->tapEventCallback(proxy, type, event, TNAudioMediaKeyEventSourceHID);
}

std::shared_ptr<Event> tapEventCallbackWindow(platform::system::EventTapProxy proxy, uint32_t type,
    const std::shared_ptr<Event>& event, void* userInfo)
{
    return static_cast<TNAudioMediaKeyListener*>(userInfo)->tapEventCallback(proxy, type, event, TNAudioMediaKeyEventSourceLoginWindow);
}

pid_t loginWindowPid()
{
    // The first match wins; 0 stands for no login window in the list.
    for (const auto& application : platform::system::RunningApplications::shared()->applications()) {
        if (application.bundleIdentifier == TNAudioLoginWindowBundleID)
            return application.pid;
    }
    return 0;
}

} // namespace

// Held by both m_tapThread and the thread's closure, so the mutex and the flag outlive whichever
// side lets go first.
struct TNAudioMediaKeyListener::TapThread {
    std::mutex mutex;
    RunLoop* loop = nullptr;      // Guarded by mutex: set while the thread runs it.
    bool stopped = false;         // Guarded by mutex: cleanup() came.
    // The thread's own references, set before it starts: a cleanup meanwhile releases the listener's.
    std::shared_ptr<platform::system::EventTapRunLoopSource> sourceLoginWindow;
    std::shared_ptr<platform::system::EventTapRunLoopSource> sourceHID;
    std::unique_ptr<platform::dispatch::Thread> thread;   // The listener's side only.
};

std::shared_ptr<TNAudioMediaKeyListener> TNAudioMediaKeyListener::create()
{
    // The trust observer is in place before the first listener exists.
    load();
    return std::make_shared<TNAudioMediaKeyListener>(PassKey());
}

TNAudioMediaKeyListener::TNAudioMediaKeyListener(PassKey) { }

TNAudioMediaKeyListener::~TNAudioMediaKeyListener() = default;

bool TNAudioMediaKeyListener::enabled() const
{
    // Asks the window server each time instead of keeping a flag. False can therefore also mean
    // that ports are still held but one of them was disabled, which is the case checkHealth()
    // looks for.
    auto& taps = EventTaps::shared();
    return m_eventPortLoginWindow && m_eventPortHID && taps.isEnabled(m_eventPortLoginWindow) && taps.isEnabled(m_eventPortHID);
}

// Switching on goes through ports, run loop sources, thread and health check in that order, and a
// failure on the way undoes the earlier steps through cleanup(). Without the Accessibility trust
// it returns with nothing created.
void TNAudioMediaKeyListener::setEnabled(bool enable)
{
    if (!enable) {
        if (enabled()) {
            systemLog("TNAudioMediaKeyListener: setEnabled:NO");
            cleanup();
        }
        return;
    }
    if (enabled() || !hasPrivileges())
        return;
    systemLog("TNAudioMediaKeyListener: setEnabled:YES");
    const pid_t loginWindow = loginWindowPid();
    auto& taps = EventTaps::shared();
    // The callbacks get `this` unowned; the thread's closure below is what keeps the listener
    // alive while they can run.
    m_eventPortHID = taps.createTap(platform::system::EventTapLocation::HID,
        highPriorityTap() ? EventTapPlacement::HeadInsert : EventTapPlacement::TailAppend,
        platform::system::EventTapOptions::Default, kTapMask, tapEventCallbackHID, this);
    m_eventPortLoginWindow = taps.createTapForPid(loginWindow, EventTapPlacement::HeadInsert,
        platform::system::EventTapOptions::Default, kTapMask, tapEventCallbackWindow, this);
    // One tap alone is not kept: cleanup() drops the one that was made. It can be called this
    // early because it skips a thread and a timer that do not exist yet.
    if (!m_eventPortHID || !m_eventPortLoginWindow) {
        systemLog("TNAudioMediaKeyListener: CGEventTapCreate FAILED");
        cleanup();
        return;
    }
    // Only created here; eventTapThread() schedules both on its own run loop, so the callbacks run
    // there and not on the main thread.
    m_eventPortSourceLoginWindow = taps.createRunLoopSource(m_eventPortLoginWindow, 0);
    m_eventPortSourceHID = taps.createRunLoopSource(m_eventPortHID, 0);
    if (!m_eventPortSourceLoginWindow || !m_eventPortSourceHID) {
        systemLog("TNAudioMediaKeyListener: CFMachPortCreateRunLoopSource FAILED");
        cleanup();
        return;
    }
    auto tapThread = std::make_shared<TapThread>();
    tapThread->sourceLoginWindow = m_eventPortSourceLoginWindow;
    tapThread->sourceHID = m_eventPortSourceHID;
    m_tapThread = tapThread;
    // The closure owns the listener, which in turn owns the thread through m_tapThread. cleanup()
    // breaks that cycle, so dropping the last outside reference alone does not end the thread.
    tapThread->thread = platform::dispatch::Thread::start(TNAudioMediaKeyListenerThreadName,
        [self = shared_from_this(), tapThread] { self->eventTapThread(tapThread); });
    startHealthCheckPolling();
}

void TNAudioMediaKeyListener::eventTapThread(const std::shared_ptr<TapThread>& tapThread)
{
    const auto& sourceLoginWindow = tapThread->sourceLoginWindow;
    const auto& sourceHID = tapThread->sourceHID;
    // Lives on this thread's stack, so tapThread->loop is valid only until this function returns.
    RunLoop loop(&platform::dispatch::currentThread());
    {
        std::lock_guard lock(tapThread->mutex);
        // cleanup() got the lock first: nothing has been scheduled, so there is nothing to undo.
        if (tapThread->stopped)
            return;
        tapThread->loop = &loop;
        sourceLoginWindow->schedule(loop, RunLoop::kCommonModes);
        sourceHID->schedule(loop, RunLoop::kCommonModes);
    }
    // Runs without the lock, since cleanup() needs it to reach stop(); holding it here would
    // deadlock the two.
    loop.run();
    // Taken again so that cleanup() either stops a loop that still exists or finds null. The lock
    // is released before the loop is destroyed, but by then the pointer has been cleared.
    std::lock_guard lock(tapThread->mutex);
    sourceLoginWindow->unschedule();
    sourceHID->unschedule();
    tapThread->loop = nullptr;
}

// The order matters: the timer goes first so that no check starts a rebuild, then the thread is
// stopped and joined, and only then are the ports invalidated, when no callback can be using them.
// The join means this must not be called on the tap thread, which would wait for itself. The
// members are emptied as they are used, so a second call finds no thread to join.
void TNAudioMediaKeyListener::cleanup()
{
    systemLog("TNAudioMediaKeyListener: Cleaning Up");
    stopHealthCheckPolling();
    if (auto tapThread = std::exchange(m_tapThread, nullptr)) {
        {
            std::lock_guard lock(tapThread->mutex);
            tapThread->stopped = true;
            if (tapThread->loop)
                tapThread->loop->stop();
        }
        // Stopped (or never to start): it ends at once.
        tapThread->thread->join();
    }
    auto& taps = EventTaps::shared();
    taps.invalidate(std::exchange(m_eventPortLoginWindow, nullptr));
    taps.invalidate(std::exchange(m_eventPortHID, nullptr));
    m_eventPortSourceLoginWindow = nullptr;
    m_eventPortSourceHID = nullptr;
}

void TNAudioMediaKeyListener::restart()
{
    systemLog("TNAudioMediaKeyListener: event tap reset");
    // Read before the switch-off, which makes it false. A listener that was off stays off.
    const bool wasEnabled = enabled();
    setEnabled(false);
    if (wasEnabled)
        setEnabled(true);
}

void TNAudioMediaKeyListener::startHealthCheckPolling()
{
    // Replaces a running timer, so there is one health check at a time.
    stopHealthCheckPolling();
    m_pollEnabled = RunLoopTimer::create(MonotonicClock::now() + kHealthCheckInterval, kHealthCheckInterval,
        [weak = weak_from_this()](RunLoopTimer&) {
            if (auto self = weak.lock())
                self->checkHealth();
        });
    RunLoop::main().addTimer(m_pollEnabled, RunLoop::kCommonModes);
}

void TNAudioMediaKeyListener::stopHealthCheckPolling()
{
    if (auto timer = std::exchange(m_pollEnabled, nullptr))
        timer->invalidate();
}

// Runs on each tick of the health timer.
void TNAudioMediaKeyListener::checkHealth()
{
    if (!enabled()) {
        systemLog("TNAudioMediaKeyListener:- Event Tap Failed: Resetting");
        // setEnabled(false) would do nothing here, as enabled() is already false, so the old ports
        // and thread are released directly. This also stops the timer that is calling;
        // setEnabled(true) starts a new one if the taps come up. If it gives up, for instance
        // because the trust is gone, no health check remains and a later setEnabled(true) has to
        // start everything again.
        cleanup();
        setEnabled(true);
    }
    if (highPriorityTap())
        ensureIsHeadTap();
}

void TNAudioMediaKeyListener::ensureIsHeadTap()
{
    const auto list = EventTaps::shared().tapList(kTapListRoom);
    // An empty list tells nothing about the order: leave the taps as they are.
    if (list.empty() || list.front().tappingProcess == getpid())
        return;
    systemLog("TNAudioMediaKeyListener: Event tap is not first in queue. Resetting...");
    restart();
}

bool TNAudioMediaKeyListener::highPriorityTap() const
{
    // Read afresh on each call: a change reaches the order check at the next tick, and the
    // placement when the taps are next created.
    return TNAudioDefaultsBool(TNAudioPrioritySuperVolumeKeysPreferenceKey);
}

std::shared_ptr<Event> TNAudioMediaKeyListener::tapEventCallback(platform::system::EventTapProxy, uint32_t type,
    const std::shared_ptr<Event>& event, TNAudioMediaKeyEventSource source)
{
    using namespace platform::system;
    // Other event types go back untouched before their data is read.
    if (type != kEventKeyDown && type != kEventKeyUp && type != kEventSystemDefined)
        return event;
    const std::vector<uint8_t> data = event->createData();
    // An event too short to read is passed on, never swallowed.
    const auto words = TNAudioReadFlattenedEvent(data);
    if (!words)
        return event;
    if (words->subtype == static_cast<uint32_t>(kSystemDefinedAuxControlButtons))
        return handleAuxiliaryKey(words->data1, event->flags(), source) ? nullptr : event;
    return handleOtherSystemEvent(*event, words->subtype, source) ? nullptr : event;
}

// True to swallow the event.
bool TNAudioMediaKeyListener::handleAuxiliaryKey(uint32_t data1, uint64_t flags, TNAudioMediaKeyEventSource source)
{
    // Option with a volume key is the system's (its sound settings shortcut); Control does not count.
    if ((flags & kCommandOptionShift) == kOption)
        return false;
    // Volume up, 0x00000A00, decodes to key code 0 and down; its release, 0x00000B00, to the same
    // code and not down.
    const TNAudioAuxiliaryKey key = TNAudioDecodeAuxiliaryKey(data1);
    switch (key.keyCode) {
    case TNAudioMediaKeyBrightnessUp:
    case TNAudioMediaKeyBrightnessDown:
        // Reported as a down without repeat whatever the flags say, so the release of the key is
        // reported in the same way as its press.
        handleAndReleaseMediaKeyEvent(key.keyCode, true, false, source);
        return false;
    case TNAudioMediaKeyVolumeUp:
    case TNAudioMediaKeyVolumeDown:
    case TNAudioMediaKeyMute: {
        // Only the login-window tap consults and changes m_gotKeyDown; keys from the HID tap leave
        // it alone. A key refused here is still swallowed, so the system does not act on it.
        if (source == TNAudioMediaKeyEventSourceLoginWindow && !TNAudioLoginWindowShouldHandle(key.down, key.repeat, m_gotKeyDown))
            return true;
        char line[160];
        std::snprintf(line, sizeof line, "TNAudioMediaKeyListener keyCode=%i keyFlags=%i keyDown=%i keyRepeat=%i source=%lu",
            key.keyCode, key.keyFlags, key.down ? 1 : 0, key.repeat ? 1 : 0, static_cast<unsigned long>(source));
        systemLog(line);
        handleAndReleaseMediaKeyEvent(key.keyCode, key.down, key.repeat, source);
        return true;
    }
    default:
        return false;
    }
}

// True to swallow the event.
bool TNAudioMediaKeyListener::handleOtherSystemEvent(const Event& event, uint32_t subtype, TNAudioMediaKeyEventSource source)
{
    using namespace platform::system;
    const int64_t keyCode = event.integerValueField(kEventFieldKeyboardKeycode);
    // Brightness keys that arrive as plain key codes: 144 is reported as down and 145 as up, and
    // the event goes on to the system.
    if (keyCode == 144 || keyCode == 145) {
        handleAndReleaseMediaKeyEvent(keyCode == 144 ? TNAudioMediaKeyBrightnessDown : TNAudioMediaKeyBrightnessUp, true, false, source);
        return false;
    }
    const bool request = subtype == static_cast<uint32_t>(kSystemDefinedLockRequest) || subtype == static_cast<uint32_t>(kSystemDefinedSleepRequest);
    // Acting for the HID source alone keeps one request from being carried out twice when both
    // taps see it.
    if (source != TNAudioMediaKeyEventSourceHID || !request || !MWOperatingSystemSupports1500())
        return false;
    const uint64_t modifiers = event.modifierFlags();
    // Sleep needs the sleep request with both Command and Option held; the remaining requests lock
    // the screen.
    const bool sleep = subtype == static_cast<uint32_t>(kSystemDefinedSleepRequest) && (modifiers & kCommand) && (modifiers & kOption);
    // A request with other data is swallowed without an action. The action is queued because
    // sleepNow() waits for a child process, which would hold up the events of this thread.
    if (event.data1() == 0 && event.data2() == 0)
        Queue::main()->async(sleep ? &TNAudioMediaKeyListener::sleepNow : &TNAudioMediaKeyListener::lockScreen);
    return true;
}

void TNAudioMediaKeyListener::handleAndReleaseMediaKeyEvent(int32_t keyCode, bool state, bool repeat, TNAudioMediaKeyEventSource source)
{
    // Saves the post when nobody listens. The delegate is looked up again on the main queue, as it
    // may have changed or gone by then.
    if (!delegate())
        return;
    Queue::main()->async([self = shared_from_this(), keyCode, state, repeat, source] {
        if (auto delegate = self->delegate())
            delegate->mediaKeyEvent(keyCode, state, repeat, source);
    });
}

std::shared_ptr<TNAudioMediaKeyListenerDelegate> TNAudioMediaKeyListener::delegate() const
{
    std::lock_guard lock(m_delegateMutex);
    // The strong reference keeps the delegate alive for the length of the caller's use, after the
    // lock is released.
    return m_delegate.lock();
}

void TNAudioMediaKeyListener::setDelegate(std::weak_ptr<TNAudioMediaKeyListenerDelegate> delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = std::move(delegate);
}
