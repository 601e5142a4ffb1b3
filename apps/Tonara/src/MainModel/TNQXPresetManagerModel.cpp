// TNQXPresetManagerModel: creation and its subscriptions, sync, rename, finishing, and the store after a commit.
#include "TNQXPresetManagerModel.h"

#include <algorithm>
#include <utility>

#include "AppActivity.h"
#include "MWErrorWindow.h"
#include "ModelsList.h"
#include "QXKeyValue.h"
#include "QXSelection.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "TNHotkey.h"
#include "TNPreferences.h"
#include "TNQXPresetManagerRowModel.h"
#include "TNQXSymbolBrowserModel.h"
#include "TNQuickConfig.h"
#include "TNVoiceOver.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Observation/AnyValue.h"

using platform::observation::AnyValue;

namespace {

// Keeps the order of the presets, so comparing two results detects a new order as well as added or
// removed presets.
std::vector<std::string> uidsOf(const TNPresetList& presets)
{
    std::vector<std::string> uids;
    uids.reserve(presets.size());
    for (const auto& preset : presets)
        uids.push_back(preset->uid());
    return uids;
}

} // namespace

// Creation has two stages because start needs shared_from_this, which doesn't work inside a
// constructor. A given store function is put in place before start, since the first sync may
// commit and so lead to a store; an empty one leaves the default, the models list's store.
std::shared_ptr<TNQXPresetManagerModel> TNQXPresetManagerModel::make(std::shared_ptr<TNPresetGroup> group, std::string title,
    bool persistChanges, bool sortsByName, StoreAllFiles storeAllFiles)
{
    auto manager = std::make_shared<TNQXPresetManagerModel>(PassKey(), std::move(group), std::move(title), persistChanges, sortsByName);
    if (storeAllFiles)
        manager->m_storeAllFiles = std::move(storeAllFiles);
    manager->start();
    return manager;
}

std::shared_ptr<TNQXPresetManagerModel> TNQXPresetManagerModel::quickConfigs()
{
    return make(TNPresetGroupList::quickConfigs(), kQuickConfigsTitle, true, false);
}

// The base class is initialized first and gets a copy of the group pointer; only then is the
// pointer moved into m_group. The row faces are installed here, ahead of the first sync, which
// creates rows.
TNQXPresetManagerModel::TNQXPresetManagerModel(
    PassKey, std::shared_ptr<TNPresetGroup> group, std::string title, bool persistChanges, bool sortsByName)
    : QXModelFace(group)
    , m_group(std::move(group))
    , m_title(std::move(title))
    , m_persistChanges(persistChanges)
    , m_sortsByName(sortsByName)
{
    TNQXPresetManagerRowModel::installPresetFaces();
    // The list binds "rows.subModels": key paths step through the group.
    [[maybe_unused]] static const bool throughGroup = (QXRegisterKeyPathOwner<TNPresetGroup>(), true);
    m_storeAllFiles = [] { return ModelsList::shared()->store(false); };
    setRegisteringClass("TNQXPresetManagerModel");
    registerKey("title", [this] { return AnyValue(m_title); }, nullptr, false);
    registerKey("rows", [this] { return AnyValue(m_group); }, nullptr, false);
    registerKey("group", [this] { return AnyValue(m_group); }, nullptr, false);
    registerKey("hasSelection", [this] { return AnyValue(hasSelection()); }, nullptr, false);
    registerKey("showQuickConfigsInMenuBar", [this] { return AnyValue(showQuickConfigsInMenuBar()); },
        [this](const AnyValue& value) {
            // A value of another type is refused with false and changes nothing.
            const auto* flag = value.get<bool>();
            if (flag)
                setShowQuickConfigsInMenuBar(*flag);
            return flag != nullptr;
        },
        false);
    registerKey("deleteSelectedTrigger", [this] { return AnyValue(deleteSelectedTrigger()); },
        [this](const AnyValue& value) {
            const auto* flag = value.get<bool>();
            if (flag)
                setDeleteSelectedTrigger(*flag);
            return flag != nullptr;
        },
        false);
}

// Only rows without a manager are released: one that another living manager has taken over keeps
// its place in the preset's cache.
TNQXPresetManagerModel::~TNQXPresetManagerModel()
{
    if (!m_group)
        return;
    m_group->removeObserver(m_groupCommits);
    // The rows this manager synced (their manager is gone now) hold their presets, which keep them: let them
    // go, or a preset and its row would keep each other for good. A later manager makes them again.
    for (const auto& preset : m_group->presets())
        if (auto row = preset->cachedPresetManagerFace(); row && !row->manager())
            preset->setCachedPresetManagerFace(nullptr);
}

std::weak_ptr<TNQXPresetManagerModel> TNQXPresetManagerModel::weakSelf()
{
    return std::static_pointer_cast<TNQXPresetManagerModel>(shared_from_this());
}

void TNQXPresetManagerModel::start()
{
    // Observing begins before the first sync, so a commit made by that sync already reaches
    // modelDidCommit.
    m_group->addCommitObserver(m_groupCommits);
    std::weak_ptr<TNQXPresetManagerModel> weak = weakSelf();
    // The manager owns this subscription, so the closures hold it weakly; a strong pointer would
    // keep it alive for good. It is locked again inside the queued block, as it may be gone by
    // then.
    m_cancellables.push_back(AppActivity::shared()->appActive.publisher().sink([weak](bool active) {
        if (!active)
            return;
        platform::dispatch::Queue::main()->async([weak] {
            if (auto manager = weak.lock())
                manager->sync();
        });
    }));
    // Has the bindings read showQuickConfigsInMenuBar again when the preferences change from
    // elsewhere.
    m_cancellables.push_back(TNPreferences::shared()->objectWillChange.publisher().sink([weak](const platform::combine::Void&) {
        if (auto manager = weak.lock())
            manager->modelChanged();
    }));
    sync();
}

bool TNQXPresetManagerModel::hasSelection() const
{
    auto selection = m_group->selection();
    return selection && selection->selectedCount() > 0;
}

bool TNQXPresetManagerModel::showQuickConfigsInMenuBar() const
{
    return TNPreferences::shared()->showQuickConfigsInMenuBar.get();
}

void TNQXPresetManagerModel::setShowQuickConfigsInMenuBar(bool shows)
{
    if (auto stored = TNPreferences::shared()->showQuickConfigsInMenuBar.set(shows); !stored)
        platform::foundation::systemLog("Tonara: the menu-bar setting of the Vedid Uvazods could not be stored ("
            + stored.error().message + ").");
}

void TNQXPresetManagerModel::setDeleteSelectedTrigger(bool trigger)
{
    // Works like a push button: true is published, then taken back before the deletion runs, so
    // the next press is again a change from false to true.
    m_deleteSelectedTrigger.set(trigger, *this);
    if (!trigger)
        return;
    m_deleteSelectedTrigger.set(false, *this);
    deleteSelected();
}

std::string TNQXPresetManagerModel::typeName() const
{
    // The name comes from a temporary object of the class the group stores, so it matches what the
    // presets themselves report.
    if (m_group->presetType() == TNQuickConfig::kStorableClassName)
        return TNQuickConfig().typeName();
    return TNPreset().typeName();
}

void TNQXPresetManagerModel::sync()
{
    // A commit made below comes back through modelDidCommit, which would start another sync inside
    // this one without this flag.
    m_isSyncing = true;
    const std::vector<std::string> before = uidsOf(m_group->presets());
    m_group->syncWithUserPresets(false);
    if (m_sortsByName) {
        TNPresetList sorted = m_group->presets();
        TNPresetGroup::sortByName(sorted);
        // The sorted list is put in only when the order really differs, and never over an order
        // the user made by hand.
        if (uidsOf(sorted) != uidsOf(m_group->presets()) && !m_group->hasManuallySorted())
            m_group->replacePresets(std::move(sorted));
    }
    const TNPresetList presets = m_group->presets();
    // Nothing is committed when the presets and their order stayed the same, so merely activating
    // the app doesn't cause a store.
    if (uidsOf(presets) != before)
        m_group->commitModel();

    std::shared_ptr<QXSelection> selection = m_group->selection();
    if (selection) {
        const std::vector<std::string> live = uidsOf(presets);
        // The loop runs over this list of its own while removeUID changes the selection. With b
        // selected and only a and c left, b is removed here and a is selected below.
        const std::vector<std::string> selected = selection->selectedUIDs();
        for (const std::string& uid : selected)
            if (std::find(live.begin(), live.end(), uid) == live.end())
                selection->removeUID(uid);
    }
    if (!presets.empty()) {
        // A preset whose name is being edited takes the selection from any other; without one, an
        // existing selection is left alone.
        auto edited = std::find_if(presets.begin(), presets.end(), [](const auto& preset) { return preset->editingName(); });
        if (selection) {
            if (edited != presets.end()) {
                selection->selectOnlyUID((*edited)->uid());
                selection->setRevealUID((*edited)->uid());
            } else if (selection->selectedCount() == 0) {
                selection->selectOnlyUID(presets.front()->uid());
            }
        }
        auto self = std::static_pointer_cast<TNQXPresetManagerModel>(shared_from_this());
        for (const auto& preset : presets) {
            // The row gets its manager before its own sync, so that it can already reach the
            // manager there.
            auto row = presetManagerFace(preset);
            row->setManager(self);
            row->sync();
            if (preset->editingName() && selection && selection->isSelectedUID(preset->uid()))
                selection->setRevealUID(preset->uid());
        }
    }
    // The flag is lowered only after the observers have been told, so a commit they make in
    // response doesn't start a nested sync.
    modelChanged();
    m_isSyncing = false;
}

void TNQXPresetManagerModel::select(TNQXPresetManagerRowModel& row)
{
    row.select();
    modelChanged();
}

void TNQXPresetManagerModel::rename(TNQXPresetManagerRowModel& row)
{
    auto preset = row.preset();
    if (!preset)
        return;
    // The name is made unique before sorting, because the sort goes by the final name. The closing
    // sync then brings selection and rows in line.
    m_group->makeNameUnique(*preset);
    if (m_sortsByName && !m_group->hasManuallySorted()) {
        TNPresetList sorted = m_group->presets();
        TNPresetGroup::sortByName(sorted);
        m_group->replacePresets(std::move(sorted));
    }
    m_group->syncWithUserPresets(false);
    row.symbolBrowser()->selectSymbol(preset->iconName());
    sync();
}

void TNQXPresetManagerModel::finish()
{
    // Both "Done" and the window's disappearance lead here. The flag is set before onDismiss, so a
    // call that comes back while the window closes returns at once and the callback runs a single
    // time.
    if (m_didFinish)
        return;
    m_didFinish = true;
    for (const auto& preset : m_group->presets())
        preset->setEditingName(false);
    if (onDismiss)
        onDismiss();
}

void TNQXPresetManagerModel::modelDidCommit(QXModelBase& model)
{
    if (&model != m_group.get())
        return;
    // Only the nested sync is skipped during a sync; storing below still happens for commits that
    // the sync itself made.
    if (!m_isSyncing)
        sync();
    // The Vedid Uvazods are stored with the models list's own commits; only their group holds configs.
    if (m_persistChanges && m_group->presetType() != TNQuickConfig::kStorableClassName)
        storeAfterCommit();
}

void TNQXPresetManagerModel::storeAfterCommit()
{
    // The edit stays in memory either way; a failed write must not look like a saved one.
    platform::Result<void> stored = m_storeAllFiles();
    if (stored)
        return;
    platform::foundation::systemLog("Tonara: the presets of " + m_group->description() + " could not be saved ("
        + stored.error().message + ").");
    MWErrorWindow::shared()->registerError(stored.error());
}

void TNQXPresetManagerModel::beginShortcutRecording(TNHotkey& hotkey)
{
    // This flag makes the shortcut cell swap its button for the recorder; the announcement tells
    // VoiceOver users what to do next.
    hotkey.setIsRecording(true);
    TNAnnounceForVoiceOver(TNHotkey::kTypeShortcutText, platform::appkit::kAccessibilityPriorityMedium, 0.1);
}
