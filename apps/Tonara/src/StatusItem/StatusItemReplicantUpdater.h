// StatusItemReplicantUpdater: when the copies of one status item on the other screens are redrawn: at most once a
// second, a burst leaving one trailing refresh, put off while markup animations glide but never long, and 60 times a
// second through an animation window asked for.
#pragma once

// The owning status button says whether copies are worth refreshing
// (setVisible); nothing is refreshed with fewer than two screens. A refresh
// is the item's refreshReplicants(), which runs the platform's own redraw of
// the copies (StatusItemReplicantOverrides.h). Times are media time.
// Main thread; queued work holds the updater weakly.
//
//     auto updater = std::make_shared<StatusItemReplicantUpdater>();
//     updater->attach(item);
//     updater->setVisible(true);
//     updater->setNeedsUpdate();   // one refresh, now or when the second since the last is over
//     updater->animate(0.5);       // a refresh every 1/60 s for the next half second

#include <memory>

namespace platform::appkit {
class StatusItem;
class View;
}
namespace platform::dispatch {
class Timer;
class WorkItem;
}

class StatusItemReplicantUpdater : public std::enable_shared_from_this<StatusItemReplicantUpdater> {
public:
    static constexpr double kMinimumInterval = 1.0;
    static constexpr double kGlideQuiet = 0.25;
    static constexpr double kGlideRecheck = 1.0 / 30;
    static constexpr double kLongestDeferral = 2.0;
    static constexpr double kScreenChangeDebounce = 0.001;
    static constexpr double kAnimationFrame = 1.0 / 60;

    StatusItemReplicantUpdater() = default;
    ~StatusItemReplicantUpdater();
    StatusItemReplicantUpdater(const StatusItemReplicantUpdater&) = delete;
    StatusItemReplicantUpdater& operator=(const StatusItemReplicantUpdater&) = delete;

    // The first attach also follows the screens' changes, each asking for a refresh.
    void attach(const std::shared_ptr<platform::appkit::StatusItem>& item);
    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible);
    void updateNow();
    void setNeedsUpdate();
    void invalidate() { setNeedsUpdate(); }
    // A positive duration extends the animation window to now plus it (never
    // shortening it) and refreshes each 1/60 s until it ends, at once first;
    // none or less is setNeedsUpdate().
    void animate(double seconds);
    bool isAnimating() const { return m_animationTimer != nullptr; }
    bool hasTrailingUpdate() const { return m_trailingWork != nullptr; }

private:
    bool worthRefreshing() const;
    void performCoalescedUpdate();
    void scheduleTrailingUpdate(double after);
    void cancelTrailingWork();
    void refresh();
    void startAnimationTimer();
    void animationTick();
    void stopAnimationTimer();

    std::weak_ptr<platform::appkit::StatusItem> m_statusItem;
    bool m_isVisible = false;
    bool m_invalidationPending = false;
    double m_lastExplicitUpdate = 0;
    std::shared_ptr<platform::dispatch::WorkItem> m_trailingWork;
    std::shared_ptr<void> m_screenChangeObserver;
    std::shared_ptr<platform::dispatch::WorkItem> m_screenChangeDebounce;
    double m_deferredSince = 0;
    double m_lastTransitionSeen = 0;
    double m_animationUntil = 0;
    std::shared_ptr<platform::dispatch::Timer> m_animationTimer;
};

// From a view inside a status item's button: that item's updater asked for a refresh.
void invalidateReplicants(const platform::appkit::View& containing);
// A markup animation is running on the shared animation driver.
bool isMarkupAnimationGliding();
