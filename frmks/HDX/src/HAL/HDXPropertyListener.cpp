// HDXPropertyListener: registration with the HAL and delivery through weak references.
#include "HDXPropertyListener.h"

#include "ZLDebug.h"

#include <exception>

namespace {

// An exception that escapes an owner's callable is logged and swallowed, so
// that the other addresses of the same notification are still delivered.
template<typename Callable>
void callLogged(const Callable& callable)
{
    try {
        callable();
    } catch (const std::exception& exception) {
        ZLLogf(ZLLogLevelError, "Exception in property listener: %s\n", exception.what());
    } catch (...) {
        ZLLogf(ZLLogLevelError, "Exception in property listener\n");
    }
}

} // namespace

std::shared_ptr<HDXPropertyListener> HDXPropertyListener::create(AudioObjectID objectID, const AudioObjectPropertyAddress* address,
    dispatch_queue_t queue, std::weak_ptr<void> target, Block block)
{
    auto listener = std::make_shared<HDXPropertyListener>(PassKey(), objectID, address, std::move(queue), std::move(target), 0);
    listener->m_block = std::move(block);
    return listener;
}

std::shared_ptr<HDXPropertyListener> HDXPropertyListener::create(AudioObjectID objectID, const AudioObjectPropertyAddress* address,
    dispatch_queue_t queue, std::weak_ptr<void> target, MultiBlock block)
{
    auto listener = std::make_shared<HDXPropertyListener>(PassKey(), objectID, address, std::move(queue), std::move(target), 1);
    listener->m_multiblock = std::move(block);
    return listener;
}

HDXPropertyListener::HDXPropertyListener(PassKey, AudioObjectID objectID, const AudioObjectPropertyAddress* address,
    dispatch_queue_t queue, std::weak_ptr<void> target, int32_t type)
    : m_queue(std::move(queue))
    , m_target(std::move(target))
    , m_type(type)
    , m_objectID(objectID)
    , m_addr(address ? *address : AudioObjectPropertyAddress {})
{
}

HDXPropertyListener::~HDXPropertyListener()
{
    stop();
}

std::shared_ptr<HDXPropertyListener> HDXPropertyListener::start()
{
    if (m_listener)
        return shared_from_this();
    // The registration holds the listener weakly: its owner keeps it alive.
    std::weak_ptr<HDXPropertyListener> weak = weak_from_this();
    m_listener = std::make_shared<const std::function<void(UInt32, const AudioObjectPropertyAddress*)>>(
        [weak](UInt32 count, const AudioObjectPropertyAddress* addresses) {
            if (auto self = weak.lock())
                self->deliver(count, addresses);
        });
    // A failed registration is not reported: the listener looks started and receives nothing.
    (void)AudioObjectAddPropertyListenerBlock(m_objectID, &m_addr, m_queue, m_listener);
    return shared_from_this();
}

void HDXPropertyListener::stop()
{
    if (!m_listener)
        return;
    (void)AudioObjectRemovePropertyListenerBlock(m_objectID, &m_addr, m_queue, m_listener);
    m_listener = nullptr;
}

void HDXPropertyListener::deliver(UInt32 count, const AudioObjectPropertyAddress* addresses)
{
    std::shared_ptr<void> target = m_target.lock();
    if (!target)
        return;
    if (m_type == 1) {
        if (m_multiblock)
            callLogged([&] { m_multiblock(target, count, addresses); });
        return;
    }
    if (m_type == 0 && m_block) {
        for (UInt32 index = 0; index < count; ++index)
            callLogged([&] { m_block(target, &addresses[index]); });
    }
}
