// HALListenerRegistry: registrations, wildcard matching and delivery on queues.
#include "platform/CoreAudio/HALListenerRegistry.h"

#include "platform/Dispatch/Queue.h"

#include <algorithm>

namespace platform::coreaudio {

HALListenerRegistry::HALListenerRegistry()
    : m_notificationQueue(dispatch::Queue::createSerial("HAL notifications", dispatch::QoS::UserInitiated))
{
}

HALListenerRegistry::~HALListenerRegistry()
{
    std::lock_guard lock(m_lock);
    for (auto& registration : m_registrations)
        registration->registered = false;
}

bool HALListenerRegistry::matches(const AudioObjectPropertyAddress& registered, const AudioObjectPropertyAddress& changed)
{
    return (registered.mSelector == kAudioObjectPropertySelectorWildcard || changed.mSelector == kAudioObjectPropertySelectorWildcard
               || registered.mSelector == changed.mSelector)
        && (registered.mScope == kAudioObjectPropertyScopeWildcard || changed.mScope == kAudioObjectPropertyScopeWildcard
            || registered.mScope == changed.mScope)
        && (registered.mElement == kAudioObjectPropertyElementWildcard || changed.mElement == kAudioObjectPropertyElementWildcard
            || registered.mElement == changed.mElement);
}

OSStatus HALListenerRegistry::add(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    AudioObjectPropertyListenerProc proc, void* clientData)
{
    if (!proc)
        return kAudioHardwareIllegalOperationError;
    auto registration = std::make_shared<Registration>();
    registration->objectID = objectID;
    registration->address = address;
    registration->proc = proc;
    registration->clientData = clientData;
    std::lock_guard lock(m_lock);
    m_registrations.push_back(std::move(registration));
    return kAudioHardwareNoError;
}

OSStatus HALListenerRegistry::remove(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    AudioObjectPropertyListenerProc proc, void* clientData)
{
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const auto& registration) {
        return registration->objectID == objectID && registration->address == address && registration->proc == proc
            && registration->clientData == clientData;
    });
    if (it == m_registrations.end())
        return kAudioHardwareIllegalOperationError;
    (*it)->registered = false;
    m_registrations.erase(it);
    return kAudioHardwareNoError;
}

OSStatus HALListenerRegistry::addBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    std::shared_ptr<dispatch::Queue> queue, AudioObjectPropertyListenerBlock block)
{
    if (!block || !*block)
        return kAudioHardwareIllegalOperationError;
    auto registration = std::make_shared<Registration>();
    registration->objectID = objectID;
    registration->address = address;
    registration->queue = std::move(queue);
    registration->block = std::move(block);
    std::lock_guard lock(m_lock);
    m_registrations.push_back(std::move(registration));
    return kAudioHardwareNoError;
}

OSStatus HALListenerRegistry::removeBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    const std::shared_ptr<dispatch::Queue>& queue, const AudioObjectPropertyListenerBlock& block)
{
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const auto& registration) {
        return registration->objectID == objectID && registration->address == address && registration->block
            && registration->block == block && registration->queue == queue;
    });
    if (it == m_registrations.end())
        return kAudioHardwareIllegalOperationError;
    (*it)->registered = false;
    m_registrations.erase(it);
    return kAudioHardwareNoError;
}

void HALListenerRegistry::notify(AudioObjectID objectID, const std::vector<AudioObjectPropertyAddress>& addresses)
{
    struct Delivery {
        std::shared_ptr<Registration> registration;
        std::vector<AudioObjectPropertyAddress> addresses;
    };
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(m_lock);
        for (const auto& registration : m_registrations) {
            if (registration->objectID != objectID)
                continue;
            std::vector<AudioObjectPropertyAddress> matching;
            for (const AudioObjectPropertyAddress& address : addresses) {
                if (matches(registration->address, address))
                    matching.push_back(address);
            }
            if (!matching.empty())
                deliveries.push_back({registration, std::move(matching)});
        }
    }
    for (Delivery& delivery : deliveries) {
        const std::shared_ptr<dispatch::Queue>& queue = delivery.registration->queue ? delivery.registration->queue : m_notificationQueue;
        queue->async([objectID, registration = std::move(delivery.registration), addresses = std::move(delivery.addresses)] {
            if (!registration->registered)
                return;
            if (registration->block)
                (*registration->block)(UInt32(addresses.size()), addresses.data());
            else
                registration->proc(objectID, UInt32(addresses.size()), addresses.data(), registration->clientData);
        });
    }
}

size_t HALListenerRegistry::count(AudioObjectID objectID) const
{
    std::lock_guard lock(m_lock);
    return std::count_if(m_registrations.begin(), m_registrations.end(),
        [&](const auto& registration) { return !objectID || registration->objectID == objectID; });
}

} // namespace platform::coreaudio
