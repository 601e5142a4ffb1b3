// PXPresetsWindowController: the presets window's loading, placing on a popover and its group.
#include "PXPresetsWindowController.h"

#include "PXNodeUI.h"
#include "PXPresetsGroup.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXPopover.h"
#include "QXView.h"

#include "platform/Observation/NotificationCenter.h"

using platform::appkit::Window;

PXPresetsWindowController& PXPresetsWindowController::shared()
{
    // Created at first use and never deleted, so the pointers that popover models keep, and the
    // plain this captured by the key observer, stay valid until the program ends.
    static auto* controller = new PXPresetsWindowController();
    return *controller;
}

// Asking for the window loads it if need be. Code that must not cause a load, such as
// isWindowVisible() and reset(), asks the base class instead.
std::shared_ptr<Window> PXPresetsWindowController::window()
{
    if (auto existing = QXWindowController::window())
        return existing;
    // The windows are the editors' markup.
    PXNodeUI::_loadEditorsMarkup();
    // The parent at the time of loading picks the markup. The choice then holds until reset()
    // drops the window, even if the parent changes.
    const std::string name = m_parent.lock() ? "PresetsSheet" : "PresetsWindow";
    if (!loadWindowFromInfo(name))
        return nullptr;
    auto made = QXWindowController::window();
    if (auto info = QXInfo::infoForKey(name); info && made) {
        std::string autosave = info->stringForKey("pxWindowSizeKey");
        if (!autosave.empty()) {
            const std::string groupName = m_group ? m_group->displayName() : std::string();
            // The first "%@" gives way to the group's name: "Size-%@" with a group named "Blur"
            // becomes "Size-Blur". Without a group it is replaced by nothing.
            if (auto at = autosave.find("%@"); at != std::string::npos)
                autosave.replace(at, 2, groupName);
            made->setFrameAutosaveName(autosave);
        }
    }
    m_windowLoaded = made != nullptr;
    if (made) {
        // Filtered to this one window, unlike the popover model's observer, which listens to all
        // of them.
        m_keyObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
            platform::appkit::kWindowDidBecomeKeyNotification, made.get(), nullptr,
            [this](const auto&) { windowDidBecomeKey(); });
    }
    return made;
}

void PXPresetsWindowController::setupNewWindow()
{
    QXWindowController::setupNewWindow();
    auto made = QXWindowController::window();
    made->setHidesOnDeactivate(true);
    made->setLevel(3);
}

bool PXPresetsWindowController::isWindowVisible()
{
    if (!m_windowLoaded)
        return false;
    // While showWindow() is at work the window counts as visible even if it is not on screen yet,
    // so a parent set in the meantime still gets it attached.
    if (m_presenting)
        return true;
    auto made = QXWindowController::window();
    return made && made->isVisible();
}

void PXPresetsWindowController::setPresetsGroup(std::shared_ptr<PXPresetsGroup> group)
{
    // Setting the same group again skips the observing and binding but still renews the title,
    // syncs and redraws.
    if (group != m_group) {
        if (m_group)
            m_group->removeObserver(*this);
        // Must be set before window() is called below, since a first load reads the group's name
        // for the autosave name.
        m_group = std::move(group);
        if (m_group) {
            m_group->addChangeObserver(*this);
            if (window() && contentView())
                vlAttachViewsToModel(*contentView(), m_group);
        }
    }
    if (auto made = window()) {
        const std::string name = m_group ? m_group->displayName() : std::string();
        made->setTitle(name.empty() ? "Presets" : name);
    }
    if (m_group)
        m_group->sync();
    vlUpdate();
}

void PXPresetsWindowController::setParentWindow(const std::shared_ptr<Window>& parent)
{
    auto old = m_parent.lock();
    // A visible window moves from the old parent to the new one at once. A hidden one only has the
    // parent remembered, and showWindow() attaches it later.
    if (isWindowVisible() && old != parent) {
        auto made = window();
        if (old && made)
            old->removeChildWindow(made);
        if (parent)
            present(made, parent);
    }
    m_parent = parent;
}

void PXPresetsWindowController::vlUpdate()
{
    if (contentView())
        contentView()->vlHelper().updateView();
}

void PXPresetsWindowController::showWindow(const void*)
{
    vlUpdate();
    m_presenting = true;
    auto made = window();
    if (made) {
        if (auto parent = m_parent.lock())
            present(made, parent);
        else
            made->makeKeyAndOrderFront();
    }
    m_presenting = false;
}

void PXPresetsWindowController::present(const std::shared_ptr<Window>&, const std::shared_ptr<Window>& parent)
{
    auto made = window();
    if (!made || !parent)
        return;
    CGRect area = CGRectZero;
    if (auto content = std::dynamic_pointer_cast<QXView>(parent->contentView())) {
        // Converting to a null view gives window coordinates, which the parent then turns into
        // screen coordinates. Without a settings container the area stays zero.
        if (auto container = vlSubviewWithName(*content, "settingsContainer"))
            area = parent->convertRectToScreen(container->convertRectToView(container->bounds(), nullptr));
    }
    const CGRect frame = made->frame();
    // Centred across the container with the top edges level. For a container at 100, 200 sized 300
    // by 400 and a window of 240 by 150, x = 100 + 150 - 120 = 130 and y = 200 + 400 - 150 = 450.
    made->setFrameOrigin(CGPointMake(area.origin.x + area.size.width / 2 - frame.size.width / 2,
        area.origin.y + area.size.height - frame.size.height));
    // This replaces the whole mask, so of the style flags only resizing is left.
    made->setStyleMask(platform::appkit::kWindowStyleMaskResizable);
    // It stays where the settings are: the popover carries it.
    made->setMovable(false);
    parent->addChildWindow(made, platform::appkit::WindowOrderingMode::Above);
}

void PXPresetsWindowController::windowDidBecomeKey()
{
    if (m_group)
        m_group->sync();
}

void PXPresetsWindowController::modelDidChange(QXModelBase&)
{
    vlUpdate();
}

void PXPresetsWindowController::reset()
{
    // The base's window() is used so that a reset never loads a window merely to hide it.
    if (auto made = QXWindowController::window())
        made->orderOut();
    if (m_group)
        m_group->removeObserver(*this);
    m_group = nullptr;
    m_parent.reset();
    m_windowLoaded = false;
    m_presenting = false;
    m_keyObserver = nullptr;
    // With the window dropped, the next window() call loads afresh and picks its markup by the
    // parent of that moment.
    setWindow(nullptr);
}
