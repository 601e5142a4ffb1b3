// TNQXPriorityDeviceModel: the preferred device order sheet's model: one pane (output, input or sound effects) at
// a time, its rows in preferred order, its ordering switch, drags that renumber, forgetting unreachable devices.
#pragma once

// The order itself is read and written through PreferredDeviceOrderStore.h.
// sync() seeds empty lists, then rebuilds the rows of the pane the
// preferences name: with the pane's ordering switch on, the stored list's
// devices that are still offered, in stored order, then the other offered
// devices; with it off, the offered devices by priority, then name. A
// change of pane or switch is stored at once and the rows rebuilt 0.05 s
// later, once for a burst. While sync() or a drag's write-back runs,
// nothing is written back and drags are ignored. Rows are reused by device
// reference for the model's life. Main thread.
//
//     auto model = TNQXPriorityDeviceModel::shared();
//     model->sync();
//     model->qxMoveForDrop({model->deviceItems().back()}, nullptr, 0, std::nullopt);   // last device first

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXListDropProtocols.h"
#include "QXListModelProtocols.h"
#include "QXModelBase.h"
#include "QXModelUpdating.h"
#include "TNPreferences.h"
#include "platform/Dispatch/WorkItem.h"

class TNQXPriorityDeviceRowModel;

namespace platform::appkit {
struct Event;
class Window;
}

class TNQXPriorityDeviceModel : public QXModelBase,
                                public QXListDropOwner,
                                public QXListSelectionOrderProviding,
                                public QXListItemChangeAnimating {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Rows = std::vector<std::shared_ptr<TNQXPriorityDeviceRowModel>>;
    static constexpr double kSyncDelay = 0.05;

    static const std::shared_ptr<TNQXPriorityDeviceModel>& shared();
    // One of its own, registered as a scope root like the shared one.
    static std::shared_ptr<TNQXPriorityDeviceModel> create();
    explicit TNQXPriorityDeviceModel(PassKey);
    std::string className() const override { return "TNQXPriorityDeviceModel"; }

    const Rows& deviceItems() const { return m_deviceItems; }
    void setDeviceItems(Rows items) { m_deviceItems = std::move(items); }
    PriorityDeviceSheetPane pane() const { return m_pane.get(); }
    PriorityDeviceSheetPane preferencePane() const { return pane(); }
    // Stores the pane; a new one, outside a sync, is stored in the preferences and the rows follow shortly.
    void setPane(PriorityDeviceSheetPane pane);
    // The pane shown already: the rows rebuilt at once; another: as setPane.
    void choosePane(PriorityDeviceSheetPane pane);
    bool outputPaneSelected() const { return pane() == PriorityDeviceSheetPane::output; }
    bool inputPaneSelected() const { return pane() == PriorityDeviceSheetPane::input; }
    bool effectsPaneSelected() const { return pane() == PriorityDeviceSheetPane::soundEffects; }
    bool sortingEnabled() const { return m_sortingEnabled.get(); }
    // A new value, outside a sync, is the shown pane's ordering switch; the rows follow shortly.
    void setSortingEnabled(bool enabled);
    bool qxAnimatesItemChange() const override { return m_animatesItemChange; }
    void setQxAnimatesItemChange(bool animates) { m_animatesItemChange = animates; }
    bool syncScheduled() const { return m_pendingSync != nullptr; }

    void sync();
    // Forgets the row's device, when it still has one, then syncs.
    void forget(const std::shared_ptr<TNQXPriorityDeviceRowModel>& row);
    // Forgets the selected rows' devices that cannot be reached, in one step,
    // and says which; false when there was none.
    bool forgetSelected();
    // Delete and Forward Delete forget the selection, unless the window has a
    // sheet attached, a text view is its first responder, or Shift, Control or
    // Option is held (Command is not). True when the key was taken.
    bool handleDeleteKey(const platform::appkit::Event& event, platform::appkit::Window& window);
    // Ends the sheet: the Audio Devices window's flag cleared.
    void close();

    // The pane's texts.
    std::string listTitle() const;
    std::string emptyStateText() const;
    std::string switchTitle() const;
    std::string explanation() const;
    std::string switchValue() const { return sortingEnabled() ? "On" : "Off"; }
    bool deviceItemsEmpty() const { return m_deviceItems.empty(); }

    // Lists.
    std::vector<std::shared_ptr<QXModelBase>> qxSelectionOrderForList(const std::optional<std::string>& context) const override;
    bool qxSelectionOrderIncludesUnlistedRows() const override { return false; }
    void qxMoveForDrop(const std::vector<std::shared_ptr<QXModelBase>>& items, const std::shared_ptr<QXModelBase>& from, long index,
        const std::optional<std::string>& context) override;
    void qxInsertForDrop(const std::vector<std::shared_ptr<QXModelBase>>&, long, const std::optional<std::string>&) override { }

private:
    void scheduleSync();
    void renumberRows();

    Rows m_deviceItems;
    QXModelUpdating<PriorityDeviceSheetPane> m_pane {PriorityDeviceSheetPane::output};
    QXModelUpdating<bool> m_sortingEnabled {false};
    bool m_syncing = false;
    std::optional<PriorityDeviceSheetPane> m_deviceItemsPane;
    bool m_animatesItemChange = true;
    std::map<std::string, std::shared_ptr<TNQXPriorityDeviceRowModel>> m_rows;
    std::shared_ptr<platform::dispatch::WorkItem> m_pendingSync;
};
