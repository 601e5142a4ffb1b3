// TNQXPopoverColumns: the grid's arithmetic and the column titles' frames.
#include "TNQXPopoverColumns.h"

#include <algorithm>
#include <cmath>

#include "QXFlexLayout.h"
#include "SetAlphaValueCancellingGlide.h"
#include "WindowMode.h"

namespace {

// Turns a row width into column sizes, then places the column titles by them. popoverColumnMetrics
// reads the alert state from WindowMode and derives two numbers, the alert column's share and the
// width progress, from which the name and device columns' widths follow. The layout view takes
// those metrics for its own width on each pass, walks from left to right adding widths and gaps,
// and sets frames and opacity. It keeps no state between passes, so the same width and alert state
// give the same layout.
constexpr size_t kColumnTitles = 5;
// Where the first title starts past the name column: the row's leading inset, its two small cells, the icon
// and gaps.
constexpr double kLeadingCells = 15 + 10 + 10 + 25 + 40;
constexpr double kGap = 10;
constexpr double kDefaultHeight = 10;

} // namespace

TNQXColumnMetrics popoverColumnMetrics(double width)
{
    const WindowMode& mode = WindowMode::shared();
    double alert = mode.showingAlerts() ? 1 : 0;
    // While the alert column opens or closes, the width past the base decides its share, so the
    // column moves with the window instead of jumping between 0 and 1.
    if (mode.alertTransitionBaseWidth)
        alert = std::clamp((width - *mode.alertTransitionBaseWidth) / WindowMode::alertWidth, 0.0, 1.0);
    // std::clamp passes NaN through, and it would spread to the other metrics.
    if (std::isnan(alert))
        alert = 0;
    // The compact width grows by the alert column's share, so opening that column alone leaves the
    // progress unchanged.
    const double progress = (width - (WindowMode::narrowWidth + WindowMode::alertWidth * alert))
        / (WindowMode::expandedWidth - WindowMode::narrowWidth);
    // Progress 0 gives widths of -10 and 54, 0.5 gives 55 and 122, and 1 gives 120 and 190.
    return {130 * progress - 10, 136 * progress + 54, alert, progress};
}

platform::Result<void> TNQXColumnTitlesLayoutView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    vlFlexLayout()->setCustom(true);
    setClipsToBounds(false);
    return {};
}

void TNQXColumnTitlesLayoutView::layoutChildren(
    const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect, bool)
{
    std::vector<QXView*> titles;
    for (const auto& child : children)
        if (auto* view = dynamic_cast<QXView*>(child.get()))
            titles.push_back(view);
    // Columns are assigned by index, so with fewer than five views nothing is moved or faded.
    if (titles.size() < kColumnTitles)
        return;
    const TNQXColumnMetrics metrics = popoverColumnMetrics(rect.size.width);
    const double widths[kColumnTitles] = {178, 24, 15 * metrics.alertFraction, metrics.wideColumnWidth, 24};
    // The titles only show once the width change is 40 % along.
    const double alpha = std::clamp((metrics.widthProgress - 0.4) / 0.6, 0.0, 1.0);
    // At progress 1 without alerts, in a rect starting at 0, the titles start at 220, 408, 442,
    // 442 and 642.
    double x = CGRectGetMinX(rect) + metrics.titleWidth + kLeadingCells;
    for (size_t index = 0; index < kColumnTitles; ++index) {
        QXView& title = *titles[index];
        // The device column's width turns negative once progress falls below about -0.4.
        const double width = std::max(0.0, widths[index]);
        const double height = title.frame().size.height > 0 ? title.frame().size.height : kDefaultHeight;
        title.vlFlexLayout()->layoutInBounds(CGRectMake(x, CGRectGetMidY(rect) - height / 2, width, height));
        (void)setAlphaValueCancellingGlide(title, alpha);
        // The gap after the alert column shrinks with it, so a closed alert column takes no room.
        x += width + (index == 2 ? kGap * metrics.alertFraction : kGap);
    }
}
