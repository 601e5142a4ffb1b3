// TNAudioMutingDeviceRoles: the two device tests the muting hooks read, installed by whoever owns the device's activity and roles.
#pragma once

// The muting hooks need to know whether a device is the current default of
// its direction and whether changing it affects what plays. Those tests
// belong with the device's activity; until they are installed both answer
// false, so no muting starts and a muting tap keeps the application variety.
// Any thread.

#include <functional>

class HDXDevice;

class TNAudioMutingDeviceRoles {
public:
    using Test = std::function<bool(const HDXDevice&)>;

    // Replaces both tests; null resets one to false.
    static void install(Test isDefault, Test changeAffectsPlayback);

    static bool isDefault(const HDXDevice& device);
    static bool changeAffectsPlayback(const HDXDevice& device);
};
