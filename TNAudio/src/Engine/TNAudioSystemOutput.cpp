// TNAudioSystemOutput: the system's current output device, as the engine follows it.
#include "TNAudioSystemOutput.h"

#include "HDXDeviceManager+TNAudioSystemDevices.h"

std::shared_ptr<HDXDevice> TNAudioCurrentSystemOutput(HDXDeviceManager& manager)
{
    return currentSystemOutput(manager);
}

std::shared_ptr<void> TNAudioObserveCurrentSystemOutput(
    HDXDeviceManager& manager, std::function<void(const std::shared_ptr<HDXDevice>&)> changed)
{
    using platform::observation::Observable;
    // Initial makes the first call happen at registration. The change itself is ignored and the
    // device read anew from `manager`, which is captured by reference and so must outlive the
    // observation.
    return manager.observe("currentSystemOutput", Observable::Initial | Observable::New,
        [&manager, changed = std::move(changed)](const Observable::Change&) { changed(TNAudioCurrentSystemOutput(manager)); });
}
