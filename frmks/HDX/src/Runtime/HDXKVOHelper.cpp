// HDXKVOHelper: claimed passes on the main thread, key by key.
#include "HDXKVOHelper.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"

using platform::observation::AnyValue;
using platform::observation::Observable;

namespace {

constexpr const char* kPrefix = "_kvo_";

} // namespace

std::shared_ptr<HDXKVOHelper> HDXKVOHelper::create(const std::shared_ptr<Observable>& object)
{
    return std::make_shared<HDXKVOHelper>(PassKey{}, object);
}

HDXKVOHelper::HDXKVOHelper(PassKey, const std::shared_ptr<Observable>& object) : m_object(object)
{
    if (!object)
        return;
    const std::string prefix = kPrefix;
    for (const std::string& key : object->registeredKeys()) {
        if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0)
            m_observableKeys.push_back(key.substr(prefix.size()));
    }
}

bool HDXKVOHelper::isUpdateInProgress() const
{
    std::lock_guard lock(m_lock);
    return m_updating == std::this_thread::get_id();
}

void HDXKVOHelper::updateValueForKey(const std::string& key)
{
    updateValuesForKeys({key});
}

void HDXKVOHelper::updateAllValues()
{
    updateValuesForKeys(m_observableKeys);
}

void HDXKVOHelper::updateValuesForKeys(std::vector<std::string> keys)
{
    auto object = m_object.lock();
    if (!object || keys.empty())
        return;
    {
        std::lock_guard lock(m_lock);
        if (m_processing != std::thread::id()) {
            // The follow-up pass covers every key, so these need no remembering.
            m_updatePending = true;
            return;
        }
        m_processing = std::this_thread::get_id();
    }
    if (platform::dispatch::isMainThread()) {
        runPass(object, keys);
        return;
    }
    platform::dispatch::Queue::main()->async([self = shared_from_this(), object, keys = std::move(keys)] {
        self->runPass(object, keys);
    });
}

void HDXKVOHelper::setUpdating(bool updating)
{
    std::lock_guard lock(m_lock);
    m_updating = updating ? std::this_thread::get_id() : std::thread::id();
}

void HDXKVOHelper::updateKey(Observable& object, const std::string& key)
{
    const std::string stored = kPrefix + key;
    setUpdating(true);
    AnyValue published = object.valueForKey(stored);
    setUpdating(false);
    AnyValue live = object.valueForKey(key);
    if (published == live)  // Absent equals only absent.
        return;
    // Observers asking for the old value read it through the getter, which
    // answers the published value while we are updating.
    setUpdating(true);
    object.willChangeValueForKey(key);
    setUpdating(false);
    object.setValueForKey(live, stored);
    object.didChangeValueForKey(key);
}

void HDXKVOHelper::runPass(const std::shared_ptr<Observable>& object, const std::vector<std::string>& keys)
{
    {
        std::lock_guard lock(m_lock);
        m_processing = std::this_thread::get_id();
    }
    for (const std::string& key : keys)
        updateKey(*object, key);
    bool pending;
    {
        std::lock_guard lock(m_lock);
        m_updating = std::thread::id();
        m_processing = std::thread::id();
        pending = m_updatePending;
        m_updatePending = false;
    }
    if (pending)
        platform::dispatch::Queue::main()->async([self = shared_from_this()] { self->updateAllValues(); });
}
