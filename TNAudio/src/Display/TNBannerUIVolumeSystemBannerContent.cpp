// TNBannerUI::VolumeSystemBannerContent: equality over what is shown, and the description.
#include "TNBannerUIVolumeSystemBannerContent.h"

#include "TNAudioDescription.h"

namespace TNBannerUI {

// Leaves out the name, duration, image and detail flag, so unequal contents can have the same
// text.
std::string VolumeSystemBannerContent::description() const
{
    return "VolumeSystemBannerContent(value: " + TNAudioDescription(value) + ", range: " + TNAudioDescription(range.lower)
        + "..." + TNAudioDescription(range.upper) + ", isEnabled: " + TNAudioDescription(isEnabled)
        + ", isMuted: " + TNAudioDescription(isMuted) + ")";
}

// The banner view drops repeated contents by this test. A new member that changes what is shown
// must be compared here, or the view will not react when it alone changes.
bool operator==(const VolumeSystemBannerContent& a, const VolumeSystemBannerContent& b)
{
    return a.value == b.value && a.range.lower == b.range.lower && a.range.upper == b.range.upper
        && a.displayName == b.displayName && a.displaysDetailedInformation == b.displaysDetailedInformation
        && a.duration == b.duration && a.isEnabled == b.isEnabled && a.isMuted == b.isMuted;
}

} // namespace TNBannerUI
