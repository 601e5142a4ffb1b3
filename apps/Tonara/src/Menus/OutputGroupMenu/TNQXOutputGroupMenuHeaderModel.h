// TNQXOutputGroupMenuHeaderModel: what an output group's header row in a device menu shows (its device's name and
// icon, connecting, chosen, expanded, has members, reachability and the spoken texts), followed only while the menu
// is open; its disclosure turns the group's expansion in menus over.
#pragma once

// Closed: no subscriptions; configure() still refreshes once, so a row built
// while closed is current. Open: the group (name, members, expansion), its
// device (changes and icon name) and the selection (the chosen device)
// refresh the model as they change. Configured again with the same group and
// selection while open, the subscriptions stay as they are, those on the
// group's device too, even when the group has another device by then: they
// follow the pair, not the device. Group, selection and menu are held
// weakly; one that went makes refresh() do nothing and drops the
// subscriptions. Main thread.
//
//     auto header = TNQXOutputGroupMenuHeaderModel::create();
//     header->configure(group, DeviceSelectionController::systemOutput(), menu);
//     header->menuDidOpen();        // observing from now on
//     header->toggleExpanded();     // the group expanded in menus, the menu rebuilt

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXModelBase.h"
#include "QXModelUpdating.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/Observation/Observable.h"

class DeviceSelectionController;
class TNOutputGroup;
class TNQXModelChangeObserver;

namespace platform::appkit {
class Menu;
}

class TNQXOutputGroupMenuHeaderModel : public QXModelBase {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<TNQXOutputGroupMenuHeaderModel> create();
    explicit TNQXOutputGroupMenuHeaderModel(PassKey);
    ~TNQXOutputGroupMenuHeaderModel() override;
    std::string className() const override { return "TNQXOutputGroupMenuHeaderModel"; }

    void configure(const std::shared_ptr<TNOutputGroup>& group, const std::shared_ptr<DeviceSelectionController>& selection,
        const std::shared_ptr<platform::appkit::Menu>& menu);
    bool menuOpen() const { return m_menuOpen; }
    // An equal value changes nothing; true observes and refreshes, false stops observing.
    void setMenuOpen(bool open);
    void menuDidOpen() { setMenuOpen(true); }
    void menuDidClose() { setMenuOpen(false); }
    // The group's expansion in menus turned over and the menu rebuilt; nothing once the group went.
    void toggleExpanded();

    std::string name() const { return m_name.get(); }
    void setName(std::string name) { m_name.set(std::move(name), *this); }
    std::optional<platform::graphics::Image> iconImage() const { return m_iconImage.get(); }
    void setIconImage(std::optional<platform::graphics::Image> image) { m_iconImage.set(std::move(image), *this); }
    bool connecting() const { return m_connecting.get(); }
    void setConnecting(bool connecting) { m_connecting.set(connecting, *this); }
    bool selected() const { return m_selected.get(); }
    void setSelected(bool selected) { m_selected.set(selected, *this); }
    bool expanded() const { return m_expanded.get(); }
    void setExpanded(bool expanded) { m_expanded.set(expanded, *this); }
    bool hasSubdevices() const { return m_hasSubdevices.get(); }
    void setHasSubdevices(bool has) { m_hasSubdevices.set(has, *this); }
    // "Connecting", "Available" or "Not connected".
    std::string connectionStatus() const { return m_connectionStatus.get(); }
    void setConnectionStatus(std::string status) { m_connectionStatus.set(std::move(status), *this); }
    // "Expanded" or "Collapsed".
    std::string expansionValue() const;
    // "Selected, Available, Collapsed".
    std::string accessibilityValue() const;

    std::shared_ptr<TNOutputGroup> group() const { return m_group.lock(); }
    std::shared_ptr<platform::appkit::Menu> menu() const { return m_menu.lock(); }
    // The live subscriptions: none while closed.
    size_t subscriptionCount() const;

private:
    void refresh();
    void updateObservation();
    void subscribe(const std::shared_ptr<TNOutputGroup>& group, const std::shared_ptr<DeviceSelectionController>& selection);
    void cancelObservation();

    QXModelUpdating<std::string> m_name {""};
    QXModelUpdating<std::optional<platform::graphics::Image>> m_iconImage {std::nullopt};
    QXModelUpdating<bool> m_connecting {false};
    QXModelUpdating<bool> m_selected {false};
    QXModelUpdating<bool> m_expanded {false};
    QXModelUpdating<bool> m_hasSubdevices {false};
    QXModelUpdating<std::string> m_connectionStatus {""};
    std::weak_ptr<TNOutputGroup> m_group;
    std::weak_ptr<DeviceSelectionController> m_selection;
    std::weak_ptr<platform::appkit::Menu> m_menu;
    std::weak_ptr<TNOutputGroup> m_observedGroup;
    std::weak_ptr<DeviceSelectionController> m_observedSelection;
    std::vector<platform::combine::AnyCancellable> m_cancellables;
    std::vector<std::shared_ptr<platform::observation::Observable::Observation>> m_observations;
    std::shared_ptr<TNQXModelChangeObserver> m_groupObserver;
    bool m_menuOpen = false;
};
