// Bundle identifiers the engine treats apart.
#include "TNAudioKnownBundleIDs.h"

#include "platform/System/OperatingSystemVersion.h"

using platform::system::OperatingSystemVersion;

// Supplies two sets of bundle identifiers, one fixed and one picked by system version. The picking
// takes the version as an argument and keeps no state; the cached accessor applies it once to the
// current system.
const std::unordered_set<std::string>& AVConferencedRelatedBundleIds()
{
    static const std::unordered_set<std::string> ids{"com.apple.ScreenSharing", "com.apple.RemoteDesktop", "com.apple.FaceTime",
        "com.apple.mobilephone", "com.apple.Home"};
    return ids;
}

const std::unordered_set<std::string>& stereoMixDownBundleIDs()
{
    static const auto* ids = new std::unordered_set<std::string>(stereoMixDownBundleIDsFor(OperatingSystemVersion::current()));
    return *ids;
}

std::unordered_set<std::string> stereoMixDownBundleIDsFor(const OperatingSystemVersion& version)
{
    // Newest first: 26.1 also satisfies the next test, so swapping them would give it the longer
    // list. 26.0 fails here and passes there.
    if (version >= OperatingSystemVersion{26, 1})
        return {"com.apple.controlcenter"};
    if (version >= OperatingSystemVersion{26})
        return {"com.apple.controlcenter", "com.apple.mobilephone", "com.apple.avconferenced", "com.apple.FaceTime",
            "net.whatsapp.WhatsApp", "com.facebook.archon", "com.facebook.archon.developerID"};
    return {};
}
