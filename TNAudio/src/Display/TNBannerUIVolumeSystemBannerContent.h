// TNBannerUI::VolumeSystemBannerContent: what the own volume banner shows: a volume in its range, a name, and where a user's change goes.
#pragma once

// A value. Equality looks at what is shown (value, range, name, flags,
// duration) and not at the image or the callback. Doubles compare
// numerically, so a NaN makes two contents unequal.

#include <concepts>
#include <functional>
#include <optional>
#include <string>

#include "platform/CoreGraphics/Image.h"

namespace TNBannerUI {

// A content value the banner presenter can show: describable and comparable.
template<typename T>
concept SystemBannerContent = std::equality_comparable<T> && requires(const T& content) {
    { content.description() } -> std::convertible_to<std::string>;
};

struct ClosedRange {
    double lower = 0;
    double upper = 1;
};

struct VolumeSystemBannerContent {
    double value = 0;
    ClosedRange range;
    std::optional<platform::graphics::Image> deviceImage;   // Carried; the banner view does not draw it.
    std::optional<std::string> displayName;
    bool displaysDetailedInformation = false;   // Carried, unused by the view.
    std::optional<double> duration;             // Carried, unused by the view.
    bool isEnabled = true;
    bool isMuted = false;
    // A value the user chose, passed as both arguments.
    std::function<void(double, double)> onValueChanged;

    // "VolumeSystemBannerContent(value: 0.5, range: 0.0...1.0, isEnabled: true, isMuted: false)"
    std::string description() const;
    friend bool operator==(const VolumeSystemBannerContent& a, const VolumeSystemBannerContent& b);
};

static_assert(SystemBannerContent<VolumeSystemBannerContent>);

} // namespace TNBannerUI
