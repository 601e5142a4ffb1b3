/*
 * Keeps the output groups' stored dictionary as it was read and writes it back with fresh
 * identifying fields, so keys this code does not know survive. load() fills m_record and store()
 * saves a copy of it, while encode() and decode() pass just the "groups" value to and from an
 * arrangement. The live group objects and the selection are separate from that record: they sit
 * under m_lock, and setting them leaves the record alone. Groups reach the shared list through
 * callbacks installed when it is first made.
 */
#include "TNOutputGroupList.h"

#include <algorithm>

#include "ModelUndoBridge.h"
#include "StorableClassRegistry.h"
#include "TNAudioStandardDefaults.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {
constexpr const char* kGroupsKey = "groups";
}

const std::shared_ptr<TNOutputGroupList>& TNOutputGroupList::shared()
{
    static const auto* list = [] {
        auto* made = new std::shared_ptr<TNOutputGroupList>(std::make_shared<TNOutputGroupList>());  // Lives until the process ends.
        // What a group asks of the list it belongs to: this list is the process's.
        TNOutputGroupListLink::install({
            [] { return TNOutputGroupList::shared()->undoManager(); },
            [] { return TNOutputGroupList::shared()->selectedGroupUUID(); },
            [](const std::shared_ptr<TNOutputGroup>& group) { TNOutputGroupList::shared()->selectGroup(group); },
            [](const TNOutputGroup& group) { return TNOutputGroupList::shared()->containsGroup(group); },
        });
        return made;
    }();
    return *list;
}

TNOutputGroupList::TNOutputGroupList() : m_undoManager(std::make_unique<platform::undo::UndoManager>())
{
    static std::once_flag once;
    // Version 1, as store() writes it; no record makes one, since the list is updated in place.
    std::call_once(once, [] { StorableClassRegistry::shared().add({kStorableClassName, "", nullptr, [] { return int64_t{1}; }}); });
    // Comes last because tracking is handed the whole list, whose undo manager must exist by then.
    m_undoTracking = startUndoTracking(*this);
}

std::string TNOutputGroupList::loadDefaultsKey()
{
    return TNAudioStandardDefaults()->objectForKey(kDeviceGroupsDefaultsKey) ? kDeviceGroupsDefaultsKey : kOlderDeviceGroupsDefaultsKey;
}

platform::Result<void> TNOutputGroupList::load()
{
    // A set failure returns before anything is read, so the record and the undo baseline stay as
    // they were.
    if (m_loadFailure)
        return *m_loadFailure;
    std::optional<Value> stored = TNAudioStandardDefaults()->objectForKey(loadDefaultsKey());
    m_record = stored && stored->dictionary() ? *stored->dictionary() : Dictionary();
    // What was read is where undo starts.
    resetUndoBaseline(*this);
    return {};
}

void TNOutputGroupList::store() const
{
    // Works on a copy: the three fields set here replace stored ones of the same name in what is
    // written, while m_record keeps what was read.
    Dictionary record = m_record;
    record.set("type", "TNOutputGroupList");
    record.set("uuid", uid());
    record.set("version", int64_t{1});
    TNAudioDefaultsSet(kDeviceGroupsDefaultsKey, Value(record));
}

void TNOutputGroupList::encode(Dictionary& record, const StorageContexts&) const
{
    // Without stored groups no key is written, and decode() takes a missing key as "leave the
    // current groups".
    if (const Value* groups = m_record.find(kGroupsKey))
        record.set(kGroupsKey, *groups);
}

platform::Result<void> TNOutputGroupList::decode(const Dictionary& record, const LoadContexts&)
{
    if (const Value* groups = record.find(kGroupsKey)) {
        const Value* current = m_record.find(kGroupsKey);
        // Worked out before set(), since `current` points into the record being changed. Applying
        // an arrangement with equal groups thus announces nothing.
        const bool changed = !current || !(*current == *groups);
        m_record.set(kGroupsKey, *groups);
        if (changed)
            modelChanged();
    }
    return {};
}

void TNOutputGroupList::reset()
{
    m_record = Dictionary();
    m_loadFailure.reset();
    setGroups({});
    {
        std::lock_guard lock(m_lock);
        m_selectedUUID.reset();
    }
    // Old steps go first, then the emptied state becomes the baseline, so undo cannot lead back to
    // what was there before the reset.
    m_undoManager->removeAllActions();
    resetUndoBaseline(*this);
}

std::vector<std::shared_ptr<TNOutputGroup>> TNOutputGroupList::groups() const
{
    std::lock_guard lock(m_lock);
    return m_groups;
}

void TNOutputGroupList::setGroups(std::vector<std::shared_ptr<TNOutputGroup>> groups)
{
    std::unique_lock lock(m_lock);
    // The swap leaves the previous groups in the parameter, so any that end here are destroyed
    // after the lock is released. No change is announced.
    m_groups.swap(groups);
    lock.unlock();
}

bool TNOutputGroupList::containsGroup(const TNOutputGroup& group) const
{
    std::lock_guard lock(m_lock);
    return std::any_of(m_groups.begin(), m_groups.end(), [&](const auto& held) { return held.get() == &group; });
}

std::optional<std::string> TNOutputGroupList::selectedGroupUUID() const
{
    std::lock_guard lock(m_lock);
    return m_selectedUUID;
}

void TNOutputGroupList::selectGroup(const std::shared_ptr<TNOutputGroup>& group)
{
    // The comparison and the assignment share one hold of the lock, but it is released before
    // modelChanged() so that observers do not run under it. Selecting the same group again is
    // silent; a null group clears the selection.
    std::unique_lock lock(m_lock);
    const std::optional<std::string> uuid = group ? std::optional(group->uuid()) : std::nullopt;
    const bool changed = uuid != m_selectedUUID;
    m_selectedUUID = uuid;
    lock.unlock();
    if (changed)
        modelChanged();
}

std::shared_ptr<TNOutputGroup> TNOutputGroupList::groupWithDevice(const std::shared_ptr<HDXDevice>& device) const
{
    // A null device must not reach the comparison, where it would equal the device of a group that
    // has none.
    if (!device)
        return nullptr;
    std::lock_guard lock(m_lock);
    for (const std::shared_ptr<TNOutputGroup>& group : m_groups) {
        if (group->device() == device)
            return group;
    }
    return nullptr;
}
