// TNQXDeviceHotkeyRowModel: one row of the Audio Devices window's shortcuts pane: a device action that can have a
// global hot key, its label, the device's hot key for it, and whether the action applies to the device.
#pragma once

// The device is held weakly: once it is gone the row reports no hot key and
// is enabled. The window model makes the rows and sets their fields. Main
// thread.
//
//     auto row = TNQXDeviceHotkeyRowModel::create();
//     row->setDevice(mic);
//     row->setType(TNHotkeyType::volumeUp);
//     row->disabled();   // true for a microphone without a volume control

#include <memory>
#include <string>

#include "QXModelBase.h"
#include "TNHotkeyIdentifier.h"

class HDXDevice;
class TNHotkey;

class TNQXDeviceHotkeyRowModel : public QXModelBase {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<TNQXDeviceHotkeyRowModel> create();
    explicit TNQXDeviceHotkeyRowModel(PassKey);
    std::string className() const override { return "TNQXDeviceHotkeyRowModel"; }

    std::shared_ptr<HDXDevice> device() const { return m_device.lock(); }
    void setDevice(const std::shared_ptr<HDXDevice>& device);
    TNHotkeyType type() const { return m_type; }
    void setType(TNHotkeyType type);
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    // The title without its colons, then " shortcut": what VoiceOver reads for the recorder.
    std::string accessibilityTitle() const;

    // The device's hot key of the row's type, asked for once and then kept; none once the device is gone.
    std::shared_ptr<TNHotkey> hotkey() const;
    // Volume and mute rows of an input without that control; a default row of a device that cannot be the system's.
    bool disabled() const;

private:
    std::weak_ptr<HDXDevice> m_device;
    TNHotkeyType m_type = TNHotkeyType::none;
    std::string m_title;
    mutable std::shared_ptr<TNHotkey> m_hotkey;
};
