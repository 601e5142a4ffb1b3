// QXModelUpdating: the box behind a model property: stores every write, announces a real change made on the main thread.
#pragma once

// The contract:
// - set(value, owner) stores the value, always, then compares it with the one
//   before by the equality of its kind (modelValuesEqual below); when they
//   differ and the write runs on the main thread, the owner gets
//   modelChanged(). A write on any other thread announces nothing: whoever
//   writes there makes the change known by other means.
// - The stored value is safe to read and write from any thread: each read
//   and each write (store and compare) holds the box's lock, and the owner is
//   told after the lock is released, so its observers may read the box.
// - One box per property of one model, made with the property's initial value.
//
//     QXModelUpdating<std::string> m_name{""};
//     void setName(std::string name) { m_name.set(std::move(name), *this); }
//     std::string name() const { return m_name.get(); }

#include <cmath>
#include <concepts>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/Dispatch/Thread.h"

namespace detail {
template<typename T>
concept HasIsEqual = requires(const T& a, const T& b) {
    { a.isEqual(b) } -> std::convertible_to<bool>;
};
} // namespace detail

// Reals: equal when neither orders before the other and neither is NaN, so a
// NaN counts as a change every time.
template<std::floating_point T>
bool modelValuesEqual(T a, T b)
{
    return !(a < b || a > b) && !std::isnan(a) && !std::isnan(b);
}

// Everything else of value kind: booleans, integers, enumerations, strings,
// data, URLs, sets, and records with an equality of their own (a hot key in
// use: the same owner object and an equal reason).
template<typename T>
    requires(!std::floating_point<T>)
bool modelValuesEqual(const T& a, const T& b)
{
    return a == b;
}

// Objects by their own equality: isEqual() where the class has it, else ==.
template<typename T>
bool modelValuesEqual(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b)
{
    if (!a || !b)
        return !a && !b;
    if (a == b)
        return true;
    if constexpr (detail::HasIsEqual<T>)
        return a->isEqual(*b);
    else
        return *a == *b;
}

template<typename T>
bool modelValuesEqual(const std::optional<T>& a, const std::optional<T>& b)
{
    if (!a || !b)
        return !a && !b;
    return modelValuesEqual(*a, *b);
}

template<typename T>
bool modelValuesEqual(const std::vector<T>& a, const std::vector<T>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!modelValuesEqual(a[i], b[i]))
            return false;
    }
    return true;
}

// Dictionaries (the hot keys of a source by their type): the same keys, each
// mapping to an equal value.
template<typename K, typename T>
bool modelValuesEqual(const std::map<K, T>& a, const std::map<K, T>& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& [key, value] : a) {
        auto it = b.find(key);
        if (it == b.end() || !modelValuesEqual(value, it->second))
            return false;
    }
    return true;
}

template<typename V>
class QXModelUpdating {
public:
    explicit QXModelUpdating(V initial) : m_stored(std::move(initial)) { }
    QXModelUpdating(const QXModelUpdating&) = delete;
    QXModelUpdating& operator=(const QXModelUpdating&) = delete;

    V get() const
    {
        std::lock_guard lock(m_mutex);
        return m_stored;
    }

    // True when the value changed (announced or not).
    template<typename Owner>
    bool set(V value, Owner& owner)
    {
        bool changed;
        std::optional<V> old;  // Let go of after the lock: its destructor may read models.
        {
            std::lock_guard lock(m_mutex);
            changed = !modelValuesEqual(m_stored, value);
            old.emplace(std::exchange(m_stored, std::move(value)));
        }
        if (changed && platform::dispatch::isMainThread())
            owner.modelChanged();
        return changed;
    }

private:
    mutable std::mutex m_mutex;
    V m_stored;  // Guarded by m_mutex.
};
