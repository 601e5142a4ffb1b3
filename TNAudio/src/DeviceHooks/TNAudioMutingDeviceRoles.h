// TNAudioMutingDeviceRoles: the two device tests the muting hooks read: the device activity's, or a test's.
#pragma once

// The muting hooks need to know whether a device is the current default of
// its direction and whether changing it affects what plays. By default the
// device activity answers (`isDefaultTN`, `changeAffectsPlayback`); tests
// install answers of their own to drive the muter without a whole engine.
// Any thread.

#include <functional>

class HDXDevice;

class TNAudioMutingDeviceRoles {
public:
    using Test = std::function<bool(const HDXDevice&)>;

    // Replaces both tests; null puts the device activity's back.
    static void install(Test isDefault, Test changeAffectsPlayback);

    static bool isDefault(const HDXDevice& device);
    static bool changeAffectsPlayback(const HDXDevice& device);
};
