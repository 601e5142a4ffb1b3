// TNQXPriorityDeviceRowModel: one row of the preferred device order sheet: a device, its default mark for the
// pane, its icon, whether it is connecting, its place in the list, and the texts its row shows and speaks.
#pragma once

// The row holds its device weakly: once the device has gone it keeps its
// place until the next sync, answers an empty name and is passed over by
// moves and forgets. Every change of the device reaches the row's observers.
// The row's markup reads every value below by key under its own name.
// Main thread.
//
//     auto row = TNQXPriorityDeviceRowModel::createWithDevice(speakers);
//     row->syncFrom(speakers, PriorityDeviceSheetPane::soundEffects);
//     row->title();   // "Speakers, position 1 of 3"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "QXListModelProtocols.h"
#include "QXModelObject.h"
#include "QXModelUpdating.h"
#include "TNPreferences.h"
#include "TNQXReorderable.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/CoreGraphics/Image.h"

class HDXDevice;

class TNQXPriorityDeviceRowModel : public QXModelObject, public TNQXReorderable, public QXTypeSelectable {
public:
    static constexpr CGSize kIconSize {20, 16};

    TNQXPriorityDeviceRowModel();
    static std::shared_ptr<TNQXPriorityDeviceRowModel> create();
    // Made and synced for the output pane.
    static std::shared_ptr<TNQXPriorityDeviceRowModel> createWithDevice(const std::shared_ptr<HDXDevice>& device);
    std::string className() const override { return "TNQXPriorityDeviceRowModel"; }

    // Follows `device` (its changes announced as the row's) for `pane`.
    void syncFrom(const std::shared_ptr<HDXDevice>& device, PriorityDeviceSheetPane pane);

    std::shared_ptr<HDXDevice> device() const { return m_device.lock(); }
    PriorityDeviceSheetPane pane() const { return m_pane; }
    bool isDefault() const { return m_isDefault.get(); }
    const std::optional<platform::graphics::Image>& iconImage() const { return m_iconImage; }
    // From 1; 0 while the row has no place.
    int64_t listPosition() const { return m_listPosition.get(); }
    void setListPosition(int64_t position) { m_listPosition.set(position, *this); }
    int64_t listCount() const { return m_listCount.get(); }
    void setListCount(int64_t count) { m_listCount.set(count, *this); }

    // Empty once the device has gone.
    std::string deviceID() const;
    std::string name() const;
    std::optional<std::string> qxTypeSelectLabel() const override { return name(); }
    bool deviceConnecting() const;
    bool speakerIconVisible() const { return isDefault() && m_pane == PriorityDeviceSheetPane::output; }
    bool microphoneIconVisible() const { return isDefault() && m_pane == PriorityDeviceSheetPane::input; }
    bool effectsIconVisible() const { return isDefault() && m_pane == PriorityDeviceSheetPane::soundEffects; }

    // What the row speaks and shows: "Name, Connecting, position 2 of 3".
    std::string title() const;
    // "Position 2 of 3. To move, …" in a list of two or more; otherwise empty.
    std::string help() const;
    std::string forgetToolTip() const;
    // Only for a device that still exists and cannot be reached.
    bool forgetVisible() const;

    // None unless the row is in a list of two rows or more.
    std::optional<TNQXReorderPosition> reorderPosition() const override;
    std::string reorderName() const override { return name(); }

private:
    std::weak_ptr<HDXDevice> m_device;
    QXModelUpdating<bool> m_isDefault {false};
    std::optional<platform::graphics::Image> m_iconImage;
    PriorityDeviceSheetPane m_pane = PriorityDeviceSheetPane::output;
    QXModelUpdating<int64_t> m_listPosition {0};
    QXModelUpdating<int64_t> m_listCount {0};
    std::optional<platform::combine::AnyCancellable> m_deviceChanges;
};
