// TNQXHiddenSourceTracker: which playing sources of the Applications or Excluded list are scrolled out of sight above
// and below its visible rows, told to the main model a moment after the list stops scrolling or resizing.
#pragma once

// One per tracked list, owned by the popover's controller. Scrolling and
// resizing each put the update 0.12 s off again, so a burst of them runs one
// update; the first update is scheduled at once. A row counts as visible
// when a quarter of its first 40 points shows. Above lists the hidden active
// sources nearest first, below farthest first; nothing is hidden while
// VoiceOver runs. A list gone, out of a window or hidden writes nothing.
// Main thread.
//
//     auto tracker = TNQXHiddenSourceTracker::make(scrollView, TNQXHiddenSourceSection::Applications);

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/AppKit/ScrollView.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/Observation/NotificationCenter.h"

#include "TNQXSectionShellMarkup.h"
#include "TNQXSourceListTracking.h"

class TNModelSource;

class TNQXHiddenSourceTracker : public std::enable_shared_from_this<TNQXHiddenSourceTracker>, public TNQXSourceListTracking {
    struct PassKey { };

public:
    static constexpr double kSettleDelay = 0.12;
    // Only this much of a row's top counts toward its being seen.
    static constexpr double kCountedRowHeight = 40;

    static std::shared_ptr<TNQXHiddenSourceTracker> make(const std::shared_ptr<platform::appkit::ScrollView>& scrollView,
        TNQXHiddenSourceSection section);
    TNQXHiddenSourceTracker(PassKey, const std::shared_ptr<platform::appkit::ScrollView>& scrollView, TNQXHiddenSourceSection section);
    ~TNQXHiddenSourceTracker() override;

    TNQXHiddenSourceSection section() const { return m_section; }
    std::shared_ptr<platform::appkit::ScrollView> scrollView() const override { return m_scrollView.lock(); }
    bool hasPendingUpdate() const { return m_pendingUpdate != nullptr; }
    // A pending update is kept unless `replacing`, else put off to `delay` seconds from now.
    void scheduleUpdate(bool replacing, double delay) override;
    void update();

    // The first and last row of [first, last) that count as visible between minY and maxY; none when no row does.
    static std::optional<std::pair<size_t, size_t>> visibleRows(const std::vector<double>& tops, const std::vector<double>& heights,
        std::pair<size_t, size_t> candidates, double minY, double maxY);

private:
    void observe();

    std::weak_ptr<platform::appkit::ScrollView> m_scrollView;
    TNQXHiddenSourceSection m_section;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_observers;
    std::shared_ptr<platform::dispatch::WorkItem> m_pendingUpdate;
};
