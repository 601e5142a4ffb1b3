// TNOutputGroupList: the user's output groups, one ordered list with a selection, kept in the user's defaults.
#pragma once

// The contract:
// - shared() is the process's list, made on first use: the root of a scope
//   of its own (the selection), its edits undone like every tracked model's
//   with an undo manager of its own, and hearing the daemon's status.
// - The groups are its sub-models. setGroups() replaces them: later repeats
//   dropped, nothing at all for the same groups in the same order; a group
//   that leaves is taken out of the selection and its device torn down; a
//   removed selected group leaves none selected.
// - createGroup() appends a group named with the first free name ("New
//   Group", "New Group 2", ...) and commits; groupNamed() is exact, letter
//   case included.
// - The record's "groups" holds each group's record in list order. A
//   decode checks every record before it changes anything, so a failing one
//   leaves the list and its groups as they were; an arrangement's decode
//   changes the groups' member volumes only, never which groups there are.
// - loadFromDefaults() reads "deviceGroups.v1", else the older
//   "deviceGroups"; saveToDefaults() writes "deviceGroups.v1". After a load
//   every group is asked for its device and the overrides that deleted
//   groups left in the shared suite are removed, but only those this
//   application alone wrote.
// - A daemon status notice while it is connected asks every group for its
//   device, rebuilding it when the daemon's process changed.
// Main thread, except groups(), containsGroup(), groupWithDevice(),
// and groupWithUUID(), which graph control calls from its
// queue: they read a copy under the list's recursive lock, never held
// together with a group's route lock.
//
//     auto group = TNOutputGroupList::shared()->createGroup("New Group");
//     TNOutputGroupList::shared()->setSelectedGroup(group);

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QXModelTree.h"
#include "StorableModel.h"
#include "StorageContext.h"
#include "TNOutputGroup.h"
#include "UndoBridge.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/Undo/UndoManager.h"

class QXScope;

inline constexpr const char* kDeviceGroupsDefaultsKey = "deviceGroups.v1";
inline constexpr const char* kOlderDeviceGroupsDefaultsKey = "deviceGroups";

class TNOutputGroupList : public QXModelTree, public StorableModel, public UndoableModel {
public:
    static constexpr const char* kStorableClassName = "TNOutputGroupList";
    static const std::shared_ptr<TNOutputGroupList>& shared();
    // Tells every group that shared() is its list; shared() does it when it makes the list.
    static void installGroupLink();
    TNOutputGroupList();
    ~TNOutputGroupList() override;
    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string uuid() const override { return uid(); }
    void setUuid(std::string uuid) override { adoptUID(std::move(uuid)); }

    platform::undo::UndoManager* undoManager() const override { return m_undoManager.get(); }
    void setUndoManager(platform::undo::UndoManager*) override { }
    std::shared_ptr<UndoBridge> undoBridge() const override { return m_undoBridge; }
    void setUndoBridge(std::shared_ptr<UndoBridge> bridge) override { m_undoBridge = std::move(bridge); }

    // The key the start-up load reads.
    static std::string loadDefaultsKey();
    platform::Result<void> loadFromDefaults();
    void saveToDefaults() const;
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

    // For tests: a load that fails with this error, or none.
    void setLoadFailure(std::optional<platform::Error> failure) { m_loadFailure = std::move(failure); }
    // For tests: no groups, no selection, no undo steps, no daemon seen; the groups' devices are left alone.
    void reset();

    // Guards the groups. Any thread.
    std::recursive_mutex& lock() const { return m_lock; }
    std::vector<std::shared_ptr<TNOutputGroup>> groups() const;
    void setGroups(std::vector<std::shared_ptr<TNOutputGroup>> groups, bool commit = false);
    std::shared_ptr<TNOutputGroup> createGroup(const std::string& name);
    // The first group of exactly this name, or none.
    std::shared_ptr<TNOutputGroup> groupNamed(const std::string& name) const;
    std::shared_ptr<TNOutputGroup> groupWithUUID(const std::string& uuid) const;
    // Whether the group is one of the list's, by identity.
    bool containsGroup(const TNOutputGroup& group) const;
    // The group whose virtual device this is; none when no group has it.
    std::shared_ptr<TNOutputGroup> groupWithDevice(const std::shared_ptr<HDXDevice>& device) const;

    // The first listed group the selection holds, else TNOutputGroup::none().
    std::shared_ptr<TNOutputGroup> selectedGroup() const;
    // TNOutputGroup::none() (or a group of its uuid) clears the selection; any other group becomes the only one.
    void setSelectedGroup(const std::shared_ptr<TNOutputGroup>& group);
    // The selected group's uuid, none without one.
    std::optional<std::string> selectedGroupUUID() const;

    // What the daemon's status asks: every group's device again, rebuilt after a restart.
    void handleDaemonStatus(bool restarted);
    std::optional<int32_t> audiodProcessID() const;
    // Removes the overrides of output groups that no longer exist, where this application alone wrote them.
    void pruneStaleDeviceOverrides() const;
    // The output-group device UIDs whose every override entry carries this application's owner marks alone.
    static std::set<std::string> ownedOutputGroupOverrideUIDs();

private:
    void daemonStatusChanged();
    void requestEveryDevice();

    mutable std::recursive_mutex m_lock;
    std::vector<std::shared_ptr<TNOutputGroup>> m_groups;  // Guarded by m_lock; the sub-models, in order.
    std::optional<int32_t> m_audiodProcessID;               // Guarded by m_lock.
    std::optional<platform::Error> m_loadFailure;
    std::unique_ptr<platform::undo::UndoManager> m_undoManager;
    std::shared_ptr<UndoBridge> m_undoBridge;
    std::shared_ptr<QXScope> m_scope;
    std::vector<platform::combine::AnyCancellable> m_cancellable;
};
