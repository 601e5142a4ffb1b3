// StatusItemController: the menu-bar items beside the main one: one per source the user put into the menu bar, and
// the Vedid Uvazods item while that option is on and any Vedid Uvazod exists.
#pragma once

// Main thread. The items are made in create(), so they enter the bar before
// the main item the caller makes next. A pass over the sources runs on every
// change of the models; it makes the missing items in list order before it
// drops the stale ones, and leaves existing items alone. A source's item
// shows its TNQXMenuMeterModel through the meter item markup, is remembered
// in the bar by the source's name, can be dragged out (which turns the
// source's menu-bar option off) and toggles the source's mute when pressed,
// where the source's mute can be controlled. The Vedid Uvazods item follows
// "showQuickConfigsInMenuBar" (200 ms after the last of a burst of defaults
// changes) and the Vedid Uvazods group; dragging it out turns the option
// off. Its contents changing does not make it again.
//
//     auto controller = StatusItemController::create();
//     appController->setSourceStatusItems([controller](const QXModelBase* source) { return controller->statusItemFor(source); });

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/Observation/NotificationCenter.h"

#include "TNGenieTarget.h"

namespace platform::appkit {
class StatusItem;
}
class QXModelBase;
class StatusButton;
class TNModelSource;
class TNPresetGroup;
class TNQXMenuMeterModel;
class TNQXModelChangeObserver;

class StatusItemController : public std::enable_shared_from_this<StatusItemController> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr const char* kQuickConfigsAutosaveName = "TNQuickConfigsMenuIcon";
    static constexpr const char* kQuickConfigsToolTip = "Vedid Uvazods";
    static constexpr const char* kShowQuickConfigsMenuAction = "Show Vedid Uvazods menu";
    static constexpr double kDefaultsDebounceSeconds = 0.2;

    // Where the items come from: the models whose changes start a pass, the
    // sources that show in the menu bar, and the Vedid Uvazods group.
    struct Sources {
        std::shared_ptr<QXModelBase> models;
        std::function<std::vector<std::shared_ptr<TNModelSource>>()> menuBarSources;
        std::shared_ptr<TNPresetGroup> quickConfigs;
    };
    // Over the application's models list and its Vedid Uvazods.
    static Sources applicationSources();

    static std::shared_ptr<StatusItemController> create(Sources sources = applicationSources());
    StatusItemController(PassKey, Sources sources);
    ~StatusItemController();
    StatusItemController(const StatusItemController&) = delete;
    StatusItemController& operator=(const StatusItemController&) = delete;

    // Brings the per-source items in line with the sources that show in the menu bar.
    void updateActiveApps();
    // Makes or drops the Vedid Uvazods item.
    void updateQuickConfigStatusItem();

    // The frame on screen of the source's item and its button, or none while the item is hidden, parked off
    // screen or not there.
    std::optional<TNGenieTarget> genieTarget(const TNModelSource& source) const;
    // The source's item, or none.
    std::shared_ptr<platform::appkit::StatusItem> statusItemFor(const QXModelBase* source) const;

    const std::shared_ptr<StatusButton>& quickConfigStatusItem() const { return m_quickConfigStatusItem; }
    std::shared_ptr<StatusButton> sourceStatusItem(const TNModelSource& source) const;
    std::shared_ptr<TNQXMenuMeterModel> sourceMeterModel(const TNModelSource& source) const;
    size_t sourceStatusItemCount() const { return m_statusItems.size(); }

private:
    struct SourceItem {
        std::shared_ptr<TNModelSource> source;
        std::shared_ptr<TNQXMenuMeterModel> model;
        std::shared_ptr<StatusButton> button;
        std::shared_ptr<TNQXModelChangeObserver> trayIconObserver;
    };
    void setupStatusItems();
    SourceItem makeSourceItem(const std::shared_ptr<TNModelSource>& source);
    void userDefaultsDidChange();

    Sources m_sources;
    std::vector<std::shared_ptr<TNQXModelChangeObserver>> m_modelObservers;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_defaultsObserver;
    uint64_t m_defaultsGeneration = 0;
    std::unordered_map<const TNModelSource*, SourceItem> m_statusItems;
    std::shared_ptr<StatusButton> m_quickConfigStatusItem;
};
