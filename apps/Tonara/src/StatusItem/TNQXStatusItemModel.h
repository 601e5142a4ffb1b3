// TNQXStatusItemModel: everything the main menu-bar item shows: its icon in the chosen style, the four volume
// segments, the mute knock-out, a Bluetooth output's battery, the tool tip and spoken texts, the notices under it,
// and the flags of its popovers.
#pragma once

// One shared model (shared()); tests make their own with create(). It
// follows the system output's volume controller, the device manager's
// current system output and its icon, the network devices, the saved Vedid
// Uvazods, the preferences and the notification center, and
// re-renders the icon only when its style, mute state or speaker level
// changes; every other volume change only sends modelChanged for the gauges.
// The battery level is read every 60 s, and 2, 5 and 10 s after the system
// output changes: the device and its Bluetooth counterpart are looked up on
// the main thread, only the level itself is read on the utility queue, and
// the answer comes back to the main queue, where a model that is gone by
// then takes nothing. Main thread.
//
//     auto& model = TNQXStatusItemModel::shared();
//     model->volumeSegmentsFilled();   // 3 at 60 %

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXModelBase.h"
#include "QXModelObserver.h"
#include "RLYDeviceList.h"
#include "TNPreferences.h"
#include "TNQXStatusNotificationRowModel.h"
#include "TNUserNotificationCenter.h"
#include "VolumeController.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/Combine/AnyCancellable.h"

class HDXDevice;

namespace platform::appkit {
class EventMonitor;
}
namespace platform::dispatch {
class RunLoopTimer;
class WorkItem;
}

class TNQXStatusItemModel : public QXModelBase {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr double kBatteryRefreshSeconds = 60;
    static constexpr double kBatteryRetrySeconds[] = {2, 5, 10};
    // Level changes this small are not worth a redraw.
    static constexpr double kBatteryLevelTolerance = 0.001;
    static constexpr uint16_t kEscapeKeyCode = 53;

    struct IconInputs {
        MenuIcon menuIcon = MenuIcon::icon;
        // Muted, or at or below the silence threshold.
        bool muted = false;
        // The output's own mute flag alone.
        bool userSetMuted = false;
        // Only for the speaker style while not muted: the volume within 0…1.
        std::optional<double> speakerLevel;
        friend bool operator==(const IconInputs&, const IconInputs&) = default;
    };

    // What the model follows, and where the battery is read.
    struct Sources {
        std::shared_ptr<VolumeController> volume;
        std::shared_ptr<TNUserNotificationCenter> notifications;
        // Runs a battery read off the main thread (the utility queue).
        std::function<void(std::function<void()>)> runBatteryRead;
    };

    // What only the application knows: whether its status item is on screen yet (notices wait until it is), work
    // held until then, and whether the item's popovers stand apart from it. The defaults: ready at once, never apart.
    struct Shell {
        std::function<bool()> isStatusItemReady;
        std::function<void(std::function<void()>)> performWhenStatusItemReady;
        std::function<bool()> notificationsDetached;
    };
    static void setShell(Shell shell);

    static const std::shared_ptr<TNQXStatusItemModel>& shared();
    // A model started up over `sources`; the caller keeps it.
    static std::shared_ptr<TNQXStatusItemModel> create(Sources sources);
    TNQXStatusItemModel(PassKey, Sources sources);
    ~TNQXStatusItemModel() override;

    std::string className() const override { return "TNQXStatusItemModel"; }

    const std::shared_ptr<const platform::appkit::SymbolImage>& iconImage() const { return m_iconImage; }
    void setIconImage(std::shared_ptr<const platform::appkit::SymbolImage> image) { m_iconImage = std::move(image); }
    const std::optional<IconInputs>& iconInputs() const { return m_iconInputs; }

    // The gauges beside the icon: not with the speaker style, which shows the volume itself.
    bool volumeChromeVisible() const;
    // The output's own mute flag (a volume of 0 alone does not count), outside the speaker style.
    bool muteOverlayVisible() const;
    // 0…4: one more at each quarter passed; a boost volume fills all four.
    int volumeSegmentsFilled() const;
    bool batteryVisible() const;
    double batteryLevel() const { return m_batteryLevel; }
    void setBatteryLevel(double level);

    const std::vector<std::shared_ptr<TNQXStatusNotificationRowModel>>& notificationItems() const { return m_notificationItems; }
    bool notificationsPresented() const { return m_notificationsShown; }
    // False dismisses every notice first, even when the popover would close anyway.
    void setNotificationsPresented(bool presented);
    bool notificationsDetached() const;
    bool escapeMonitorInstalled() const { return m_notificationEscapeMonitor != nullptr; }

    bool firstLaunchHighlightPresented() const { return m_firstLaunchHighlightPresented; }
    void setFirstLaunchHighlightPresented(bool presented);
    bool firstLaunchTitleVisible() const { return m_firstLaunchTitleVisible; }
    void setFirstLaunchTitleVisible(bool visible);

    const std::shared_ptr<VolumeController>& volume() const { return m_sources.volume; }
    // "Volume 50%, Tonara": the volume itself, not the effective one, so a muted output still reads its level.
    std::string toolTip() const;
    std::string accessibilityVolume() const;

    // The icon for a style and volume: none when its image, symbol or output is missing.
    static std::shared_ptr<const platform::appkit::SymbolImage> renderIcon(MenuIcon style, const VolumeController& volume);
    IconInputs currentIconInputs() const;
    void refreshIcon();
    void iconInputsMayHaveChanged();

    void refreshBatteryLevel();
    // What a battery read hands back on the main queue: kept when it differs by more than the tolerance.
    void receiveBatteryLevel(double level);
    void scheduleBatteryRetries();
    size_t pendingBatteryRetries() const;

    void syncNotifications();

private:
    void startUp();
    void registerKeys();
    void subscribe();
    void followOutputIcon();
    void resetBatteryLevel();
    void updateEscapeMonitor();
    void setNotificationsShown(bool shown);

    Sources m_sources;
    std::shared_ptr<const platform::appkit::SymbolImage> m_iconImage;
    double m_batteryLevel = 0;
    std::vector<std::shared_ptr<TNQXStatusNotificationRowModel>> m_notificationItems;
    bool m_notificationsShown = false;
    bool m_firstLaunchHighlightPresented = false;
    bool m_firstLaunchTitleVisible = true;
    std::vector<platform::combine::AnyCancellable> m_cancellables;
    // The current system output's icon, followed from one output to the next.
    std::vector<platform::combine::AnyCancellable> m_outputIconSubscriptions;
    std::shared_ptr<RLYDeviceList::Observer> m_networkDevicesObservation;
    // A Vedid Uvazod saved may change what the icon stands for.
    class QuickConfigCommits : public QXModelObserver {
    public:
        explicit QuickConfigCommits(TNQXStatusItemModel& model) : m_model(model) { }
        void modelDidCommit(QXModelBase&) override { m_model.refreshIcon(); }

    private:
        TNQXStatusItemModel& m_model;
    };
    QuickConfigCommits m_quickConfigCommits{*this};
    std::shared_ptr<QXModelBase> m_quickConfigs;
    std::map<const TNUserNotificationContainer*, std::shared_ptr<TNQXStatusNotificationRowModel>> m_notificationRows;
    std::shared_ptr<platform::appkit::EventMonitor> m_notificationEscapeMonitor;
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_batteryRefreshTimer;
    std::vector<std::shared_ptr<platform::dispatch::WorkItem>> m_batteryRetryWorkItems;
    std::optional<IconInputs> m_iconInputs;
};
