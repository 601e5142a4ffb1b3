// UserDefault<Value>: one value of the standard user defaults, under the name of the owner's property that holds it.
#pragma once

// The owner does not spell out the key: resolveKey() finds the property that
// holds this very wrapper among the owner's declared children (Mirror.h) and
// takes its name (the label less its leading "_"), once; a key given at
// creation is used as it is. Every read goes to the standard defaults, so a
// value another process or window wrote is seen at once; what is missing or
// of no usable shape reads as the default. A write stores the value's stored
// form and then tells observers of the shared TNPreferences that something
// changed, whoever owns the wrapper. Two wrappers are equal when their uuids
// are. Main thread, as its owners are.
//
//     class Owner : public MirrorReflecting {
//         Mirror customMirror() const override { return Mirror({{"_expanded", &m_expanded}}); }
//         UserDefault<bool> m_expanded{std::nullopt, true};   // key "expanded"
//     };

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirror.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/UUID.h"
#include "platform/Foundation/Value.h"

class HDXDevice;

// How a value type is kept in the defaults. `exact` answers a stored object
// that already is of the type; `fromStored` converts one; `toStored` gives the form to
// store, none to remove the key.
template<typename Value>
struct UserDefaultStoredForm;

template<>
struct UserDefaultStoredForm<bool> {
    static std::optional<bool> exact(const platform::foundation::Value& stored) { return stored.boolean(); }
    // A plain type check: an array, a number or a text is no Boolean.
    static std::optional<bool> fromStored(const platform::foundation::Value& stored) { return stored.boolean(); }
    static std::optional<platform::foundation::Value> toStored(bool value) { return platform::foundation::Value(value); }
};

template<>
struct UserDefaultStoredForm<std::vector<std::string>> {
    // A plain type check: an array of texts only.
    static std::optional<std::vector<std::string>> exact(const platform::foundation::Value& stored);
    static std::optional<std::vector<std::string>> fromStored(const platform::foundation::Value& stored) { return exact(stored); }
    static std::optional<platform::foundation::Value> toStored(const std::vector<std::string>& value);
};

using UserDefaultDevices = std::vector<std::shared_ptr<HDXDevice>>;

template<>
struct UserDefaultStoredForm<UserDefaultDevices> {
    static std::optional<UserDefaultDevices> exact(const platform::foundation::Value&) { return std::nullopt; }
    // An array of device archives, every one of which the device manager
    // reads; one it cannot read makes the whole list none.
    static std::optional<UserDefaultDevices> fromStored(const platform::foundation::Value& stored);
    static std::optional<platform::foundation::Value> toStored(const UserDefaultDevices& value);
};

// The archives of `devices` in list order, as data. A device `archiveOf`
// gives none for is left out: a null element is no property-list value, and
// the all-or-nothing reader would lose the whole list over it.
platform::foundation::Value storedDeviceArchives(const UserDefaultDevices& devices,
    const std::function<std::optional<std::string>(const std::shared_ptr<HDXDevice>&)>& archiveOf);

// After a wrapper's value was stored: the shared preferences' change signal.
void userDefaultDidStore();

// The standard defaults' object under `key`.
std::optional<platform::foundation::Value> userDefaultStoredObject(const std::string& key);
[[nodiscard]] platform::Result<void> userDefaultStore(const std::string& key, std::optional<platform::foundation::Value> stored);

template<typename Value>
class UserDefault {
public:
    UserDefault(std::optional<std::string> key, Value defaultValue)
        : m_lazyKey(std::move(key)), m_defaultValue(std::move(defaultValue)), m_uuid(platform::foundation::UUID::random())
    {
    }

    const std::optional<std::string>& lazyKey() const { return m_lazyKey; }
    const Value& defaultValue() const { return m_defaultValue; }
    const platform::foundation::UUID& uuid() const { return m_uuid; }

    // Fills the key from `owner`'s declaration unless it is set. The owner
    // must declare this wrapper: one that does not is a bug in the owner.
    void resolveKey(const MirrorReflecting& owner)
    {
        if (m_lazyKey)
            return;
        std::optional<MirrorChild> child = findBackingChild(*this, owner.customMirror());
        platform::check(child && !child->label.empty(), "a UserDefault its owner does not declare");
        m_lazyKey = child->label.substr(1);
    }

    // The stored value in the wrapped type, else the default; the default too
    // while the key is unresolved.
    Value wrappedValue() const
    {
        using Form = UserDefaultStoredForm<Value>;
        if (!m_lazyKey)
            return m_defaultValue;
        std::optional<platform::foundation::Value> stored = userDefaultStoredObject(*m_lazyKey);
        if (!stored)
            return m_defaultValue;
        if (std::optional<Value> exact = Form::exact(*stored))
            return *exact;
        if (std::optional<Value> converted = Form::fromStored(*stored))
            return *converted;
        return m_defaultValue;
    }

    // Stores the value's stored form (removes the key for none), then sends
    // the preferences' change signal; a store that failed changed nothing and
    // signals nothing.
    [[nodiscard]] platform::Result<void> setWrappedValue(const Value& value, const MirrorReflecting& owner)
    {
        resolveKey(owner);
        if (platform::Result<void> stored = userDefaultStore(*m_lazyKey, UserDefaultStoredForm<Value>::toStored(value)); !stored)
            return stored;
        userDefaultDidStore();
        return {};
    }

    bool operator==(const UserDefault& other) const { return m_uuid == other.m_uuid; }

private:
    std::optional<std::string> m_lazyKey;
    Value m_defaultValue;
    platform::foundation::UUID m_uuid;
};
