// TNQXDeviceRowModel: one line of the Audio Devices window's sidebar: a section's header, a device, or the
// permissions section's body, with what its view shows and the actions its view calls.
#pragma once

// A row holds its device and its section weakly: once either is gone the
// row answers empty texts and false until the window model drops it. Device
// rows are made and refreshed by the window model's sync; header and
// permissions rows by their section. Main thread.
//
//     auto row = TNQXDeviceRowModel::createWithDevice(speakers);
//     row->name();            // the device's display name
//     row->toggleHidden();    // asks first when that is wanted, then hides it

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXListModelProtocols.h"
#include "QXModelBase.h"
#include "QXModelUpdating.h"
#include "platform/CoreGraphics/Image.h"

class HDXDevice;
class TNQXDeviceSectionModel;

class TNQXDeviceRowModel : public QXModelBase,
                           public QXListItemHeightProviding,
                           public QXListKeyboardDisclosing,
                           public QXTypeSelectable,
                           public QXListSelectable {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    enum class Kind : uint8_t { device = 0, header = 1, permissions = 2 };

    // Points between one section and the header of the next.
    static constexpr double kSectionGap = 10;
    static constexpr double kDeviceRowHeight = 24;
    static constexpr double kHeaderHeight = 22;
    static constexpr CGSize kIconSize {20, 16};

    static std::shared_ptr<TNQXDeviceRowModel> create(Kind kind = Kind::device);
    // A device row brought up to date from the device at once.
    static std::shared_ptr<TNQXDeviceRowModel> createWithDevice(const std::shared_ptr<HDXDevice>& device);
    TNQXDeviceRowModel(PassKey, Kind kind);
    std::string className() const override { return "TNQXDeviceRowModel"; }

    Kind kind() const { return m_kind; }
    std::shared_ptr<TNQXDeviceSectionModel> section() const { return m_section.lock(); }
    void setSection(const std::shared_ptr<TNQXDeviceSectionModel>& section) { m_section = section; }
    std::shared_ptr<HDXDevice> device() const { return m_device.lock(); }
    void setDevice(const std::shared_ptr<HDXDevice>& device) { m_device = device; }
    const std::optional<platform::graphics::Image>& iconImage() const { return m_iconImage; }
    void setIconImage(std::optional<platform::graphics::Image> image) { m_iconImage = std::move(image); }

    bool hasLeadingGap() const { return m_hasLeadingGap.get(); }
    void setHasLeadingGap(bool gap) { m_hasLeadingGap.set(gap, *this); }
    bool hovered() const { return m_hovered.get(); }
    // A change lets the views catch up at once.
    void setHovered(bool hovered);

    bool isDeviceRow() const { return m_kind == Kind::device; }
    bool isSelectable() const override { return isDeviceRow(); }
    bool isHeaderRow() const { return m_kind == Kind::header; }
    bool isPermissionsRow() const { return m_kind == Kind::permissions; }

    // Of the section; empty or false without one.
    std::string title() const;
    bool expanded() const;
    bool showsAirplayToggle() const;
    std::string airplayVisibilityTitle() const;
    std::string airplayPermissionText() const;
    bool bluetoothPermissionMissing() const;
    bool airplayPermissionMissing() const;

    // Of the device; empty or false without one.
    std::string deviceID() const;
    // The device's display name; once it is gone, the one it had when last synced.
    std::string name() const;
    bool hidden() const;
    bool deviceConnecting() const;
    bool hideControlVisible() const { return hovered() || hidden(); }
    // "Unhide Device" or "Hide Device".
    std::string hideActionTitle() const;

    // The list selection's: true selects this row alone; false changes nothing.
    bool selected() const { return isSelected(); }
    void setSelected(bool selected);
    std::vector<std::string> styles() const override;

    // The device, its 20 × 16 template icon (crossed out and faded while an
    // ordinary device cannot be reached), then modelChanged().
    void syncFrom(const std::shared_ptr<HDXDevice>& device);

    void toggleSectionExpanded();
    // Through the window model this row hangs below, else the shared one.
    void toggleHidden();

    CGFloat qxListItemHeight() const override { return qxListItemHeightForWidth(0); }
    CGFloat qxListItemHeightForWidth(CGFloat width) const override;
    // Only a header reacts: its section opens or closes, and VoiceOver hears so.
    std::shared_ptr<QXModelBase> qxListDiscloseWithExpand(bool expand) override;
    std::optional<std::string> qxTypeSelectLabel() const override;

private:
    void registerKeys();

    Kind m_kind;
    std::string m_syncedName;
    std::weak_ptr<TNQXDeviceSectionModel> m_section;
    QXModelUpdating<bool> m_hasLeadingGap {false};
    std::weak_ptr<HDXDevice> m_device;
    std::optional<platform::graphics::Image> m_iconImage;
    QXModelUpdating<bool> m_hovered {false};
};

// The icon of a device that cannot be reached: the icon at half opacity, struck
// through from 3 points inside the top left to 3 points inside the bottom
// right. An empty icon comes back as it is.
platform::graphics::Image unreachableDeviceIcon(const platform::graphics::Image& icon);
// The row's icon for the device: its template icon, unreachable when it should say so.
std::optional<platform::graphics::Image> deviceRowIcon(const HDXDevice& device);
