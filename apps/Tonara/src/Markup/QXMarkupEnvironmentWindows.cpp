/*
 * Attaches a window to a view together with the classes it answers to, and finds it again by
 * walking from a view up through its superviews. Both directions share one private key, so the
 * stored record is cast back without a check.
 */
#include "QXMarkupEnvironmentWindows.h"

#include <algorithm>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

namespace {

const char kEnvironmentWindowKey = 0;

struct EnvironmentWindow {
    std::vector<std::type_index> classes;
    std::weak_ptr<platform::appkit::Window> window;
};

} // namespace

void QXAttachEnvironmentWindow(platform::appkit::View& view, std::vector<std::type_index> classes,
    const std::shared_ptr<platform::appkit::Window>& window)
{
    if (!window || classes.empty()) {
        view.setAssociatedObject(&kEnvironmentWindowKey, nullptr);
        return;
    }
    view.setAssociatedObject(&kEnvironmentWindowKey, std::make_shared<EnvironmentWindow>(EnvironmentWindow {std::move(classes), window}));
}

std::shared_ptr<platform::appkit::Window> QXInheritedEnvironmentWindow(const platform::appkit::View& view, std::type_index type)
{
    for (const platform::appkit::View* at = &view; at;) {
        if (auto carried = std::static_pointer_cast<const EnvironmentWindow>(at->associatedObject(&kEnvironmentWindowKey))) {
            // The nearest view that files the class ends the search, even when its window is gone:
            // the result is then null, not a farther ancestor's window.
            if (std::find(carried->classes.begin(), carried->classes.end(), type) != carried->classes.end())
                return carried->window.lock();
        }
        const std::shared_ptr<platform::appkit::View> parent = at->superview();
        at = parent.get();
    }
    return nullptr;
}
