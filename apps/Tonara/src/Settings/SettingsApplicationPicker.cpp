// SettingsApplicationPicker: the "Add Exclusion" pop-up's menu, and a filled selector menu's items adjusted.
#include "SettingsApplicationPicker.h"

#include <map>
#include <string>

#include "AppPopupViewMenuDelegate.h"
#include "CPKAudioSourceMenu.h"
#include "MenuGroup.h"
#include "MenuPlatformItem.h"
#include "QXEnvironmentRuntime.h"
#include "TNAudioExclusions.h"
#include "TNAudioPolicy.h"
#include "TNQXDefaultApps.h"
#include "TNQXSettingsModel.h"
#include "platform/AppKit/MenuGeometry.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Dictionary.h"

using platform::appkit::Menu;
using platform::appkit::MenuItemObject;
using platform::foundation::Dictionary;

namespace {

// The size comes from the menu's own font, so a header keeps in step with the items around it.
void drawAsSectionHeader(MenuItemObject& item, const Menu& menu)
{
    platform::appkit::MenuItemAttributedTitle title;
    title.text = item.title();
    title.attributes.font = platform::graphics::Font::boldSystem(platform::appkit::menuFont(menu).size);
    title.foregroundColor = platform::appkit::SystemColors::secondaryLabelColor();
    item.setAttributedTitle(std::move(title));
}

// Items whose represented object is not a dictionary with a textual special name keep their title,
// as do those whose name is not in the policy's map.
void retitleSpecialSource(MenuItemObject& item)
{
    const Dictionary* represented = item.representedObject().dictionary();
    const auto* special = represented ? represented->find(CPKAppSelectorSpecialName) : nullptr;
    const std::string* identifier = special ? special->string() : nullptr;
    if (!identifier)
        return;
    const std::map<std::string, std::string>& names = TNAudioPolicy::SpecialSourceNameMap();
    if (const auto mapped = names.find(*identifier); mapped != names.end())
        item.setTitle(mapped->second);
}

// Tries the last view on the current view stack, then the key window. The new window of zero size
// is the last resort, so that the delegate is given a window even when neither exists.
std::shared_ptr<platform::appkit::Window> pickerWindow()
{
    const QXEnvironmentRuntime::ViewStack views = QXEnvironmentRuntime::currentViewStack();
    if (!views.empty() && views.back())
        if (auto window = views.back()->window())
            return window;
    if (auto key = platform::appkit::keyWindow())
        return key;
    return platform::appkit::Window::create(CGRectZero);
}

} // namespace

void adjustApplicationPickerItems(Menu& menu)
{
    for (const auto& item : menu.items()) {
        // Tested first by title, so this item stays enabled even if it has no target and action
        // yet; otherwise the next test would turn it into a header.
        if (item->title() == CPKAppSelectorSelectApplicationTitle) {
            item->setEnabled(true);
            continue;
        }
        // Without a target and an action, a click could do nothing, so the item is disabled. It is
        // drawn as a header only if it has a title, no view of its own and is not a separator.
        if (!item->target() && item->action().empty()) {
            item->setEnabled(false);
            if (!item->view() && !item->title().empty() && !item->isSeparatorItem())
                drawAsSectionHeader(*item, menu);
            continue;
        }
        item->setEnabled(true);
        // Goes one level deep: the submenu's items are enabled but neither retitled nor drawn as
        // headers.
        if (item->hasSubmenu())
            for (const auto& inner : item->submenu()->items())
                inner->setEnabled(true);
        retitleSpecialSource(*item);
    }
}

std::shared_ptr<const MenuView> exclusionPickerMenuContent(TNQXSettingsModel& model)
{
    const TNAudioApplicationSet excludedSet = TNAudioExclusions::shared().exclusions();
    const std::vector<TNAudioApplicationReference> excluded(excludedSet.begin(), excludedSet.end());
    auto menu = Menu::create();
    auto picker = std::make_shared<CPKAudioSourceMenu>();
    // Weak, because the model is handed the delegate that holds this callback, and a strong
    // capture could keep both alive in a cycle. A choice made after the model is gone is dropped.
    std::weak_ptr<TNQXSettingsModel> weakModel = std::static_pointer_cast<TNQXSettingsModel>(model.shared_from_this());
    auto delegate = std::make_shared<AppPopupViewMenuDelegate>(
        [weakModel](const std::shared_ptr<MWApplicationReference>& application) {
            if (auto owner = weakModel.lock())
                owner->addExclusion(application);
        },
        pickerWindow());
    picker->updateAppSelectorMenu(menu, defaultAppSelectorOptions(), excluded);
    picker->setDelegate(delegate);
    // The picker and delegate are locals here, while a choice comes after this function has
    // returned, so the model takes them on.
    model.retainExclusionMenu(picker, delegate);
    // Must run after the menu is filled and before it is emptied, since it walks the menu's items
    // and takes the header size from its font.
    adjustApplicationPickerItems(*menu);
    // An item is in one menu at a time: the pop-up's menu takes them over.
    const std::vector<std::shared_ptr<MenuItemObject>> items = menu->items();
    // `items` is a separate list of shared pointers, so the items live on when the temporary menu
    // lets go of them.
    menu->removeAllItems();
    return MenuGroup(std::vector<AnyMenuView> {std::make_shared<MenuComponents>(items)}).view();
}
