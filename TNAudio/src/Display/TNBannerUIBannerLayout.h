// TNBannerUI::BannerLayout: where each part of the own volume banner goes, as a pure function of what it shows.
#pragma once

// Frames are in the banner view's coordinates, top left origin, y downwards,
// in points. The view is 352 × 149; its box of 292 × 64 sits 10 below the
// top edge, centred, with the name on top and the slider row at the bottom:
// a quieter button, the slider (track, fill, 17 dots) and a louder button.

#include <array>
#include <optional>

#include "platform/Foundation/Geometry.h"

namespace TNBannerUI {

struct BannerLayout {
    static constexpr CGSize kViewSize{352, 149};
    // The box in the bottom-left coordinates of a panel of kViewSize, as screen frames are given.
    static constexpr CGRect kBoxInPanel{{30, 75}, {292, 64}};
    static constexpr int kDotCount = 17;

    CGRect box;
    // The point the box scales about: the top centre of the box together with its top margin.
    CGPoint scaleAnchor;
    CGRect title;
    CGRect sliderRow;
    CGRect quieterButton;
    CGRect slider;
    CGRect louderButton;
    CGRect track;
    std::optional<CGRect> fill;   // Only for a fraction above 0.
    std::array<CGRect, kDotCount> dots;

    // The fill's width on a slider `width` wide at `fraction`, 0 for none.
    static CGFloat fillWidth(CGFloat width, double fraction);
};

// The layout at a displayed fraction (0 to 1), with a title line of `titleLineHeight` points.
BannerLayout BannerLayoutFor(double fraction, CGFloat titleLineHeight);

} // namespace TNBannerUI
