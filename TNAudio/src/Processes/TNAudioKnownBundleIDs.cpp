// Bundle identifiers the engine treats apart.
#include "TNAudioKnownBundleIDs.h"

#include "platform/System/OperatingSystemVersion.h"

using platform::system::OperatingSystemVersion;

const std::unordered_set<std::string>& AVConferencedRelatedBundleIds()
{
    static const std::unordered_set<std::string> ids{"com.apple.ScreenSharing", "com.apple.RemoteDesktop", "com.apple.FaceTime",
        "com.apple.mobilephone", "com.apple.Home"};
    return ids;
}

const std::unordered_set<std::string>& stereoMixDownBundleIDs()
{
    static const auto* ids = [] {
        if (OperatingSystemVersion::isAtLeast(26, 1))
            return new std::unordered_set<std::string>{"com.apple.controlcenter"};
        if (OperatingSystemVersion::isAtLeast(26))
            return new std::unordered_set<std::string>{"com.apple.controlcenter", "com.apple.mobilephone", "com.apple.avconferenced",
                "com.apple.FaceTime", "net.whatsapp.WhatsApp", "com.facebook.archon", "com.facebook.archon.developerID"};
        return new std::unordered_set<std::string>;
    }();
    return *ids;
}
