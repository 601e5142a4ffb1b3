// TNQXHiddenSourceTabsLayoutView: the tabs' frames on the column grid and when a tab glides to its new width.
#include "TNQXHiddenSourceTabsLayoutView.h"

#include <algorithm>
#include <cmath>

#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXMarkupTransition.h"
#include "QXMarkupTransitionGhost.h"
#include "QXMotion.h"
#include "MarkupAnimationTempo.h"
#include "TNAnimationStatus.h"

namespace {

// The tabs sit this far right of the grid's origin, over the rows' leading cells.
constexpr CGFloat kTabsLeadingOffset = 20;
// From the name column's end to the volume column's right edge.
constexpr CGFloat kVolumeColumnEnd = 90;

} // namespace

platform::Result<void> TNQXHiddenSourceTabsLayoutView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    vlFlexLayout()->setCustom(true);
    return {};
}

CGRect TNQXHiddenSourceTabsLayoutView::tabFrame(CGRect bounds, const TNQXColumnMetrics& metrics, int position, CGFloat width)
{
    const double progress = metrics.widthProgress;
    const CGFloat rightEdge = metrics.titleWidth + kVolumeColumnEnd;
    // A narrow popover's names end sooner: a wide tab stops there.
    const CGFloat leftmost = progress < 1 ? 55 + 35 * std::max(progress, 0.0) : 90;
    const CGFloat tabWidth = std::max(width, kMinimumTabWidth);
    const CGFloat x = std::max(leftmost, rightEdge - tabWidth) + CGRectGetMinX(bounds) + kTabsLeadingOffset;
    const CGFloat y = position == 0 ? CGRectGetMinY(bounds) : CGRectGetMaxY(bounds) - kTabHeight;
    return CGRectMake(x, y, tabWidth, kTabHeight);
}

bool TNQXHiddenSourceTabsLayoutView::glidesToNewWidth(CGFloat widthDelta, CGFloat widthChange) const
{
    // A popover changing its width moves the tabs with it, at once.
    return std::abs(widthDelta) < 0.5 && std::abs(widthChange) > 0.5 && window() && TNAnimationStatus::gateIsOpen();
}

void TNQXHiddenSourceTabsLayoutView::layoutChildren(
    const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect, bool animated)
{
    std::vector<platform::appkit::View*> tabs;
    for (const auto& subview : subviews())
        if (!dynamic_cast<QXMarkupTransitionGhost*>(subview.get()))
            tabs.push_back(subview.get());
    if (tabs.size() < 2)
        return;
    const TNQXColumnMetrics metrics = popoverColumnMetrics(rect.size.width);
    const CGFloat widthDelta = rect.size.width - m_lastBoundsWidth;
    m_lastBoundsWidth = rect.size.width;
    for (const auto& child : children) {
        const auto found = std::find(tabs.begin(), tabs.end(), child.get());
        if (found == tabs.end() || found - tabs.begin() > 1)
            continue;
        const int position = int(found - tabs.begin());
        auto* markup = dynamic_cast<QXView*>(child.get());
        const CGFloat measured = markup ? markup->vlFlexLayout()->measure(CGSizeMake(rect.size.width, kTabHeight)).width
                                        : child->frame().size.width;
        const CGRect frame = tabFrame(rect, metrics, position, measured);
        const CGFloat widthChange = frame.size.width - m_tabWidths[size_t(position)];
        m_tabWidths[size_t(position)] = frame.size.width;
        bool glides = false;
        // A tab never placed, or coming in by its own transition, takes its place at once.
        if (!CGRectIsEmpty(child->frame()) && !QXMarkupTransition::runningInsertion(*child))
            glides = animated || glidesToNewWidth(widthDelta, widthChange);
        if (glides) {
            if (QXElement* element = vlHelperMaybe(*child); element && element->motionIfExists()) {
                QXMotion& motion = *element->motionIfExists();
                const QXSpring spring = MarkupAnimationTempo::modifierSpring();
                motion.setSpring(spring, QXMotion::kAllChannels);
                if (MarkupAnimationTempo::shiftAloneHeld())
                    MarkupAnimationTempo::stampSpring(motion, spring);
            }
        }
        if (markup) {
            const std::shared_ptr<QXFlexLayout>& layout = markup->vlFlexLayout();
            if (glides)
                layout->setAnimateNextLayout(true);
            layout->layoutInBounds(frame);
        } else {
            QXHelper::applyFrame(frame, *child, glides);
        }
    }
}
