// VLAUEventListener: property or parameter events of one Audio Unit turned into a callback on the creating thread's run loop.
#pragma once

// The listener runs on the run loop of the thread that made it, in its
// default mode, and hears nothing once released. A failed creation is
// logged and leaves a listener that never calls back. Make and release it
// on one thread; the callback may be replaced from that thread.

#include "platform/AudioToolbox/AUEventListener.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class VLAUEventListener {
public:
    using Callback = std::function<void(VLAUEventListener& listener, const AudioUnitEvent& event, float value)>;

    static std::shared_ptr<VLAUEventListener> initWithAudioUnitProperties(AudioUnit unit,
        const std::vector<AudioUnitPropertyID>& properties, Callback callback);
    static std::shared_ptr<VLAUEventListener> initWithAudioUnitParameters(AudioUnit unit,
        const std::vector<AudioUnitParameterID>& parameters, Callback callback);
    ~VLAUEventListener();
    VLAUEventListener(const VLAUEventListener&) = delete;
    VLAUEventListener& operator=(const VLAUEventListener&) = delete;

    Callback eventCallback() const;
    void setEventCallback(Callback callback);
    // The platform listener, or null when its creation failed.
    AUEventListenerRef listener() const { return m_listener; }

private:
    VLAUEventListener() = default;
    static std::shared_ptr<VLAUEventListener> make(AudioUnit unit, AudioUnitEventType type,
        const std::vector<UInt32>& ids, Callback callback);
    static void dispatch(void* userData, void* object, const AudioUnitEvent* event, UInt64 hostTime, float value);

    AUEventListenerRef m_listener = nullptr;
    mutable std::mutex m_mutex;
    Callback m_callback;  // Guarded by m_mutex.
};
