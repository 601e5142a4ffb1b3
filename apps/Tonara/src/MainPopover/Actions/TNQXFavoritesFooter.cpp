/*
 * Carries out what the footer's buttons ask for. A press on Add Favorite makes a delegate and a
 * filled menu and pops the menu up; the choice returns through the delegate's callback to
 * addFavoriteFromSelectorMenu, which hands it to the main model. Quick config actions take a
 * separate path, from performQuickConfigMenuAction to the model or to the installed loader. The
 * selector menu, the current delegate and the loader are process-wide state shared by all callers.
 */
#include "TNQXFavoritesFooter.h"

#include "AXAnnounce.h"
#include "AppPopupViewMenuDelegate.h"
#include "CPKAudioSourceMenu.h"
#include "MWVoiceOver.h"
#include "ModelsList.h"
#include "SettingsApplicationPicker.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNPresetGroupList.h"
#include "TNQXDefaultApps.h"
#include "TNQXMainModel.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQuickConfig.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuPopUp.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

using platform::appkit::Menu;
using platform::appkit::MenuItemObject;

namespace {

constexpr const char* kAddedToFavorites = " added to Favorites";

// The delegate of the latest press: the selector menu holds it weakly.
std::shared_ptr<AppPopupViewMenuDelegate>& currentDelegate()
{
    // Allocated once and never deleted, so no destructor runs for it while the process exits. The
    // loader and the shared menu below are kept the same way.
    static auto* delegate = new std::shared_ptr<AppPopupViewMenuDelegate>();
    return *delegate;
}

TNQuickConfigLoader& quickConfigLoader()
{
    static auto* loader = new TNQuickConfigLoader();
    return *loader;
}

std::shared_ptr<platform::appkit::Window> mainPopoverWindowIfAny()
{
    // The hook may not be filled in; the popover then counts as not existing.
    const auto& popover = TNQXMainPopoverWindow::applicationHooks().mainPopoverWindow;
    return popover ? popover() : nullptr;
}

std::shared_ptr<platform::appkit::Window> hostWindow(const std::shared_ptr<platform::appkit::View>& pressed)
{
    if (auto own = pressed ? pressed->window() : nullptr)
        return own;
    if (auto popover = mainPopoverWindowIfAny())
        return popover;
    if (auto key = platform::appkit::keyWindow())
        return key;
    if (auto main = platform::appkit::mainWindow())
        return main;
    // The last resort is a new window of zero size, for a press that comes while none of the
    // others exists.
    return platform::appkit::Window::create(CGRectZero);
}

std::vector<std::shared_ptr<MWApplicationReference>> applicationsWithRows()
{
    std::vector<std::shared_ptr<MWApplicationReference>> references;
    const std::shared_ptr<SourceList>& list = SourceList::main();
    // Excluded applications are gathered along with the shown ones, since both are to be left out
    // of the menu. Sources without an application reference are passed over.
    for (const auto& sources : {list->shownAppSources(), list->excludedAppSources()}) {
        for (const auto& source : sources)
            if (source->appRef())
                references.push_back(source->appRef());
    }
    return references;
}

std::shared_ptr<MenuItemObject> firstChoosableItem(const Menu& menu)
{
    // Relies on the enabled states that makeApplicationSelectorMenu has set: a disabled header is
    // skipped and the first real entry is returned. A menu with nothing to choose gives null.
    for (const auto& item : menu.items())
        if (item->isEnabled() && !item->isSeparatorItem() && !item->isHidden())
            return item;
    return nullptr;
}

} // namespace

CPKAudioSourceMenu& sharedAudioSourceMenu()
{
    static auto* menu = new CPKAudioSourceMenu();
    return *menu;
}

void setQuickConfigLoader(TNQuickConfigLoader loader)
{
    quickConfigLoader() = std::move(loader);
}

std::shared_ptr<platform::appkit::Menu> makeApplicationSelectorMenu()
{
    auto menu = Menu::create();
    // Filling comes before adjusting, because the adjustment works on the items that this call
    // puts into the menu.
    sharedAudioSourceMenu().updateAppSelectorMenu(menu, defaultAppSelectorOptions(), applicationsWithRows());
    adjustApplicationPickerItems(*menu);
    return menu;
}

void showApplicationSelectorMenu(const std::shared_ptr<platform::appkit::View>& pressed, const std::weak_ptr<TNQXMainModel>& model)
{
    // The delegate stays alive after the menu has closed, until the next press. Capturing the
    // model weakly keeps that from prolonging the model's life.
    auto delegate = std::make_shared<AppPopupViewMenuDelegate>(
        [model](const std::shared_ptr<MWApplicationReference>& application) { addFavoriteFromSelectorMenu(application, model); },
        hostWindow(pressed));
    // The selector menu does not own its delegate, so this static does. Replacing it here releases
    // the delegate of the previous press.
    currentDelegate() = delegate;
    sharedAudioSourceMenu().setDelegate(delegate);
    const std::shared_ptr<Menu> menu = makeApplicationSelectorMenu();
    // Without VoiceOver no item is positioned, and the menu itself is placed at the point instead.
    const std::shared_ptr<MenuItemObject> positioned = MWIsVoiceOverActive() ? firstChoosableItem(*menu) : nullptr;
    const CGFloat height = pressed ? pressed->bounds().size.height : 0;
    // For a button 24 high the point is (1, 22) in the button's own coordinates.
    platform::appkit::popUpMenuPositioningItem(menu, positioned, CGPointMake(1, height - 2), pressed);
}

void addFavoriteFromSelectorMenu(const std::shared_ptr<MWApplicationReference>& application, const std::weak_ptr<TNQXMainModel>& model)
{
    // The lock holds the model for the whole call, so it cannot go away between adding the
    // favorite and the announcement.
    const std::shared_ptr<TNQXMainModel> main = model.lock();
    if (!main)
        return;
    const std::shared_ptr<TNAppModelSource> source = main->addFavoriteWithReference(application);
    if (!source)
        return;
    if (mainPopoverWindowIfAny())
        AXAnnounce(source->name() + kAddedToFavorites);
}

void performQuickConfigMenuAction(QuickConfigMenuAction action, const std::shared_ptr<TNQuickConfig>& config, TNQXMainModel& model)
{
    // Each case returns and there is no default, so a compiler can point out an action added to
    // the enumeration but not handled here.
    switch (action) {
    case QuickConfigMenuAction::newQuickConfig:
        model.saveQuickConfigAs();
        return;
    case QuickConfigMenuAction::edit:
        model.manageQuickConfigs();
        return;
    case QuickConfigMenuAction::update:
        if (config)
            model.saveCurrentQuickConfig();
        return;
    case QuickConfigMenuAction::load:
        // The loader is tested too, because calling an empty std::function throws.
        if (config && quickConfigLoader())
            quickConfigLoader()(config);
        return;
    }
}

bool quickConfigsKeyHandler(const platform::appkit::Event& event, TNQXMainModel& model)
{
    constexpr platform::appkit::EventModifierFlags kUpperFlags = 0xFFFF0000;
    // The mask drops the low 16 bits of the flags, which depend on the device, before comparing.
    // The comparison is for equality, so Command with Shift or Option is not taken.
    if ((event.modifierFlags & kUpperFlags) != platform::appkit::kEventModifierFlagCommand || event.charactersIgnoringModifiers != "s")
        return false;
    const std::shared_ptr<TNPresetGroup> configs = TNPresetGroupList::quickConfigs();
    const std::shared_ptr<ModelsList>& models = ModelsList::shared();
    // All the conditions must hold to leave the key to the menu. With three configs saved but none
    // selected, the save-as sheet opens here.
    if (configs && !configs->presets().empty() && models && models->lastSelectedConfigID())
        return false;
    model.saveQuickConfigAs();
    return true;
}
