// TNAudioMutingDeviceRoles: the installed tests under one lock.
#include "TNAudioMutingDeviceRoles.h"

#include <mutex>

namespace {

struct Roles {
    std::mutex lock;
    TNAudioMutingDeviceRoles::Test isDefault;             // Guarded by lock.
    TNAudioMutingDeviceRoles::Test changeAffectsPlayback; // Guarded by lock.
};

Roles& roles()
{
    static auto* installed = new Roles; // never destroyed: muting tasks may ask at exit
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
    roles().isDefault = std::move(isDefault);
    roles().changeAffectsPlayback = std::move(changeAffectsPlayback);
}

bool TNAudioMutingDeviceRoles::isDefault(const HDXDevice& device)
{
    return ask(&Roles::isDefault, device);
}

bool TNAudioMutingDeviceRoles::changeAffectsPlayback(const HDXDevice& device)
{
    return ask(&Roles::changeAffectsPlayback, device);
}
