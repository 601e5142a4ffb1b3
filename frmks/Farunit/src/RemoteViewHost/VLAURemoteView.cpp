// VLAURemoteView: showing the guest's context, laying the layer out, reporting geometry and window state, following
// the guest's own sizes, phases and invalidation.
#include "VLAURemoteView.h"

#include "VLAUBackgroundTouchMonitor.h"
#include "VLAURemoteViewController.h"
#include "VLAURemoteViewKeyboardDeferral.h"
#include "VLAURemoteViewRendezvous.h"
#include "VLAURemoteViewSwitches.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/HostedInput.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Mach/Mach.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/AppKit/Workspace.h"
#include "platform/QuartzCore/FenceSupport.h"
#include "platform/QuartzCore/LayerHost.h"
#include "platform/QuartzCore/Transaction.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

using platform::appkit::Window;
using platform::foundation::ErrorValue;
using platform::quartz::Transaction;
using platform::quartz::TransactionPhase;

namespace {

// The guest's other windows are mirrored unless code installs another maker, or none.
VLAURemoteView::RendezvousFactory& rendezvousFactory()
{
    // Allocated once and not deleted, so views torn down while the process exits can still use it.
    static auto* factory = new VLAURemoteView::RendezvousFactory(
        [](VLAURemoteView& view) { return std::make_unique<VLAURemoteViewRendezvous>(view); });
    return *factory;
}

std::string describeSize(CGSize size)
{
    return VLAURemoteViewStringFromSize(size);
}

// Once per process where the class cannot come and go; here a test may
// withdraw it and offer it again, so each time it goes missing is told once.
void noteMissingLayerHostClass()
{
    static bool toldMissing = false;
    if (platform::quartz::LayerHost::classExists()) {
        toldMissing = false;
        return;
    }
    if (std::exchange(toldMissing, true))
        return;
    VLAURemoteViewLog("CALayerHost is unavailable; a remote view cannot display content on this system.");
}

void trace(const std::string& line)
{
    if (VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog(line);
}

// Drops the entries older than the recent age, oldest first.
void prune(std::vector<std::pair<CGSize, double>>& history, double now)
{
    // Entries are appended in time order, so everything before the first recent one is old. If
    // none is recent the search ends at end() and the whole history is erased.
    auto firstRecent = std::find_if(history.begin(), history.end(),
        [now](const auto& entry) { return now - entry.second <= kVLAURemoteViewRecentSizeAge; });
    history.erase(history.begin(), firstRecent);
}

} // namespace

// Bounds of 400 by 300 with insets of 10 left, 10 right and 20 at the top give a rectangle at (10,
// 20) of 380 by 280. Insets larger than the bounds give a size of 0, not a negative one, with the
// origin still at the insets.
CGRect VLAURemoteViewContentRect(CGRect bounds, VLAUEdgeInsets insets)
{
    // Layer coordinates: the top inset is at the top.
    const double width = std::max(0.0, bounds.size.width - insets.left - insets.right);
    const double height = std::max(0.0, bounds.size.height - insets.top - insets.bottom);
    return CGRectMake(insets.left, insets.top, width, height);
}

// Differences under half a point count as equal: 400 matches 400.4 but not 400.5. This absorbs
// rounding between the two processes' idea of a size.
bool VLAURemoteViewSizesMatch(CGSize a, CGSize b)
{
    return std::abs(a.width - b.width) < 0.5 && std::abs(a.height - b.height) < 0.5;
}

// Seconds on a monotonic clock, so setting the wall clock cannot make a remembered size look older
// or newer than it is.
double VLAURemoteViewUptime()
{
    return std::chrono::duration<double>(platform::dispatch::MonotonicClock::now().time_since_epoch()).count();
}

// Takes effect for views that have not yet asked for their rendezvous windows; one already made is
// kept. An empty factory makes rendezvousWindows() return null.
void VLAURemoteView::setRendezvousFactory(RendezvousFactory factory)
{
    rendezvousFactory() = std::move(factory);
}

// Views have to be made as shared objects: queued blocks, observers and the hit map all use
// shared_from_this().
std::shared_ptr<VLAURemoteView> VLAURemoteView::create(CGRect frame)
{
    return std::make_shared<VLAURemoteView>(frame);
}

VLAURemoteView::VLAURemoteView(CGRect frame) : View(frame)
{
    // Where a runtime would install it as the class loads; here the platform's members may be offered later.
    VLAUInstallBackgroundTouchHook();
    setWantsLayer(true);
    setLayer(platform::quartz::Layer::create());
    setLayerContentsRedrawPolicy(1);
    setLayerContentsPlacement(0);
    layer()->setFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
    noteMissingLayerHostClass();
    // Without the class the view never shows content; everything else still works.
    m_remoteLayer = platform::quartz::LayerHost::create();
    // m_remoteLayer stays null from here on, which is why applyContextID, layoutRemoteLayer,
    // forgetGuestState and the hit map each test it.
    if (!m_remoteLayer)
        return;
    m_remoteLayer->setAnchorPoint(CGPointMake(0, 0));
    m_remoteLayer->setMasksToBounds(true);
    layer()->addSublayer(m_remoteLayer);
}

VLAURemoteView::~VLAURemoteView()
{
    // The other windows are ended first, while the members of the view they were made with still
    // exist. Weak pointers to the view have already expired, so queued blocks do nothing.
    if (m_rendezvous)
        m_rendezvous->endAll();
    removeMouseRelayMonitor();
    invalidateKeyboardDeferral();
    stopObservingWindow();
}

// Made on first use. The result may be null, and callers must test it.
VLAURemoteViewRendezvousWindows* VLAURemoteView::rendezvousWindows()
{
    if (!m_rendezvous && rendezvousFactory())
        m_rendezvous = rendezvousFactory()(*this);
    return m_rendezvous.get();
}

// Content

void VLAURemoteView::transportDidPublishContextID(uint32_t contextID)
{
    // The change is applied on the main queue, where the layer and window are handled. The routing
    // is looked at again afterwards, since the guest may only now have a window to send keys to.
    platform::dispatch::Queue::main()->async([weak = std::weak_ptr(std::static_pointer_cast<VLAURemoteView>(
                                                  shared_from_this())),
                                                 contextID] {
        if (auto self = weak.lock()) {
            self->applyContextID(contextID);
            self->updateKeyboardRouting();
        }
    });
}

// Points the layer at the guest's context; 0 means no content. The two waiting handlers run only
// for a real context, after the commit, so they find the layer already set.
void VLAURemoteView::applyContextID(uint32_t contextID)
{
    if (!m_remoteLayer)
        return;
    Transaction::begin();
    // Without this the layer change would run as an implicit animation.
    Transaction::setDisableActions(true);
    m_remoteLayer->setContextId(contextID);
    m_hostingContent = contextID != 0;
    updateGuestTouchContexts();
    Transaction::commit();
    if (!m_hostingContent)
        return;
    if (auto handler = std::exchange(m_contentHandler, {}))
        handler();
    // Tested again because the handler just run may have invalidated the view. In that case
    // forgetGuestState has cleared the flag and the invalidation has run the other handler itself.
    if (m_hostingContent)
        runContentOrInvalidationHandler();
}

void VLAURemoteView::runContentOrInvalidationHandler()
{
    // Taken out before it is called, so it runs once and may itself register a new one.
    if (auto handler = std::exchange(m_contentOrInvalidationHandler, {}))
        handler();
}

// Runs the block at once if there is content or the view has ended, otherwise keeps it for
// whichever comes first. There is one slot: a later block replaces one still waiting.
void VLAURemoteView::performWhenContentArrivesOrInvalidates(std::function<void()> block)
{
    if (m_hostingContent || m_invalidated) {
        block();
        return;
    }
    m_contentOrInvalidationHandler = std::move(block);
}

void VLAURemoteView::trimLayerToVisibleRect(bool trims)
{
    m_trimsLayerToVisibleRect = trims;
    layoutRemoteLayer();
}

void VLAURemoteView::setServiceWindowBackgroundColor(const std::optional<platform::graphics::Color>& color)
{
    if (m_transport)
        m_transport->sendHostWindowBackgroundColor(color);
    layer()->setBackgroundColor(color);
}

// Layout

CGRect VLAURemoteView::viewFrameInScreen() const
{
    auto window = this->window();
    if (!window)
        return CGRectZero;
    return window->convertRectToScreen(convertRectToView(bounds(), nullptr));
}

double VLAURemoteView::scaleFactor() const
{
    auto window = this->window();
    auto screen = window ? window->screen() : nullptr;
    const double scale = screen ? screen->backingScaleFactor() : 0;
    // Without a window or screen the scale is taken as 1, so the layer is not given a scale of 0.
    return scale > 0 ? scale : 1.0;
}

// Places the hosted layer and picks which part of the guest it shows: the whole content rectangle,
// its visible part when trimming, or the guest's last size stretched over the content. Called
// after anything that changes one of these inputs.
void VLAURemoteView::layoutRemoteLayer()
{
    if (!m_remoteLayer)
        return;
    const CGRect boundsRect = bounds();
    layer()->setFrame(CGRectMake(0, 0, boundsRect.size.width, boundsRect.size.height));
    const CGRect content = VLAURemoteViewContentRect(boundsRect, m_contentInsets);
    // Once the view has reached the height the guest chose, the guest is no longer ahead. Only the
    // height is compared.
    if (m_guestAheadSize.height > 0 && std::abs(m_guestAheadSize.height - boundsRect.size.height) < 0.5)
        m_guestAheadSize = CGSizeZero;
    // The guest is anchored at its top: a taller guest shows its top part,
    // which in the layer's top-left coordinates needs no offset.
    CGRect frame = content;
    if (m_trimsLayerToVisibleRect && window()) {
        // The visible part, turned into the layer's top-left coordinates.
        const CGRect visible = visibleRect();
        // The view counts from the bottom, the layer from the top. With a height of 300, a visible
        // part at y 50 and 100 high starts at 300 - 150 = 150 in the layer.
        const CGRect visibleInLayer = CGRectMake(visible.origin.x,
            boundsRect.size.height - (visible.origin.y + visible.size.height), visible.size.width,
            visible.size.height);
        const CGRect trimmed = CGRectIntersection(content, visibleInLayer);
        // A null intersection has an infinite origin, which must not reach the layer, so nothing
        // visible becomes a rectangle of no size at the content's corner.
        frame = CGRectIsEmpty(trimmed) || CGRectIsNull(trimmed) ? CGRectMake(content.origin.x, content.origin.y, 0, 0)
                                                                : trimmed;
    }
    Transaction::begin();
    Transaction::setDisableActions(true);
    // Stretching applies while the guest lags behind the view: not when the guest chose a size
    // itself, not when the layer is trimmed, and not before the guest's size is known or once it
    // matches.
    const bool stretch = m_stretchesToGuest && !(m_guestAheadSize.height > 0) && CGRectEqualToRect(frame, content)
        && m_guestWindowSize.width > 0 && m_guestWindowSize.height > 0
        && !VLAURemoteViewSizesMatch(m_guestWindowSize, boundsRect.size);
    if (stretch) {
        // The guest's window at its own size, drawn over the whole content rectangle.
        m_remoteLayer->setFrame(content);
        // The part is scaled by the share of the view that the content takes. With bounds 400
        // wide, content 380 wide and a guest still 200 wide, 190 of the guest's points are drawn
        // over the 380.
        m_remoteLayer->setShownPart(CGRectMake(0, 0, m_guestWindowSize.width * content.size.width / boundsRect.size.width,
            m_guestWindowSize.height * content.size.height / boundsRect.size.height));
    } else {
        m_remoteLayer->setFrame(frame);
        // The part is relative to the content's corner, so trimming does not shift the picture.
        // Content at (0, 0) and a frame starting at y 150 show the guest from its own y 150.
        m_remoteLayer->setShownPart(
            CGRectMake(frame.origin.x - content.origin.x, frame.origin.y - content.origin.y, frame.size.width,
                frame.size.height));
    }
    const double scale = scaleFactor();
    m_remoteLayer->setContentsScale(scale);
    Transaction::commit();
    // A new scale is sent from here directly, so it is neither held back nor merged with a pending
    // report as reportGeometry's are.
    if (scale != m_lastReportedScale) {
        m_lastReportedScale = scale;
        if (isValid() && window())
            m_transport->sendHostViewGeometry(viewFrameInScreen(), window()->frame(), window()->windowNumber(), scale);
    }
}

// Geometry reports

void VLAURemoteView::setHoldsGuestPlacement(bool holds)
{
    m_holdsGuestPlacement = holds;
    // However many reports were held back meanwhile, one goes out now, with the geometry as it is
    // at this point.
    if (!holds && m_geometryReportHeld) {
        m_geometryReportHeld = false;
        reportGeometry();
    }
}

// Decides when a report goes out. While the guest's frame is being followed it is dropped, while
// the guest's size is being taken or placement is held it is kept for later, with a fence it goes
// at once, and otherwise it waits for the end of the transaction.
void VLAURemoteView::reportGeometryFenced(bool fenced)
{
    raiseAboveOverlappingLayers();
    if (!isValid() || !window())
        return;
    if (m_followingGuestFrame)
        return;
    if (m_takingGuestSize || m_holdsGuestPlacement) {
        m_geometryReportHeld = true;
        return;
    }
    if (fenced) {
        sendGeometryFenced(true);
        return;
    }
    // Several moves in one transaction share a single report, which is read just before the commit
    // and so carries the last position.
    if (m_unfencedGeometryPending)
        return;
    m_unfencedGeometryPending = true;
    auto weak = std::weak_ptr(std::static_pointer_cast<VLAURemoteView>(shared_from_this()));
    const bool added = Transaction::addCommitHandler([weak] {
        auto self = weak.lock();
        // sendGeometryFenced clears the flag, so if a fenced report has gone out in between, this
        // handler has nothing left to send.
        if (self && self->m_unfencedGeometryPending)
            self->sendGeometryFenced(false);
    }, TransactionPhase::PreCommit);
    // If no handler could be attached, nothing would send the report later, so it goes now.
    if (!added)
        sendGeometryFenced(false);
}

bool VLAURemoteView::sizeWasRecentlySent(CGSize size, double* newestSendTime) const
{
    const double now = VLAURemoteViewUptime();
    for (auto entry = m_recentlySentSizes.rbegin(); entry != m_recentlySentSizes.rend(); ++entry) {
        // Walking from the newest back, the first entry that is too old ends the search, since
        // those before it are older still. The out value is left untouched when there is no match.
        if (now - entry->second > kVLAURemoteViewRecentSizeAge)
            break;
        if (VLAURemoteViewSizesMatch(entry->first, size)) {
            if (newestSendTime)
                *newestSendTime = entry->second;
            return true;
        }
    }
    return false;
}

void VLAURemoteView::sendGeometryFenced(bool fenced)
{
    // Cleared ahead of the early return; otherwise a report given up here would keep later ones
    // from being queued.
    m_unfencedGeometryPending = false;
    auto window = this->window();
    if (!isValid() || !window || m_followingGuestFrame)
        return;
    const CGRect frame = viewFrameInScreen();
    const double now = VLAURemoteViewUptime();
    bool guestGaveItself = false;
    // If the guest recently chose this very size, it is already drawing at it, and the resize
    // needs neither a fence nor stretching.
    for (const auto& [size, time] : m_recentGuestSizes)
        if (now - time <= kVLAURemoteViewRecentSizeAge && VLAURemoteViewSizesMatch(size, frame.size))
            guestGaveItself = true;
    if (fenced && !guestGaveItself) {
        // A guest known to follow slowly is not put under a fence. Its last picture is stretched
        // over the view until noteGuestShowedSize sees it arrive at the view's size.
        if (m_guestFollowsSlowly) {
            m_stretchesToGuest = true;
            layoutRemoteLayer();
        } else if (!m_takingGuestSize && m_associated && window->isVisible()) {
            // The fence's own right is released before this commit; the wrapper holds another for the message.
            auto port = std::make_shared<platform::mach::PortName>(platform::mach::MACH_PORT_NULL);
            *port = platform::quartz::FenceSupport::synchronizeDrawingAcrossProcesses([port] {
                if (platform::mach::isValidName(*port))
                    (void)platform::mach::modRefs(*port, platform::mach::Right::Send, -1);
            });
            // Adds a second send right: the callback gives up one, the fence wrapper has the
            // other. If adding fails, no fence is sent and the resize goes on without one.
            if (platform::mach::isValidName(*port)
                && platform::mach::modRefs(*port, platform::mach::Right::Send, 1) == platform::mach::KERN_SUCCESS) {
                if (auto fence = VLAURemoteViewFence::wrapSendRight(*port)) {
                    trace("host resizes to " + describeSize(frame.size) + " under fence " + std::to_string(*port));
                    m_transport->sendHostWillChangeGeometryUnderFence(fence);
                    fence->forgetSendRight();
                }
            }
        }
    }
    // The size is recorded before the report goes out, so that the guest's answer finds it and is
    // taken as an echo, not as a size of the guest's own choosing.
    prune(m_recentlySentSizes, now);
    m_recentlySentSizes.emplace_back(frame.size, now);
    m_transport->sendHostViewGeometry(frame, window->frame(), window->windowNumber(), scaleFactor());
    m_transport->sendHostWindowFrameChanged(window->frame(), window->windowNumber(), scaleFactor());
}

// The guest's own frame

void VLAURemoteView::transportServiceWindowWillChangeFrameUnderFence(std::shared_ptr<VLAURemoteViewFence> fence)
{
    // One fence is kept, for the next frame change. An earlier one that no frame change has used
    // is given up here.
    if (m_pendingFrameFence)
        m_pendingFrameFence->forgetSendRight();
    m_pendingFrameFence = std::move(fence);
}

// Notes the size the guest now shows and measures how long it took to get there. Called at the
// start of each frame change, before it is decided whether the guest is ahead.
void VLAURemoteView::noteGuestShowedSize(CGSize size)
{
    m_guestWindowSize = size;
    double sentAt = 0;
    if (sizeWasRecentlySent(size, &sentAt)) {
        const double lag = VLAURemoteViewUptime() - sentAt;
        // The lag is counted from the newest report of that size. Once it is too long the guest is
        // marked slow, and nothing here takes the mark back; from then on resizes stretch.
        if (lag > kVLAURemoteViewSlowGuestLag && !m_guestFollowsSlowly) {
            m_guestFollowsSlowly = true;
            char line[96];
            std::snprintf(line, sizeof line, "guest took %.0f ms to follow; stretching from now on", lag * 1000);
            trace(line);
        }
    }
    // Only the view's present size ends the stretching. During a drag the guest may arrive at
    // sizes the view has already left, and these do not count.
    if (m_stretchesToGuest && VLAURemoteViewSizesMatch(size, bounds().size))
        m_stretchesToGuest = false;
}

// Takes in a new size of the guest's window. An echo of a size the host sent only needs layout; a
// size of the guest's own is offered to the delegate when it came under a fence, so that both
// processes change in the same commit.
void VLAURemoteView::transportServiceWindowFrameDidChange(CGRect frame)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes.
    if (!(frame.size.width > 0) || !(frame.size.height > 0))
        return;
    // The fence belongs to this change alone, so it is taken out before anything else can return.
    auto fence = std::exchange(m_pendingFrameFence, nullptr);
    const bool fenced = fence && fence->sendRight() != platform::mach::MACH_PORT_NULL;
    // Read beforehand because noteGuestShowedSize may end the stretching, and the layer must then
    // be laid out once more even if nothing else changed.
    const bool wasStretching = m_stretchesToGuest;
    noteGuestShowedSize(frame.size);
    // With 400 by 300 recently sent, a report of 400 by 300 is an echo and gives zero; a report of
    // 400 by 500 is the guest's own and is kept.
    const CGSize ahead = sizeWasRecentlySent(frame.size) ? CGSizeZero : frame.size;
    // The second half tells zero from a tiny size: 0 and 0.3 match within the tolerance, yet only
    // the latter means the guest is ahead.
    if (VLAURemoteViewSizesMatch(ahead, m_guestAheadSize) && (ahead.height > 0) == (m_guestAheadSize.height > 0)) {
        // A fence is joined and flushed even when the size is not news, because the guest's side
        // of the change is tied to it.
        if (fenced) {
            VLAURemoteViewJoinFence(*fence);
            layoutRemoteLayer();
            fence->forgetSendRight();
            Transaction::flush();
        } else if (wasStretching) {
            layoutRemoteLayer();
        }
        return;
    }
    m_guestAheadSize = ahead;
    if (ahead.height > 0) {
        const double now = VLAURemoteViewUptime();
        prune(m_recentGuestSizes, now);
        m_recentGuestSizes.emplace_back(ahead, now);
        trace("guest resized itself to " + describeSize(ahead) + ", view " + describeSize(bounds().size)
            + (fenced ? " (fenced)" : ""));
    }
    if (!fenced) {
        layoutRemoteLayer();
        return;
    }
    // This port comes with a send right that must be given up exactly once: by the handler after
    // the commit, or at the end of this method if no handler could be added.
    const platform::mach::PortName deferPort = platform::quartz::FenceSupport::copyDeferWindowManagerPort();
    VLAURemoteViewJoinFence(*fence);
    auto delegate = lockedDelegate();
    if (ahead.height > 0 && delegate) {
        // While this is set, frame changes the delegate makes do not report back to the guest or
        // start a fence of their own; the report is held.
        m_takingGuestSize = true;
        // No value means the delegate gave no answer, which is neither traced nor treated as
        // taken.
        const std::optional<bool> took = delegate->remoteViewGuestDidResizeItselfToSize(*this, ahead);
        if (took.has_value()) {
            trace(std::string("host ") + (*took ? "took" : "refused") + " the guest's size " + describeSize(ahead));
            // Laid out now and not on the next pass, so the new frame is part of the commit under
            // the guest's fence.
            if (*took)
                layoutSubtreeIfNeeded();
        }
        m_takingGuestSize = false;
        // One report replaces those held during the delegate's call. If placement is held as well,
        // it stays held until setHoldsGuestPlacement(false).
        if (m_geometryReportHeld && !m_holdsGuestPlacement) {
            m_geometryReportHeld = false;
            reportGeometry();
        }
    }
    layoutRemoteLayer();
    fence->forgetSendRight();
    bool handled = false;
    if (platform::mach::isValidName(deferPort))
        handled = Transaction::addCommitHandler(
            [deferPort] { (void)platform::mach::modRefs(deferPort, platform::mach::Right::Send, -1); },
            TransactionPhase::PostCommit);
    // Commits at once so the joined fence is not left waiting for the end of the run loop's turn.
    Transaction::flush();
    if (platform::mach::isValidName(deferPort) && !handled)
        (void)platform::mach::modRefs(deferPort, platform::mach::Right::Send, -1);
}

void VLAURemoteView::transportServiceRequestedResize(CGSize size, bool)
{
    if (!(size.width > 0) || !(size.height > 0))
        return;
    auto delegate = lockedDelegate();
    // Only an explicit false refuses; without a delegate, or without an answer from it, the resize
    // goes ahead.
    if (delegate && delegate->remoteViewShouldResizeToSize(*this, size) == false)
        return;
    if (delegate)
        delegate->remoteViewContentSizeDidChange(*this, size);
    // A view laid out by constraints does not get its frame set here, as the next layout would
    // undo it. There the delegate, told the size above, has to act.
    if (translatesAutoresizingMaskIntoConstraints())
        setFrameSize(size);
}

// The view's frame and window

void VLAURemoteView::viewFrameDidChange(CGRect oldFrame)
{
    layoutRemoteLayer();
    // A pure move goes unfenced, while a change of size, even from 400 to 400.2, goes with a
    // fence. Layout comes first, so the layer has its new frame before the report.
    reportGeometryFenced(!VLAURemoteViewSizesMatch(oldFrame.size, frame().size)
        || oldFrame.size.width != frame().size.width || oldFrame.size.height != frame().size.height);
}

void VLAURemoteView::viewWillMoveToWindow(const std::shared_ptr<Window>& newWindow)
{
    auto current = window();
    // Moving to another superview in the same window keeps the observers, monitor and other
    // windows. The flag tells viewDidMoveToWindow to lay out and report only.
    m_movingWithinWindow = newWindow && newWindow == current;
    if (m_movingWithinWindow || !current)
        return;
    if (m_rendezvous)
        m_rendezvous->endAll();
    stopObservingWindow();
    removeMouseRelayMonitor();
    // The guest last heard that its host was blocked, and the window that blocked it is being
    // left, so it is released here.
    if (m_sentModalBlocked && isValid())
        m_transport->sendHostWindowModalState(false);
    m_sentModalBlocked = false;
    // -1 equals neither 0 nor 1, so the first state in the next window is sent whatever it is.
    m_sentOcclusionVisible = -1;
}

void VLAURemoteView::viewDidMoveToWindow()
{
    if (m_movingWithinWindow) {
        m_movingWithinWindow = false;
        layoutRemoteLayer();
        reportGeometry();
        return;
    }
    // Read before associating, because the association itself carries the level and focus. Only a
    // view that was associated earlier needs the two separate messages at the end.
    const bool wasAssociated = m_associated;
    associateWithContainingWindow();
    auto window = this->window();
    if (!window) {
        updateKeyboardRouting();
        return;
    }
    noteInHitMap();
    scheduleAfterJoiningWindow();
    observeWindow(window);
    // hostFocusIsHere builds on its last answer. The one from the previous window would be wrong
    // here, so it starts afresh from whether the new window is key.
    m_focusWasHere = keyTestWindow() && keyTestWindow()->isKeyWindow();
    // Has to follow observeWindow, which begins by clearing the key test observers too.
    updateKeyTestObservation();
    installMouseRelayMonitor();
    layoutRemoteLayer();
    reportGeometry();
    if (wasAssociated && isValid()) {
        m_transport->sendHostWindowLevelChanged(window->level());
        m_transport->sendHostWindowKeynessChanged(hostFocusIsHere(), platform::appkit::Application::shared().isActive());
    }
}

void VLAURemoteView::scheduleAfterJoiningWindow()
{
    // Left to a later turn so that the move into the window is finished before the children and
    // layer order are worked out.
    platform::dispatch::Queue::main()->async(
        [weak = std::weak_ptr(std::static_pointer_cast<VLAURemoteView>(shared_from_this()))] {
            if (auto self = weak.lock()) {
                self->updateAccessibilityChildren();
                self->raiseAboveOverlappingLayers();
            }
        });
}

inline constexpr const char* kVLAUApplicationDidUpdateNotification = "NSApplicationDidUpdateNotification";

void VLAURemoteView::observeWindow(const std::shared_ptr<Window>& window)
{
    stopObservingWindow();
    m_observedWindow = window;
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    auto weak = std::weak_ptr(std::static_pointer_cast<VLAURemoteView>(shared_from_this()));
    // The token must be kept for the observer to stay in force. The handler holds the view weakly
    // and is passed the notification's name, which hostWindowDidChangeKeyness compares.
    auto observe = [&](const char* name, const void* object, std::function<void(VLAURemoteView&, const std::string&)> act) {
        m_windowObservers.push_back(center.addObserver(name, object, nullptr,
            [weak, act = std::move(act)](const platform::observation::Notification& notification) {
                if (auto self = weak.lock())
                    act(*self, notification.name);
            }));
    };
    auto keyness = [](VLAURemoteView& view, const std::string& name) {
        view.hostWindowDidChangeKeyness(name, view.window());
    };
    for (const char* name : {platform::appkit::kWindowDidBecomeKeyNotification,
             platform::appkit::kWindowDidResignKeyNotification, platform::appkit::kWindowDidBecomeMainNotification,
             platform::appkit::kWindowDidResignMainNotification})
        observe(name, window.get(), keyness);
    for (const char* name : {platform::appkit::kWindowDidMoveNotification, platform::appkit::kWindowDidResizeNotification})
        observe(name, window.get(), [](VLAURemoteView& view, const std::string&) { view.reportGeometry(); });
    observe(platform::appkit::kWindowDidChangeOcclusionStateNotification, window.get(),
        [](VLAURemoteView& view, const std::string&) { view.reportHostWindowState(); });
    // None of the window notifications above tells of a modal session starting elsewhere, so the
    // state is checked on every application update. reportHostWindowState sends differences only,
    // which keeps this from flooding the guest.
    observe(kVLAUApplicationDidUpdateNotification, nullptr,
        [](VLAURemoteView& view, const std::string&) { view.reportHostWindowState(); });
    if (m_keyboardMode == VLAURemoteViewKeyboardMode::Focus) {
        // Any window becoming key may take the focus from the guest; so may another application.
        observe(platform::appkit::kWindowDidBecomeKeyNotification, nullptr,
            [](VLAURemoteView& view, const std::string& name) {
                // The suffix sets this apart from the window's own notification, which is also
                // delivered when this window becomes key; without it the guest would be told of
                // the first responder twice.
                view.hostWindowDidChangeKeyness(name + ".any", view.window());
            });
        // Application switches are posted to the workspace's own center, not the default one.
        m_windowObservers.push_back(platform::appkit::Workspace::shared().notificationCenter().addObserver(
            platform::appkit::WorkspaceDidActivateApplicationNotification, nullptr, nullptr,
            [weak](const platform::observation::Notification& notification) {
                if (auto self = weak.lock())
                    self->hostWindowDidChangeKeyness(notification.name, self->window());
            }));
    }
}

void VLAURemoteView::stopObservingWindow()
{
    // An observer whose token is dropped hears nothing more.
    m_windowObservers.clear();
    m_observedWindow.reset();
    m_keyTestObservers.clear();
    m_observedKeyTestWindow.reset();
}

// Happens once, and needs both a usable transport and, as a rule, a window. These can come in
// either order, so transportDidConnect and viewDidMoveToWindow both call it and the later one
// succeeds.
void VLAURemoteView::associateWithContainingWindow()
{
    auto window = this->window();
    if (m_associated || m_invalidated || (!window && !m_associatesWithoutWindow) || !isValid())
        return;
    m_associated = true;
    bool firstResponderInside = false;
    if (window) {
        // The view itself counts as its own descendant, so this is true both when it has the focus
        // and when a view inside it has.
        auto responder = std::dynamic_pointer_cast<View>(window->firstResponder());
        firstResponderInside = responder && responder->isDescendantOf(*this);
    }
    m_transport->associateWithHostWindow(window, window ? viewFrameInScreen() : bounds(), hostFocusIsHere(),
        firstResponderInside, window ? window->level() : 0);
    // Sets the starting point as not blocked and visible. The call after it then sends only what
    // differs: a blocked window sends its modal state, while a visible, unblocked one sends
    // nothing.
    m_sentModalBlocked = false;
    m_sentOcclusionVisible = 1;
    reportHostWindowState();
}

void VLAURemoteView::transportDidConnect()
{
    platform::dispatch::Queue::main()->async(
        [weak = std::weak_ptr(std::static_pointer_cast<VLAURemoteView>(shared_from_this()))] {
            if (auto self = weak.lock())
                self->associateWithContainingWindow();
        });
}

bool VLAURemoteView::hostWindowIsBlocked() const
{
    auto window = this->window();
    if (!window)
        return false;
    if (window->attachedSheet())
        return true;
    auto modal = platform::appkit::Application::shared().modalWindow();
    if (!modal)
        return false;
    // A modal window elsewhere blocks this one unless it is this window or one above it. A child
    // of a sheet on the modal window climbs to the sheet, then to the modal window, and is not
    // blocked.
    for (auto ancestor = window; ancestor;) {
        if (ancestor == modal)
            return false;
        auto parent = ancestor->parentWindow();
        ancestor = parent ? parent : ancestor->sheetParent();
    }
    return true;
}

// Compares with what was last sent and reports differences only, so it can be called often.
// Nothing is sent before the association, which sets the values compared against.
void VLAURemoteView::reportHostWindowState()
{
    auto window = this->window();
    if (!isValid() || !window || !m_associated)
        return;
    const bool blocked = hostWindowIsBlocked();
    if (blocked != m_sentModalBlocked) {
        m_sentModalBlocked = blocked;
        m_transport->sendHostWindowModalState(blocked);
    }
    const int visible = (window->occlusionState() & platform::appkit::kWindowOcclusionStateVisible) ? 1 : 0;
    if (visible != m_sentOcclusionVisible) {
        m_sentOcclusionVisible = visible;
        m_transport->sendHostWindowOcclusionState(visible == 1);
    }
}

void VLAURemoteView::viewDidChangeEffectiveAppearance()
{
    if (!m_transport)
        return;
    auto appearance = effectiveAppearance();
    // A view without an appearance of its own takes the application's. Only the name is archived
    // and sent, not the appearance object.
    if (!appearance)
        appearance = platform::appkit::Application::shared().effectiveAppearance();
    if (!appearance)
        return;
    auto archived = platform::foundation::KeyedArchiver::archivedData(platform::foundation::Value(appearance->name()));
    if (archived)
        m_transport->sendEffectiveAppearanceData(*archived);
}

void VLAURemoteView::viewDidChangeBackingProperties()
{
    // Layout reads the new scale and sends it if it changed; the report after it covers the frame.
    layoutRemoteLayer();
    reportGeometry();
}

void VLAURemoteView::viewWillStartLiveResize()
{
    View::viewWillStartLiveResize();
    // invalidate() empties m_transport while the view may still be in its window, so calls from
    // the window have to test it.
    if (m_transport)
        m_transport->sendHostViewLiveResize(true);
}

void VLAURemoteView::viewDidEndLiveResize()
{
    View::viewDidEndLiveResize();
    if (m_transport)
        m_transport->sendHostViewLiveResize(false);
}

// Phases and the end

void VLAURemoteView::transportDidAdvanceToPhase(int64_t phase)
{
    // Phase 0 is configuration and counts as loading, 1 is running. Other values are stored and
    // laid out, but the delegate is not told of them.
    m_phase = phase;
    m_loading = phase == 0;
    layoutRemoteLayer();
    auto delegate = lockedDelegate();
    if (phase == 1) {
        scheduleAfterJoiningWindow();
        if (delegate)
            delegate->remoteViewDidAdvanceToRunPhase(*this);
    } else if (phase == 0 && delegate) {
        delegate->remoteViewDidAdvanceToConfigPhase(*this);
    }
}

// The part of the ending shared by invalidate() and transportDidInvalidateWithError. It may run on
// a view that never showed content. With the context at 0, the next publishing leaves the view out
// of the hit map.
void VLAURemoteView::forgetGuestState()
{
    if (m_remoteLayer) {
        Transaction::begin();
        Transaction::setDisableActions(true);
        m_remoteLayer->setContextId(0);
        Transaction::commit();
    }
    // Cleared before the touch contexts are updated, so that update finds no contexts left from
    // the guest.
    m_hostingContent = false;
    m_guestProcessContexts.clear();
    updateGuestTouchContexts();
    invalidateKeyboardDeferral();
    m_remoteAccessibilityChildren.clear();
    removeMouseMovedTrackingArea();
    m_phase = int64_t(VLAURemoteViewPhase::Invalidated);
    m_loading = false;
}

void VLAURemoteView::transportDidInvalidateWithError(const std::optional<ErrorValue>& error)
{
    if (m_invalidated)
        return;
    // Set first, so that an invalidate() made from one of the callbacks below returns at once. The
    // waiting block runs next, then the delegate hears the error, if there is one, before the end
    // itself.
    m_invalidated = true;
    forgetGuestState();
    runContentOrInvalidationHandler();
    auto delegate = lockedDelegate();
    if (error && delegate)
        delegate->remoteViewDidEncounterError(*this, *error);
    if (delegate)
        delegate->remoteViewDidInvalidate(*this);
    m_owningController.reset();
}

// The host's own way of ending. Unlike an end that comes from the transport, it also ends the
// other windows and the transport, and the delegate is not told.
void VLAURemoteView::invalidate()
{
    if (m_invalidated)
        return;
    m_invalidated = true;
    if (m_rendezvous)
        m_rendezvous->endAll();
    removeMouseRelayMonitor();
    // The member is emptied before the transport is ended. If the transport reports its end back
    // to this view, the flag set above makes that call return.
    if (auto transport = std::exchange(m_transport, nullptr))
        transport->invalidate();
    forgetGuestState();
    runContentOrInvalidationHandler();
    m_owningController.reset();
}


// The compositor's hit map: where each window shows hosted contexts, minus what is drawn above them.

namespace {

// Views are held weakly, in the order they were first added, which decides who is drawn on top.
// The window numbers are those given regions at the last publishing, so that a window that has
// none left can be cleared.
struct HitMap {
    std::vector<std::weak_ptr<VLAURemoteView>> views;
    std::set<uint32_t> publishedWindows;
};

HitMap& hitMap()
{
    static auto* shared = new HitMap;
    return *shared;
}

// `from` less `cut`: up to four pieces around the cut.
void subtractRect(std::vector<CGRect>& rects, CGRect cut)
{
    std::vector<CGRect> kept;
    for (const CGRect& rect : rects) {
        const CGRect overlap = CGRectIntersection(rect, cut);
        if (CGRectIsNull(overlap) || CGRectIsEmpty(overlap)) {
            kept.push_back(rect);
            continue;
        }
        const double minX = CGRectGetMinX(rect), maxX = CGRectGetMaxX(rect);
        const double minY = CGRectGetMinY(rect), maxY = CGRectGetMaxY(rect);
        const double cutMinX = CGRectGetMinX(overlap), cutMaxX = CGRectGetMaxX(overlap);
        const double cutMinY = CGRectGetMinY(overlap), cutMaxY = CGRectGetMaxY(overlap);
        auto keep = [&](double x0, double y0, double x1, double y1) {
            if (x1 > x0 && y1 > y0)
                kept.push_back(CGRectMake(x0, y0, x1 - x0, y1 - y0));
        };
        // Full-width strips on the two sides in y, then pieces left and right only as high as the
        // cut, so nothing overlaps. A 100 by 100 rectangle cut from (20, 30) to (60, 70) leaves
        // 100 by 30, 100 by 30, 20 by 40 and 40 by 40: 8400, which is 10000 less 1600.
        keep(minX, minY, maxX, cutMinY);
        keep(minX, cutMaxY, maxX, maxY);
        keep(minX, cutMinY, cutMinX, cutMaxY);
        keep(cutMaxX, cutMinY, maxX, cutMaxY);
    }
    rects = std::move(kept);
}

CGRect screenRectOf(const platform::appkit::View& view, const Window& window)
{
    return window.convertRectToScreen(view.convertRectToView(view.bounds(), nullptr));
}

// What is drawn above `view` in its window: the visible views after it and after each of its ancestors.
void cutViewsAbove(const platform::appkit::View& view, const Window& window, std::vector<CGRect>& rects)
{
    // Climbs to the top of the window. At each level the siblings after the current view are drawn
    // above it and so above the remote view too.
    const platform::appkit::View* current = &view;
    for (auto superview = current->superview(); superview; current = superview.get(), superview = superview->superview()) {
        const auto& siblings = superview->subviews();
        auto own = std::find_if(siblings.begin(), siblings.end(), [&](const auto& sibling) { return sibling.get() == current; });
        if (own == siblings.end())
            continue;
        // A sibling cuts its whole bounds as soon as its alpha is above 0, however faint it is;
        // hidden ones cut nothing.
        for (auto above = own + 1; above != siblings.end(); ++above)
            if (!(*above)->isHiddenOrHasHiddenAncestor() && (*above)->alphaValue() > 0)
                subtractRect(rects, screenRectOf(**above, window));
    }
}

// Rebuilds the regions of all windows from the registered views. It runs with each commit, so
// hiding, moving or covering a view takes effect without a call of its own.
void publishHostedRegions()
{
    auto& map = hitMap();
    std::map<uint32_t, std::vector<platform::appkit::HostedRegion>> byWindow;
    std::vector<std::weak_ptr<VLAURemoteView>> live;
    for (const auto& weak : map.views) {
        auto view = weak.lock();
        if (!view)
            continue;
        live.push_back(weak);
        auto window = view->window();
        const auto& layer = view->remoteLayer();
        // A view passed over here stays in the list, since it was added to it above, and comes
        // back once it is visible with content again.
        if (!window || !layer || layer->contextId() == 0 || view->invalidated() || view->isHiddenOrHasHiddenAncestor())
            continue;
        const CGRect visible = view->visibleRect();
        std::vector<CGRect> rects {window->convertRectToScreen(view->convertRectToView(visible, nullptr))};
        cutViewsAbove(*view, *window, rects);
        auto& regions = byWindow[window->windowNumber()];
        // Views made later are drawn above: they go first.
        for (const CGRect& rect : rects)
            regions.insert(regions.begin(), platform::appkit::HostedRegion {layer->contextId(), rect});
    }
    map.views = std::move(live);
    // If window 7 had regions last time and its view is now hidden, 7 is missing from the new map
    // and is given an empty list. Without this its old regions would go on taking hits.
    for (uint32_t number : map.publishedWindows)
        if (!byWindow.contains(number))
            platform::appkit::HostedInput::setHostedRegions(number, {});
    map.publishedWindows.clear();
    for (auto& [number, regions] : byWindow) {
        map.publishedWindows.insert(number);
        platform::appkit::HostedInput::setHostedRegions(number, std::move(regions));
    }
}

} // namespace

void VLAURemoteViewPublishHostedRegions()
{
    publishHostedRegions();
}

void VLAURemoteView::noteInHitMap()
{
    // The static makes the commit observer go in once per process, with the first view that joins
    // a window.
    static const bool observing = [] {
        Transaction::addCommitObserver(publishHostedRegions);
        return true;
    }();
    (void)observing;
    auto& views = hitMap().views;
    const auto* self = this;
    // A view that moves between windows comes here again. It is not added twice and keeps its
    // first place in the order.
    if (std::none_of(views.begin(), views.end(), [self](const auto& weak) { return weak.lock().get() == self; }))
        views.push_back(std::static_pointer_cast<VLAURemoteView>(shared_from_this()));
}
