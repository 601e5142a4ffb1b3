// HDXDeviceOverrides: the settings of one device, kept in the defaults suite every process of the user shares.
#include "HDXDeviceOverrides.h"

#include <algorithm>
#include <mutex>

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Format.h"

#include "NSObject+HDX.h"
#include "NSString+HDX.h"

using platform::defaults::UserDefaults;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Keeps a cached copy of one device's entry in step with a defaults suite that other processes
// write too. Creation picks the entry, then start() observes its key; from there reads are
// answered from the cache, while a write goes to the cache and the suite together. Changes
// arriving from the suite are compared with the cache on the notification queue, and each
// differing key is announced to observers. The static functions at the end work on the suite
// itself and touch no store's cache directly.
constexpr std::string_view kOwnerSuffix = "[owner]";

std::mutex s_bundleMutex;
std::optional<std::string> s_mainBundleIdentifier;   // Guarded by s_bundleMutex.

std::shared_ptr<UserDefaults> openSuite()
{
    return UserDefaults::suite(std::string(HDXDeviceOverridesSuiteName));
}

bool isOwnerKey(std::string_view key)
{
    // The test is on the ending alone, so "gain[owner]" is an owner key and so is a bare
    // "[owner]".
    return key.ends_with(kOwnerSuffix);
}

// The suite's entries: reference-shaped keys with dictionary values, in the suite's order.
std::vector<std::pair<std::string, Dictionary>> entriesOf(const Dictionary& suite)
{
    // The entries are copies, so callers may remove or rewrite suite entries while they loop over
    // the result. Keys that are not shaped like a reference are left out, which also keeps the
    // removal functions away from them.
    std::vector<std::pair<std::string, Dictionary>> entries;
    for (const auto& entry : suite) {
        const std::string* key = entry.key.string();
        if (!key || !hdx_isValidReferenceContainer(*key) || !entry.value.dictionary())
            continue;
        entries.emplace_back(*key, *entry.value.dictionary());
    }
    return entries;
}

// The absent value stands as the null object on both sides of a comparison.
bool sameValue(const Value* a, const Value* b)
{
    // A key missing on one side and null on the other counts as unchanged and is not announced.
    if (!a || !b)
        return (!a || a->isNull()) && (!b || b->isNull());
    return *a == *b;
}

} // namespace

const std::shared_ptr<platform::dispatch::Queue>& HDXDeviceOverrides::notificationQueue()
{
    // Never destroyed: the device manager's queue may still start overrides while the process exits.
    static const auto* s_queue
        = new std::shared_ptr<platform::dispatch::Queue>(platform::dispatch::Queue::createSerial("HDXDeviceOverrides"));
    return *s_queue;
}

void HDXDeviceOverrides::setMainBundleIdentifier(std::optional<std::string> identifier)
{
    std::lock_guard lock(s_bundleMutex);
    s_mainBundleIdentifier = std::move(identifier);
}

std::optional<std::string> HDXDeviceOverrides::_ownerBundleID()
{
    std::lock_guard lock(s_bundleMutex);
    return s_mainBundleIdentifier;
}

std::string HDXDeviceOverrides::_ownerKeyForKey(std::string_view key)
{
    return platform::foundation::format("%@%@", key, kOwnerSuffix);
}

std::shared_ptr<HDXDeviceOverrides> HDXDeviceOverrides::initWithDeviceReference(const HDXDeviceReference& reference)
{
    auto store = std::make_shared<HDXDeviceOverrides>(PassKey(), reference);
    // Observing cannot move into the constructor: weak_from_this() yields an empty pointer until
    // make_shared has finished, and the callback would then never reach the store.
    store->start();
    return store;
}

HDXDeviceOverrides::HDXDeviceOverrides(PassKey, const HDXDeviceReference& reference)
    : m_defaults(openSuite())
    , m_key(reference.string())
{
    // Two passes, so that an equal reference wins even when a generically equal one stands earlier
    // in the suite.
    auto entries = entriesOf(m_defaults->dictionaryRepresentation());
    const std::pair<std::string, Dictionary>* chosen = nullptr;
    for (const auto& entry : entries) {
        auto parsed = HDXDeviceReference::initWithString(entry.first);
        if (parsed && parsed->isEqual(reference)) {
            chosen = &entry;
            break;
        }
    }
    if (!chosen) {
        // A second unit of a model, or a device whose reference text changed,
        // shares the settings already stored for its kind.
        for (const auto& entry : entries) {
            auto parsed = HDXDeviceReference::initWithString(entry.first);
            if (parsed && parsed->isGenericallyEqual(reference)) {
                chosen = &entry;
                break;
            }
        }
    }
    if (chosen) {
        // The stored text replaces the reference's own, so later writes go to the entry that was
        // found instead of starting a second one. With no match the key stays the reference's text
        // and the cache stays empty.
        m_key = chosen->first;
        m_overrides = chosen->second;
    }
}

void HDXDeviceOverrides::start()
{
    // The weak pointer keeps the observation, which the store itself owns, from holding the store
    // alive; a notice that arrives too late does nothing.
    m_observation = m_defaults->observe(m_key, notificationQueue(), [weak = weak_from_this()](const Value*) {
        if (auto self = weak.lock())
            self->suiteDidChange();
    });
}

HDXDeviceOverrides::~HDXDeviceOverrides()
{
    // Ends the observation while the other members still exist.
    m_observation.reset();
}

void HDXDeviceOverrides::suiteDidChange()
{
    // Read under the lock, so that a write of this store cannot slip in
    // between the read and the comparison and be taken back.
    std::lock_guard lock(m_lock);
    auto current = m_defaults->objectForKey(m_key);
    if (!current || !current->dictionary()) {
        // The entry was removed: nothing is left to announce a value of.
        m_overrides = Dictionary();
        return;
    }
    const Dictionary& fresh = *current->dictionary();
    // Cached {a: 1, b: 2} against fresh {b: 3, c: 4} collects b and c in the first loop and a in
    // the second. Owner keys are compared like the rest, so a change of writer alone is announced
    // under the owner key.
    std::vector<std::string> changed;
    for (const auto& entry : fresh) {
        if (entry.key.string() && !sameValue(m_overrides.find(entry.key), &entry.value))
            changed.push_back(*entry.key.string());
    }
    for (const auto& entry : m_overrides) {
        if (entry.key.string() && !fresh.contains(entry.key))
            changed.push_back(*entry.key.string());
    }
    // Every "will" comes before the cache is replaced and every "did" after it, so an observer
    // that reads the store sees the old values first and the new ones next. After a write of this
    // store the cache already holds the new value, so the suite's notice does not announce it
    // again.
    for (const auto& key : changed)
        willChangeValueForKey(key);
    m_overrides = fresh;
    for (const auto& key : changed)
        didChangeValueForKey(key);
}

std::optional<Value> HDXDeviceOverrides::objectForKey(std::string_view key) const
{
    std::lock_guard lock(m_lock);
    if (const Value* value = m_overrides.find(key))
        return *value;
    return std::nullopt;
}

platform::observation::AnyValue HDXDeviceOverrides::valueForUndefinedKey(const std::string& key) const
{
    auto value = objectForKey(key);
    return value ? platform::observation::AnyValue(*value) : platform::observation::AnyValue();
}

std::optional<Value> HDXDeviceOverrides::boolForKey(std::string_view key) const
{
    auto value = objectForKey(key);
    // Any number passes and is returned unconverted; a text such as "1" gives nothing.
    return value && hdx_isKindOfNumber(&*value) ? value : std::nullopt;
}

std::optional<Value> HDXDeviceOverrides::doubleForKey(std::string_view key) const
{
    return boolForKey(key);
}

std::optional<std::string> HDXDeviceOverrides::stringForKey(std::string_view key) const
{
    auto value = objectForKey(key);
    return value && value->string() ? std::optional<std::string>(*value->string()) : std::nullopt;
}

std::optional<Array> HDXDeviceOverrides::numberArrayForKey(std::string_view key) const
{
    auto value = objectForKey(key);
    if (!value || !value->array())
        return std::nullopt;
    // One element of another kind rejects the whole array, while an empty array passes.
    for (const Value& element : *value->array()) {
        if (!hdx_isKindOfNumber(&element))
            return std::nullopt;
    }
    return *value->array();
}

std::optional<Array> HDXDeviceOverrides::numberArrayForKey(std::string_view key, size_t count) const
{
    auto array = numberArrayForKey(key);
    // The size must match exactly: with a count of 2, an array of 3 gives nothing and is not cut
    // short.
    return array && array->size() == count ? array : std::nullopt;
}

void HDXDeviceOverrides::setObject(std::optional<Value> value, std::string_view key)
{
    // An owner key is the store's own bookkeeping: written as an override it
    // would overwrite the record of who wrote another key.
    if (key.empty() || isOwnerKey(key))
        return;
    const std::string overrideKey(key);
    const std::string ownerKey = _ownerKeyForKey(key);
    // Read once, so that the cache and the suite record the same owner even if the identifier is
    // changed meanwhile.
    const std::optional<std::string> owner = _ownerBundleID();
    // One change of the entry: applied to the cache and, under the suite's
    // file lock, to the entry as the file holds it, so that a key another
    // process wrote a moment ago (its notice not yet here) is not lost.
    auto apply = [&](Dictionary& entry) {
        // Without an identifier the old owner record has to go, or it would credit this value to
        // the previous writer and let that application's factory reset remove it.
        if (value) {
            entry.set(Value(overrideKey), *value);
            if (owner)
                entry.set(Value(ownerKey), Value(*owner));
            else
                entry.remove(Value(ownerKey));
        } else {
            entry.remove(Value(overrideKey));
            entry.remove(Value(ownerKey));
        }
    };
    {
        // Held from the first announcement to the last, so suiteDidChange() cannot compare the
        // cache with a suite that lacks this write. Observers called here may read the store
        // because the lock is recursive.
        std::lock_guard lock(m_lock);
        willChangeValueForKey(overrideKey);
        apply(m_overrides);
        (void)m_defaults->updateObject(m_key, [&](const Value* current) -> std::optional<Value> {
            Dictionary entry = current && current->dictionary() ? *current->dictionary() : Dictionary();
            apply(entry);
            // When the last key is gone, nothing is returned in place of an empty dictionary.
            if (entry.empty())
                return std::nullopt;
            return Value(entry);
        });
        didChangeValueForKey(overrideKey);
    }
    // Comes after the lock is released, so readers of the store do not wait for it.
    m_defaults->synchronize();
}

std::string HDXDeviceOverrides::description() const
{
    return platform::foundation::format("<%@: %p>", "HDXDeviceOverrides", static_cast<const void*>(this));
}

std::set<std::string> HDXDeviceOverrides::storedDeviceUIDs()
{
    std::set<std::string> uids;
    for (const auto& entry : entriesOf(openSuite()->dictionaryRepresentation())) {
        auto reference = HDXDeviceReference::initWithString(entry.first);
        if (!reference)
            continue;
        // A reference may carry no device UID; such an entry adds nothing to the set.
        if (auto uid = reference->deviceUID())
            uids.insert(*uid);
    }
    return uids;
}

uint64_t HDXDeviceOverrides::removeOverridesForDeviceUIDs(const std::vector<std::string>& uids)
{
    if (uids.empty())
        return 0;
    auto suite = openSuite();
    uint64_t removed = 0;
    for (const auto& entry : entriesOf(suite->dictionaryRepresentation())) {
        auto reference = HDXDeviceReference::initWithString(entry.first);
        auto uid = reference ? reference->deviceUID() : std::nullopt;
        // An entry whose reference has no device UID matches none of the given ones and stays.
        if (!uid || std::find(uids.begin(), uids.end(), *uid) == uids.end())
            continue;
        // Only successful removals count. Several entries can carry the same device UID, so the
        // result can exceed the number of UIDs passed in.
        if (suite->removeObject(entry.first).ok())
            ++removed;
    }
    if (removed)
        suite->synchronize();
    return removed;
}

void HDXDeviceOverrides::performFactoryReset()
{
    auto owner = _ownerBundleID();
    if (!owner)
        return;
    auto suite = openSuite();
    const Value ownerValue(*owner);
    // A key is owned when its companion record equals this identifier; a key without a record
    // belongs to nobody and stays. With "gain" written by A and "mute" by B, a reset in A removes
    // "gain" and "gain[owner]" and leaves both "mute" keys.
    auto ownedKeys = [&](const Dictionary& entry) {
        std::vector<std::string> keys;
        for (const auto& item : entry) {
            const std::string* key = item.key.string();
            if (!key || isOwnerKey(*key))
                continue;
            const Value* keyOwner = entry.find(std::string_view(_ownerKeyForKey(*key)));
            if (keyOwner && *keyOwner == ownerValue)
                keys.push_back(*key);
        }
        return keys;
    };
    for (const auto& entry : entriesOf(suite->dictionaryRepresentation())) {
        // Judged on the copy read above, to spare entries that hold nothing of ours a rewrite.
        if (ownedKeys(entry.second).empty())
            continue;
        (void)suite->updateObject(entry.first, [&](const Value* current) -> std::optional<Value> {
            if (!current || !current->dictionary())
                return current ? std::optional<Value>(*current) : std::nullopt;
            Dictionary copy = *current->dictionary();
            // Ownership is worked out again on the current entry, since another process may have
            // written to it after the copy was read. The keys are gathered in a list first, so
            // removing them does not disturb the loop.
            for (const auto& key : ownedKeys(copy)) {
                copy.remove(Value(key));
                copy.remove(Value(_ownerKeyForKey(key)));
            }
            if (copy.empty())
                return std::nullopt;
            return Value(copy);
        });
    }
    suite->synchronize();
}
