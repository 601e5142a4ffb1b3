// TNQXEffectCardToggleView: the row's menu, asked once, with the row selected for it; the stale click dropped.
#include "TNQXEffectCardToggleView.h"

#include "platform/AppKit/Menu.h"

#include "QXListAccessibilityRowView.h"

// Borrows the context menu of the enclosing list row and keeps the click that belongs to that menu
// from also toggling the card. The flag is raised only around the row's answer, which may come
// back to this method.
std::shared_ptr<platform::appkit::Menu> TNQXEffectCardToggleView::menuForEvent(const platform::appkit::Event& event)
{
    if (m_askingRow)
        return nullptr;
    std::shared_ptr<QXListAccessibilityRowView> row;
    for (auto ancestor = superview(); ancestor && !row; ancestor = ancestor->superview())
        row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(ancestor);
    if (!row)
        return nullptr;
    const bool probing = QXListAccessibilityRowView::accessibilityMenuProbeActive();
    // Selection comes first, so the row is already the target when it builds its menu.
    if (!probing && row->respondsToSelectForMenu())
        row->selectForMenu();
    m_askingRow = true;
    auto menu = row->menuForEvent(event);
    m_askingRow = false;
    if (menu && !probing)
        m_clickGuard.noteMenuHandedOut();
    return menu;
}

void TNQXEffectCardToggleView::mouseDown(const platform::appkit::Event& event)
{
    if (!m_clickGuard.admits(event))
        return;
    QXBuilderButtonView::mouseDown(event);
}
