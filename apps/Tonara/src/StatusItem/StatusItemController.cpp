/*
 * Keeps a set of menu-bar items in step with the sources that ask for one, plus one extra item
 * that follows a preference and a preset group. Observers on the models and on the defaults lead
 * into two update passes, which compare what is wanted with what exists and make or drop items
 * accordingly. An item bundles its source, meter model, button and observer, so erasing its map
 * entry lets go of them together. The closures given to buttons, models and observers hold their
 * targets weakly and do nothing once those are gone.
 */
#include "StatusItemController.h"

#include <chrono>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/UserDefaultsChangeNotice.h"
#include "platform/Dispatch/Queue.h"

#include "MenuMeterMarkup.h"
#include "ModelsList.h"
#include "StatusButton.h"
#include "StatusItemInteraction.h"
#include "StatusItemMenu.h"
#include "TNModelSource+RowVolume.h"
#include "TNModelSource.h"
#include "TNPreferences.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "TNQXMenuMeterModel.h"
#include "TNQXModelChangeObserver.h"
#include "TNQXQuickConfigStatusItemModel.h"
#include "TNStatusItemGeometry.h"
#include "VolumeController.h"

using platform::appkit::AccessibilityCustomAction;
using platform::appkit::AccessibilityCustomActions;
using platform::appkit::StatusItem;

StatusItemController::Sources StatusItemController::applicationSources()
{
    // The source list is a closure rather than a stored vector, so each pass reads the list as it
    // stands then.
    return Sources {ModelsList::shared(), [] { return ModelsList::shared()->menuBarSources(); }, TNPresetGroupList::quickConfigs()};
}

// Setup runs after construction because weak_from_this() gives nothing until a shared_ptr owns the
// object.
std::shared_ptr<StatusItemController> StatusItemController::create(Sources sources)
{
    auto controller = std::make_shared<StatusItemController>(PassKey(), std::move(sources));
    controller->setupStatusItems();
    return controller;
}

StatusItemController::StatusItemController(PassKey, Sources sources) : m_sources(std::move(sources)) { }

StatusItemController::~StatusItemController()
{
    // The closures hold the controller weakly, so a change already on its way when this runs finds
    // nothing to update.
    for (const auto& observer : m_modelObservers)
        observer->cancel();
    if (m_defaultsObserver)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(m_defaultsObserver);
}

void StatusItemController::setupStatusItems()
{
    // Observation starts before the first passes, so a change made while the items are being built
    // starts a pass of its own. An observer that could not be made is skipped.
    std::weak_ptr<StatusItemController> weak = weak_from_this();
    if (auto observer = TNQXModelChangeObserver::create(m_sources.models, [weak] {
            if (auto self = weak.lock())
                self->updateActiveApps();
        }))
        m_modelObservers.push_back(std::move(observer));
    if (auto observer = TNQXModelChangeObserver::create(m_sources.quickConfigs, [weak] {
            if (auto self = weak.lock())
                self->updateQuickConfigStatusItem();
        }))
        m_modelObservers.push_back(std::move(observer));
    m_defaultsObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kUserDefaultsDidChangeNotification, nullptr, platform::dispatch::Queue::main(), [weak](const auto&) {
            if (auto self = weak.lock())
                self->userDefaultsDidChange();
        });
    // Source items are made before the quick-config item, which fixes the order in which they
    // enter the bar at launch.
    updateActiveApps();
    updateQuickConfigStatusItem();
}

void StatusItemController::userDefaultsDidChange()
{
    // Only the last change of a burst starts a pass, 200 ms after it.
    const uint64_t generation = ++m_defaultsGeneration;
    std::weak_ptr<StatusItemController> weak = weak_from_this();
    platform::dispatch::Queue::main()->after(std::chrono::milliseconds(int(kDefaultsDebounceSeconds * 1000)), [weak, generation] {
        // Changes at 0, 50 and 100 ms queue three blocks with generations 1, 2 and 3. The blocks
        // due at 200 and 250 ms find the counter at 3 and do nothing; the one due at 300 ms runs
        // the update.
        if (auto self = weak.lock(); self && self->m_defaultsGeneration == generation)
            self->updateQuickConfigStatusItem();
    });
}

void StatusItemController::updateActiveApps()
{
    // Without a list closure the list is empty, so existing source items all count as stale and
    // go.
    const std::vector<std::shared_ptr<TNModelSource>> listed = m_sources.menuBarSources ? m_sources.menuBarSources() : std::vector<std::shared_ptr<TNModelSource>> {};
    // Starts as a copy of everything shown and loses what is still listed. With A and B shown and
    // B and C listed, A is left over, C is made, B is untouched and A is erased. The last loop
    // walks this copy, so erasing from the map does not disturb it, and the copy keeps the dropped
    // buttons alive until the function returns.
    std::unordered_map<const TNModelSource*, SourceItem> stale = m_statusItems;
    for (const auto& source : listed)
        stale.erase(source.get());
    for (const auto& source : listed) {
        // The check also covers a source listed twice: the second time it is found in the map and
        // gets no second item.
        if (!m_statusItems.contains(source.get()))
            m_statusItems.emplace(source.get(), makeSourceItem(source));
    }
    // Made before the stale ones go: an item that moves to another source never leaves a gap in the bar.
    for (const auto& [source, item] : stale)
        m_statusItems.erase(source);
}

StatusItemController::SourceItem StatusItemController::makeSourceItem(const std::shared_ptr<TNModelSource>& source)
{
    SourceItem item;
    // The map is keyed by the source's address. Owning the source here keeps that address from
    // being reused by another source while the entry exists.
    item.source = source;
    item.model = TNQXMenuMeterModel::create(source);
    std::weak_ptr<TNModelSource> weakSource = source;
    item.button = StatusButton::create(true, true,
        [weakSource](bool visible) {
            // Dragged out of the bar, the option goes off for good; the source tells its observers itself.
            if (auto held = weakSource.lock())
                held->setMenuBar(visible);
        },
        source->name(), {item.model}, [](CGFloat) { return std::vector<QXMarkupNode> {menuMeterItemMarkup()}; });
    // A begin callback without an ended callback or a menu makes this a simple action item: a
    // press toggles the mute and leaves no session open.
    item.button->interaction()->setOnExpandedSessionBegin([weakSource] {
        const std::shared_ptr<TNModelSource> held = weakSource.lock();
        if (!held || !muteEnabled(*held))
            return;
        if (const std::shared_ptr<VolumeController> volume = held->volumeController())
            volume->setUserMuted(!volume->muted(), std::nullopt);
    });
    std::weak_ptr<StatusButton> weakButton = item.button;
    // The model gets this handler, so it reaches the button weakly; a text that arrives after the
    // button has gone is dropped.
    auto toolTip = [weakButton](const std::string& text) {
        const std::shared_ptr<StatusButton> button = weakButton.lock();
        const std::shared_ptr<StatusItem> statusItem = button ? button->interaction()->statusItem() : nullptr;
        if (statusItem && statusItem->button())
            statusItem->button()->setToolTip(text);
    };
    item.model->setToolTipHandler(toolTip);
    // The tool tip made while the model was set up had nobody to hear it yet.
    if (item.model->publishedToolTip())
        toolTip(*item.model->publishedToolTip());
    item.model->sync();
    // The tray draws the item from its own copy: each change of what it shows asks for a new one.
    item.trayIconObserver = TNQXModelChangeObserver::create(item.model, [weakButton] {
        const std::shared_ptr<StatusButton> button = weakButton.lock();
        if (button && button->statusItem()->button())
            button->statusItem()->button()->drawingDidChange();
    });
    return item;
}

void StatusItemController::updateQuickConfigStatusItem()
{
    const bool wanted = TNPreferences::shared()->showQuickConfigsInMenuBar.get();
    // Resetting the pointer lets go of the item. This test comes before the check for an existing
    // item, so turning the option off or emptying the group removes an item that is already up.
    if (!wanted || !m_sources.quickConfigs || m_sources.quickConfigs->presets().empty()) {
        m_quickConfigStatusItem.reset();
        return;
    }
    if (m_quickConfigStatusItem)
        return;
    const std::shared_ptr<TNQXQuickConfigStatusItemModel> model = TNQXQuickConfigStatusItemModel::shared();
    auto button = StatusButton::create(true, true,
        [](bool visible) {
            // Dragged out, the option goes off; the defaults change removes the item on the next pass.
            if (!visible)
                (void)TNPreferences::shared()->showQuickConfigsInMenuBar.set(false);
        },
        kQuickConfigsAutosaveName, {model}, [model](CGFloat) { return std::vector<QXMarkupNode> {model->markup()}; });
    const std::shared_ptr<StatusItemInteraction>& interaction = button->interaction();
    // The callback is empty but needed: the interaction uses system sessions for a menu only when
    // a begin callback is set as well.
    interaction->setOnExpandedSessionBegin([] { });
    interaction->setMenu(&quickConfigStatusItemMenu);
    if (const std::shared_ptr<platform::appkit::StatusBarButton>& statusButton = button->statusItem()->button()) {
        std::weak_ptr<StatusItemInteraction> weakInteraction = interaction;
        // The action opens the menu as a press without an event, so the interaction's repeat-click
        // callback is not asked. It reports success even when the interaction has already gone.
        statusButton->setAccessibilityCustomActions(AccessibilityCustomActions {AccessibilityCustomAction::create(kShowQuickConfigsMenuAction, [weakInteraction] {
            if (auto held = weakInteraction.lock())
                held->activatePrimary();
            return true;
        })});
        statusButton->setToolTip(std::string(kQuickConfigsToolTip));
    }
    m_quickConfigStatusItem = std::move(button);
}

// The lookup goes by the object's address, so another source object with the same name finds
// nothing.
std::shared_ptr<StatusButton> StatusItemController::sourceStatusItem(const TNModelSource& source) const
{
    const auto found = m_statusItems.find(&source);
    return found == m_statusItems.end() ? nullptr : found->second.button;
}

std::shared_ptr<TNQXMenuMeterModel> StatusItemController::sourceMeterModel(const TNModelSource& source) const
{
    const auto found = m_statusItems.find(&source);
    return found == m_statusItems.end() ? nullptr : found->second.model;
}

std::shared_ptr<StatusItem> StatusItemController::statusItemFor(const QXModelBase* source) const
{
    // A null pointer or a model of another class casts to null and ends as no item.
    const auto* modelSource = dynamic_cast<const TNModelSource*>(source);
    const std::shared_ptr<StatusButton> button = modelSource ? sourceStatusItem(*modelSource) : nullptr;
    return button ? button->statusItem() : nullptr;
}

std::optional<TNGenieTarget> StatusItemController::genieTarget(const TNModelSource& source) const
{
    const std::shared_ptr<StatusButton> button = sourceStatusItem(source);
    // Every check has to pass before a frame is given; the first that fails returns nothing, so
    // the caller needs to be ready to do without a target.
    if (!source.showInMenuBar() || !button)
        return std::nullopt;
    const std::shared_ptr<StatusItem>& item = button->statusItem();
    if (!item->isVisible() || isHiddenByBartender(*item))
        return std::nullopt;
    const std::optional<CGRect> frame = buttonFrameOnScreen(*item);
    if (!frame || TNStatusItemFrameIsParkedOffscreen(*frame))
        return std::nullopt;
    return TNGenieTarget {*frame, item->button()};
}
