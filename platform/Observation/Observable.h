// Observable: key-value coding and observing on a model object.
#pragma once

// A model class derives from Observable and registers its keys with a getter
// (and a setter when writable). Observers see changes announced through
// will/did-change, either by setValueForKey() (automatic notification) or by
// the class itself (manual, for keys registered without it). Callbacks run on
// the thread that sent the did-change (or will-change, for prior ones), with
// no lock of ours held.
//
//     class Device : public platform::observation::Observable {
//     public:
//         Device() { registerKey("volume", [this] { return AnyValue(m_volume); }); }
//         void setVolume(float v) { willChangeValueForKey("volume"); m_volume = v; didChangeValueForKey("volume"); }
//     };
//     auto token = device.observe("volume", Observable::Old | Observable::New, [](const Observable::Change& c) { ... });
//     // Dropping the token removes the observation; so does the object's end.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Observation/AnyValue.h"

namespace platform::observation {

class Observable {
public:
    enum Option : unsigned { New = 1, Old = 2, Initial = 4, Prior = 8 };

    struct Change {
        std::string key;
        AnyValue oldValue;  // With Old (and in prior notifications).
        AnyValue newValue;  // With New.
        bool isPrior = false;
    };
    using Callback = std::function<void(const Change&)>;

    // One registration; dropping the last reference to it removes it.
    class Observation;

    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable();

    // Any thread. With Initial the callback runs once before this returns.
    [[nodiscard]] std::shared_ptr<Observation> observe(std::string key, unsigned options, Callback callback);
    // Throws std::invalid_argument for an observation not registered here.
    void removeObserver(const std::shared_ptr<Observation>& observation);

    AnyValue valueForKey(const std::string& key) const;
    // The value at a dotted key path: the first key is this object's, each
    // later one the previous value's (AnyValue::valueForKey); absent as soon
    // as a step finds nothing.
    AnyValue valueForKeyPath(const std::string& keyPath) const;
    // False for an unknown or read-only key, or when the setter refuses.
    bool setValueForKey(AnyValue value, const std::string& key);

    // The registered keys: those of the class that registered last (the most
    // derived) first, each class's keys in the order it registered them.
    std::vector<std::string> registeredKeys() const;

    // Announces a change of `key` and of every key that depends on it.
    void willChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key);

protected:
    Observable();

    using Getter = std::function<AnyValue()>;
    using Setter = std::function<bool(const AnyValue&)>;
    // `automaticNotification` makes setValueForKey() announce the change itself.
    void registerKey(std::string key, Getter getter, Setter setter = nullptr, bool automaticNotification = true);
    // Tags the keys registered from now on as `className`'s; a constructor
    // calls it before registering its class's keys.
    void setRegisteringClass(std::string className);
    // `key`'s value is derived from `affectingKeys`: their changes are its changes.
    void registerDependentKeys(std::string key, std::vector<std::string> affectingKeys);

    // Keys whose values follow from `key` beyond those registered above, for
    // a class whose keys others add from outside it. Called without our lock.
    virtual std::vector<std::string> keysDerivedFrom(const std::string& key) const;

    virtual AnyValue valueForUndefinedKey(const std::string& key) const;
    virtual bool setValueForUndefinedKey(const AnyValue& value, const std::string& key);

public:
    struct State;

private:
    std::vector<std::string> affectedKeys(const std::string& key) const;
    std::shared_ptr<State> m_state;
};

// Lets key paths step through values that hold a std::shared_ptr<T>, T an
// Observable: call it once, where T is defined, before key paths are read.
template<typename T>
void registerKeyPathsThrough()
{
    AnyValue::registerKeyValueCoding(typeid(std::shared_ptr<T>), [](const AnyValue& value, const std::string& key) {
        const auto* object = value.get<std::shared_ptr<T>>();
        return object && *object ? (*object)->valueForKey(key) : AnyValue();
    });
}

} // namespace platform::observation
