// AUEventListener: the listeners of the process, their events and their deliveries.
#include "platform/AudioToolbox/AUEventListener.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Keeps a process-wide list of listeners and turns property changes and announced parameter
// changes into callbacks on each listener's run loop. A registration pairs a caller's object with
// an event; a change is matched against registrations under the listener's event lock, and the
// matches are queued after that lock is released. Property changes arrive from the unit through
// propertyDidChange(), parameter changes through AUParameterListenerNotify(). Queued work shares
// ownership of the listener, so disposal can drop it from the list while deliveries are still
// pending.
struct OpaqueAUListener {
    AUEventListenerProc proc = nullptr;
    void* userData = nullptr;
    platform::dispatch::RunLoop* runLoop = nullptr;
    std::string mode;
    // Held while a callback runs and by dispose, so none runs once dispose returns.
    std::recursive_mutex callLock;
    bool disposed = false;  // Guarded by callLock.
    struct Registration {
        // Handed back to the callback and compared on removal, but not dereferenced here.
        void* object;
        AudioUnitEvent event;
    };
    // Separate from callLock, so adding, removing or matching events does not wait for a callback
    // that is running.
    std::mutex eventLock;
    std::vector<Registration> events;  // Guarded by eventLock.
};

namespace {

struct Listeners {
    std::mutex mutex;
    std::vector<std::shared_ptr<OpaqueAUListener>> all;  // Guarded by mutex.
};

Listeners& listeners()
{
    // Allocated once and not destroyed, so calls made during process exit still find a live list
    // and mutex.
    static auto& state = *new Listeners;
    return state;
}

// Compares the pointer without reading through it, so a ref that is not in the list yields null.
// The returned shared pointer keeps the listener alive if another thread disposes it meanwhile.
std::shared_ptr<OpaqueAUListener> find(AUEventListenerRef ref)
{
    auto& state = listeners();
    std::lock_guard lock(state.mutex);
    for (const auto& listener : state.all) {
        if (listener.get() == ref)
            return listener;
    }
    return nullptr;
}

// Copies the list so that callers can query units and queue work without holding the list's mutex.
std::vector<std::shared_ptr<OpaqueAUListener>> everyListener()
{
    auto& state = listeners();
    std::lock_guard lock(state.mutex);
    return state.all;
}

// Queues one callback. The event is copied into the closure, so the pointer the callback receives
// is good only for the duration of that call.
void deliver(const std::shared_ptr<OpaqueAUListener>& listener, void* object, AudioUnitEvent event, float value)
{
    // Taken when the event is queued, so a run loop that is slow to reach the callback does not
    // shift the reported time.
    uint64_t hostTime = platform::dispatch::hostTime();
    listener->runLoop->perform(
        [listener, object, event, value, hostTime] {
            std::lock_guard lock(listener->callLock);
            // Work queued before a dispose may run after it; this check drops it.
            if (!listener->disposed)
                listener->proc(listener->userData, object, &event, hostTime, value);
        },
        listener->mode);
}

// Equality of type, unit, identifier, scope and element, used for removal. Types other than
// property change, gestures included, are compared through the parameter member.
bool sameTarget(const AudioUnitEvent& a, const AudioUnitEvent& b)
{
    if (a.mEventType != b.mEventType)
        return false;
    if (a.mEventType == kAudioUnitEvent_PropertyChange) {
        const auto& x = a.mArgument.mProperty;
        const auto& y = b.mArgument.mProperty;
        return x.mAudioUnit == y.mAudioUnit && x.mPropertyID == y.mPropertyID && x.mScope == y.mScope
            && x.mElement == y.mElement;
    }
    const auto& x = a.mArgument.mParameter;
    const auto& y = b.mArgument.mParameter;
    return x.mAudioUnit == y.mAudioUnit && x.mParameterID == y.mParameterID && x.mScope == y.mScope
        && x.mElement == y.mElement;
}

// The unit's property listener: one per registration, its user data the registration's listener.
void propertyDidChange(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element)
{
    // Looked up again because the listener may have been disposed between the unit's change and
    // this call.
    auto listener = find(static_cast<AUEventListenerRef>(refCon));
    if (!listener)
        return;
    std::vector<std::pair<void*, AudioUnitEvent>> matches;
    {
        std::lock_guard lock(listener->eventLock);
        for (const auto& registration : listener->events) {
            const auto& p = registration.event.mArgument.mProperty;
            // The unit was asked to watch by property identifier alone, so scope and element are
            // filtered here: a change on element 1 does not reach a registration for element 0.
            if (registration.event.mEventType == kAudioUnitEvent_PropertyChange && p.mAudioUnit == unit
                && p.mPropertyID == id && p.mScope == scope && p.mElement == element)
                matches.emplace_back(registration.object, registration.event);
        }
    }
    // Property events carry no value, so 0 is passed.
    for (const auto& [object, event] : matches)
        deliver(listener, object, event, 0);
}

} // namespace

OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inUserData, platform::dispatch::RunLoop* inRunLoop,
    const char* inRunLoopMode, Float32, Float32, AUEventListenerRef* outListener)
{
    if (!inProc || !inRunLoop || !outListener)
        return kAudio_ParamError;
    auto listener = std::make_shared<OpaqueAUListener>();
    listener->proc = inProc;
    listener->userData = inUserData;
    listener->runLoop = inRunLoop;
    // A null mode means the run loop's default mode.
    listener->mode = inRunLoopMode ? inRunLoopMode : platform::dispatch::RunLoop::kDefaultMode;
    auto& state = listeners();
    std::lock_guard lock(state.mutex);
    state.all.push_back(listener);
    *outListener = listener.get();
    return noErr;
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject, const AudioUnitEvent* inEvent)
{
    auto listener = find(inListener);
    if (!listener || !inEvent)
        return kAudio_ParamError;
    {
        // Stored before the unit is asked to report, so a change made right after that finds its
        // registration.
        std::lock_guard lock(listener->eventLock);
        listener->events.push_back({inObject, *inEvent});
    }
    if (inEvent->mEventType == kAudioUnitEvent_PropertyChange) {
        const auto& p = inEvent->mArgument.mProperty;
        return AudioUnitAddPropertyListener(p.mAudioUnit, p.mPropertyID, propertyDidChange, inListener);
    }
    return noErr;
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject, const AudioUnitEvent* inEvent)
{
    auto listener = find(inListener);
    if (!listener || !inEvent)
        return kAudio_ParamError;
    bool lastOfProperty = false;
    {
        std::lock_guard lock(listener->eventLock);
        // Erases every equal registration, so an event added twice for the same object goes in one
        // call.
        std::erase_if(listener->events, [&](const auto& r) { return r.object == inObject && sameTarget(r.event, *inEvent); });
        if (inEvent->mEventType == kAudioUnitEvent_PropertyChange) {
            // Scope, element and object are left out on purpose, because the unit-side listener
            // serves them all. With elements 0 and 1 of one property registered, removing 0 keeps
            // that listener and removing 1 then drops it.
            lastOfProperty = std::none_of(listener->events.begin(), listener->events.end(), [&](const auto& r) {
                return r.event.mEventType == kAudioUnitEvent_PropertyChange
                    && r.event.mArgument.mProperty.mAudioUnit == inEvent->mArgument.mProperty.mAudioUnit
                    && r.event.mArgument.mProperty.mPropertyID == inEvent->mArgument.mProperty.mPropertyID;
            });
        }
    }
    if (lastOfProperty) {
        const auto& p = inEvent->mArgument.mProperty;
        (void)AudioUnitRemovePropertyListenerWithUserData(p.mAudioUnit, p.mPropertyID, propertyDidChange, inListener);
    }
    return noErr;
}

OSStatus AUListenerDispose(AUEventListenerRef inListener)
{
    std::shared_ptr<OpaqueAUListener> listener;
    {
        auto& state = listeners();
        std::lock_guard lock(state.mutex);
        auto found = std::find_if(state.all.begin(), state.all.end(), [&](const auto& l) { return l.get() == inListener; });
        if (found == state.all.end())
            return kAudio_ParamError;
        // This reference keeps the listener, and the locks used below, alive after it leaves the
        // list.
        listener = *found;
        state.all.erase(found);
    }
    std::vector<OpaqueAUListener::Registration> events;
    {
        std::lock_guard lock(listener->eventLock);
        // Emptied under the lock, then walked without it, so the calls into the units are made
        // with no listener lock held.
        events.swap(listener->events);
    }
    for (const auto& registration : events) {
        if (registration.event.mEventType == kAudioUnitEvent_PropertyChange) {
            const auto& p = registration.event.mArgument.mProperty;
            (void)AudioUnitRemovePropertyListenerWithUserData(p.mAudioUnit, p.mPropertyID, propertyDidChange, inListener);
        }
    }
    // Waits for a callback running on another thread, so the caller must not hold a lock that
    // callback needs. The mutex is recursive, which lets a callback dispose its own listener.
    std::lock_guard lock(listener->callLock);
    listener->disposed = true;
    return noErr;
}

OSStatus AUParameterListenerNotify(AUEventListenerRef inSendingListener, void*, const AudioUnitParameter* inParameter)
{
    if (!inParameter)
        return kAudio_ParamError;
    for (const auto& listener : everyListener()) {
        // A null sender matches no listener, so all are considered.
        if (listener.get() == inSendingListener)
            continue;
        std::vector<std::pair<void*, AudioUnitEvent>> matches;
        {
            std::lock_guard lock(listener->eventLock);
            for (const auto& registration : listener->events) {
                const auto& p = registration.event.mArgument.mParameter;
                if (registration.event.mEventType != kAudioUnitEvent_ParameterValueChange
                    || p.mAudioUnit != inParameter->mAudioUnit)
                    continue;
                // The wildcard in the announcement ignores scope and element too: it reaches each
                // parameter registration of that unit.
                bool any = inParameter->mParameterID == kAUParameterListener_AnyParameter;
                if (any || (p.mParameterID == inParameter->mParameterID && p.mScope == inParameter->mScope
                        && p.mElement == inParameter->mElement))
                    matches.emplace_back(registration.object, registration.event);
            }
        }
        for (const auto& [object, event] : matches) {
            AudioUnitParameterValue value = 0;
            const auto& p = event.mArgument.mParameter;
            // The value is read now, on the announcing thread, for the registered parameter, which
            // under the wildcard differs from the announced one. A unit that is no longer open
            // reports 0.
            if (platform::audiotoolbox::isOpenInstance(p.mAudioUnit))
                (void)AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value);
            deliver(listener, object, event, value);
        }
    }
    return noErr;
}
