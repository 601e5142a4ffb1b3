/*
 * Works out the popover's list heights from the facts it is handed. The drag and the window resize
 * both start from the heights recorded when the gesture began and apply the whole movement since
 * then, so steps do not build up rounding and a pointer that comes back brings the heights back.
 * Each gives the height to show and, apart from it, the preferred height to remember, which can
 * stay larger than what is shown. Differences of up to half a point count as none when directions
 * and preferences are decided.
 */
#include "TNQXSectionHeights.h"

#include <algorithm>
#include <cmath>

namespace TNQXSectionHeights {

namespace {

constexpr CGFloat kSectionHeaderHeight = 40;
constexpr CGFloat kExcludedSectionFixedHeight = 85;
constexpr CGFloat kFallbackScreenHeight = 900;
// The two lists share what is left of three fifths of the screen after their headers.
constexpr CGFloat kDefaultScreenShare = 0.6 * 0.5;
// A pointer this far past where the list stopped tells the handle to show the list's limit.
constexpr CGFloat kLimitSlack = 10;
constexpr CGFloat kHeightTolerance = 0.5;

struct SectionHeightBounds {
    CGFloat minimum;
    CGFloat maximum;
};

// A collapsed list stays as it is; an expanded one moves between its minimum and its content, never below where it is.
SectionHeightBounds dragBoundsOfList(const ListFacts& list, CGFloat minimum)
{
    if (!list.expanded)
        return {list.currentHeight, list.currentHeight};
    // A list already taller than its rows keeps that height as its maximum: minimum 40, rows 90
    // and current 130 give a range of 40 to 130, so it can shrink but not grow.
    return {minimum, std::max(list.currentHeight, std::max(minimum, list.contentHeight))};
}

// The height a list asks for after a step that left it at `height`: back within half a point of where it began, it
// keeps the height asked of it before.
CGFloat dragPreferredHeight(CGFloat height, const ListFacts& start)
{
    // With 300 asked for but 180 shown at the start, ending at 180 or 220 keeps the 300, while
    // ending at 170 gives 170.
    if (height < start.listHeight && height >= start.currentHeight - kHeightTolerance)
        return start.listHeight;
    return height;
}

} // namespace

CGFloat minimumListHeight(int section)
{
    return section == kSystemSection ? 120 : 40;
}

CGFloat fixedHeightAboveList(int section)
{
    return section == kExcludedSection ? kExcludedSectionFixedHeight : kSectionHeaderHeight;
}

CGFloat listHeightForStoredHeight(int section, CGFloat stored)
{
    // A stored 60 for the excluded section is less than the 85 above its list, so the list gets 0;
    // turned back into a stored height, that gives 85.
    return std::max<CGFloat>(stored - fixedHeightAboveList(section), 0);
}

CGFloat storedHeightForListHeight(int section, CGFloat listHeight)
{
    return listHeight + fixedHeightAboveList(section);
}

CGFloat defaultListHeight(std::optional<CGFloat> screenHeight)
{
    const CGFloat height = screenHeight.value_or(kFallbackScreenHeight);
    // A 900-point screen gives 900 * 0.3 - 40 = 230; a 500-point one leaves 110, so the minimum of
    // 120 is used.
    return std::max(height * kDefaultScreenShare - kSectionHeaderHeight, minimumListHeight(kSystemSection));
}

SectionResizeDirections allowedDirections(TNQXSectionResizePair pair, const ListFacts& upper, const ListFacts& lower)
{
    const bool belowSystem = pair == TNQXSectionResizePair::BelowSystem;
    const CGFloat minimum = minimumListHeight(belowSystem ? kSystemSection : kApplicationsSection);
    SectionResizeDirections directions = 0;
    if (upper.expanded) {
        if (std::max(minimum, upper.contentHeight) - kHeightTolerance > upper.currentHeight)
            directions |= kSectionResizeDown;
        if (upper.currentHeight > minimum + kHeightTolerance)
            directions |= kSectionResizeUp;
    }
    // Moving this handle up also lets the excluded list show more of its rows.
    const CGFloat excludedMinimum = minimumListHeight(kExcludedSection);
    if (!belowSystem && lower.expanded && std::max(lower.contentHeight, excludedMinimum) - kHeightTolerance > lower.currentHeight)
        directions |= kSectionResizeUp;
    return directions;
}

DragStep dragStep(TNQXSectionResizePair pair, const ListFacts& upper, const ListFacts& lower, CGFloat delta)
{
    const bool belowSystem = pair == TNQXSectionResizePair::BelowSystem;
    const SectionHeightBounds upperBounds = dragBoundsOfList(upper, minimumListHeight(belowSystem ? kSystemSection : kApplicationsSection));
    const SectionHeightBounds lowerBounds = dragBoundsOfList(lower, minimumListHeight(belowSystem ? kApplicationsSection : kExcludedSection));
    const CGFloat a0 = upper.currentHeight;
    const CGFloat b0 = lower.currentHeight;
    CGFloat upperHeight = a0;
    CGFloat lowerHeight = b0;
    // The upper list at 150 with 200 points of rows, the lower at 60 with a minimum of 40, moved
    // 80 down: the rooms are 50 and 20, so 20 is exchanged and the upper list takes 30 more,
    // ending at 200 and 40. A collapsed list has no room, so it exchanges nothing.
    if (delta > 0) {
        const CGFloat upperRoom = upperBounds.maximum - a0;
        const CGFloat lowerRoom = b0 - lowerBounds.minimum;
        const CGFloat exchange = (upperRoom < 0 || lowerRoom < 0) ? 0 : std::min({delta, upperRoom, lowerRoom});
        // What the lower list cannot give makes the popover taller, as far as the upper list has rows to show.
        upperHeight = a0 + exchange + std::max<CGFloat>(std::min(upperRoom - exchange, delta - exchange), 0);
        lowerHeight = b0 - exchange;
    } else if (delta < 0) {
        const CGFloat asked = -delta;
        const CGFloat upperRoom = a0 - upperBounds.minimum;
        const CGFloat lowerRoom = lowerBounds.maximum - b0;
        const CGFloat exchange = (upperRoom < 0 || lowerRoom < 0) ? 0 : std::min({asked, upperRoom, lowerRoom});
        upperHeight = a0 - exchange;
        lowerHeight = b0 + exchange;
        // What the lower list has no rows for makes the popover shorter, until the upper list is
        // at its minimum.
        const CGFloat shrink = std::max<CGFloat>(std::min(asked - exchange, upperHeight - upperBounds.minimum), 0);
        upperHeight -= shrink;
        const CGFloat left = asked - exchange - shrink;
        // Only the lower handle can still grow the popover here: the upper list at 50 with a
        // minimum of 40, the lower at 60 with 110 points of rows, moved 40 up, end at 40 and 100.
        if (!belowSystem && left > 0)
            lowerHeight += std::max<CGFloat>(std::min(left, lowerBounds.maximum - lowerHeight), 0);
    }
    DragStep step;
    step.upperHeight = upperHeight;
    step.lowerHeight = lowerHeight;
    // The limit is judged by the upper list alone: pointed to 230 but stopped at 200 is 30 past,
    // which is Max.
    const CGFloat pointed = a0 + delta;
    if (pointed - upperHeight > kLimitSlack)
        step.limit = SectionResizeLimit::Max;
    else if (upperHeight - pointed > kLimitSlack)
        step.limit = SectionResizeLimit::Min;
    step.upperPreferred = std::max<CGFloat>(dragPreferredHeight(upperHeight, upper), 0);
    step.lowerPreferred = std::max<CGFloat>(dragPreferredHeight(lowerHeight, lower), 0);
    return step;
}

WindowResizeStep windowResizeStep(const std::vector<ListFacts>& lists, CGFloat heightChange, CGFloat startWindowHeight,
    std::optional<CGFloat> visibleScreenHeight)
{
    WindowResizeStep step;
    const CGFloat change = std::round(heightChange);
    for (const ListFacts& list : lists)
        step.heights.push_back(list.currentHeight);
    const int count = int(lists.size());
    if (change < 0) {
        // The excluded list gives way first, the system list last.
        CGFloat remaining = -change;
        // Testing `remaining` in the loop also keeps the bounds given to clamp in order. Expanded
        // lists at 200, 100 and 60 shrunk by 100 give 20, 60 and 20 from last to first, leaving
        // 180, 40 and 40.
        for (int index = count - 1; index >= 0 && remaining > 0; --index) {
            if (!lists[index].expanded)
                continue;
            const CGFloat given = std::clamp<CGFloat>(step.heights[index] - minimumListHeight(index), 0, remaining);
            step.heights[index] -= given;
            remaining -= given;
        }
    } else if (change > 0) {
        CGFloat remaining = change;
        for (int index = 0; index < count && remaining > 0; ++index) {
            if (!lists[index].expanded)
                continue;
            const CGFloat fill = std::max(lists[index].contentHeight, minimumListHeight(index));
            const CGFloat grown = std::clamp<CGFloat>(fill - step.heights[index], 0, remaining);
            step.heights[index] += grown;
            remaining -= grown;
        }
        for (int index = 0; index < count; ++index)
            step.taken += step.heights[index] - lists[index].currentHeight;
        if (remaining > 0 && visibleScreenHeight) {
            // Room is counted after the lists have grown: 900 visible, 600 at the start and 30
            // taken leave 270. A window already past the screen has negative room and gets no
            // extra.
            const CGFloat room = *visibleScreenHeight - startWindowHeight - step.taken;
            if (room >= 0)
                step.extra = std::min(remaining, room);
        }
        if (step.extra > kHeightTolerance) {
            // The applications list is preferred for the extra, although filling began with the
            // system list.
            for (const int index : {kApplicationsSection, kSystemSection, kExcludedSection}) {
                if (index < count && lists[index].expanded) {
                    step.extraList = index;
                    break;
                }
            }
        }
        // No list was chosen, because the extra was within half a point or every list is
        // collapsed, so none may be reported.
        if (!step.extraList)
            step.extra = 0;
    }
    if (change < 0) {
        for (int index = 0; index < count; ++index)
            step.taken += step.heights[index] - lists[index].currentHeight;
    }
    for (int index = 0; index < count; ++index) {
        const ListFacts& list = lists[index];
        const CGFloat height = step.heights[index];
        CGFloat preferred = height;
        // A shrink makes what each expanded list now shows its preference, even if that list gave
        // nothing. In the other cases an unchanged list keeps its older, perhaps larger,
        // preference.
        if (!(change < 0 && list.expanded)) {
            if (height > list.currentHeight + kHeightTolerance)
                preferred = std::max(height, list.listHeight);
            else if (height >= list.currentHeight - kHeightTolerance)
                preferred = list.listHeight;
        }
        // The extra reaches the preferred height only; `heights` and `taken` leave it out.
        if (step.extraList == index)
            preferred = std::round(height + step.extra);
        step.preferred.push_back(std::max<CGFloat>(preferred, 0));
    }
    return step;
}

bool preferredHeightChanges(CGFloat preferred, CGFloat present)
{
    return std::abs(preferred - present) > kHeightTolerance;
}

} // namespace TNQXSectionHeights
