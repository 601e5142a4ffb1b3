// TNAudioMutingDeviceRoles: the device activity's own tests, or those a test installs, under one lock.
#include "TNAudioMutingDeviceRoles.h"

#include <mutex>

#include "HDXDevice+TNAudioActivity.h"

namespace {

bool isTheDefault(const HDXDevice& device)
{
    // The roles are asked about devices the muter holds strongly.
    return isDefaultTN(std::const_pointer_cast<HDXDevice>(device.shared_from_this()));
}

bool changeMayInterrupt(const HDXDevice& device)
{
    return changeAffectsPlayback(device);
}

struct Roles {
    std::mutex lock;
    TNAudioMutingDeviceRoles::Test isDefault;             // Guarded by lock.
    TNAudioMutingDeviceRoles::Test changeAffectsPlayback; // Guarded by lock.
};

Roles& roles()
{
    // Never destroyed: muting tasks may ask at exit.
    static auto* installed = new Roles{{}, isTheDefault, changeMayInterrupt};
    return *installed;
}

bool ask(TNAudioMutingDeviceRoles::Test Roles::*test, const HDXDevice& device)
{
    TNAudioMutingDeviceRoles::Test copy;
    {
        std::lock_guard guard(roles().lock);
        copy = roles().*test;
    }
    return copy && copy(device);
}


} // namespace

void TNAudioMutingDeviceRoles::install(Test isDefault, Test changeAffectsPlayback)
{
    std::lock_guard guard(roles().lock);
    roles().isDefault = isDefault ? std::move(isDefault) : Test(isTheDefault);
    roles().changeAffectsPlayback = changeAffectsPlayback ? std::move(changeAffectsPlayback) : Test(changeMayInterrupt);
}

bool TNAudioMutingDeviceRoles::isDefault(const HDXDevice& device)
{
    return ask(&Roles::isDefault, device);
}

bool TNAudioMutingDeviceRoles::changeAffectsPlayback(const HDXDevice& device)
{
    return ask(&Roles::changeAffectsPlayback, device);
}
