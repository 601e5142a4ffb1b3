// TNAudioOwnerLookups: the installed lookups, the scripted stand-in until others are installed.
#include "TNAudioOwnerLookups.h"

#include <mutex>

#include "TNAudioScriptedOwnerLookups.h"

namespace {

std::mutex& installMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<TNAudioOwnerLookups>& installedLookups()
{
    static auto* lookups = new std::shared_ptr<TNAudioOwnerLookups>;
    return *lookups;
}

} // namespace

void TNAudioOwnerLookups::install(std::shared_ptr<TNAudioOwnerLookups> lookups)
{
    std::lock_guard lock(installMutex());
    installedLookups() = std::move(lookups);
}

std::shared_ptr<TNAudioOwnerLookups> TNAudioOwnerLookups::installed()
{
    std::lock_guard lock(installMutex());
    auto& lookups = installedLookups();
    if (!lookups)
        lookups = std::make_shared<TNAudioScriptedOwnerLookups>();
    return lookups;
}
