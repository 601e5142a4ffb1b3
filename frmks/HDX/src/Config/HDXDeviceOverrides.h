// HDXDeviceOverrides: the settings of one device, kept in the defaults suite every process of the user shares.
#pragma once

#include "HDXDeviceReference.h"
#include "HDXSynchronization.h"

#include "platform/Defaults/UserDefaults.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/Observable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dispatch {
class Queue;
}

inline constexpr std::string_view HDXDeviceOverridesSuiteName = "com.velmora.device-overrides";

// The suite maps a device reference's text to a dictionary of override keys
// and their values, each written key beside "<key>[owner]": the bundle
// identifier of the application that wrote it last. A store caches its
// device's entry and follows the suite, in this process and in others,
// announcing each changed key to its key-value observers (valueForKey()
// reads the override). Any thread; announcements are sent with the store's
// recursive lock held, so observers may read the store from them.
class HDXDeviceOverrides : public platform::observation::Observable,
                           public std::enable_shared_from_this<HDXDeviceOverrides> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Opens the suite and picks the entry of an equal reference, else of a
    // generically equal one, else starts a new entry under the reference's text.
    static std::shared_ptr<HDXDeviceOverrides> initWithDeviceReference(const HDXDeviceReference& reference);

    HDXDeviceOverrides(PassKey, const HDXDeviceReference& reference);
    ~HDXDeviceOverrides() override;

    std::optional<platform::foundation::Value> objectForKey(std::string_view key) const;
    // Each the cached value when it is of the kind named, otherwise nothing.
    std::optional<platform::foundation::Value> boolForKey(std::string_view key) const;    // A number.
    std::optional<platform::foundation::Value> doubleForKey(std::string_view key) const;  // A number.
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<platform::foundation::Array> numberArrayForKey(std::string_view key) const;
    std::optional<platform::foundation::Array> numberArrayForKey(std::string_view key, size_t count) const;

    // Stores `value` under `key` with this application as its owner, or removes
    // both for nothing, and writes the entry to the suite. An empty key, or one
    // ending in "[owner]" (the store's own record of a writer), does nothing.
    void setObject(std::optional<platform::foundation::Value> value, std::string_view key);

    // The suite key of this store's entry, fixed at creation.
    const std::string& key() const { return m_key; }
    std::string description() const;

    // The device UIDs of every entry of the suite.
    static std::set<std::string> storedDeviceUIDs();
    // Removes the entries of these devices; the number removed.
    static uint64_t removeOverridesForDeviceUIDs(const std::vector<std::string>& uids);
    // Removes the keys this application owns from every entry; nothing without a bundle identifier.
    static void performFactoryReset();

    static std::string _ownerKeyForKey(std::string_view key);
    static std::optional<std::string> _ownerBundleID();
    // FIXME: the platform has no bundles yet, so the process states its main
    // bundle's identifier here (none by default).
    static void setMainBundleIdentifier(std::optional<std::string> identifier);

    // The queue that suite changes reach stores on.
    static const std::shared_ptr<platform::dispatch::Queue>& notificationQueue();

protected:
    platform::observation::AnyValue valueForUndefinedKey(const std::string& key) const override;

private:
    void start();
    void suiteDidChange();

    mutable HDXRecursiveLock m_lock{"HDXDeviceOverrides"};
    std::shared_ptr<platform::defaults::UserDefaults> m_defaults;
    platform::foundation::Dictionary m_overrides;   // Guarded by m_lock.
    std::string m_key;
    std::shared_ptr<platform::defaults::UserDefaults::Observation> m_observation;
};
