// platform::appkit::ViewWindowObservation: observations kept beside the view, told from the window-move slot.
#include "platform/AppKit/ViewWindowObservation.h"

#include <algorithm>
#include <vector>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

namespace platform::appkit {

namespace {
const char kObserversKey = 0;
constexpr const char* kSlotKey = "window observation";
}

// The observations of one view, held weakly: a token that goes leaves by itself.
struct ViewWindowObservers {
    std::vector<std::weak_ptr<ViewWindowObservation>> observations;

    static void tell(View& view)
    {
        auto observers = std::static_pointer_cast<ViewWindowObservers>(view.associatedObject(&kObserversKey));
        if (!observers)
            return;
        // Tokens that have gone are swept here, at the view's next move, since nothing takes them
        // out when they go.
        std::erase_if(observers->observations, [](const auto& weak) { return weak.expired(); });
        // Copied: a handler may observe again or end observations.
        const auto current = observers->observations;
        const auto window = view.window();
        // The lock keeps an observation alive while its handler runs; one whose token went earlier
        // in this round is skipped.
        for (const auto& weak : current)
            if (auto observation = weak.lock())
                observation->viewMoved(window);
    }
};

std::shared_ptr<ViewWindowObservation> ViewWindowObservation::observe(View& view, Initial initial, Handler handler)
{
    // Each call installs under the same key. The earlier behaviour runs first, so handlers hear of
    // a move after it.
    View::viewDidMoveToWindowHook().install(kSlotKey, [](const auto& previous, View& moved) {
        previous(moved);
        ViewWindowObservers::tell(moved);
    });
    auto observation = std::make_shared<ViewWindowObservation>(PassKey(), view, std::move(handler));
    auto observers = std::static_pointer_cast<ViewWindowObservers>(view.associatedObject(&kObserversKey));
    if (!observers) {
        observers = std::make_shared<ViewWindowObservers>();
        view.setAssociatedObject(&kObserversKey, observers);
    }
    // Listed before the initial call, so a move made by the handler itself is heard too. Only a
    // weak reference is kept: the caller's token owns the observation.
    observers->observations.push_back(observation);
    if (initial == Initial::Yes) {
        // Copied: the handler may invalidate the observation.
        auto handlerCopy = observation->m_handler;
        handlerCopy(view.window());
    }
    return observation;
}

ViewWindowObservation::ViewWindowObservation(PassKey, View& view, Handler handler)
    : m_handler(std::move(handler))
{
    // The starting window is the baseline that viewMoved compares with.
    auto window = view.window();
    m_lastWindow = window;
    m_hadWindow = static_cast<bool>(window);
}

ViewWindowObservation::~ViewWindowObservation() = default;

void ViewWindowObservation::invalidate()
{
    m_handler = nullptr;
}

void ViewWindowObservation::viewMoved(const std::shared_ptr<Window>& window)
{
    if (!m_handler)
        return;
    // m_hadWindow tells "was in no window" from "was in a window since destroyed", as both lock to
    // null. A view whose window died and that is now in none is therefore told of the change.
    const bool same = window ? (m_hadWindow && m_lastWindow.lock() == window) : !m_hadWindow;
    if (same)
        return;
    m_lastWindow = window;
    m_hadWindow = static_cast<bool>(window);
    // State is recorded before the call, and a copy is called, because the handler may invalidate
    // this observation and so clear m_handler while it runs.
    auto handler = m_handler;
    handler(window);
}

} // namespace platform::appkit
