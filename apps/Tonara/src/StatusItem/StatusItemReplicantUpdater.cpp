#include "StatusItemReplicantUpdater.h"

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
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
    m_screenChangeObserver.reset();
    if (m_screenChangeDebounce)
        m_screenChangeDebounce->cancel();
    cancelTrailingWork();
}

void StatusItemReplicantUpdater::attach(const std::shared_ptr<platform::appkit::StatusItem>& item)
{
    m_statusItem = item;
    if (m_screenChangeObserver)
        return;
    m_screenChangeObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::ApplicationDidChangeScreenParametersNotification, nullptr, Queue::main(),
        [weak = weak_from_this()](const auto&) {
            auto self = weak.lock();
            if (!self)
                return;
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
    if (!visible)
        cancelTrailingWork();
}

void StatusItemReplicantUpdater::updateNow()
{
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
    const double now = CACurrentMediaTime();
    if (isMarkupAnimationGliding())
        m_lastTransitionSeen = now;
    if (now - m_lastTransitionSeen < kGlideQuiet) {
        if (m_deferredSince == 0)
            m_deferredSince = now;
        if (now - m_deferredSince < kLongestDeferral) {
            scheduleTrailingUpdate(kGlideRecheck);
            return;
        }
    }
    m_deferredSince = 0;
    const double remaining = m_lastExplicitUpdate + kMinimumInterval - now;
    if (remaining > 0) {
        if (!m_trailingWork)
            scheduleTrailingUpdate(remaining);
        return;
    }
    cancelTrailingWork();
    m_lastExplicitUpdate = now;
    refresh();
}

void StatusItemReplicantUpdater::scheduleTrailingUpdate(double after)
{
    cancelTrailingWork();
    m_trailingWork = WorkItem::create([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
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
