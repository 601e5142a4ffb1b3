// TNOutputGroupList: the list of groups: replacement and selection, creation with free names, the record and the
// defaults, the daemon's restarts and the overrides that deleted groups left behind.
#include "TNOutputGroupList.h"

#include <algorithm>

#include "HDXDeviceOverrides.h"
#include "HDXDeviceReference.h"
#include "KSAudiodClient.h"
#include "MWDebugCenter.h"
#include "ModelTreeHelpers.h"
#include "ModelUndoBridge.h"
#include "NSString+HDX.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "StorableClassRegistry.h"
#include "StorableModelSync.h"
#include "HDXDevice+TNAudioClassification.h"
#include "TNAudioStandardDefaults.h"
#include "TNPresetGroup.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using GroupPtr = std::shared_ptr<TNOutputGroup>;

namespace {

constexpr const char* kGroupsKey = "groups";
// Ends the name of an override whose string value is the bundle ID of the application that wrote
// the entry.
constexpr std::string_view kOwnerSuffix = "[owner]";

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The debugger's state is asked at the first line only, so a debugger switched on later shows
// nothing until the next launch.
void debugLog(const std::string& line)
{
    static const bool active = [] {
        auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
        return debugger && debugger->isActive();
    }();
    if (active)
        MWLogDebuggerMessage("Tonara", line);
}

// A missing or non-array "groups" reads as no records, not as an error, and entries that are not
// dictionaries are dropped.
std::vector<Value> groupRecords(const Dictionary& record)
{
    const Value* groups = record.find(kGroupsKey);
    if (!groups || !groups->array())
        return {};
    std::vector<Value> records;
    for (const Value& entry : *groups->array()) {
        if (entry.dictionary())
            records.push_back(entry);
    }
    return records;
}

} // namespace

// The link is installed within the static's initializer, so whoever gets the list finds the link
// in place. Its functions call shared() themselves and are only stored here: running one during
// the initialization would enter it again.
const std::shared_ptr<TNOutputGroupList>& TNOutputGroupList::shared()
{
    static const auto* list = [] {
        auto* made = new std::shared_ptr<TNOutputGroupList>(std::make_shared<TNOutputGroupList>());  // Lives until the process ends.
        installGroupLink();
        return made;
    }();
    return *list;
}

void TNOutputGroupList::installGroupLink()
{
    // What a group asks of the list it belongs to: this list is the process's.
    TNOutputGroupListLink::install({
        [] { return TNOutputGroupList::shared()->undoManager(); },
        [] { return TNOutputGroupList::shared()->selectedGroupUUID(); },
        [](const GroupPtr& group) { TNOutputGroupList::shared()->setSelectedGroup(group); },
        [](const TNOutputGroup& group) { return TNOutputGroupList::shared()->containsGroup(group); },
    });
}

TNOutputGroupList::TNOutputGroupList() : m_undoManager(std::make_unique<platform::undo::UndoManager>())
{
    // The classes are registered once for the process, even if another list is constructed.
    static std::once_flag once;
    // The list exists once and is only ever updated in place: no record makes one.
    std::call_once(once, [] {
        TNOutputGroup::registerStorableClass();
        StorableClassRegistry::shared().add({kStorableClassName, "", nullptr, [] { return int64_t{1}; }});
    });
    m_scope = QXScope::registerScopeForRoot(*this);
    // Until the interface's undo bridge exists, the models' own tracking takes the list's baseline and steps.
    m_cancellable.push_back(startUndoTracking(*this));
    // The handler runs on the main queue whichever thread posts the notification. The sink holds a
    // plain this, which is why the destructor cancels the subscriptions.
    m_cancellable.push_back(platform::combine::notificationPublisher(platform::observation::NotificationCenter::defaultCenter(),
        std::string(KSAudiodStatusDidChangeNotification))
            .receiveOn(platform::dispatch::Queue::main())
            .sink([this](const platform::observation::Notification&) { daemonStatusChanged(); }));
}

TNOutputGroupList::~TNOutputGroupList()
{
    for (platform::combine::AnyCancellable& subscription : m_cancellable)
        subscription.cancel();
}

// The older key counts only while nothing is stored under the current one. Saving writes the
// current key alone, so after the first save the older record is no longer read.
std::string TNOutputGroupList::loadDefaultsKey()
{
    return TNAudioStandardDefaults()->objectForKey(kDeviceGroupsDefaultsKey) ? kDeviceGroupsDefaultsKey : kOlderDeviceGroupsDefaultsKey;
}

// A failure held in m_loadFailure is returned before anything is read, until reset() clears it. A
// stored value that is missing or no dictionary loads as an empty record.
platform::Result<void> TNOutputGroupList::loadFromDefaults()
{
    if (m_loadFailure)
        return *m_loadFailure;
    const std::optional<Value> stored = TNAudioStandardDefaults()->objectForKey(loadDefaultsKey());
    const Dictionary record = stored && stored->dictionary() ? *stored->dictionary() : Dictionary();
    if (platform::Result<void> decoded = decode(record, {LoadContext::load()}); !decoded)
        return decoded;
    // What was read is where undo starts.
    resetUndoBaseline(*this);
    // Without a connection nothing is requested here: the daemon's status notification does it
    // once the client is connected.
    if (KSAudiodClient::sharedClient()->isConnected())
        requestEveryDevice();
    // Pruning compares the stored overrides with the groups in the list, so it has to follow a
    // successful decode. Before it, or after a failed one, the overrides of groups still in the
    // record would look stale and be removed.
    pruneStaleDeviceOverrides();
    return {};
}

void TNOutputGroupList::saveToDefaults() const
{
    Dictionary record;
    encode(record, {StorageContext::store()});
    TNAudioDefaultsSet(kDeviceGroupsDefaultsKey, Value(record));
}

// The lock is held for the whole walk, so the record shows one state of the list, in list order.
void TNOutputGroupList::encode(Dictionary& record, const StorageContexts& contexts) const
{
    std::lock_guard lock(m_lock);
    Array records;
    for (const GroupPtr& group : m_groups)
        records.append(Value(group->plist(contexts)));
    record.set(kGroupsKey, Value(std::move(records)));
}

platform::Result<void> TNOutputGroupList::decode(const Dictionary& record, const LoadContexts& contexts)
{
    std::vector<GroupPtr> current = groups();
    const std::vector<Value> records = groupRecords(record);
    // Records apply to the existing groups in place: every one is checked first, so a failing one changes nothing.
    for (const Value& entry : records) {
        if (platform::Result<void> checked = TNOutputGroup::checkRecord(entry, contexts); !checked)
            return checked;
    }
    std::vector<GroupPtr> decoded = current;
    // A failure returns before setGroups(), so which groups the list holds stays as it was.
    SyncReport report = syncModels(decoded, records, contexts);
    if (!report.failures.empty())
        return report.failures.front().error;
    std::lock_guard lock(m_lock);
    // An arrangement changes what its records say of the groups there are, never which groups there are.
    setGroups(contexts.contains(LoadContext::Kind::quickConfig) ? current : decoded, false);
    return {};
}

// Unlike setGroups(), this drops the groups without destroyDevice(), so their virtual devices,
// preferred-list entries and overrides are left alone. With the process ID forgotten, the next
// daemon status counts as a first connection, not as a restart.
void TNOutputGroupList::reset()
{
    m_loadFailure.reset();
    {
        std::lock_guard lock(m_lock);
        for (const GroupPtr& group : m_groups)
            removeSubModel(group);
        m_groups.clear();
        m_audiodProcessID.reset();
    }
    if (const std::shared_ptr<QXSelection>& selection = m_scope->selection())
        selection->clear();
    m_undoManager->removeAllActions();
    resetUndoBaseline(*this);
}

std::vector<GroupPtr> TNOutputGroupList::groups() const
{
    std::lock_guard lock(m_lock);
    return m_groups;
}

// Membership changes from decode() and createGroup() come through here. Nulls and repeats are
// dropped and the first occurrence keeps its place: A, null, B, A becomes A, B. Callers may
// already hold m_lock, so it has to be a recursive mutex.
void TNOutputGroupList::setGroups(std::vector<GroupPtr> groups, bool commit)
{
    std::lock_guard lock(m_lock);
    std::vector<GroupPtr> unique;
    for (GroupPtr& group : groups) {
        if (group && std::find(unique.begin(), unique.end(), group) == unique.end())
            unique.push_back(std::move(group));
    }
    // The comparison includes order, so a mere reordering still goes on to the sort and the
    // commit.
    if (unique == m_groups)
        return;
    const std::shared_ptr<QXSelection>& selection = m_scope->selection();
    // The new list is in place before any device is destroyed. An update pass of a removed group
    // that asks the list link from then on finds itself not contained and ends without creating
    // the device again.
    const std::vector<GroupPtr> previous = std::exchange(m_groups, unique);
    for (const GroupPtr& group : previous) {
        if (std::find(unique.begin(), unique.end(), group) != unique.end())
            continue;
        removeSubModel(group);
        if (selection)
            selection->removeUID(group->uid());
        group->destroyDevice();
    }
    // Groups that stay keep their old places among the submodels, so inserting alone does not give
    // the new order. Going from A, B to B, C, A, C is inserted at 1, which makes A, C, B, and the
    // sort then brings B, C, A.
    for (size_t index = 0; index < unique.size(); ++index) {
        if (unique[index]->superModel().get() != this)
            insertSubModel(unique[index], std::min(index, countOfSubModels()));
    }
    sortSubModels(*this, std::vector<std::shared_ptr<QXModelBase>>(unique.begin(), unique.end()));
    // If the selected group was removed, selectedGroup() answers none(), whose uid is not in the
    // list, and the selection is cleared.
    const std::string selectedUID = selectedGroup()->uid();
    if (std::none_of(unique.begin(), unique.end(), [&](const GroupPtr& group) { return group->uid() == selectedUID; }))
        setSelectedGroup(TNOutputGroup::none());
    if (commit)
        commitModel();
}

// The lock spans reading the names and adding the group, so two calls at once cannot settle on the
// same free name.
GroupPtr TNOutputGroupList::createGroup(const std::string& name)
{
    GroupPtr group = TNOutputGroup::make();
    group->setIcon(std::nullopt);
    std::lock_guard lock(m_lock);
    std::vector<std::string> names;
    for (const GroupPtr& listed : m_groups)
        names.push_back(listed->name());
    // An empty name goes to the group as it is: the group gives it its default.
    group->setName(uniqueName(name, names));
    // The list grows as a copy because setGroups() compares it with m_groups. Appending to
    // m_groups directly would look like no change, and the group would be neither inserted as a
    // submodel nor committed.
    std::vector<GroupPtr> grown = m_groups;
    grown.push_back(group);
    setGroups(std::move(grown), true);
    return group;
}

GroupPtr TNOutputGroupList::groupNamed(const std::string& name) const
{
    std::lock_guard lock(m_lock);
    for (const GroupPtr& group : m_groups) {
        if (group->name() == name)
            return group;
    }
    return nullptr;
}

// An unknown uuid gives null, not the none() group that selectedGroup() answers with.
GroupPtr TNOutputGroupList::groupWithUUID(const std::string& uuid) const
{
    std::lock_guard lock(m_lock);
    for (const GroupPtr& group : m_groups) {
        if (group->uuid() == uuid)
            return group;
    }
    return nullptr;
}

bool TNOutputGroupList::containsGroup(const TNOutputGroup& group) const
{
    std::lock_guard lock(m_lock);
    return std::any_of(m_groups.begin(), m_groups.end(), [&](const GroupPtr& held) { return held.get() == &group; });
}

// A null device is turned away first, since it would otherwise match a group that has no device.
GroupPtr TNOutputGroupList::groupWithDevice(const std::shared_ptr<HDXDevice>& device) const
{
    if (!device)
        return nullptr;
    std::lock_guard lock(m_lock);
    for (const GroupPtr& group : m_groups) {
        if (group->device() == device)
            return group;
    }
    return nullptr;
}

// The groups are walked in list order, not in the order of selection: with C and A selected in a
// list of A, B, C, the answer is A. Selected UIDs that belong to no listed group are passed over.
GroupPtr TNOutputGroupList::selectedGroup() const
{
    const std::shared_ptr<QXSelection>& selection = m_scope->selection();
    if (!selection)
        return TNOutputGroup::none();
    const std::vector<std::string>& selected = selection->selectedUIDs();
    std::lock_guard lock(m_lock);
    for (const GroupPtr& group : m_groups) {
        if (std::find(selected.begin(), selected.end(), group->uid()) != selected.end())
            return group;
    }
    return TNOutputGroup::none();
}

// Null and none() both clear the selection. The selection works with uid(), while none() is
// recognised by uuid(). Selecting a group outside the list stores its uid, yet selectedGroup()
// still answers none().
void TNOutputGroupList::setSelectedGroup(const GroupPtr& group)
{
    const std::shared_ptr<QXSelection>& selection = m_scope->selection();
    if (!selection)
        return;
    if (!group || group->uuid() == TNOutputGroup::none()->uuid())
        selection->clear();
    else
        selection->selectOnlyUID(group->uid());
}

std::optional<std::string> TNOutputGroupList::selectedGroupUUID() const
{
    const GroupPtr group = selectedGroup();
    if (group == TNOutputGroup::none())
        return std::nullopt;
    return group->uuid();
}

std::optional<int32_t> TNOutputGroupList::audiodProcessID() const
{
    std::lock_guard lock(m_lock);
    return m_audiodProcessID;
}

// A disconnection leaves the recorded process ID as it is, so the next connection can be compared
// with it. Recorded 410 and now 522 means a restart; 410 again, or nothing recorded, does not.
void TNOutputGroupList::daemonStatusChanged()
{
    const std::shared_ptr<KSAudiodClient>& client = KSAudiodClient::sharedClient();
    if (!client->isConnected())
        return;
    const int32_t current = client->processID();
    const std::optional<int32_t> recorded = audiodProcessID();
    handleDaemonStatus(recorded && *recorded != current);
}

// The new process ID is recorded before the groups are told, so a further notification from the
// same daemon is not taken for another restart. After a restart each group cancels its running
// update task and starts a new one; otherwise it is only asked for an update.
void TNOutputGroupList::handleDaemonStatus(bool restarted)
{
    const std::shared_ptr<KSAudiodClient>& client = KSAudiodClient::sharedClient();
    if (!client->isConnected())
        return;
    std::vector<GroupPtr> listed;
    {
        std::lock_guard lock(m_lock);
        m_audiodProcessID = client->processID();
        listed = m_groups;
    }
    // The groups are called from a copy with the lock released, so m_lock is not held while they
    // start their work.
    for (const GroupPtr& group : listed) {
        if (restarted)
            group->refreshAfterAudiodRestart();
        else
            group->vadNeedsUpdate(false);
    }
}

// Needs a connected client, which the caller checks. Recording the process ID here keeps the next
// status notification of the same daemon from counting as a restart.
void TNOutputGroupList::requestEveryDevice()
{
    std::vector<GroupPtr> listed;
    {
        std::lock_guard lock(m_lock);
        m_audiodProcessID = KSAudiodClient::sharedClient()->processID();
        listed = m_groups;
    }
    for (const GroupPtr& group : listed)
        group->vadNeedsUpdate(false);
}

// Finds the group devices whose stored overrides all carry this application's mark. Without a
// bundle ID or the suite the set is empty, and pruning then removes nothing.
std::set<std::string> TNOutputGroupList::ownedOutputGroupOverrideUIDs()
{
    const std::optional<std::string> bundleID = HDXDeviceOverrides::_ownerBundleID();
    if (!bundleID)
        return {};
    const std::shared_ptr<platform::defaults::UserDefaults> suite = platform::defaults::UserDefaults::suite(std::string(HDXDeviceOverridesSuiteName));
    if (!suite)
        return {};
    std::set<std::string> owned;
    std::set<std::string> foreign;
    const Dictionary entries = suite->dictionaryRepresentation();
    for (const Value& key : entries.keys()) {
        const Value* entry = entries.find(key);
        if (!key.string() || !entry || !entry->dictionary() || !hdx_isValidReferenceContainer(*key.string()))
            continue;
        const std::optional<HDXDeviceReference> reference = HDXDeviceReference::initWithString(*key.string());
        const std::optional<std::string> uid = reference ? reference->deviceUID() : std::nullopt;
        if (!uid || !startsWith(*uid, TNOutputGroupUIDPrefix))
            continue;
        std::vector<std::string> owners;
        for (const Value& overrideKey : entry->dictionary()->keys()) {
            const std::string* name = overrideKey.string();
            // The length is checked first because the subtraction is unsigned and would wrap for a
            // shorter name. In "volume[owner]", 13 characters less the suffix's 7 leaves 6, where
            // the comparison starts.
            if (!name || name->size() < kOwnerSuffix.size() || name->compare(name->size() - kOwnerSuffix.size(), kOwnerSuffix.size(), kOwnerSuffix) != 0)
                continue;
            if (const std::string* owner = entry->dictionary()->find(overrideKey)->string())
                owners.push_back(*owner);
        }
        // all_of is true for an empty list, so the check for emptiness is what puts an unmarked
        // entry among the foreign ones.
        const bool ours = !owners.empty() && std::all_of(owners.begin(), owners.end(), [&](const std::string& owner) { return owner == *bundleID; });
        (ours ? owned : foreign).insert(*uid);
    }
    // A device counts only if none of its entries carries another's mark, or none.
    for (const std::string& uid : foreign)
        owned.erase(uid);
    return owned;
}

// An override goes only if its UID has the group prefix, belongs to no listed group, is not that
// of none() and is owned by this application. Other applications' entries therefore stay, even for
// groups this list does not know.
void TNOutputGroupList::pruneStaleDeviceOverrides() const
{
    std::set<std::string> existing;
    {
        std::lock_guard lock(m_lock);
        for (const GroupPtr& group : m_groups)
            existing.insert(group->uuid());
    }
    const std::set<std::string> owned = ownedOutputGroupOverrideUIDs();
    const std::string none = TNOutputGroup::none()->uuid();
    std::vector<std::string> stale;
    for (const std::string& uid : HDXDeviceOverrides::storedDeviceUIDs()) {
        if (startsWith(uid, TNOutputGroupUIDPrefix) && !existing.count(uid) && uid != none && owned.count(uid))
            stale.push_back(uid);
    }
    if (stale.empty())
        return;
    const uint64_t removed = HDXDeviceOverrides::removeOverridesForDeviceUIDs(stale);
    debugLog("Removed " + std::to_string(removed) + " stale TNOutputGroup device override(s)");
}
