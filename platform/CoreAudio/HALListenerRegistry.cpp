// HALListenerRegistry: registrations, wildcard matching and delivery on queues.
#include "platform/CoreAudio/HALListenerRegistry.h"

#include "platform/Dispatch/Queue.h"

#include <algorithm>

namespace platform::coreaudio {

namespace {

// One for the process, as the system's own notification thread is: listeners
// kept by the world and by the server's client run on the same queue. Never
// destroyed: its thread may still run at exit.
const std::shared_ptr<dispatch::Queue>& processNotificationQueue()
{
    static const auto* queue
        = new std::shared_ptr<dispatch::Queue>(dispatch::Queue::createSerial("HAL notifications", dispatch::QoS::UserInitiated));
    return *queue;
}

} // namespace

HALListenerRegistry::HALListenerRegistry()
    : m_notificationQueue(processNotificationQueue())
{
}

// Deliveries already queued hold their own reference to a registration and outlive the registry,
// so clearing the flag is what makes them return without calling the listener.
HALListenerRegistry::~HALListenerRegistry()
{
    std::lock_guard lock(m_lock);
    for (auto& registration : m_registrations)
        registration->registered = false;
}

// Selector, scope and element must each agree, and a wildcard on either side agrees with
// everything. A registration for the wildcard selector, output scope and element 0 matches a rate
// change with output scope and element 0, but not the same change with input scope.
bool HALListenerRegistry::matches(const AudioObjectPropertyAddress& registered, const AudioObjectPropertyAddress& changed)
{
    return (registered.mSelector == kAudioObjectPropertySelectorWildcard || changed.mSelector == kAudioObjectPropertySelectorWildcard
               || registered.mSelector == changed.mSelector)
        && (registered.mScope == kAudioObjectPropertyScopeWildcard || changed.mScope == kAudioObjectPropertyScopeWildcard
            || registered.mScope == changed.mScope)
        && (registered.mElement == kAudioObjectPropertyElementWildcard || changed.mElement == kAudioObjectPropertyElementWildcard
            || registered.mElement == changed.mElement);
}

// Expects m_lock held. The counter goes up before use, so after token 7 the next registration gets
// 8, and a removed registration's token is not handed out again by this counting.
HALListenerRegistry::Token HALListenerRegistry::addLocked(std::shared_ptr<Registration> registration)
{
    registration->token = ++m_lastToken;
    m_registrations.push_back(std::move(registration));
    return m_lastToken;
}

// Duplicates are not refused: adding the same procedure twice makes two registrations, and a
// matching change then calls it twice.
OSStatus HALListenerRegistry::add(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    AudioObjectPropertyListenerProc proc, void* clientData, Token* token)
{
    if (!proc)
        return kAudioHardwareIllegalOperationError;
    auto registration = std::make_shared<Registration>();
    registration->objectID = objectID;
    registration->address = address;
    registration->proc = proc;
    registration->clientData = clientData;
    std::lock_guard lock(m_lock);
    const Token added = addLocked(std::move(registration));
    if (token)
        *token = added;
    return kAudioHardwareNoError;
}

// All four values must equal those given to add; a wildcard is compared literally here, not
// matched. One call takes off one registration, the oldest that fits, so a procedure added twice
// needs two removals.
OSStatus HALListenerRegistry::remove(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    AudioObjectPropertyListenerProc proc, void* clientData, Token* token)
{
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const auto& registration) {
        return registration->objectID == objectID && registration->address == address && registration->proc == proc
            && registration->clientData == clientData;
    });
    if (it == m_registrations.end())
        return kAudioHardwareIllegalOperationError;
    if (token)
        *token = (*it)->token;
    (*it)->registered = false;
    m_registrations.erase(it);
    return kAudioHardwareNoError;
}

// A null queue is kept as null and makes schedule() fall back on the notification queue.
OSStatus HALListenerRegistry::addBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    std::shared_ptr<dispatch::Queue> queue, AudioObjectPropertyListenerBlock block, Token* token)
{
    if (!block || !*block)
        return kAudioHardwareIllegalOperationError;
    auto registration = std::make_shared<Registration>();
    registration->objectID = objectID;
    registration->address = address;
    registration->queue = std::move(queue);
    registration->block = std::move(block);
    std::lock_guard lock(m_lock);
    const Token added = addLocked(std::move(registration));
    if (token)
        *token = added;
    return kAudioHardwareNoError;
}

OSStatus HALListenerRegistry::removeBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    const std::shared_ptr<dispatch::Queue>& queue, const AudioObjectPropertyListenerBlock& block, Token* token)
{
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const auto& registration) {
        // Registrations of procedures and forwarders carry no block and are passed over. The queue
        // must be the same one as at registration, so a block added with a null queue is found
        // only with a null queue.
        return registration->objectID == objectID && registration->address == address && registration->block
            && registration->block == block && registration->queue == queue;
    });
    if (it == m_registrations.end())
        return kAudioHardwareIllegalOperationError;
    if (token)
        *token = (*it)->token;
    (*it)->registered = false;
    m_registrations.erase(it);
    return kAudioHardwareNoError;
}

HALListenerRegistry::Token HALListenerRegistry::addForwarder(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
    Forwarder forwarder)
{
    auto registration = std::make_shared<Registration>();
    registration->objectID = objectID;
    registration->address = address;
    registration->forwarder = std::move(forwarder);
    std::lock_guard lock(m_lock);
    return addLocked(std::move(registration));
}

bool HALListenerRegistry::removeToken(Token token)
{
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const auto& registration) { return registration->token == token; });
    if (it == m_registrations.end())
        return false;
    (*it)->registered = false;
    m_registrations.erase(it);
    return true;
}

// Moves the registrations over in their order and returns the new token of each, since the tokens
// given out by the other registry no longer find anything here. Their flag stays set, so
// deliveries queued before the move still reach the listener.
std::vector<HALListenerRegistry::Listened> HALListenerRegistry::takeAll(HALListenerRegistry& from)
{
    std::vector<Listened> taken;
    // Taking from itself would lock the same mutex twice below.
    if (&from == this)
        return taken;
    // Both locks are taken together with deadlock avoidance, so two registries taking from each
    // other at once cannot block one another.
    std::scoped_lock locks(m_lock, from.m_lock);
    for (auto& registration : from.m_registrations) {
        const Token token = addLocked(registration);
        taken.push_back({token, registration->objectID, registration->address});
    }
    from.m_registrations.clear();
    return taken;
}

// Called without m_lock, because a forwarder runs right here on the calling thread and may come
// back into the registry. Blocks and procedures are queued instead, and the caller does not wait
// for them.
void HALListenerRegistry::schedule(std::shared_ptr<Registration> registration, std::vector<AudioObjectPropertyAddress> addresses)
{
    if (registration->forwarder) {
        registration->forwarder(registration->objectID, addresses);
        return;
    }
    const std::shared_ptr<dispatch::Queue>& queue = registration->queue ? registration->queue : m_notificationQueue;
    queue->async([registration = std::move(registration), addresses = std::move(addresses)] {
        // Checked when the delivery runs, not when it is queued, so a listener removed in between
        // is not called. Removal does not wait for a call that has already begun.
        if (!registration->registered)
            return;
        if (registration->block)
            (*registration->block)(UInt32(addresses.size()), addresses.data());
        else
            registration->proc(registration->objectID, UInt32(addresses.size()), addresses.data(), registration->clientData);
    });
}

// Each matching registration gets one delivery with all the addresses it matched: if three
// addresses changed and a listener matches two, it is called once with a count of 2.
void HALListenerRegistry::notify(AudioObjectID objectID, const std::vector<AudioObjectPropertyAddress>& addresses)
{
    struct Delivery {
        std::shared_ptr<Registration> registration;
        std::vector<AudioObjectPropertyAddress> addresses;
    };
    // Collected under the lock and sent after it is released; the shared references keep
    // registrations alive if they are removed meanwhile.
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
    for (Delivery& delivery : deliveries)
        schedule(std::move(delivery.registration), std::move(delivery.addresses));
}

// Reaches one registration by token and passes the addresses on as given, without testing them
// against the registered address. An unknown token or an empty list does nothing.
void HALListenerRegistry::deliver(Token token, const std::vector<AudioObjectPropertyAddress>& addresses)
{
    std::shared_ptr<Registration> found;
    {
        std::lock_guard lock(m_lock);
        auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const auto& registration) { return registration->token == token; });
        if (it == m_registrations.end())
            return;
        found = *it;
    }
    if (!addresses.empty())
        schedule(std::move(found), addresses);
}

// The queue is serial, so an empty block run synchronously returns only after the deliveries
// queued before it. Listeners with a queue of their own are not waited for.
void HALListenerRegistry::settle()
{
    m_notificationQueue->sync([] { });
}

size_t HALListenerRegistry::count(AudioObjectID objectID) const
{
    std::lock_guard lock(m_lock);
    // An objectID of 0 counts the registrations of all objects.
    return std::count_if(m_registrations.begin(), m_registrations.end(),
        [&](const auto& registration) { return !objectID || registration->objectID == objectID; });
}

} // namespace platform::coreaudio
