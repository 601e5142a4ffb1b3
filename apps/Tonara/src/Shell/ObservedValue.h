// ObservedValue<T>: one stored property of an observable object, read and written through the object's registrar.
#pragma once

// get() tells the registrar of the read, so observation tracking records it;
// set() announces the change through the registrar (its armings run first,
// before the value changes) and then stores. Every set() announces, equal or
// not. setSilently() stores without announcing, for an owner's writes that
// observers must not hear. Any thread: the value is guarded, and no lock of
// ours is held while the registrar calls out.
//
//     class Mode {
//     public:
//         ObservationRegistrar registrar;               // declared before the values
//         ObservedValue<bool> expanded{registrar, "expanded", true};
//     };

#include <mutex>
#include <string>
#include <utility>

#include "platform/Observation/ObservationTracking.h"

template<typename T>
class ObservedValue {
public:
    ObservedValue(platform::observation::ObservationRegistrar& registrar, std::string key, T initial)
        : m_registrar(registrar), m_key(std::move(key)), m_value(std::move(initial))
    {
    }
    ObservedValue(const ObservedValue&) = delete;
    ObservedValue& operator=(const ObservedValue&) = delete;

    const std::string& key() const { return m_key; }

    T get() const
    {
        m_registrar.access(m_key);
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(T value)
    {
        m_registrar.withMutation(m_key, [&] {
            std::lock_guard lock(m_mutex);
            m_value = std::move(value);
        });
    }
    void setSilently(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

private:
    platform::observation::ObservationRegistrar& m_registrar;
    const std::string m_key;
    mutable std::mutex m_mutex;
    T m_value;  // Guarded by m_mutex.
};
