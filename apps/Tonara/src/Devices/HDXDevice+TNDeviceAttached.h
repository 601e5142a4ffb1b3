// HDXDevice+TNDeviceAttached: per-device state of the application's device layer, attached on first use.
#pragma once

// The state lives on the device as an associated object and goes with it;
// making it under the device's lock means two threads asking at once get the
// same one. The reference stays valid as long as the device does. Any thread.

#include <memory>

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice.h"

template<typename State>
State& attachedState(const HDXDevice& device, const void* key)
{
    auto& owner = const_cast<HDXDevice&>(device);
    return withLock(device, [&]() -> State& {
        auto stored = std::static_pointer_cast<State>(owner.associatedObject(key));
        if (!stored) {
            stored = std::make_shared<State>();
            owner.setAssociatedObject(key, stored);
        }
        return *stored;
    });
}
