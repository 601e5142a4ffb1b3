// TNQXDevicesWindowModel: the lock switches of the device the panes show.
#include "TNQXDevicesWindowModel.h"

#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDevice.h"
#include "HDXDeviceLock.h"
#include "platform/Defaults/StandardDefaults.h"

bool TNQXDevicesWindowModel::lockState(LockedSettings setting) const
{
    auto device = visibleDetailDevice();
    return device && isSettingLocked(device, setting);
}

void TNQXDevicesWindowModel::setLockState(LockedSettings setting, bool locked)
{
    // The pane of a pair's direction locks that direction's half; the record reaches both halves.
    auto device = visibleDetailDevice();
    if (!device || lockState(setting) == locked || !canLockSetting(*device, setting))
        return;
    setSettingLocked(device, setting, locked);
    modelChanged();
}

bool TNQXDevicesWindowModel::lockDisabled(LockedSettings setting) const
{
    auto device = visibleDetailDevice();
    return !device || !canLockSetting(*device, setting);
}

bool TNQXDevicesWindowModel::showLockedSettings()
{
    const auto stored = platform::defaults::standardUserDefaults()->objectForKey(TNShowLockedSettingsDefaultsKey);
    return stored && stored->boolean() == std::optional<bool>(true);
}
