// TNQXPopupMenuView: the markup menu in place of the base's own, and the key-view answer from the info.
#include "TNQXPopupMenuView.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXMenuContent+Menus.h"
#include "QXWindowLockShake.h"
#include "TNMenuDelegate.h"
#include "TNQXPopupMenuHostView.h"

using platform::foundation::Value;

// Chooses between a markup menu and the base's own by whether m_menuContent is set. vlSetInfo
// refreshes that member from the info, and the value, menu, key and mouse overrides test it first
// and fall back to the base when it is empty. The paths that open the markup menu meet in
// showMenu: keyDown arrives through performClick, while mouseDown calls it directly after its
// enabled and lock tests. canBecomeKeyView stands apart and reads the element's info on each call.
platform::Result<void> TNQXPopupMenuView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXPopupMenuView::vlSetInfo(info);
    const Value* content = info ? info->objectForKey("qxMenuContent") : nullptr;
    m_menuContent = content ? std::dynamic_pointer_cast<QXMenuContent>(content->object()) : nullptr;
    return taken;
}

bool TNQXPopupMenuView::vlSetViewValue(const std::optional<Value>& value)
{
    if (!m_menuContent)
        return QXPopupMenuView::vlSetViewValue(value);
    vlSetNeedsDisplay();
    return true;
}

bool TNQXPopupMenuView::canBecomeKeyView() const
{
    auto* element = vlHelperMaybe(const_cast<TNQXPopupMenuView&>(*this));
    const auto& info = element ? element->info() : nullptr;
    const Value* asked = info ? info->objectForKey("qxCanBecomeKeyView") : nullptr;
    // Both numbers and booleans are accepted; an absent key or a value of another kind leaves the
    // answer to the base.
    if (!asked || !(asked->isNumber() || asked->isBoolean()))
        return QXPopupMenuView::canBecomeKeyView();
    return asked->boolValue().value_or(false) && acceptsFirstResponder();
}

void TNQXPopupMenuView::menuNeedsUpdate(platform::appkit::Menu& menu)
{
    // The markup menu is shown instead: the own menu is never filled.
    if (m_menuContent)
        return;
    QXPopupMenuView::menuNeedsUpdate(menu);
}

void TNQXPopupMenuView::keyDown(const platform::appkit::Event& event)
{
    if (m_menuContent && opensPopupMenu(event)) {
        performClick(shared_from_this());
        return;
    }
    QXPopupMenuView::keyDown(event);
}

void TNQXPopupMenuView::mouseDown(const platform::appkit::Event& event)
{
    if (!m_menuContent) {
        QXPopupMenuView::mouseDown(event);
        return;
    }
    // Tested before the lock, so a view that is both disabled and locked does not shake its
    // window.
    if (!isEnabled())
        return;
    if (vlHelper().locked()) {
        if (auto window = vlWindow())
            lockShake(*window);
        return;
    }
    showMenu();
}

void TNQXPopupMenuView::performClick(const std::shared_ptr<platform::appkit::Responder>& sender)
{
    if (!m_menuContent) {
        QXPopupMenuView::performClick(sender);
        return;
    }
    showMenu();
}

void TNQXPopupMenuView::showMenu()
{
    // Held: the menu tracks inside this call.
    auto self = shared_from_this();
    // A copy of the pointer, so that a vlSetInfo arriving while the menu tracks can replace the
    // member without releasing the content on show.
    auto content = m_menuContent;
    popUp(content, self, pullsDown(), std::nullopt, CGPointZero, m_menuDSLDelegate, nullptr);
}
