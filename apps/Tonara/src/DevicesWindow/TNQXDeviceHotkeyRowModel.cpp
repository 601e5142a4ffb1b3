// TNQXDeviceHotkeyRowModel: the row's keys, its hot key asked of the device's hot keys, and its disabled rules.
#include "TNQXDeviceHotkeyRowModel.h"

#include <algorithm>

#include "HDXDevice+TNDeviceHotkeys.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "TNHotkey.h"

// Keeps one looked-up hot key per row and works the rest out on demand. The constructor registers
// its keys as lambdas, so a reader gets the present title, hot key and disabled state, not stored
// values. Changing the device or the type drops the kept hot key, and hotkey() then looks one up
// for the new pair.
std::shared_ptr<TNQXDeviceHotkeyRowModel> TNQXDeviceHotkeyRowModel::create()
{
    return std::make_shared<TNQXDeviceHotkeyRowModel>(PassKey());
}

TNQXDeviceHotkeyRowModel::TNQXDeviceHotkeyRowModel(PassKey)
{
    using platform::observation::AnyValue;
    setRegisteringClass("TNQXDeviceHotkeyRowModel");
    registerKey("title", [this] { return AnyValue(m_title); });
    registerKey("axTitle", [this] { return AnyValue(accessibilityTitle()); });
    registerKey("hotkey", [this] {
        auto key = hotkey();
        // Having no hot key is reported as an empty value, not as one that holds a null pointer.
        return key ? AnyValue(std::shared_ptr<QXModelBase>(key)) : AnyValue();
    });
    registerKey("disabled", [this] { return AnyValue(disabled()); });
}

void TNQXDeviceHotkeyRowModel::setDevice(const std::shared_ptr<HDXDevice>& device)
{
    // Compared before the assignment below, because the kept hot key belongs to the old device.
    // Setting the same device again keeps it.
    if (m_device.lock() != device)
        m_hotkey.reset();
    m_device = device;
}

void TNQXDeviceHotkeyRowModel::setType(TNHotkeyType type)
{
    if (m_type != type)
        m_hotkey.reset();
    m_type = type;
}

std::string TNQXDeviceHotkeyRowModel::accessibilityTitle() const
{
    std::string title = m_title;
    // "Mute:" becomes "Mute shortcut".
    std::erase(title, ':');
    return title + " shortcut";
}

std::shared_ptr<TNHotkey> TNQXDeviceHotkeyRowModel::hotkey() const
{
    auto device = m_device.lock();
    if (!device) {
        // The row holds the hot key strongly, so without this it would outlive its device here.
        m_hotkey.reset();
        return nullptr;
    }
    // A null result is not remembered: the next call asks again.
    if (!m_hotkey)
        m_hotkey = deviceHotkey(device, m_type);
    return m_hotkey;
}

bool TNQXDeviceHotkeyRowModel::disabled() const
{
    auto device = m_device.lock();
    if (!device)
        return false;
    switch (m_type) {
    case TNHotkeyType::volumeUp:
    case TNHotkeyType::volumeDown:
        // An output without a volume control still has its volume rows enabled.
        return device->isInput() && !device->hasVolume();
    case TNHotkeyType::toggleMute:
        return device->isInput() && !device->hasMute();
    case TNHotkeyType::setAsSystem:
        return !supportsBeingSetAsSystemDevice(*device);
    default:
        return false;
    }
}
