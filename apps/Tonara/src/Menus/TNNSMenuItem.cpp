// TNNSMenuItem: the highlight test and the teardown.
#include "TNNSMenuItem.h"

#include "MenuItemTeardown.h"
#include "TNMenuDelegate.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

namespace {

// Whether the pointer is inside the view, as its window places it.
bool vlMouseInView(const platform::appkit::View& view)
{
    auto window = view.window();
    if (!window)
        return false;
    CGPoint inWindow = window->convertPointFromScreen(platform::appkit::Event::mouseLocation());
    return CGRectContainsPoint(view.bounds(), view.convertPointFromView(inWindow, nullptr));
}

} // namespace

std::shared_ptr<TNNSMenuItem> TNNSMenuItem::create(std::string title, std::string action, std::string keyEquivalent)
{
    return std::shared_ptr<TNNSMenuItem>(new TNNSMenuItem(std::move(title), std::move(action), std::move(keyEquivalent)));
}

TNNSMenuItem::TNNSMenuItem(std::string title, std::string action, std::string keyEquivalent)
    : MenuItemObject(std::move(title), std::move(action), std::move(keyEquivalent))
{
}

TNNSMenuItem::~TNNSMenuItem()
{
    // Releases the action entry and the storage registration as well.
    reallyCleanup(*this);
}

bool TNNSMenuItem::isHighlighted() const
{
    if (auto highlighted = TNMenuDelegate::highlightedItem())
        return highlighted.get() == this;
    if (const auto& shown = view())
        return !shown->isHidden() && vlMouseInView(*shown) && isEnabled() && MenuItemObject::isHighlighted();
    return MenuItemObject::isHighlighted();
}
