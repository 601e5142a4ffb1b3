// QXAccessibilityPeers: the list row's sole host, the enclosing row and the icon grid's focus record.
#include "QXAccessibilityPeers.h"

#include "QXMarkupAccessibilityHostView.h"

using namespace std::chrono_literals;

std::shared_ptr<QXMarkupAccessibilityHostView> QXAccessibilityListRow::soleHostView()
{
    auto children = QXMarkupAccessibilityHostView::collectChildren(rowView());
    if (children.size() != 1)
        return nullptr;
    return std::dynamic_pointer_cast<QXMarkupAccessibilityHostView>(children.front());
}

QXAccessibilityListRow* QXEnclosingAccessibilityListRow(platform::appkit::View& view)
{
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        if (auto* row = dynamic_cast<QXAccessibilityListRow*>(ancestor.get()))
            return row;
    }
    return nullptr;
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
    focus.deadline = platform::dispatch::MonotonicClock::now() + 600ms;
}
