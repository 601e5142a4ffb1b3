// TNOutputGroupMenuView: the section's body, its two kinds of item, the members' subscriptions and the header's action.
#include "TNOutputGroupMenuView.h"

#include <exception>

#include "DeviceMenu.h"
#include "DeviceMenuItemView.h"
#include "DeviceSelectionController.h"
#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice.h"
#include "MenuGroup.h"
#include "MenuState.h"
#include "MenuViewEnvironment.h"
#include "OrderingRules.h"
#include "OutputGroupMenuRows.h"
#include "QXMarkupView.h"
#include "TNFailureReporting.h"
#include "TNMenuDelegate.h"
#include "TNOutputGroup.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "TNQXOutputGroupMenuHeaderModel.h"
#include "WindowMode.h"
#include "platform/AppKit/Menu.h"

using platform::concurrency::Async;

namespace {

void logSelectionFailure(std::exception_ptr failure)
{
    debugLine(std::string("Set output group device failed error: ") + errorOf(failure).message);
}

} // namespace

std::shared_ptr<platform::appkit::Menu> TNOutputGroupMenuView::builtMenu()
{
    std::shared_ptr<platform::appkit::Menu> menu = MenuViewEnvironment::current().menu();
    return menu ? menu : MenuViewEnvironment::placeholderMenu();
}

bool TNOutputGroupMenuView::isMenuOpen()
{
    const std::shared_ptr<platform::appkit::Menu> menu = builtMenu();
    const auto delegate = std::dynamic_pointer_cast<TNMenuDelegate>(menu ? menu->delegate() : nullptr);
    return delegate && delegate->menuOpen();
}

std::string TNOutputGroupMenuView::memberKey(const TNOutputGroup& group, const HDXDevice& device)
{
    return group.uuid() + device.deviceUID().value_or("");
}

void TNOutputGroupMenuView::install()
{
    DeviceMenu::setOutputGroupRow(
        [](const std::shared_ptr<TNOutputGroup>& group, const std::shared_ptr<DeviceSelectionController>& selection) {
            return TNOutputGroupMenuView(group, selection).view();
        });
}

void TNOutputGroupMenuView::subscribeMemberModel(const std::shared_ptr<TNQXOutputGroupDeviceModel>& model)
{
    model->followDeviceChanges();
    model->modelChanged();
}

void TNOutputGroupMenuView::dropMemberSubscription(const std::shared_ptr<TNQXOutputGroupDeviceModel>& model)
{
    model->stopFollowingDeviceChanges();
}

Async<void> TNOutputGroupMenuView::selectGroupDevice(
    std::shared_ptr<TNOutputGroup> group, std::shared_ptr<DeviceSelectionController> deviceSelection)
{
    if (!group || !deviceSelection)
        co_return;
    std::exception_ptr failure;
    try {
        DeviceSelectionController::DeviceSet devices {group->device()};
        co_await deviceSelection->userSetSelectedDevices(std::move(devices));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logSelectionFailure(failure);
}

AnyMenuView TNOutputGroupMenuView::body() const
{
    MenuState<std::shared_ptr<TNQXOutputGroupMenuHeaderModel>> headerState(TNQXOutputGroupMenuHeaderModel::create());
    MenuState<std::shared_ptr<SubdeviceModelCache>> cacheState(std::make_shared<SubdeviceModelCache>());
    const std::shared_ptr<TNQXOutputGroupMenuHeaderModel> header = headerState.wrappedValue();
    header->configure(m_group, m_deviceSelection, builtMenu());
    // Built again while the menu is open: the header observes from now on.
    const bool open = isMenuOpen();
    if (open)
        header->setMenuOpen(true);

    std::vector<AnyMenuView> items {headerItem(header)};
    if (m_group->expandedInMenu()) {
        const std::shared_ptr<SubdeviceModelCache> cache = cacheState.wrappedValue();
        for (const std::shared_ptr<HDXDevice>& device : sortedDevicesForDisplay(m_group->devices()))
            items.push_back(memberItem(*cache, device, open));
    }
    return MenuGroup(std::move(items)).view();
}

AnyMenuView TNOutputGroupMenuView::headerItem(const std::shared_ptr<TNQXOutputGroupMenuHeaderModel>& header) const
{
    QXMarkupView face({header}, kHeaderWidth, kRowHeight, [] { return OutputGroupMenuRows::headerRowMarkup(); });
    face.initialWindowModeWidth = WindowMode::shared().currentWidth();
    MenuItemFields fields;
    fields.action = [group = m_group, selection = m_deviceSelection] { return selectGroupDevice(group, selection); };
    fields.allowsDirectInteraction = true;
    fields.qxMarkup = face;
    const std::shared_ptr<HDXDevice>& device = m_group->device();
    // The group's device names the header, so it keeps its place whatever the fresh identities around it.
    const MenuIdentity identity = device ? DeviceMenuItemView::identityOf(*device) : MenuIdentity("TNOutputGroupMenuView.noDevice");
    MenuItem item = MenuItem(std::move(fields))
                        .onOpen([header] { header->setMenuOpen(true); })
                        .onClose([header] { header->setMenuOpen(false); })
                        .id(identity);
    item.storeInStorage(MenuStorageKey::highlightable, true, platform::SourceLocation::current());
    return item.showStateColumn(true)
        .showKeyEquivalentColumn(false)
        .selected(device && m_deviceSelection && m_deviceSelection->selectedDevices().contains(device))
        .view();
}

AnyMenuView TNOutputGroupMenuView::memberItem(SubdeviceModelCache& cache, const std::shared_ptr<HDXDevice>& device, bool open) const
{
    const std::string key = memberKey(*m_group, *device);
    std::shared_ptr<TNQXOutputGroupDeviceModel>& model = cache.models[key];
    if (!model)
        model = TNQXOutputGroupDeviceModel::create(m_group, device);
    model->syncFrom(m_group, device);
    // A closed menu keeps no subscription.
    if (!open)
        dropMemberSubscription(model);

    QXMarkupView face({model}, kMemberWidth, kRowHeight, [] { return OutputGroupMenuRows::memberRowMarkup(); });
    face.initialWindowModeWidth = WindowMode::shared().currentWidth();
    MenuItemFields fields;
    fields.allowsDirectInteraction = true;
    fields.qxMarkup = face;
    std::weak_ptr<TNQXOutputGroupDeviceModel> weak = model;
    return MenuItem(std::move(fields))
        .onOpen([weak] {
            if (auto shown = weak.lock())
                subscribeMemberModel(shown);
        })
        .onClose([weak] {
            if (auto shown = weak.lock())
                dropMemberSubscription(shown);
        })
        .id(MenuIdentity(key))
        .selected(false)
        .showStateColumn(true)
        .showKeyEquivalentColumn(false)
        .view();
}
