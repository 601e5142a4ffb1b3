// FocusRingWindowHub: the association with the window and the weak ring table.
#include "FocusRingWindowHub.h"

#include <algorithm>

#include "platform/AppKit/Window.h"

#include "QXMarkupFocusRingView.h"

namespace {
const char kHubKey = 0;
}

std::shared_ptr<FocusRingWindowHub> FocusRingWindowHub::existingHubFor(const platform::appkit::Window& window)
{
    return std::static_pointer_cast<FocusRingWindowHub>(window.associatedObject(&kHubKey));
}

std::shared_ptr<FocusRingWindowHub> FocusRingWindowHub::hubFor(platform::appkit::Window& window)
{
    if (auto hub = existingHubFor(window))
        return hub;
    auto hub = std::make_shared<FocusRingWindowHub>(PassKey());
    window.setAssociatedObject(&kHubKey, hub);
    return hub;
}

std::vector<std::shared_ptr<QXMarkupFocusRingView>> FocusRingWindowHub::rings() const
{
    std::vector<std::shared_ptr<QXMarkupFocusRingView>> alive;
    for (const auto& weak : m_rings)
        if (auto ring = weak.lock())
            alive.push_back(std::move(ring));
    return alive;
}

bool FocusRingWindowHub::containsRing(const QXMarkupFocusRingView& ring) const
{
    return std::any_of(m_rings.begin(), m_rings.end(), [&](const auto& weak) { return weak.lock().get() == &ring; });
}

void FocusRingWindowHub::addRing(const std::shared_ptr<QXMarkupFocusRingView>& ring)
{
    std::erase_if(m_rings, [](const auto& weak) { return weak.expired(); });
    if (ring && !containsRing(*ring))
        m_rings.push_back(ring);
}

void FocusRingWindowHub::removeRing(const QXMarkupFocusRingView& ring)
{
    // A ring that is going has expired already; it leaves with the others that did.
    std::erase_if(m_rings, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == &ring;
    });
}

bool FocusRingWindowHub::splashUntabbedFocusWithOnto(QXMarkupFocusRingView&)
{
    return false;
}
