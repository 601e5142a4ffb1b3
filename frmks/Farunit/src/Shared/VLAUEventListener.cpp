// VLAUEventListener: Audio Unit events turned into a callback.
#include "VLAUEventListener.h"

#include "VLAUDebugLogger.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Format.h"

std::shared_ptr<VLAUEventListener> VLAUEventListener::initWithAudioUnitProperties(AudioUnit unit,
    const std::vector<AudioUnitPropertyID>& properties, Callback callback)
{
    return make(unit, kAudioUnitEvent_PropertyChange, properties, std::move(callback));
}

std::shared_ptr<VLAUEventListener> VLAUEventListener::initWithAudioUnitParameters(AudioUnit unit,
    const std::vector<AudioUnitParameterID>& parameters, Callback callback)
{
    return make(unit, kAudioUnitEvent_ParameterValueChange, parameters, std::move(callback));
}

std::shared_ptr<VLAUEventListener> VLAUEventListener::make(AudioUnit unit, AudioUnitEventType type,
    const std::vector<UInt32>& ids, Callback callback)
{
    std::shared_ptr<VLAUEventListener> self(new VLAUEventListener);
    OSStatus status = AUEventListenerCreate(&VLAUEventListener::dispatch, self.get(),
        &platform::dispatch::RunLoop::current(), platform::dispatch::RunLoop::kDefaultMode, 0, 0, &self->m_listener);
    if (status != noErr) {
        self->m_listener = nullptr;
        VLAUDebugLogger::sharedLogger()->logMessage(platform::foundation::format("AUEventListenerCreate failed with %i", status));
    } else {
        for (UInt32 id : ids) {
            AudioUnitEvent event;
            event.mEventType = type;
            if (type == kAudioUnitEvent_PropertyChange)
                event.mArgument.mProperty = {unit, id, 0, 0};
            else
                event.mArgument.mParameter = {unit, id, 0, 0};
            (void)AUEventListenerAddEventType(self->m_listener, self.get(), &event);
        }
    }
    self->m_callback = std::move(callback);
    return self;
}

VLAUEventListener::~VLAUEventListener()
{
    if (m_listener)
        (void)AUListenerDispose(m_listener);
}

VLAUEventListener::Callback VLAUEventListener::eventCallback() const
{
    std::lock_guard lock(m_mutex);
    return m_callback;
}

void VLAUEventListener::setEventCallback(Callback callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
}

void VLAUEventListener::dispatch(void* userData, void*, const AudioUnitEvent* event, UInt64, float value)
{
    // Deliveries run on the listener's run loop, and disposal in the
    // destructor guarantees none arrives after it, so the object is alive.
    auto* self = static_cast<VLAUEventListener*>(userData);
    Callback callback = self->eventCallback();
    if (callback && event)
        callback(*self, *event, value);
}
