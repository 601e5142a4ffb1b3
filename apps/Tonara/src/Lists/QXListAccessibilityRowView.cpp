// QXListAccessibilityRowView: the centre's context menu and the show-menu action.
#include "QXListAccessibilityRowView.h"

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/Window.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXMarkupDisclosureView.h"
#include "TNQXListServices.h"
#include "TNQXListView.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Menu;
using platform::appkit::View;

namespace {

bool s_menuProbeActive = false;

std::shared_ptr<TNQXListView> enclosingList(const View& view)
{
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        if (auto list = std::dynamic_pointer_cast<TNQXListView>(ancestor))
            return list;
    }
    return nullptr;
}

} // namespace

void QXListAccessibilityRowView::viewFrameDidChange(CGRect oldFrame)
{
    QXListItemView::viewFrameDidChange(oldFrame);
    if (frame().size.height != oldFrame.size.height)
        QXMarkupDisclosureView::reseatClippingDisclosures(*this);
}

bool qxMenuCounts(const Menu* menu)
{
    return menu && (menu->numberOfItems() > 0 || menu->delegate());
}

std::shared_ptr<Menu> QXListAccessibilityRowView::menuForEvent(const Event&)
{
    if (m_menu && !s_menuProbeActive) {
        if (auto list = enclosingList(*this))
            list->registerContextMenu(m_menu, std::static_pointer_cast<QXListAccessibilityRowView>(shared_from_this()));
    }
    return m_menu;
}

bool QXListAccessibilityRowView::accessibilityMenuProbeActive()
{
    return s_menuProbeActive;
}

std::shared_ptr<Menu> QXListAccessibilityRowView::contextMenuAtCentre()
{
    auto window = this->window();
    if (!window)
        return nullptr;
    const CGPoint centre = CGPointMake(CGRectGetMidX(bounds()), CGRectGetMidY(bounds()));
    const CGPoint inWindow = convertPointToView(centre, nullptr);
    const Event event = Event::mouseEvent(EventType::RightMouseDown, inWindow, 0, CACurrentMediaTime(), window->windowNumber(), 1, 1.0f);

    struct Probe {
        Probe() { s_menuProbeActive = true; }
        ~Probe() { s_menuProbeActive = false; }
    } probe;

    auto own = QXListAccessibilityRowView::menuForEvent(event);
    if (qxMenuCounts(own.get()))
        return own;
    // The topmost subview under the centre, then up from the deepest view hit to the row.
    std::shared_ptr<View> start;
    for (auto it = subviews().rbegin(); it != subviews().rend() && !start; ++it)
        start = (*it)->hitTest(centre);
    for (auto view = start; view && view.get() != this; view = view->superview()) {
        if (auto* supplier = dynamic_cast<QXContextMenuSupplying*>(view.get())) {
            auto menu = supplier->menuForEvent(event);
            if (qxMenuCounts(menu.get()))
                return menu;
        }
    }
    return nullptr;
}

bool QXListAccessibilityRowView::accessibilityPerformShowMenu()
{
    if (respondsToSelectForMenu())
        selectForMenu();
    auto menu = contextMenuAtCentre();
    if (!menu)
        return false;
    if (auto list = enclosingList(*this))
        list->registerContextMenu(menu, std::static_pointer_cast<QXListAccessibilityRowView>(shared_from_this()));
    TNQXListServices::shared().popUpMenu(menu, CGPointMake(CGRectGetMidX(bounds()), CGRectGetMidY(bounds())), *this);
    return true;
}
