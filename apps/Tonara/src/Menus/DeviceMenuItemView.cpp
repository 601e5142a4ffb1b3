// DeviceMenuItemView: the row item, its face's markup, its source submenu and its reported actions.
#include "DeviceMenuItemView.h"

#include <cstdint>
#include <functional>

#include "DeviceSelectionController.h"
#include "ForEachMenuItem.h"
#include "HDXDevice.h"
#include "MenuGroup.h"
#include "MenuState.h"
#include "MenuViewEnvironment.h"
#include "QXClasses.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXMarkupView.h"
#include "TNFailureReporting.h"
#include "TNMenuDelegate.h"
#include "TNQXDeviceBatteryView.h"
#include "TNQXDeviceMenuRowModel.h"
#include "TNQXRowMarkup.h"
#include "WindowMode.h"
#include "platform/AppKit/Menu.h"
#include "platform/Foundation/Value.h"

using platform::concurrency::Async;
using platform::foundation::Value;

namespace {

// Runs the action to its end and passes the outcome on, so nothing thrown by it leaves this
// coroutine. An empty action is allowed and counts as success.
Async<void> runReporting(MenuItemAction action)
{
    std::exception_ptr failure;
    try {
        if (action)
            co_await action();
    } catch (...) {
        // Stored because co_await is not allowed in a handler, and to give both outcomes one way
        // out; after a success the reported pointer is null.
        failure = std::current_exception();
    }
    reportToErrorWindow(failure);
}

Async<void> chooseSource(std::shared_ptr<HDXDevice> device, std::string source, MenuItemAction action)
{
    // The pointer is to the coroutine's own copy of the name. The source is set before the action
    // runs, so the device is chosen with the new source already requested.
    device->setSource(&source);
    if (action)
        co_await action();
}

// Binds the label's text to the model's displayName, with an empty string as default.
QXMarkupNode nameLabel()
{
    QXMarkupNode node {QXMarkupNode::infoAttributes(MarkupDictionary {{"nsClass", Value(QXClass("TNQXLabelView"))},
                           {"qxDefaultValue", Value(std::string())}}),
        {}, "label"};
    node = node.attribute("qxForePainter", QXMarkupPainter::make(QXMarkupLabel::textPainter()));
    node = node.valueKey(Value("displayName"));
    node = node.attribute("qxFont", QXMarkupFont::regular13().infoValue())
               .attribute("qxFontLocked", true)
               .attribute("qxForegroundStyleLocked", false);
    // A minimum width of 0 lets a long name shrink instead of pushing the battery out of the row.
    // Accessibility ignores the label because the surrounding stack already gives displayName as
    // its title.
    return node.hug(QXMarkupAxis::x).minWidth(0).stretch(QXMarkupAxis::y).attribute("axIsIgnored", true);
}

} // namespace

// The returned closure owns the action, and each call starts a new run with a copy of it, so the
// row can be chosen more than once.
MenuItemAction DeviceMenuItemView::reporting(MenuItemAction action)
{
    return [action = std::move(action)] { return runReporting(action); };
}

// The object's address serves as the identity: it stays the same across rebuilds while the device
// object lives, and two live devices never share it.
MenuIdentity DeviceMenuItemView::identityOf(const HDXDevice& device)
{
    return MenuIdentity(int64_t(reinterpret_cast<intptr_t>(&device)));
}

QXMarkupNode DeviceMenuItemView::rowMarkup()
{
    // The spacer comes last and takes up the spare width, which keeps the icon, name and battery
    // together at the left.
    std::vector<QXMarkupNode> children {TNQXRowMarkup::iconSlot("iconImage", "connecting"), nameLabel(),
        TNQXDeviceBatteryView::markupNode("battery"), QXMarkupNode::spacer()};
    QXMarkupNode stack = QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {}, std::move(children));
    stack = stack.size(std::nullopt, kFaceHeight).stretch(QXMarkupAxis::x);
    // The key paths are read from the row's model, so title, value and help follow it; the tooltip
    // shows the same text as the accessibility help.
    return stack.attribute("axTitleKeyPath", "displayName")
        .attribute("axValueKeyPath", "accessibilityValue")
        .attribute("axHelpKeyPath", "accessibilityHelp")
        .attribute("qxToolTipKeyPath", "accessibilityHelp");
}

AnyMenuView DeviceMenuItemView::sourceItems(const std::shared_ptr<HDXDevice>& device, const MenuItemAction& action)
{
    std::vector<std::string> sources = device->availableSources();
    // A single source offers no choice, so one entry is treated like none and the result is empty.
    // The count is tested here again because the submenu is built later than the row that tested
    // it first.
    if (sources.size() < 2)
        sources.clear();
    const std::string current = device->source();
    return ForEachMenuItem::of(sources, [&](const std::string& name) {
                // Each entry copies the device, name and action, since it runs after this function
                // has returned; failures are reported as they are for the row itself.
                MenuItem item(name, reporting([device, name, action] { return chooseSource(device, name, action); }));
                item.keyEquivalent("");
                return item.selected(name == current).id(MenuIdentity(int64_t(std::hash<std::string>()(name)))).view();
            })
        .view();
}

AnyMenuView DeviceMenuItemView::body() const
{
    MenuState<std::shared_ptr<TNQXDeviceMenuRowModel>> rowModel(TNQXDeviceMenuRowModel::create());
    const std::shared_ptr<TNQXDeviceMenuRowModel> model = rowModel.wrappedValue();
    // Run on each build, so a model kept from an earlier build is pointed at this row's device and
    // selection again.
    model->configure(m_device, m_selection);
    // Built again while open: the row follows its device from now on.
    const std::shared_ptr<platform::appkit::Menu> menu = MenuViewEnvironment::current().menu();
    // A row added to a menu that is already open has missed the opening, so the model is told
    // here. The check on the model keeps it from being told twice, and a missing menu or delegate
    // skips the step.
    if (auto delegate = std::dynamic_pointer_cast<TNMenuDelegate>(menu ? menu->delegate() : nullptr);
        delegate && delegate->menuOpen() && !model->menuOpen())
        model->menuDidOpen();

    const bool hasSources = m_device->availableSources().size() >= 2;
    // In a flex host of the face's size, bound to the row's model.
    QXMarkupView face({model}, kFaceWidth, kFaceHeight, [] { return std::vector<QXMarkupNode> {rowMarkup()}; });
    face.initialWindowModeWidth = WindowMode::shared().currentWidth();
    MenuItemFields fields;
    fields.action = reporting(m_action);
    fields.qxMarkup = face;
    if (hasSources) {
        // The submenu gets the unwrapped action, because sourceItems() adds the reporting itself;
        // wrapping it here too would swallow the failure in the inner wrapper.
        fields.subMenu = [device = m_device, action = m_action] {
            return MenuGroup::build({sourceItems(device, action)});
        };
    }
    // The handlers hold the model weakly: they do not prolong its life and do nothing once it has
    // gone.
    std::weak_ptr<TNQXDeviceMenuRowModel> weak = model;
    MenuItem item = MenuItem(std::move(fields))
                        .onOpen([weak] {
                            if (auto shown = weak.lock())
                                shown->menuDidOpen();
                        })
                        .onClose([weak] {
                            if (auto shown = weak.lock())
                                shown->menuDidClose();
                        })
                        .id(identityOf(*m_device));
    item.storeInStorage(MenuStorageKey::highlightable, true, platform::SourceLocation::current());
    // Without a selection the row is simply unchecked; otherwise the check mark reflects the
    // selected devices at the time of this build.
    return item.selected(m_selection && m_selection->selectedDevices().contains(m_device))
        .showStateColumn(true)
        .showKeyEquivalentColumn(false)
        .view();
}
