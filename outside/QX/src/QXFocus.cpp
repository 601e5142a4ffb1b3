// QXFocus: the focus elements standing for responders, and a window's step from an element to the next stop.
#include "QXFocus.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

using platform::appkit::Responder;
using platform::appkit::View;

namespace {

// Main queue only. An element whose view is gone drops out the next time the table is read.
std::vector<std::shared_ptr<QXFocusElement>>& elements()
{
    static auto& table = *new std::vector<std::shared_ptr<QXFocusElement>>;
    std::erase_if(table, [](const auto& element) { return !element->view(); });
    return table;
}

} // namespace

std::shared_ptr<QXFocusElement> QXFocus::makeElement(const std::shared_ptr<View>& view)
{
    platform::check(platform::dispatch::isMainThread(), "a focus element made off the main thread");
    platform::check(view != nullptr, "a focus element stands for a view");
    if (auto element = elementForResponder(*view))
        return element;
    return elements().emplace_back(std::make_shared<QXFocusElement>(view));
}

void QXFocus::removeElement(const View& view)
{
    std::erase_if(elements(), [&](const auto& element) { return element->view().get() == &view; });
}

std::shared_ptr<QXFocusElement> QXFocus::elementForResponder(const Responder& responder)
{
    const auto& table = elements();
    auto found = std::find_if(table.begin(), table.end(), [&](const auto& element) {
        return static_cast<const Responder*>(element->view().get()) == &responder;
    });
    return found == table.end() ? nullptr : *found;
}

bool QXFocus::focusNextStopFrom(const QXFocusElement& element, bool forward)
{
    auto from = element.view();
    if (!from || from->window().get() != &m_window)
        return false;
    // The views in the window come and go (list rows are built as they scroll in): the loop is made afresh.
    m_window.recalculateKeyViewLoop();
    // Each view is looked at once: a loop that circles without coming back to the element's view ends there.
    std::unordered_set<const View*> seen{from.get()};
    for (auto view = from;;) {
        view = forward ? view->nextValidKeyView() : view->previousValidKeyView();
        if (!view || !seen.insert(view.get()).second)
            return false;
        if (!view->isDescendantOf(*from))
            return m_window.makeFirstResponder(view);
    }
}
