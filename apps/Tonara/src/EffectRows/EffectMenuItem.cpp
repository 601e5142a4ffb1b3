/*
 * Turns the value of one effect row into a live menu item, with its storage, action and event
 * callback attached. The item is drawn last, because drawing reads the disabled and selected flags
 * from that storage.
 */
#include "EffectMenuItem.h"

#include "EffectMenu.h"
#include "EffectNSMenuItem.h"
#include "MenuItemActionHandler.h"
#include "MenuItemObjectStorage.h"
#include "PXNodeDescriptor.h"
#include "TNEffectKinds.h"

MenuItemObjects EffectMenuItem::makeMenuItems() const
{
    MenuComponentStorage storage = MenuStorage::read(*this);
    // Stays empty for built-in kinds, which cannot be made favourites from their row.
    std::function<void()> toggle;
    if (!m_descriptor->uid().starts_with(kBuiltInNodePrefix))
        toggle = [descriptor = m_descriptor] { EffectMenu::toggleFavorite(descriptor); };
    auto item = EffectNSMenuItem::create(m_descriptor, std::move(toggle));
    // Registered before the first drawing disables a row that cannot be chosen, so that it has its action too.
    if (m_action)
        MenuItemActionHandler::shared()->setAction(m_action, *item, false);
    // The callback ends up in storage attached to the item itself, so a strong pointer would make
    // the item keep itself alive.
    std::weak_ptr<EffectNSMenuItem> weak = item;
    storage[MenuStorageKey::onEvent] = MenuEventCallback([weak](const platform::appkit::Event& event) {
        auto alive = weak.lock();
        return alive && alive->handleEvent(event);
    });
    MenuStorage::write(storage, m_id);
    setMenuItemID(*item, m_id);
    setMenuStorage(*item, storage);
    MenuStorage::registerItem(*item);
    item->redrawWithFlagsChanging(false);
    return {item};
}
