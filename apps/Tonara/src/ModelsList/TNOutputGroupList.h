// TNOutputGroupList: the output groups' record, kept in the user's defaults rather than in a settings file.
#pragma once

// A stand-in until the output groups themselves exist: it keeps the record
// it read and writes it back whole, so nothing stored is lost.
// - loadDefaultsKey() is "deviceGroups.v1" while the standard defaults hold
//   anything there, else the older "deviceGroups".
// - load() reads that key as a dictionary (anything else counts as empty).
// - store() writes the record under "deviceGroups.v1".
// - encode()/decode() carry the groups' keys inside a stored arrangement.
// Main thread, except the groups, which graph control reads from its queue:
// they sit under the list's recursive lock, never held together with a
// group's route lock.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QXModelTree.h"
#include "StorageContext.h"
#include "TNOutputGroup.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

inline constexpr const char* kDeviceGroupsDefaultsKey = "deviceGroups.v1";
inline constexpr const char* kOlderDeviceGroupsDefaultsKey = "deviceGroups";

class TNOutputGroupList : public QXModelTree {
public:
    static const std::shared_ptr<TNOutputGroupList>& shared();
    std::string className() const override { return "TNOutputGroupList"; }

    static std::string loadDefaultsKey();
    platform::Result<void> load();
    void store() const;
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts);

    const platform::foundation::Dictionary& record() const { return m_record; }
    // For tests: a load that fails with this error, or none.
    void setLoadFailure(std::optional<platform::Error> failure) { m_loadFailure = std::move(failure); }
    void reset();

    // Guards groups(). Any thread.
    std::recursive_mutex& lock() const { return m_lock; }
    // Copies taken under lock(). Any thread.
    std::vector<std::shared_ptr<TNOutputGroup>> groups() const;
    void setGroups(std::vector<std::shared_ptr<TNOutputGroup>> groups);
    // The group whose virtual device this is; none when no group has it. Any thread.
    std::shared_ptr<TNOutputGroup> groupWithDevice(const std::shared_ptr<HDXDevice>& device) const;

private:
    mutable std::recursive_mutex m_lock;
    std::vector<std::shared_ptr<TNOutputGroup>> m_groups;  // Guarded by m_lock.
    platform::foundation::Dictionary m_record;
    std::optional<platform::Error> m_loadFailure;
};
