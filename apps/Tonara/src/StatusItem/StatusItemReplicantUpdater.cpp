/*
 * Decides when the copies of a status item on other screens are redrawn, and passes each redraw to
 * vlRefreshReplicants(). Requests made through setNeedsUpdate() collapse into one queued pass,
 * which performCoalescedUpdate() runs, puts off or turns into a single trailing work item.
 * animate() replaces that path with a repeating timer while its window lasts, and updateNow()
 * bypasses the waiting. The paths share m_lastExplicitUpdate, so a refresh by one counts against
 * the one-second limit of the coalesced one. The updater must be owned by a shared pointer, since
 * its callbacks reach it through weak_from_this().
 */
#include "StatusItemReplicantUpdater.h"

#include <algorithm>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/Timer.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXAnimationDriver.h"
#include "StatusItemReplicantOverrides.h"
#include "TNStatusBarButton.h"

using platform::dispatch::durationFromSeconds;
using platform::dispatch::Queue;
using platform::dispatch::WorkItem;

namespace {

bool atLeastTwoScreens()
{
    return platform::appkit::Screen::screens().size() >= 2;
}

} // namespace

StatusItemReplicantUpdater::~StatusItemReplicantUpdater()
{
    // The observer goes first, so no screen change can set up a new debounce while the rest is
    // being cancelled.
    m_screenChangeObserver.reset();
    if (m_screenChangeDebounce)
        m_screenChangeDebounce->cancel();
    cancelTrailingWork();
    stopAnimationTimer();
}

void StatusItemReplicantUpdater::attach(const std::shared_ptr<platform::appkit::StatusItem>& item)
{
    m_statusItem = item;
    // The observer refers to the updater and not to the item, so a later attach only swaps the
    // item and needs no second registration.
    if (m_screenChangeObserver)
        return;
    m_screenChangeObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::ApplicationDidChangeScreenParametersNotification, nullptr, Queue::main(),
        [weak = weak_from_this()](const auto&) {
            auto self = weak.lock();
            if (!self)
                return;
            // Each notification replaces the pending work item, so a run of them less than a
            // millisecond apart ends in one request, and the screens are counted after the last.
            if (self->m_screenChangeDebounce)
                self->m_screenChangeDebounce->cancel();
            self->m_screenChangeDebounce = WorkItem::create([weak] {
                auto self = weak.lock();
                if (self && self->worthRefreshing())
                    self->setNeedsUpdate();
            });
            Queue::main()->after(durationFromSeconds(kScreenChangeDebounce), self->m_screenChangeDebounce);
        });
}

bool StatusItemReplicantUpdater::worthRefreshing() const
{
    return m_isVisible && atLeastTwoScreens();
}

void StatusItemReplicantUpdater::setVisible(bool visible)
{
    m_isVisible = visible;
    if (!visible) {
        stopAnimationTimer();
        cancelTrailingWork();
    }
}

void StatusItemReplicantUpdater::updateNow()
{
    // Neither the one-second limit nor a gliding animation holds this refresh back. The trailing
    // work is dropped because this redraw already shows what it was waiting to show.
    if (!worthRefreshing())
        return;
    cancelTrailingWork();
    m_lastExplicitUpdate = CACurrentMediaTime();
    refresh();
}

void StatusItemReplicantUpdater::setNeedsUpdate()
{
    if (!worthRefreshing() || m_invalidationPending)
        return;
    m_invalidationPending = true;
    Queue::main()->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            // Cleared before the update runs, so a request made during the refresh queues another
            // pass and is not lost.
            self->m_invalidationPending = false;
            self->performCoalescedUpdate();
        }
    });
}

void StatusItemReplicantUpdater::performCoalescedUpdate()
{
    if (!worthRefreshing()) {
        cancelTrailingWork();
        return;
    }
    // The timer refreshes on its own frames.
    if (m_animationTimer)
        return;
    const double now = CACurrentMediaTime();
    // The time of the last glide seen is kept, so refreshes stay put off until 0.25 s have passed
    // without one. The recheck every 1/30 s finds that moment, as nothing here is told when a
    // glide ends.
    if (isMarkupAnimationGliding())
        m_lastTransitionSeen = now;
    if (now - m_lastTransitionSeen < kGlideQuiet) {
        // Zero means no deferral is under way. The start is recorded once and not moved by
        // rechecks, which is what lets the two-second limit be reached.
        if (m_deferredSince == 0)
            m_deferredSince = now;
        if (now - m_deferredSince < kLongestDeferral) {
            scheduleTrailingUpdate(kGlideRecheck);
            return;
        }
    }
    m_deferredSince = 0;
    // A wait shorter than the clock can tell would come back at once to find the same wait left: it counts as over.
    const double remaining = m_lastExplicitUpdate + kMinimumInterval - now;
    // With the last refresh at 10.0 and a request at 10.3, 0.7 s remain and one trailing update is
    // scheduled. A request at 10.4 finds that work and leaves it alone, so the burst ends in one
    // refresh at about 11.0.
    if (durationFromSeconds(remaining) > platform::dispatch::Duration::zero()) {
        if (!m_trailingWork)
            scheduleTrailingUpdate(remaining);
        return;
    }
    cancelTrailingWork();
    m_lastExplicitUpdate = now;
    refresh();
}

void StatusItemReplicantUpdater::animate(double seconds)
{
    if (!worthRefreshing())
        return;
    // Written as a negation so that NaN also takes this branch and never reaches the window's end
    // time.
    if (!(seconds > 0)) {
        setNeedsUpdate();
        return;
    }
    // animate(0.5) at 10.0 sets the end to 10.5; animate(0.2) at 10.1 would give 10.3, so 10.5
    // stays.
    m_animationUntil = std::max(m_animationUntil, CACurrentMediaTime() + seconds);
    startAnimationTimer();
}

void StatusItemReplicantUpdater::startAnimationTimer()
{
    if (m_animationTimer)
        return;
    cancelTrailingWork();
    m_animationTimer = platform::dispatch::Timer::create(Queue::main());
    m_animationTimer->setHandler([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->animationTick();
    });
    m_animationTimer->schedule(platform::dispatch::MonotonicClock::now(), durationFromSeconds(kAnimationFrame));
}

void StatusItemReplicantUpdater::animationTick()
{
    const double now = CACurrentMediaTime();
    if (worthRefreshing()) {
        m_lastExplicitUpdate = now;
        refresh();
        // The end is tested after the refresh, so the first tick at or past it still draws the
        // final state before the timer stops.
        if (now < m_animationUntil)
            return;
    }
    stopAnimationTimer();
}

void StatusItemReplicantUpdater::stopAnimationTimer()
{
    if (m_animationTimer)
        m_animationTimer->cancel();
    m_animationTimer.reset();
    m_animationUntil = 0;
}

void StatusItemReplicantUpdater::scheduleTrailingUpdate(double after)
{
    cancelTrailingWork();
    m_trailingWork = WorkItem::create([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            // Dropped first, so the update sees no trailing work and can schedule the next one.
            self->m_trailingWork.reset();
            self->performCoalescedUpdate();
        }
    });
    Queue::main()->after(durationFromSeconds(after), m_trailingWork);
}

void StatusItemReplicantUpdater::cancelTrailingWork()
{
    if (m_trailingWork)
        m_trailingWork->cancel();
    m_trailingWork.reset();
}

void StatusItemReplicantUpdater::refresh()
{
    if (auto item = m_statusItem.lock())
        vlRefreshReplicants(*item);
}

void invalidateReplicants(const platform::appkit::View& containing)
{
    // The view itself is tested before its ancestors, so passing the button works too. The search
    // stops at the nearest adopted button, even when that one has no updater.
    if (TNStatusBarButton::isAdoptedBy(containing)) {
        if (auto updater = TNStatusBarButton::replicantUpdater(containing))
            updater->invalidate();
        return;
    }
    for (auto view = containing.superview(); view; view = view->superview()) {
        if (TNStatusBarButton::isAdoptedBy(*view)) {
            if (auto updater = TNStatusBarButton::replicantUpdater(*view))
                updater->invalidate();
            return;
        }
    }
}

bool isMarkupAnimationGliding()
{
    // No markup element is an animation target of the driver, so whatever it animates glides.
    return !QXAnimationDriver::driver()->animatingObjects().empty();
}
