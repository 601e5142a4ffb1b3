// AnyValue: an observed value of any type, absent or present, compared by the type's own equality.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace platform::observation {

// Key-value observing carries model values of every kind (numbers, strings,
// arrays of devices, a device). Present values compare equal when they have
// the same type and that type's operator== says so; shared_ptr values compare
// by identity, and types without operator== only equal the very same copy.
class AnyValue {
public:
    AnyValue() = default;  // Absent.

    template<typename T>
        requires(!std::same_as<std::remove_cvref_t<T>, AnyValue>)
    AnyValue(T&& value) : m_holder(std::make_shared<Holder<std::remove_cvref_t<T>>>(std::forward<T>(value)))
    {
    }
    AnyValue(const char* text);

    bool isPresent() const { return m_holder != nullptr; }
    explicit operator bool() const { return isPresent(); }

    // The value when it holds exactly a T, else null.
    template<typename T>
    const T* get() const
    {
        if (!m_holder || m_holder->type() != typeid(T))
            return nullptr;
        return &static_cast<const Holder<T>*>(m_holder.get())->value;
    }

    // The held value's own value for `key`: the entry of a property-list
    // dictionary (platform::foundation::Value), or what a type registered with
    // registerKeyValueCoding() answers; absent for anything else. Key paths
    // step through values with it (Observable::valueForKeyPath).
    AnyValue valueForKey(const std::string& key) const;
    using KeyValueCoding = AnyValue (*)(const AnyValue& value, const std::string& key);
    // Any thread; a later registration for the same type replaces the earlier.
    static void registerKeyValueCoding(const std::type_info& type, KeyValueCoding coding);

    // Absent equals absent only.
    friend bool operator==(const AnyValue& a, const AnyValue& b)
    {
        if (!a.m_holder || !b.m_holder)
            return !a.m_holder && !b.m_holder;
        return a.m_holder->type() == b.m_holder->type() && a.m_holder->equals(*b.m_holder);
    }

private:
    struct Base {
        virtual ~Base() = default;
        virtual const std::type_info& type() const = 0;
        virtual bool equals(const Base& other) const = 0;
    };
    template<typename T>
    struct Holder final : Base {
        template<typename U>
        explicit Holder(U&& value) : value(std::forward<U>(value)) { }
        const std::type_info& type() const override { return typeid(T); }
        bool equals(const Base& other) const override
        {
            if constexpr (requires(const T& a) { { a == a } -> std::convertible_to<bool>; })
                return value == static_cast<const Holder&>(other).value;
            else
                return this == &other;  // No equality of its own: identity.
        }
        T value;
    };
    std::shared_ptr<const Base> m_holder;
};

} // namespace platform::observation
