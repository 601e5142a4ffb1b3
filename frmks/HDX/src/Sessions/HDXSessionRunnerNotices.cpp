// HDXSessionRunner: coalesced change notices and the session signature, and the relays of device, process and property notices onto the queue.
#include "HDXSessionRunner.h"

#include "HDXDeviceManager.h"
#include "HDXDispatch.h"
#include "HDXDispatchQueue.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include <algorithm>
#include <cstring>

namespace {

// Takes the wrapper registered for the caller's `block` out of `map`; null when there is none.
template<typename Map>
typename Map::mapped_type takeWrapper(Map& map, const typename Map::key_type& block)
{
    auto found = map.find(block);
    if (found == map.end())
        return nullptr;
    auto wrapper = std::move(found->second);
    map.erase(found);
    return wrapper;
}

} // namespace

// Change notices.

void HDXSessionRunner::notifyPropertyChanged()
{
    if (m_propertyChangedCount.fetch_add(1) != 0)
        return;
    m_queue->dispatchAsync([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->changePass();
    });
}

void HDXSessionRunner::changePass()
{
    int32_t seen = m_propertyChangedCount.load();
    std::string signature = computeSignature();
    if (signature != m_signature) {
        m_signature = std::move(signature);
        if (m_notifierBlock) {
            if (m_notifierQueue)
                m_notifierQueue->async([block = m_notifierBlock] { HDXCallBlock(block); });
            else
                HDXCallBlock(m_notifierBlock);
        }
        m_kvo->updateAllValues();
    }
    if (!m_propertyChangedCount.compare_exchange_strong(seen, 0)) {
        m_queue->dispatchAsync([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->changePass();
        });
    }
}

std::string HDXSessionRunner::computeSignature() const
{
    std::string text = platform::foundation::format("%d@%u/%g", m_running.load() ? 1 : 0, frameCount(), sampleRate());
    auto joined = [](const std::vector<std::string>& parts) {
        std::string all;
        for (const auto& part : parts) {
            if (!all.empty())
                all += ":";
            all += part;
        }
        return "[" + all + "]";
    };
    std::vector<std::string> parts;
    for (const auto& capture : m_captures)
        parts.push_back(capture->signature());
    text += joined(parts);
    for (const auto& list : m_deviceNodes) {
        // By device identity, so that one set of nodes always gives one text.
        auto sorted = list;
        std::stable_sort(sorted.begin(), sorted.end(),
            [](const HDXDeviceNodePtr& a, const HDXDeviceNodePtr& b) { return std::less<>()(a->device().get(), b->device().get()); });
        parts.clear();
        for (const auto& node : sorted)
            parts.push_back(node->signature());
        text += joined(parts);
    }
    return text;
}

std::string HDXSessionRunner::signature() const
{
    checkOnQueue("the signature is read on the runner's queue");
    return m_signature;
}

// Relays.

void HDXSessionRunner::addDeviceNotifier(const DeviceNotifier& block)
{
    if (!block)
        return;
    m_queue->dispatchSyncImmed([&] {
        if (m_deviceNotifierMap.count(block))
            return;
        std::weak_ptr<HDXSessionRunner> weakRunner = weak_from_this();
        std::weak_ptr<HDXDispatchQueue> weakQueue = m_queue;
        std::weak_ptr<const DeviceNotifierBlock> weakBlock = block;
        auto wrapper = std::make_shared<const DeviceNotifierBlock>(
            [weakRunner, weakQueue, weakBlock](const HDXDeviceSet& connected, const HDXDeviceSet& disconnected,
                const HDXDeviceSet& updated) {
                auto queue = weakQueue.lock();
                if (!queue)
                    return;
                platform::check(!queue->isDispatchedOnCurrentThread(), "device notices reach a runner from another thread");
                queue->dispatchAsync([weakRunner, weakBlock, connected, disconnected, updated] {
                    auto self = weakRunner.lock();
                    auto block = weakBlock.lock();
                    if (self && block && self->m_deviceNotifierMap.count(block))
                        (*block)(connected, disconnected, updated);
                });
            });
        m_deviceNotifierMap[block] = wrapper;
        HDXDeviceManager::sharedDeviceManager()->addDeviceNotifier(nullptr, wrapper);
    });
}

void HDXSessionRunner::removeDeviceNotifier(const DeviceNotifier& block)
{
    m_queue->dispatchSyncImmed([&] {
        if (auto wrapper = takeWrapper(m_deviceNotifierMap, block))
            HDXDeviceManager::sharedDeviceManager()->removeDeviceNotifier(wrapper);
    });
}

void HDXSessionRunner::addProcessNotifier(const ProcessNotifier& block)
{
    if (!block)
        return;
    m_queue->dispatchSyncImmed([&] {
        if (m_processNotifierMap.count(block))
            return;
        std::weak_ptr<HDXSessionRunner> weakRunner = weak_from_this();
        std::weak_ptr<HDXDispatchQueue> weakQueue = m_queue;
        std::weak_ptr<const HDXProcessManager::NotifierBlock> weakBlock = block;
        auto wrapper = std::make_shared<const HDXProcessManager::NotifierBlock>(
            [weakRunner, weakQueue, weakBlock](const HDXProcessSet& added, const HDXProcessSet& terminated, const HDXProcessSet& updated) {
                auto call = [weakRunner, weakBlock, added, terminated, updated] {
                    auto self = weakRunner.lock();
                    auto block = weakBlock.lock();
                    if (self && block && self->m_processNotifierMap.count(block))
                        (*block)(added, terminated, updated);
                };
                auto queue = weakQueue.lock();
                if (!queue)
                    return;
                if (queue->isDispatchedOnCurrentThread())
                    call();
                else
                    queue->dispatchAsync(HDXDispatchQueue::kControlLane, std::move(call));
            });
        m_processNotifierMap[block] = wrapper;
        HDXProcessManager::sharedProcessManager()->addProcessNotifier(nullptr, wrapper);
    });
}

void HDXSessionRunner::removeProcessNotifier(const ProcessNotifier& block)
{
    m_queue->dispatchSyncImmed([&] {
        if (auto wrapper = takeWrapper(m_processNotifierMap, block))
            HDXProcessManager::sharedProcessManager()->removeProcessNotifier(wrapper);
    });
}

std::shared_ptr<HDXPropertyListener> HDXSessionRunner::propertyListenerWithObjectID(AudioObjectID objectID,
    const AudioObjectPropertyAddress& address, std::weak_ptr<void> target, PropertyBlock block)
{
    std::weak_ptr<HDXDispatchQueue> weakQueue = m_queue;
    std::weak_ptr<HDXSessionRunner> weakRunner = weak_from_this();
    return HDXPropertyListener::create(objectID, &address, nullptr, std::weak_ptr<void>(weakRunner),
        [weakQueue, target, block = std::move(block)](const std::shared_ptr<void>&, const AudioObjectPropertyAddress* changed) {
            auto queue = weakQueue.lock();
            if (!queue || !changed)
                return;
            if (queue->isDispatchedOnCurrentThread()) {
                if (auto object = target.lock())
                    block(object, changed);
                return;
            }
            queue->dispatchAsync([target, block, copied = *changed] {
                if (auto object = target.lock())
                    block(object, &copied);
            });
        });
}
