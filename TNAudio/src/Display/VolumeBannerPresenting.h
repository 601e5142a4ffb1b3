// VolumeBannerPresenting: who draws the volume banner: the platform's private banner framework or the engine's own banner.
#pragma once

// Both presenters take the same inputs and build their content alike: range
// 0 to 1, no detailed information, no duration, enabled; a muted banner
// shows 0 and no device image, whatever the caller passed. Main queue only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Image.h"

// What a banner shows of the caller's volume and image: a muted one shows 0 and no image.
struct VolumeBannerShownValue {
    double value = 0;
    std::optional<platform::graphics::Image> deviceImage;

    static VolumeBannerShownValue of(bool isMuted, double value, std::optional<platform::graphics::Image> deviceImage)
    {
        if (isMuted)
            return {0, std::nullopt};
        return {value, std::move(deviceImage)};
    }
};

class VolumeBannerPresenting {
public:
    // The first value is the one the user chose.
    using ValueChanged = std::function<void(double, double)>;

    virtual ~VolumeBannerPresenting() = default;

    // Replaces the content on screen.
    virtual void present(bool isMuted, std::optional<std::string> displayName, std::optional<platform::graphics::Image> deviceImage,
        double value, ValueChanged onValueChanged) = 0;
    // A new view showing the banner, made once, when the panel is.
    virtual std::shared_ptr<platform::appkit::View> makeView(int64_t displayID) = 0;
    // True when a banner was up and is going away (`completion` then runs when
    // it has); false when there was nothing to take down (`completion` never runs).
    virtual bool dismiss(std::function<void()> completion) = 0;
};
