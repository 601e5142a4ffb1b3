// TNQXPopoverContentFollow: the follow's flags, and the main popover's imposed width as a mark on its window.
#include "TNQXPopoverContentFollow.h"

#include "MarkupFlexHostView.h"
#include "QXAnimationDriver.h"

// Keeps two flags in step, the popover's own and the one the hosts read through
// MarkupFlexHostView, so that layer redisplays stay held from the first report until the follow
// settles.
void TNQXPopoverContentFollow::beginFollowingContent()
{
    m_followingContent = true;
    MarkupFlexHostView::setPopoverFollowInProgress(true);
}

void TNQXPopoverContentFollow::startContentFollow()
{
    m_lastContentFollow = QXAnimationDriver::now();
    ++m_contentFollowStarts;
    // A report during a running follow only renews the time and the count: three reports in a row
    // queue one pair of checks.
    if (m_followingContent)
        return;
    beginFollowingContent();
    scheduleFitSettleCheck(0);
    scheduleFollowCheck();
}

void TNQXPopoverContentFollow::followDidSettle()
{
    m_followingContent = false;
    // Read before the flag is cleared, so a second settle in a row flushes nothing.
    const bool wasFollowing = MarkupFlexHostView::popoverFollowInProgress();
    MarkupFlexHostView::setPopoverFollowInProgress(false);
    // A boundary still moving ends the holding itself.
    if (wasFollowing && !MarkupFlexHostView::boundaryMoveInProgress()) {
        MarkupFlexHostView::flushDeferredLayerRedisplays();
        MarkupFlexHostView::clearDeferredLayerRedisplays();
    }
}

namespace {

// Only its address serves, as the association's key.
const char kPlacingImposedWidthKey = 0;

} // namespace

bool isPlacingImposedWidth(const platform::appkit::Window& window)
{
    return window.className() == "TNQXMainPopoverWindow" && window.associatedObject(&kPlacingImposedWidthKey) != nullptr;
}

void setPlacingImposedWidth(platform::appkit::Window& window, bool placing)
{
    // The reader tests for presence alone, so clearing stores null, not a false value.
    window.setAssociatedObject(&kPlacingImposedWidthKey, placing ? std::make_shared<bool>(true) : nullptr);
}
