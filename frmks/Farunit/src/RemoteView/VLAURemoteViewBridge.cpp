// VLAURemoteViewBridge: local and remote changes, owners and observers.
#include "VLAURemoteViewBridge.h"

#include "VLAURemoteViewTypes.h"

#include <algorithm>
#include <exception>

using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::foundation::ValueKind;

namespace {

// Whether `a` and `b` are the one stored object: copies of a value share it,
// while an equal value made apart does not.
bool isSameObject(const Value& a, const Value& b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case ValueKind::Null: return true;
    // The platform keeps one object for each boolean.
    case ValueKind::Boolean: return a.boolean() == b.boolean();
    case ValueKind::Number: return a.number() == b.number();
    case ValueKind::String: return a.string() == b.string();
    case ValueKind::Data: return a.data() == b.data();
    case ValueKind::Date: return a.date() == b.date();
    case ValueKind::URL: return a.url() == b.url();
    case ValueKind::Error: return a.error() == b.error();
    case ValueKind::Array: return a.array() == b.array();
    case ValueKind::Dictionary: return a.dictionary() == b.dictionary();
    case ValueKind::Set: return a.set() == b.set();
    case ValueKind::OrderedSet: return a.orderedSet() == b.orderedSet();
    case ValueKind::Object: return a.object() == b.object();
    }
    return false;
}

} // namespace

VLAURemoteViewBridge::VLAURemoteViewBridge(int32_t processIdentifier, std::optional<Data> auditToken)
    : m_processIdentifier(processIdentifier)
    , m_auditToken(std::move(auditToken))
{
}

VLAURemoteViewBridge::~VLAURemoteViewBridge() = default;

void VLAURemoteViewBridge::setChangeHandler(ChangeHandler handler)
{
    std::lock_guard guard(m_lock);
    m_changeHandler = std::move(handler);
}

const VLAURemoteViewClassSet& VLAURemoteViewBridge::validClasses()
{
    static const VLAURemoteViewClassSet classes {"NSString", "NSNumber", "NSData", "NSDate", "NSArray",
        "NSDictionary", "NSSet", "NSColor", "NSAppearance", "NSValue", "NSNull"};
    return classes;
}

bool VLAURemoteViewBridge::objectIsSuitable(const Value& value)
{
    return value.isNull() || validClasses().contains(VLAURemoteViewClassOf(value));
}

void VLAURemoteViewBridge::registerKey(const std::string& key, const Value& defaultObject,
    std::weak_ptr<VLAURemoteViewBridgeOwner> owner, std::optional<std::string> keyPath)
{
    if (key.empty())
        return;
    std::lock_guard guard(m_lock);
    auto [found, isNew] = m_registrations.try_emplace(key, VLAURemoteViewBridgeRegistration{key, {}, {}, {}});
    if (isNew && !defaultObject.isNull())
        m_dictionary.set(Value(key), defaultObject);
    if (!defaultObject.isNull())
        found->second.defaultObject = defaultObject;
    found->second.owner = std::move(owner);
    found->second.keyPath = std::move(keyPath);
}

void VLAURemoteViewBridge::registerKeys(const std::vector<VLAURemoteViewBridgeRegistration>& registrations)
{
    for (const VLAURemoteViewBridgeRegistration& registration : registrations)
        registerKey(registration.key, registration.defaultObject, registration.owner, registration.keyPath);
}

std::optional<VLAURemoteViewBridgeRegistration> VLAURemoteViewBridge::registrationForKey(const std::string& key) const
{
    std::lock_guard guard(m_lock);
    auto found = m_registrations.find(key);
    if (found == m_registrations.end())
        return std::nullopt;
    return found->second;
}

Value VLAURemoteViewBridge::objectForKey(const std::string& key) const
{
    if (key.empty())
        return {};
    std::lock_guard guard(m_lock);
    const Value* value = m_dictionary.find(std::string_view(key));
    return value ? *value : Value();
}

std::vector<std::string> VLAURemoteViewBridge::allKeys() const
{
    std::lock_guard guard(m_lock);
    std::vector<std::string> keys;
    for (const auto& entry : m_dictionary)
        if (const std::string* key = entry.key.string())
            keys.push_back(*key);
    return keys;
}

void VLAURemoteViewBridge::setObject(const Value& proposed, const std::string& key, bool local)
{
    if (key.empty())
        return;
    Value value = proposed;
    if (!objectIsSuitable(value)) {
        VLAURemoteViewLog("bridge key " + key + " rejected value of class " + VLAURemoteViewClassOf(value));
        value = Value();
    }
    Value old;
    {
        std::lock_guard guard(m_lock);
        if (const Value* stored = m_dictionary.find(std::string_view(key)))
            old = *stored;
        if (value.isNull())
            m_dictionary.remove(Value(key));
        else
            m_dictionary.set(Value(key), value);
    }
    // The very object again changes nothing; a removal of an absent key still reports.
    if (!old.isNull() && isSameObject(old, value))
        return;
    if (local) {
        applyToOwnerForKey(key, value);
        ChangeHandler handler;
        {
            std::lock_guard guard(m_lock);
            handler = m_changeHandler;
        }
        if (handler)
            handler(VLAURemoteViewBridgeChange{key, value, true});
    }
    std::vector<std::shared_ptr<VLAURemoteViewBridgeObserver>> observers;
    {
        std::lock_guard guard(m_lock);
        observers = m_observers;
    }
    for (const auto& observer : observers)
        observer->bridgeDidChangeKey(*this, key, value, local);
}

void VLAURemoteViewBridge::applyToOwnerForKey(const std::string& key, const Value& value)
{
    std::optional<VLAURemoteViewBridgeRegistration> registration = registrationForKey(key);
    if (!registration)
        return;
    std::shared_ptr<VLAURemoteViewBridgeOwner> owner = registration->owner.lock();
    if (!owner)
        return;
    try {
        owner->setValueForKeyPath(value, registration->keyPath.value_or(key));
    } catch (const std::exception& exception) {
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<void*>(owner.get()));
        VLAURemoteViewLog("bridge key " + key + " could not be applied to " + address + ": " + exception.what());
    }
}

void VLAURemoteViewBridge::applyRemoteChange(const VLAURemoteViewBridgeChange& change)
{
    if (change.key.empty())
        return;
    setObject(change.value, change.key, false);
    applyToOwnerForKey(change.key, change.value);
}

Dictionary VLAURemoteViewBridge::snapshot() const
{
    std::lock_guard guard(m_lock);
    return m_dictionary;
}

void VLAURemoteViewBridge::applySnapshot(const Dictionary& snapshot)
{
    for (const auto& entry : snapshot) {
        const std::string* key = entry.key.string();
        if (!key)
            continue;
        setObject(entry.value, *key, false);
        applyToOwnerForKey(*key, entry.value);
    }
}

void VLAURemoteViewBridge::addObserver(const std::shared_ptr<VLAURemoteViewBridgeObserver>& observer)
{
    if (!observer)
        return;
    std::lock_guard guard(m_lock);
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void VLAURemoteViewBridge::removeObserver(const std::shared_ptr<VLAURemoteViewBridgeObserver>& observer)
{
    std::lock_guard guard(m_lock);
    std::erase(m_observers, observer);
}

void VLAURemoteViewBridge::withLock(const std::function<void()>& block) const
{
    std::lock_guard guard(m_lock);
    block();
}
