// TNQXPresetManagerModel: the preset manager's model over one preset group: the rows kept in step with the group,
// renames to unique names, confirmed deletion with the next selection, undo and the Delete key.
#pragma once

// A face over the group, for one open manager window: effect presets
// (kept in name order unless the user ordered them by hand) or the Vedid
// Uvazods (quickConfigs(), in their stored order). sync() brings the Audio
// Unit presets and the name order up to date, committing the group only
// when its order changed, drops selected uids that left, keeps the preset
// whose name is being edited selected (else selects the first when nothing
// is), and points every row at this manager. It runs at creation, on every
// commit of the group but its own, when the application becomes active and
// after every rename, undo, redo and deletion. A deletion is confirmed by
// one alert at a time ("deletePresetAlert"); only its first button deletes,
// later, of the presets it named those still there and unlocked. After a
// commit of an effect's group every file is stored at once; a failed store
// is logged and posted to the error window, the change kept in memory.
// Main thread; deferred work holds the manager weakly.
//
//     auto manager = TNQXPresetManagerModel::make(group, "Equalizer Presets", true, true);
//     manager->onDismiss = [] { closeWindow(); };
//     window->appKeyDownHandler = [weak](const Event& e, Window& w) { ... manager->handleDeleteKey(e, w); };

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QXModelFace.h"
#include "QXModelObserver.h"
#include "QXModelUpdating.h"
#include "TNPreset.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Foundation/Result.h"

namespace platform::appkit {
struct Event;
class Window;
}

class TNHotkey;
class TNPresetGroup;
class TNQXPresetManagerRowModel;

class TNQXPresetManagerModel : public QXModelFace {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr const char* kQuickConfigsTitle = "Vedid Uvazods";
    static constexpr const char* kDeleteAlertIdentifier = "deletePresetAlert";

    using StoreAllFiles = std::function<platform::Result<void>()>;
    // `storeAllFiles` writes every file at once after a commit of an effect's
    // group; none: the models list's synchronous store.
    static std::shared_ptr<TNQXPresetManagerModel> make(std::shared_ptr<TNPresetGroup> group, std::string title,
        bool persistChanges, bool sortsByName, StoreAllFiles storeAllFiles = nullptr);
    // The Vedid Uvazod manager: the shared group, in its stored order.
    static std::shared_ptr<TNQXPresetManagerModel> quickConfigs();
    TNQXPresetManagerModel(PassKey, std::shared_ptr<TNPresetGroup> group, std::string title, bool persistChanges, bool sortsByName);
    ~TNQXPresetManagerModel() override;
    std::string className() const override { return "TNQXPresetManagerModel"; }

    const std::shared_ptr<TNPresetGroup>& group() const { return m_group; }
    const std::shared_ptr<TNPresetGroup>& rows() const { return m_group; }
    const std::string& title() const { return m_title; }
    bool persistChanges() const { return m_persistChanges; }
    bool sortsByName() const { return m_sortsByName; }
    bool didFinish() const { return m_didFinish; }
    bool isConfirmingDelete() const { return m_isConfirmingDelete; }
    bool hasSelection() const;
    bool showQuickConfigsInMenuBar() const;
    void setShowQuickConfigsInMenuBar(bool shows);
    bool deleteSelectedTrigger() const { return m_deleteSelectedTrigger.get(); }
    // True deletes the selection (after a confirmation) and falls back to false at once.
    void setDeleteSelectedTrigger(bool trigger);
    // "preset" or "config": the word for the group's kind of preset.
    std::string typeName() const;

    std::function<void()> onDismiss;

    void sync();
    void select(TNQXPresetManagerRowModel& row);
    void selectionDidChange() { modelChanged(); }
    void rename(TNQXPresetManagerRowModel& row);
    void requestDelete(TNQXPresetManagerRowModel& row);
    void requestDelete(TNPresetList presets);
    void deleteSelected();
    // The presets in group order; commits once and selects what followed the deleted block.
    void deletePresets(const TNPresetList& presets);
    // Once: every preset leaves name editing, then onDismiss runs.
    void finish();
    void dismiss() { finish(); }

    // Delete and Forward Delete with a selection, not while a sheet, a text
    // view or a shortcut recorder has the keyboard: the deletion is queued.
    bool handleDeleteKey(const platform::appkit::Event& event, platform::appkit::Window& window);
    // Command-Z (with Shift, redo), not while a sheet or a text view has the
    // keyboard: queued with a sync after it, or a beep when there is nothing to do.
    bool handleUndoKey(const platform::appkit::Event& event, platform::appkit::Window& window);

    // The record button's action: the hot key records (ending any other
    // recording), and VoiceOver hears "Type Shortcut" 0.1 s later.
    static void beginShortcutRecording(TNHotkey& hotkey);

    // The group's commit observer's callback (the face itself only observes changes).
    void modelDidCommit(QXModelBase& model) override;

    // The confirmation's texts for these presets.
    std::string deleteMessage(const TNPresetList& presets) const;
    std::string deleteButtonTitle() const;

private:
    void start();
    void focusRowForVoiceOver(const std::string& uid);
    void focusListForVoiceOver();
    void storeAfterCommit();
    std::weak_ptr<TNQXPresetManagerModel> weakSelf();

    class GroupCommits : public ::QXModelObserver {
    public:
        explicit GroupCommits(TNQXPresetManagerModel& manager) : m_manager(manager) { }
        void modelDidCommit(QXModelBase& model) override { m_manager.modelDidCommit(model); }

    private:
        TNQXPresetManagerModel& m_manager;
    };

    std::shared_ptr<TNPresetGroup> m_group;
    GroupCommits m_groupCommits{*this};
    std::string m_title;
    bool m_persistChanges;
    bool m_sortsByName;
    bool m_didFinish = false;
    std::vector<platform::combine::AnyCancellable> m_cancellables;
    bool m_isSyncing = false;
    bool m_isConfirmingDelete = false;
    StoreAllFiles m_storeAllFiles;
    QXModelUpdating<bool> m_deleteSelectedTrigger{false};
};
