// TNBannerUI::BannerLayout: the box, its paddings, the slider row's stack and the slider's parts.
#include "TNBannerUIBannerLayout.h"

#include <algorithm>

namespace TNBannerUI {
namespace {

constexpr CGFloat kBoxTop = 10;
constexpr CGSize kBoxSize{292, 64};
constexpr CGFloat kTitleInset = 16;
constexpr CGFloat kTitleTop = 11;
constexpr CGFloat kRowInset = 14;
constexpr CGFloat kRowBottom = 14;
constexpr CGFloat kRowSpacing = 4;
constexpr CGFloat kSliderHeight = 18;
constexpr CGSize kQuieterSize{12.5, 13};
constexpr CGSize kLouderSize{21, 14.5};
constexpr CGFloat kTrackTop = 7;
constexpr CGFloat kTrackHeight = 4;
constexpr CGFloat kDotTop = 14;
constexpr CGFloat kDotSide = 2;
// The slider leaves 5 points at each end for the rounded fill's cap.
constexpr CGFloat kSliderEnds = 10;

} // namespace

CGFloat BannerLayout::fillWidth(CGFloat width, double fraction)
{
    // Written as a negation so that a fraction that is not a number also gives no fill.
    if (!(fraction > 0))
        return 0;
    if (fraction >= 1)
        return width;
    // The fraction runs over the width less both ends, plus 5 for the cap: at 222.5 wide, 0.5
    // gives 212.5 × 0.5 + 5 = 111.25. The minimum of 4 matters only on a slider narrower than 10.
    return std::max<CGFloat>(4, (width - kSliderEnds) * fraction + 5);
}

BannerLayout BannerLayoutFor(double fraction, CGFloat titleLineHeight)
{
    BannerLayout layout;
    // Gives (352 − 292) / 2 = 30. kBoxInPanel in the header states the same box from the bottom
    // left, with y = 149 − 10 − 64 = 75, so the two must change together.
    const CGFloat boxLeft = (BannerLayout::kViewSize.width - kBoxSize.width) / 2;
    layout.box = CGRectMake(boxLeft, kBoxTop, kBoxSize.width, kBoxSize.height);
    layout.scaleAnchor = CGPointMake(CGRectGetMidX(layout.box), 0);
    layout.title = CGRectMake(boxLeft + kTitleInset, kBoxTop + kTitleTop, kBoxSize.width - 2 * kTitleInset, titleLineHeight);

    // The row's height is its tallest member, the slider; the buttons are centred in it.
    const CGFloat rowTop = CGRectGetMaxY(layout.box) - kRowBottom - kSliderHeight;
    const CGFloat rowLeft = boxLeft + kRowInset;
    const CGFloat rowWidth = kBoxSize.width - 2 * kRowInset;
    layout.sliderRow = CGRectMake(rowLeft, rowTop, rowWidth, kSliderHeight);
    // The slider takes what the buttons and gaps leave: 264 − 12.5 − 21 − 8 = 222.5.
    const CGFloat sliderWidth = rowWidth - kQuieterSize.width - kLouderSize.width - 2 * kRowSpacing;
    // Sits one point below the exact centre: 42 + 2.5 + 1 = 45.5.
    layout.quieterButton = CGRectMake(rowLeft, rowTop + (kSliderHeight - kQuieterSize.height) / 2 + 1,
        kQuieterSize.width, kQuieterSize.height);
    layout.slider = CGRectMake(rowLeft + kQuieterSize.width + kRowSpacing, rowTop, sliderWidth, kSliderHeight);
    layout.louderButton = CGRectMake(CGRectGetMaxX(layout.slider) + kRowSpacing - 0.5,
        rowTop + (kSliderHeight - kLouderSize.height) / 2 + 1, kLouderSize.width, kLouderSize.height);

    const CGFloat left = layout.slider.origin.x, top = layout.slider.origin.y;
    layout.track = CGRectMake(left, top + kTrackTop, sliderWidth, kTrackHeight);
    // The fill stays unset when its width is 0, so there is no empty rectangle to draw.
    if (const CGFloat width = BannerLayout::fillWidth(sliderWidth, fraction); width > 0)
        layout.fill = CGRectMake(left, top + kTrackTop, width, kTrackHeight);
    // Seventeen dots make sixteen steps, hence 0.0625. A dot is 2 wide, so the offset of 4 centres
    // it where the fill ends at i/16: dot 8 has its centre at 106.25 + 5 = 111.25, the fill's
    // width at 0.5.
    for (int i = 0; i < BannerLayout::kDotCount; ++i)
        layout.dots[i] = CGRectMake(left + (sliderWidth - kSliderEnds) * i * 0.0625 + 4, top + kDotTop, kDotSide, kDotSide);
    return layout;
}

} // namespace TNBannerUI
