// VLAURemoteViewServiceMarshal: placement at the host view, host geometry steps under fences, and the guest's own sizes.
#include "VLAURemoteViewServiceMarshal.h"

#include "VLAURemoteViewFence.h"
#include "VLAURemoteViewRendezvousHooks.h"

#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewSwitches.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Mach/Mach.h"
#include "platform/QuartzCore/FenceSupport.h"
#include "platform/QuartzCore/Transaction.h"

#include <cmath>

namespace {

// How long a size the guest gave itself is remembered; guestLeftSize finds no match beyond it.
constexpr double kGuestSizeMemory = 0.5; // seconds
constexpr double kSizeTolerance = 0.5;   // points

// Read from a monotonic clock, so a change of the system time cannot lengthen or shorten the
// memory of guest sizes.
double uptime()
{
    return std::chrono::duration<double>(platform::dispatch::MonotonicClock::now().time_since_epoch()).count();
}

// Changes the size but keeps the top edge, in coordinates where y grows upward. A frame at (10,
// 20) of 300 by 200 resized to 300 by 150 gets y = 20 + 200 - 150 = 70; the top stays at 220.
CGRect topAnchored(CGRect frame, CGSize size)
{
    return CGRectMake(frame.origin.x, frame.origin.y + frame.size.height - size.height, size.width, size.height);
}

// The bound is strict: widths of 100 and 100.25 are the same, 100 and 100.5 are not.
bool sameSize(CGSize a, CGSize b)
{
    return std::fabs(a.width - b.width) < kSizeTolerance && std::fabs(a.height - b.height) < kSizeTolerance;
}

} // namespace

// Starts from the host view's frame and then picks a size: the one the guest requested, else its
// present one if it has just left the host's size, else the host's. In the first two cases the top
// edge stays at the host view's. Only the marshal that owns the window may place it.
void VLAURemoteViewServiceMarshal::placeGuestWindow()
{
    if (!m_guestWindow || !ownsGuestWindow())
        return;
    CGRect target = m_hostViewFrame;
    if (m_requestedContentSize.width > 0 && m_requestedContentSize.height > 0) {
        target = topAnchored(target, m_requestedContentSize);
    } else if (!m_rendezvousSurface && guestLeftSize(target.size)) {
        // The host's frame may still show a size the guest had a moment ago. Applying it would
        // undo the guest's newer resize, so the present size is kept.
        CGSize kept = m_guestWindow->frame().size;
        if (VLAURemoteViewTraceEnabled())
            VLAURemoteViewLog("guest keeps " + VLAURemoteViewStringFromSize(kept) + " over the host's "
                + VLAURemoteViewStringFromSize(target.size) + ", which it left");
        target = topAnchored(target, kept);
    }
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(target.size.width > 0) || !(target.size.height > 0))
        return;
    // Without a fence, a window that follows the host's size when free is only moved now and keeps
    // its size; the size change goes to a queued pass. That pass sets m_placingQueuedHostSize,
    // which skips this branch, so it does not queue itself again.
    if (m_placingUnfenced && !m_placingQueuedHostSize && !m_rendezvousSurface
        && m_guestWindow->remoteViewFollowsHostSizeWhenFree()) {
        CGSize current = m_guestWindow->frame().size;
        if (!CGSizeEqualToSize(current, target.size)) {
            target = topAnchored(target, current);
            queueHostSize();
        }
    }
    if (m_rendezvousSurface) {
        VLAURemoteViewSurfaceHideFrame(*m_guestWindow);
        if (VLAURemoteViewSurfaceKeepsOwnFrame(*m_guestWindow, target))
            return;
        VLAURemoteViewSurfaceWillPlace(*m_guestWindow, target);
    }
    // noteGuestResized reads this flag to tell a resize made by a placement from one the guest
    // made itself.
    m_placingGuestWindow = true;
    VLAURemoteViewPlaceKeepingAttachedSurfaces(*m_guestWindow, [&] { m_guestWindow->setFrame(target, false); });
    m_placingGuestWindow = false;
    if (m_rendezvousSurface)
        VLAURemoteViewSurfaceDidPlace(*m_guestWindow, target);
    if (!CGRectEqualToRect(m_guestWindow->frame(), target) && VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog("guest " + m_guestWindow->className() + " placed at "
            + VLAURemoteViewStringFromRect(m_guestWindow->frame()) + ", not " + VLAURemoteViewStringFromRect(target));
    fitGuestContentViewToFrameSize(target.size);
    // Without a published context there is nothing to draw into. The first placement in
    // associate() comes before publishing, and associate() renders by itself afterwards.
    if (m_publishedContextID)
        m_guestWindow->renderToSurface(m_hostScaleFactor);
}

// Several requests before the block runs end in one placement, which uses the host frame current
// at that time rather than the one that caused the request.
void VLAURemoteViewServiceMarshal::queueHostSize()
{
    if (m_hostSizeQueued)
        return;
    m_hostSizeQueued = true;
    VLAURemoteViewPerformOnMainThread([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared before the placement, so a size change arriving from then on can queue a new
        // pass.
        self->m_hostSizeQueued = false;
        if (self->m_invalidated)
            return;
        // Both flags are needed: this one gets past the waiting branch in placeGuestWindow, and
        // m_placingUnfenced makes noteGuestResized create a fence for the resize.
        self->m_placingQueuedHostSize = true;
        self->m_placingUnfenced = true;
        self->placeGuestWindow();
        self->m_placingQueuedHostSize = false;
        self->m_placingUnfenced = false;
    });
}

void VLAURemoteViewServiceMarshal::fitGuestContentViewToFrameSize(CGSize size)
{
    auto content = m_guestWindow->contentView();
    if (!content)
        return;
    // The size given is that of the frame. The content is smaller if the window has a title bar or
    // border, so it is derived from the frame.
    CGRect contentRect = m_guestWindow->contentRectForFrameRect(CGRect{{0, 0}, size});
    content->setFrame(CGRect{{0, 0}, contentRect.size});
    // The loaded check keeps a mere resize from making the controller create its view.
    if (m_viewController && m_viewController->isViewLoaded())
        m_viewController->view()->setFrame(content->bounds());
}

// Runs on the main thread with the number the step got on arrival. The pending fence is taken out
// first, whatever follows, so it can belong to this step alone and not to a later one.
void VLAURemoteViewServiceMarshal::hostGeometryStep(uint64_t step, CGRect viewFrame, double scale)
{
    auto fence = std::move(m_pendingGeometryFence);
    m_pendingGeometryFence.reset();
    if (m_invalidated)
        return;
    const bool fenced = fence && platform::mach::isValidName(fence->sendRight());
    // If steps 4 and 5 both arrive before the main thread gets to 4, step 4 finds the latest
    // number at 5 and leaves its geometry unapplied. Step 5 then sets the frame once.
    if (step != m_latestGeometryStep.load()) {
        // Overtaken: only its fence still has to be honoured.
        if (fenced) {
            VLAURemoteViewJoinFence(*fence);
            fence->forgetSendRight();
        }
        return;
    }
    // An empty size or a scale of zero leaves the last good value in place.
    auto apply = [&] {
        if (viewFrame.size.width > 0 && viewFrame.size.height > 0)
            m_hostViewFrame = viewFrame;
        if (scale > 0)
            m_hostScaleFactor = scale;
    };
    if (!fenced) {
        apply();
        m_placingUnfenced = true;
        placeGuestWindow();
        m_placingUnfenced = false;
        return;
    }
    // Held until this commit is done, so the window manager applies the frame change with it.
    const platform::mach::PortName deferral = platform::quartz::FenceSupport::copyDeferWindowManagerPort();
    if (VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog("guest takes the host's resize to " + VLAURemoteViewStringFromSize(viewFrame.size)
            + " under fence " + std::to_string(fence->sendRight()));
    // Joined before the frame changes, so that the changes below fall into the transaction the
    // fence ties to the host's.
    VLAURemoteViewJoinFence(*fence);
    apply();
    placeGuestWindow();
    fence->forgetSendRight();
    auto releaseDeferral = [deferral] { (void)platform::mach::modRefs(deferral, platform::mach::Right::Send, -1); };
    // The deferral has to last until the commit is done. If the handler cannot be registered, the
    // right is released by hand after the flush; the flag keeps it from being released twice.
    const bool releasedAfterCommit = platform::mach::isValidName(deferral)
        && platform::quartz::Transaction::addCommitHandler(releaseDeferral, platform::quartz::TransactionPhase::PostCommit);
    platform::quartz::Transaction::flush();
    if (platform::mach::isValidName(deferral) && !releasedAfterCommit)
        releaseDeferral();
}

// Reports a changed size to the host, at most once per size. It ignores windows that have passed
// to another marshal and does nothing before associate() has started the observation.
void VLAURemoteViewServiceMarshal::noteGuestResized()
{
    if (m_invalidated || !m_guestWindow || !m_resizeObserved || m_guestWindow->remoteViewMarshal().get() != this)
        return;
    CGSize size = m_guestWindow->frame().size;
    if (CGSizeEqualToSize(size, m_reportedGuestSize))
        return;
    m_reportedGuestSize = size;
    bool makeFence = false;
    // Three cases: the guest's own resize is recorded and fenced; an unfenced placement is fenced
    // but not recorded, as the size was the host's; a placement under the host's fence needs no
    // further fence.
    if (!m_placingGuestWindow) {
        recordGuestSize(size);
        makeFence = true;
    } else if (m_placingUnfenced) {
        makeFence = true;
    }
    if (makeFence && VLAURemoteViewInterface::fencesAvailable() && platform::quartz::FenceSupport::available()) {
        // The commit handler is created before the right is known, so both share this holder,
        // which is filled in afterwards.
        auto holder = std::make_shared<platform::mach::PortName>(platform::mach::MACH_PORT_NULL);
        platform::mach::PortName right = platform::quartz::FenceSupport::synchronizeDrawingAcrossProcesses([holder] {
            // The maker's own right goes before its commit; the host holds its copy.
            if (platform::mach::isValidName(*holder))
                (void)platform::mach::modRefs(*holder, platform::mach::Right::Send, -1);
            *holder = platform::mach::MACH_PORT_NULL;
        });
        if (platform::mach::isValidName(right)) {
            *holder = right;
            // The message carries a copy of the right; the pre-commit handler releases ours.
            (void)platform::mach::modRefs(right, platform::mach::Right::Send, 1);
            // Goes out ahead of the frame message below, so the host has the fence in hand when
            // the new frame arrives.
            sendToHost("serviceWindowWillChangeFrameUnderFence:", {platform::xpc::Endpoint::adopting(right)});
        }
    }
    sendToHost("serviceWindowDidChangeFrame:", {VLAURemoteViewEncodeRect(m_guestWindow->frame())});
    // A placement renders by itself at its end, so only the guest's own resizes go on from here.
    if (m_placingGuestWindow || !m_publishedContextID)
        return;
    // The guest's own resize shows in the commit its fence ties to, once its code is done with its views;
    // otherwise the host would keep its old frame until a placement draws it again.
    auto render = [weak = weak_from_this()] {
        auto self = weak.lock();
        if (self && !self->m_invalidated && self->m_guestWindow && self->m_publishedContextID)
            self->m_guestWindow->renderToSurface(self->m_hostScaleFactor);
    };
    // If no handler can be added, the window renders at once rather than not at all.
    if (!platform::quartz::Transaction::addCommitHandler(render, platform::quartz::TransactionPhase::PreCommit))
        render();
}

// Entries are appended in time order, so the oldest is in front and trimming can stop at the first
// one young enough.
void VLAURemoteViewServiceMarshal::recordGuestSize(CGSize size)
{
    const double now = uptime();
    m_recentGuestSizes.emplace_back(size, now);
    while (!m_recentGuestSizes.empty() && now - m_recentGuestSizes.front().second > kGuestSizeMemory)
        m_recentGuestSizes.pop_front();
}

// Tells whether the guest itself had this size within the last half second and has since moved on.
// If it took 300 by 200 and then 300 by 260, a host frame of 300 by 200 coming 0.2 seconds after
// the first gives true, and 0.6 seconds after it gives false. The present size never counts as
// left.
bool VLAURemoteViewServiceMarshal::guestLeftSize(CGSize size) const
{
    if (!m_guestWindow)
        return false;
    CGSize current = m_guestWindow->frame().size;
    if (std::fabs(current.width - size.width) < kSizeTolerance && std::fabs(current.height - size.height) < kSizeTolerance)
        return false;
    const double now = uptime();
    for (const auto& [recorded, when] : m_recentGuestSizes)
        if (now - when <= kGuestSizeMemory && sameSize(recorded, size))
            return true;
    return false;
}

// Resizes the window with its top edge fixed and refits the content. The frame message goes out
// here in any case, so the host hears the outcome even if the size did not change.
void VLAURemoteViewServiceMarshal::setGuestWindowContentSize(CGSize size, bool)
{
    if (!m_guestWindow || !(size.width > 0) || !(size.height > 0))
        return;
    m_guestWindow->setFrame(topAnchored(m_guestWindow->frame(), size), true);
    fitGuestContentViewToFrameSize(size);
    sendToHost("serviceWindowDidChangeFrame:", {VLAURemoteViewEncodeRect(m_guestWindow->frame())});
}
