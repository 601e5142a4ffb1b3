// QXAccessibilityPeers: the list row's sole host, the enclosing row and the icon grid's focus record.
#include "QXAccessibilityPeers.h"

#include "QXMarkupAccessibilityHostView.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"

using namespace std::chrono_literals;

std::shared_ptr<QXMarkupAccessibilityHostView> QXAccessibilityListRow::soleHostView()
{
    // The children are collected afresh on each call, so the answer follows the row's present
    // content. With none, or with two or more, the row stands in for nobody; a single child of
    // another kind fails the cast and gives null too.
    auto children = QXMarkupAccessibilityHostView::collectChildren(rowView());
    if (children.size() != 1)
        return nullptr;
    return std::dynamic_pointer_cast<QXMarkupAccessibilityHostView>(children.front());
}

QXAccessibilityListRow* QXEnclosingAccessibilityListRow(platform::appkit::View& view)
{
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        // The cast goes from the view to an interface beside its view base, so a row is found only
        // where the view object itself implements QXAccessibilityListRow.
        if (auto* row = dynamic_cast<QXAccessibilityListRow*>(ancestor.get()))
            return row;
    }
    return nullptr;
}

void QXAccessibilityListRow::announce(const std::string& text)
{
    // Held weakly because the row may be destroyed during the delay; the announcement is then
    // dropped.
    std::weak_ptr<platform::appkit::View> row = rowView().weak_from_this();
    platform::dispatch::Queue::main()->after(platform::dispatch::durationFromSeconds(kAnnounceDelay), [row, text] {
        if (auto alive = row.lock())
            platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(alive),
                platform::appkit::kAccessibilityAnnouncementRequestedNotification,
                {{platform::appkit::kAccessibilityAnnouncementKey, text},
                    {platform::appkit::kAccessibilityPriorityKey, int64_t(platform::appkit::kAccessibilityPriorityHigh)}});
    });
}

std::weak_ptr<platform::appkit::View>& QXVoiceOverFocusedRow()
{
    // Never freed, so no destructor runs at exit. Callers get the pointer itself and record a row
    // by assigning to it.
    static auto* row = new std::weak_ptr<platform::appkit::View>();
    return *row;
}

namespace {

QXAccessibilityListRow* rowBelow(platform::appkit::View& view, const std::string& uid)
{
    if (auto* list = dynamic_cast<QXAccessibilityList*>(&view)) {
        if (auto* row = list->rowForUID(uid)) {
            auto& rowView = row->rowView();
            // A row that fails either test does not end the search: the list's own subviews are
            // still walked, depth first, where a nested list may show the same uid.
            if (!rowView.isHidden() && rowView.superview().get() == &view)
                return row;
        }
    }
    for (const auto& subview : view.subviews()) {
        if (auto* row = rowBelow(*subview, uid))
            return row;
    }
    return nullptr;
}

} // namespace

QXAccessibilityListRow* QXAccessibilityRowElementForUID(platform::appkit::View& container, const std::string& uid)
{
    return rowBelow(container, uid);
}

QXProgrammaticFocus& QXProgrammaticFocus::shared()
{
    static auto* focus = new QXProgrammaticFocus();
    return *focus;
}

void QXProgrammaticFocus::record(const std::shared_ptr<platform::appkit::View>& view)
{
    auto& focus = shared();
    focus.view = view;
    // Each call replaces the view and restarts the time: recorded at 10.0 s it holds until 10.6 s,
    // and again at 10.4 s until 11.0 s. Nothing is cleared at the deadline, so readers must
    // compare it with the clock.
    focus.deadline = platform::dispatch::MonotonicClock::now() + 600ms;
}
