// HDXKVOHelper: publishes an observable model object's changes on the main thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Observation/Observable.h"

// The observed object registers, for each observable key, a key "_kvo_" +
// key holding the value last published, and its getter for the key returns
// that stored value while isUpdateInProgress() and the live value otherwise.
// Requests come from any thread; every will/did-change is posted on the main
// thread, only for keys whose live value differs from the published one.
// Requests made while a pass is claimed collapse into one later full pass.
class HDXKVOHelper : public std::enable_shared_from_this<HDXKVOHelper> {
public:
    static std::shared_ptr<HDXKVOHelper> create(const std::shared_ptr<platform::observation::Observable>& object);

    // The object's "_kvo_" keys without the prefix, the most derived class's first.
    const std::vector<std::string>& observableKeys() const { return m_observableKeys; }
    // Any thread. True only on the thread reading published values or announcing a change.
    bool isUpdateInProgress() const;

    void updateValueForKey(const std::string& key);
    void updateAllValues();
    void updateValuesForKeys(std::vector<std::string> keys);

    struct PassKey { };
    HDXKVOHelper(PassKey, const std::shared_ptr<platform::observation::Observable>& object);

private:
    void runPass(const std::shared_ptr<platform::observation::Observable>& object, const std::vector<std::string>& keys);
    void updateKey(platform::observation::Observable& object, const std::string& key);
    void setUpdating(bool updating);

    const std::weak_ptr<platform::observation::Observable> m_object;
    mutable std::recursive_mutex m_lock;
    std::thread::id m_updating;    // Guarded by m_lock; none when default.
    std::thread::id m_processing;  // Guarded by m_lock.
    bool m_updatePending = false;  // Guarded by m_lock.
    std::vector<std::string> m_observableKeys;
};
