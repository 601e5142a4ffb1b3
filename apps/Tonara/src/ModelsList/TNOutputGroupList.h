// TNOutputGroupList: the output groups' record, kept in the user's defaults rather than in a settings file.
#pragma once

// A stand-in until the output groups themselves exist: it keeps the record
// it read and writes it back whole, so nothing stored is lost.
// - loadDefaultsKey() is "deviceGroups.v1" while the standard defaults hold
//   anything there, else the older "deviceGroups".
// - load() reads that key as a dictionary (anything else counts as empty).
// - store() writes the record under "deviceGroups.v1".
// - encode()/decode() carry the groups' keys inside a stored arrangement.
// - It installs what a group asks of its list (TNOutputGroupListLink): the
//   undo manager, the selected group by uuid, whether a group is listed.
// - Its edits are undone like every tracked model's, with an undo manager
//   of its own; an applied arrangement's step goes to the models' manager.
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
#include "StorableModel.h"
#include "StorageContext.h"
#include "TNOutputGroup.h"
#include "UndoBridge.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Undo/UndoManager.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

inline constexpr const char* kDeviceGroupsDefaultsKey = "deviceGroups.v1";
inline constexpr const char* kOlderDeviceGroupsDefaultsKey = "deviceGroups";

class TNOutputGroupList : public QXModelTree, public StorableModel, public UndoableModel {
public:
    static constexpr const char* kStorableClassName = "TNOutputGroupList";
    static const std::shared_ptr<TNOutputGroupList>& shared();
    TNOutputGroupList();
    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string uuid() const override { return uid(); }
    void setUuid(std::string uuid) override { adoptUID(std::move(uuid)); }

    platform::undo::UndoManager* undoManager() const override { return m_undoManager.get(); }
    void setUndoManager(platform::undo::UndoManager*) override { }
    std::shared_ptr<UndoBridge> undoBridge() const override { return m_undoBridge; }
    void setUndoBridge(std::shared_ptr<UndoBridge> bridge) override { m_undoBridge = std::move(bridge); }

    static std::string loadDefaultsKey();
    platform::Result<void> load();
    void store() const;
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

    const platform::foundation::Dictionary& record() const { return m_record; }
    // For tests: a load that fails with this error, or none.
    void setLoadFailure(std::optional<platform::Error> failure) { m_loadFailure = std::move(failure); }
    void reset();

    // Guards groups(). Any thread.
    std::recursive_mutex& lock() const { return m_lock; }
    // Copies taken under lock(). Any thread.
    std::vector<std::shared_ptr<TNOutputGroup>> groups() const;
    void setGroups(std::vector<std::shared_ptr<TNOutputGroup>> groups);
    // Whether the group is one of the list's, by identity. Any thread.
    bool containsGroup(const TNOutputGroup& group) const;
    // The uuid of the selected group, none without one. Any thread; selecting, main thread.
    std::optional<std::string> selectedGroupUUID() const;
    void selectGroup(const std::shared_ptr<TNOutputGroup>& group);
    // The group whose virtual device this is; none when no group has it. Any thread.
    std::shared_ptr<TNOutputGroup> groupWithDevice(const std::shared_ptr<HDXDevice>& device) const;

private:
    mutable std::recursive_mutex m_lock;
    std::vector<std::shared_ptr<TNOutputGroup>> m_groups;  // Guarded by m_lock.
    std::optional<std::string> m_selectedUUID;              // Guarded by m_lock.
    platform::foundation::Dictionary m_record;
    std::optional<platform::Error> m_loadFailure;
    std::unique_ptr<platform::undo::UndoManager> m_undoManager;
    std::shared_ptr<UndoBridge> m_undoBridge;
    platform::combine::AnyCancellable m_undoTracking;
};
