// HDXPublishedSnapshots: the values an observable object last published, which its getters answer while it publishes.
#pragma once

#include "HDXKVOHelper.h"

#include "platform/Observation/Observable.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

// An object's HDXKVOHelper stores each published value under "_kvo_<key>";
// observers called during the publication must see those values, not the
// live ones that already changed. Any thread: one lock guards the values,
// and the owner's own lock is never taken under it.
class HDXPublishedSnapshots {
public:
    void set(const std::string& key, platform::observation::AnyValue value);
    // An empty value when nothing was published under `key`.
    platform::observation::AnyValue get(const std::string& key) const;

    // The accessors to register under "_kvo_<key>"; they refer to this object,
    // which must outlive the registration (a member of the observable does).
    std::function<platform::observation::AnyValue()> getter(std::string key) const;
    std::function<bool(const platform::observation::AnyValue&)> setter(std::string key);

    // The published value of `key` while `kvo` publishes on this thread and
    // holds a T for it, else `live()`.
    template<typename T, typename F>
    T valueOr(const HDXKVOHelper* kvo, const std::string& key, F&& live) const
    {
        if (kvo && kvo->isUpdateInProgress()) {
            platform::observation::AnyValue value = get(key);
            if (const T* stored = value.get<T>())
                return *stored;
        }
        return std::forward<F>(live)();
    }

private:
    mutable std::mutex m_lock;
    std::map<std::string, platform::observation::AnyValue> m_values;   // Guarded by m_lock.
};
