/*
 * Watches one scroll view's bounds and frame through notifications and, after a short settling
 * delay, works out which active sources lie above and below the rows in view. Both notifications
 * and the first run go through one scheduling method holding at most one pending work item on the
 * main queue, so updates do not pile up. The update reads the list's items, row tops and heights
 * afresh, and sends its two result lists to the shared main model. Observers and work items hold
 * weak references, so none of them keeps the tracker alive.
 */
#include "TNQXHiddenSourceTracker.h"

#include <algorithm>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/View.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"

#include "MWVoiceOver.h"
#include "TNModelSource.h"
#include "TNQXListView.h"
#include "TNQXMainModel.h"

using platform::observation::NotificationCenter;

std::shared_ptr<TNQXHiddenSourceTracker> TNQXHiddenSourceTracker::make(
    const std::shared_ptr<platform::appkit::ScrollView>& scrollView, TNQXHiddenSourceSection section)
{
    // observe() and scheduleUpdate() take weak_from_this(), which is empty until a shared_ptr owns
    // the object. They therefore run here, after make_shared, and not in the constructor.
    auto tracker = std::make_shared<TNQXHiddenSourceTracker>(PassKey {}, scrollView, section);
    tracker->observe();
    tracker->scheduleUpdate(true, 0);
    return tracker;
}

TNQXHiddenSourceTracker::TNQXHiddenSourceTracker(
    PassKey, const std::shared_ptr<platform::appkit::ScrollView>& scrollView, TNQXHiddenSourceSection section)
    : m_scrollView(scrollView), m_section(section)
{
}

TNQXHiddenSourceTracker::~TNQXHiddenSourceTracker()
{
    for (const auto& observer : m_observers)
        NotificationCenter::defaultCenter().removeObserver(observer);
    if (m_pendingUpdate)
        m_pendingUpdate->cancel();
}

void TNQXHiddenSourceTracker::observe()
{
    auto scrollView = m_scrollView.lock();
    if (!scrollView)
        return;
    std::weak_ptr<TNQXHiddenSourceTracker> weak = weak_from_this();
    // One handler serves scrolling and resizing. It replaces the pending update, which restarts
    // the 0.12 s wait: with changes at 0 and 0.1 s, the update runs about 0.22 s after the first.
    auto later = [weak](const platform::observation::Notification&) {
        if (auto self = weak.lock())
            self->scheduleUpdate(true, kSettleDelay);
    };
    const std::shared_ptr<platform::appkit::ClipView>& clip = scrollView->contentView();
    clip->setPostsBoundsChangedNotifications(true);
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kViewBoundsDidChangeNotification, clip.get(), platform::dispatch::Queue::main(), later));
    scrollView->setPostsFrameChangedNotifications(true);
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kViewFrameDidChangeNotification, scrollView.get(), platform::dispatch::Queue::main(), later));
}

void TNQXHiddenSourceTracker::scheduleUpdate(bool replacing, double delay)
{
    if (m_pendingUpdate) {
        if (!replacing)
            return;
        m_pendingUpdate->cancel();
    }
    std::weak_ptr<TNQXHiddenSourceTracker> weak = weak_from_this();
    m_pendingUpdate = platform::dispatch::WorkItem::create([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared before update() runs, so hasPendingUpdate() is false by then and a non-replacing
        // request made during the update is not dropped.
        self->m_pendingUpdate.reset();
        self->update();
    });
    platform::dispatch::Queue::main()->after(platform::dispatch::durationFromSeconds(delay), m_pendingUpdate);
}

std::optional<std::pair<size_t, size_t>> TNQXHiddenSourceTracker::visibleRows(const std::vector<double>& tops,
    const std::vector<double>& heights, std::pair<size_t, size_t> candidates, double minY, double maxY)
{
    std::optional<std::pair<size_t, size_t>> seen;
    // The candidate range is half-open and comes from the caller, so its end is cut to the shorter
    // vector to keep the indexing in bounds.
    const size_t end = std::min({candidates.second, tops.size(), heights.size()});
    for (size_t row = candidates.first; row < end; ++row) {
        // With minY 100, a row at 70 of height 60 counts 40 points, 70 to 110; 10 of them show,
        // which is exactly a quarter, so it is visible. At 69 just 9 show and it is skipped. The
        // row's part below its first 40 points does not help it.
        const double counted = std::min(heights[row], kCountedRowHeight);
        if (!(counted > 0))
            continue;
        const double bottom = std::min(tops[row] + counted, maxY);
        const double clippedTop = std::max(tops[row], minY);
        if (bottom - clippedTop < 0.25 * counted)
            continue;
        seen = seen ? std::make_pair(seen->first, row) : std::make_pair(row, row);
    }
    return seen;
}

void TNQXHiddenSourceTracker::update()
{
    auto scrollView = m_scrollView.lock();
    if (!scrollView || m_section == TNQXHiddenSourceSection::None)
        return;
    auto list = std::dynamic_pointer_cast<TNQXListView>(scrollView->documentView());
    if (!list || !scrollView->window() || scrollView->isHiddenOrHasHiddenAncestor())
        return;
    std::vector<std::shared_ptr<TNModelSource>> items;
    if (const auto& stored = list->items()) {
        for (const auto& item : *stored) {
            if (auto source = std::dynamic_pointer_cast<TNModelSource>(item))
                items.push_back(std::move(source));
        }
    }
    std::vector<std::shared_ptr<TNModelSource>> above;
    std::vector<std::shared_ptr<TNModelSource>> below;
    if (!MWIsVoiceOverActive()) {
        const CGRect visible = scrollView->contentView()->documentVisibleRect();
        std::optional<std::pair<size_t, size_t>> seen;
        // Rows and items out of step (a reload under way) show nothing hidden.
        if (list->tops().size() == items.size() && list->heights().size() == items.size()) {
            seen = visibleRows(list->tops(), list->heights(), list->rowRange(CGRectGetMinY(visible), CGRectGetMaxY(visible)),
                CGRectGetMinY(visible), CGRectGetMaxY(visible));
        }
        if (seen) {
            // With ten rows and rows 3 to 5 seen, this walks 2, 1, 0 and the next loop 9, 8, 7, 6.
            // Testing before decrementing lets the unsigned index stop at zero without wrapping.
            for (size_t row = seen->first; row-- > 0;) {
                if (items[row]->isActive())
                    above.push_back(items[row]);
            }
            for (size_t row = items.size(); row-- > seen->second + 1;) {
                if (items[row]->isActive())
                    below.push_back(items[row]);
            }
        }
    }
    // Also reached with both lists empty, when no row counts or VoiceOver is active, which clears
    // what an earlier update had set.
    TNQXMainModel::sharedForMarkup().setHiddenSources(above, below, m_section == TNQXHiddenSourceSection::Excluded);
}
