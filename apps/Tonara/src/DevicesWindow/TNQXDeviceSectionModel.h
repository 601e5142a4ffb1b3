// TNQXDeviceSectionModel: one section of the Audio Devices window's sidebar: its title, its stored expansion, the
// rows it lists, and for the permissions section what is missing and the texts that say so.
#pragma once

// The window model owns one section of each kind for its whole life and
// replaces the device rows wholesale. The header and permissions rows are
// made on first use and hang below the section's own super model. The
// expansion of the four device sections lives in the shared preferences;
// that of the permissions section in the standard defaults under
// "permissionsNeededExpanded" (anything but a Boolean reads as expanded).
// Main thread.
//
//     auto inputs = TNQXDeviceSectionModel::create(TNQXDeviceSectionModel::Kind::input, "Input Devices");
//     inputs->setDeviceItems(rows);
//     auto lines = inputs->sidebarRows(true);   // header (with its gap), then the rows when expanded

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QXModelBase.h"
#include "QXModelUpdating.h"

class TNQXDeviceRowModel;

class TNQXDeviceSectionModel : public QXModelBase {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    enum class Kind : uint8_t { input = 0, output = 1, dual = 2, airplay = 3, permissions = 4 };

    static constexpr const char* kBluetoothPermissionText = "Grant “Bluetooth” access to connect to Bluetooth devices.";
    static constexpr const char* kDefaultAirplayPermissionText = "Grant required access to connect to AirPlay devices.";

    // The stored expansion of the kind is read here.
    static std::shared_ptr<TNQXDeviceSectionModel> create(Kind kind, std::string title);
    TNQXDeviceSectionModel(PassKey, Kind kind, std::string title);
    std::string className() const override { return "TNQXDeviceSectionModel"; }

    Kind kind() const { return m_kind; }
    const std::string& title() const { return m_title; }

    // Device rows in display order; anything else among them is passed over when listing.
    const std::vector<std::shared_ptr<QXModelBase>>& deviceItems() const { return m_deviceItems; }
    void setDeviceItems(std::vector<std::shared_ptr<QXModelBase>> items) { m_deviceItems = std::move(items); }
    void setDevices(std::vector<std::shared_ptr<QXModelBase>> items) { setDeviceItems(std::move(items)); }

    // These hide the scope's expansion of the model base: a section keeps its own, stored.
    bool expanded() const { return m_expanded.get(); }
    // A real change is stored, refreshes the header and, below the window
    // model, rebuilds its sidebar.
    void setExpanded(bool expanded);
    // As setExpanded(!expanded()), then the display loop runs.
    void toggleExpanded();

    const std::string& airplayVisibilityTitle() const { return m_airplayVisibilityTitle; }
    void setAirplayVisibilityTitle(std::string title);

    bool bluetoothPermissionMissing() const { return m_bluetoothPermissionMissing; }
    bool airplayPermissionMissing() const { return m_airplayPermissionMissing; }
    std::string bluetoothPermissionText() const { return kBluetoothPermissionText; }
    const std::string& airplayPermissionText() const { return m_airplayPermissionText; }
    // The permissions row hears of it only when one of the three changed.
    void setPermissions(bool bluetoothMissing, bool airplayMissing, std::string airplayText);

    // The lines this section gives the list: its header (told whether a gap leads it), then its body when expanded.
    std::vector<std::shared_ptr<TNQXDeviceRowModel>> sidebarRows(bool leadingGap);
    // Of the permissions body at a row width; texts in the 11-point system font.
    double permissionsBodyHeight(double width) const;

    const std::shared_ptr<TNQXDeviceRowModel>& headerRow();
    void setHeaderRow(std::shared_ptr<TNQXDeviceRowModel> row) { m_headerRow = std::move(row); }
    const std::shared_ptr<TNQXDeviceRowModel>& permissionsRow();
    void setPermissionsRow(std::shared_ptr<TNQXDeviceRowModel> row) { m_permissionsRow = std::move(row); }

    // The width the permissions texts are measured at for a row width.
    static double permissionsTextWidth(double rowWidth);

private:
    std::shared_ptr<TNQXDeviceRowModel> makeRow(int kind);

    const Kind m_kind;
    std::vector<std::shared_ptr<QXModelBase>> m_deviceItems;
    const std::string m_title;
    QXModelUpdating<bool> m_expanded;
    std::string m_airplayVisibilityTitle = "Hide All";
    bool m_bluetoothPermissionMissing = false;
    bool m_airplayPermissionMissing = false;
    std::string m_airplayPermissionText = kDefaultAirplayPermissionText;
    std::shared_ptr<TNQXDeviceRowModel> m_headerRow;
    std::shared_ptr<TNQXDeviceRowModel> m_permissionsRow;
};
