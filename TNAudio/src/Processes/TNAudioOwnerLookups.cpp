// TNAudioOwnerLookups: the installed lookups, the scripted stand-in until others are installed.
#include "TNAudioOwnerLookups.h"

#include "HDXInstalledSlot.h"
#include "TNAudioScriptedOwnerLookups.h"

namespace {

// Never destroyed: asked until the process ends.
HDXInstalledSlot<TNAudioOwnerLookups>& installedLookups()
{
    static auto* slot = new HDXInstalledSlot<TNAudioOwnerLookups>();
    return *slot;
}

} // namespace

void TNAudioOwnerLookups::install(std::shared_ptr<TNAudioOwnerLookups> lookups)
{
    installedLookups().install(std::move(lookups));
}

std::shared_ptr<TNAudioOwnerLookups> TNAudioOwnerLookups::installed()
{
    return installedLookups().getOrInstall([] { return std::make_shared<TNAudioScriptedOwnerLookups>(); });
}
