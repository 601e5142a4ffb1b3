// TNPreferredOrderStart: the preferred device order started on the shared device manager, over the output-group list.
#include "TNPreferredOrderStart.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "HDXDeviceManager.h"
#include "PriorityEnforcement.h"
#include "TNAppController.h"
#include "TNOutputGroupList.h"
#include "TNPreferences.h"
#include "platform/Dispatch/Queue.h"

void TNStartKnownDeviceTracking()
{
    startKnownDeviceTracking(*HDXDeviceManager::sharedDeviceManager());
}

void TNStartDevicePriorityEnforcement()
{
    TNPriorityOutputGroups groups;
    groups.groups = [] {
        const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
        std::vector<TNPriorityOutputGroups::Group> copied;
        std::lock_guard lock(list->lock());
        for (const std::shared_ptr<TNOutputGroup>& group : list->groups())
            copied.push_back({group->device(), {group->devices().begin(), group->devices().end()}});
        return copied;
    };
    // The list records the daemon's process and asks each group without a pending update for its device.
    groups.refreshVirtualDevices = [] { TNOutputGroupList::shared()->handleDaemonStatus(false); };
    setPriorityOutputGroups(std::move(groups));
    startDevicePriorityEnforcement(*HDXDeviceManager::sharedDeviceManager());

    // Kept for the process, as the enforcement's own subscriptions are.
    static auto* const sheet = new platform::combine::AnyCancellable(
        TNRecordPreferredOrderSheet(*TNPreferences::shared(), [](PriorityDeviceSheetPane pane) {
            if (TNAppController* controller = TNAppController::shared())
                controller->showPreferredDeviceOrderSheet(pane);
        }));
    (void)sheet;
}

platform::combine::AnyCancellable TNRecordPreferredOrderSheet(TNPreferences& preferences,
    std::function<void(PriorityDeviceSheetPane pane)> record)
{
    // The preferences say before a change, not after: the look waits for the main queue's next turn.
    auto shown = std::make_shared<std::optional<PriorityDeviceSheetPane>>();
    auto alive = std::make_shared<bool>(true);
    platform::combine::AnyCancellable changes =
        preferences.objectWillChange.publisher().sink([&preferences, shown, weak = std::weak_ptr<bool>(alive), record](const platform::combine::Void&) {
            platform::dispatch::Queue::main()->async([&preferences, shown, weak, record] {
                if (!weak.lock())
                    return;
                if (!preferences.priorityDeviceSheetPresented()) {
                    shown->reset();
                    return;
                }
                const PriorityDeviceSheetPane pane = preferences.priorityDeviceSheetPane();
                if (*shown == pane)
                    return;
                *shown = pane;
                record(pane);
            });
        });
    return platform::combine::AnyCancellable([changes, alive]() mutable {
        changes.cancel();
        alive.reset();
    });
}
