// VLAURemoteViewBridge: the key/value dictionary each end of a remote-view connection keeps, whose local changes the
// owner sends to the other end.
#pragma once

#include "VLAURemoteViewBridgeChange.h"
#include "VLAURemoteViewCoding.h"

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class VLAURemoteViewBridge;

// An object that takes a key's values, as key-value coding would set them.
// It may throw to refuse one; the bridge logs the reason and goes on.
class VLAURemoteViewBridgeOwner {
public:
    virtual ~VLAURemoteViewBridgeOwner() = default;
    virtual void setValueForKeyPath(const platform::foundation::Value& value, const std::string& keyPath) = 0;
};

// Told of every change, with the lock released: it may call back into the bridge.
class VLAURemoteViewBridgeObserver {
public:
    virtual ~VLAURemoteViewBridgeObserver() = default;
    virtual void bridgeDidChangeKey(VLAURemoteViewBridge& bridge, const std::string& key,
        const platform::foundation::Value& value, bool locally) = 0;
};

// What one key is bound to.
struct VLAURemoteViewBridgeRegistration {
    std::string key;
    platform::foundation::Value defaultObject;
    std::weak_ptr<VLAURemoteViewBridgeOwner> owner;
    std::optional<std::string> keyPath; // The key itself when absent.
};

// Any thread. The lock guards only the three collections: owners, the
// change handler and observers run on the calling thread without it.
//
// A local change (setObject) stores the value and, when it is not the very
// object already stored (identity, not equality), applies it to the key's
// owner and hands it to the change handler. A remote change (from the peer)
// stores it, applies it to the owner even when identical, and never reaches
// the change handler. Observers hear of both.
class VLAURemoteViewBridge {
public:
    // The host side passes 0 and nothing; the service side its peer's pid and audit token.
    VLAURemoteViewBridge(int32_t processIdentifier, std::optional<platform::foundation::Data> auditToken);
    ~VLAURemoteViewBridge();

    int32_t processIdentifier() const { return m_processIdentifier; }
    const std::optional<platform::foundation::Data>& auditToken() const { return m_auditToken; }

    using ChangeHandler = std::function<void(const VLAURemoteViewBridgeChange&)>;
    void setChangeHandler(ChangeHandler handler);

    // NSString, NSNumber, NSData, NSDate, NSArray, NSDictionary, NSSet,
    // NSColor, NSAppearance, NSValue and NSNull; elements are not examined.
    static const VLAURemoteViewClassSet& validClasses();
    static bool objectIsSuitable(const platform::foundation::Value& value);

    // An empty key does nothing. A default is stored only at a key's first
    // registration; owner and key path are replaced each time.
    void registerKey(const std::string& key, const platform::foundation::Value& defaultObject,
        std::weak_ptr<VLAURemoteViewBridgeOwner> owner, std::optional<std::string> keyPath);
    void registerKeys(const std::vector<VLAURemoteViewBridgeRegistration>& registrations);
    std::optional<VLAURemoteViewBridgeRegistration> registrationForKey(const std::string& key) const;

    // Null for an absent key.
    platform::foundation::Value objectForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const { return !objectForKey(key).isNull(); }
    std::vector<std::string> allKeys() const;

    // A value that is not suitable is logged and becomes a removal.
    void setObject(const platform::foundation::Value& value, const std::string& key) { setObject(value, key, true); }
    void setObject(const platform::foundation::Value& value, const std::string& key, bool local);
    void applyToOwnerForKey(const std::string& key, const platform::foundation::Value& value);
    void applyRemoteChange(const VLAURemoteViewBridgeChange& change);

    // A copy, taken under the lock.
    platform::foundation::Dictionary snapshot() const;
    // Each entry as a remote change, in the dictionary's order.
    void applySnapshot(const platform::foundation::Dictionary& snapshot);

    void addObserver(const std::shared_ptr<VLAURemoteViewBridgeObserver>& observer);
    void removeObserver(const std::shared_ptr<VLAURemoteViewBridgeObserver>& observer);

    // Runs `block` holding the lock; it must not call back into the bridge.
    void withLock(const std::function<void()>& block) const;

private:
    const int32_t m_processIdentifier;
    const std::optional<platform::foundation::Data> m_auditToken;
    mutable std::mutex m_lock;
    ChangeHandler m_changeHandler;                                           // Guarded by m_lock.
    platform::foundation::Dictionary m_dictionary;                           // Guarded by m_lock.
    std::map<std::string, VLAURemoteViewBridgeRegistration> m_registrations; // Guarded by m_lock.
    std::vector<std::shared_ptr<VLAURemoteViewBridgeObserver>> m_observers;  // Guarded by m_lock.
};
