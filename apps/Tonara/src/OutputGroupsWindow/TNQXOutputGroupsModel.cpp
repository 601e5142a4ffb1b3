// TNQXOutputGroupsModel: the model's sources, selection, creation, deletion, icon, discovery and window state.
#include "TNQXOutputGroupsModel.h"

#include <algorithm>

#include "AlertSheets.h"
#include "DeviceList.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "MWConditionalAlertPanel.h"
#include "MWVoiceOver.h"
#include "OutputGroupsOrdering.h"
#include "QXKeyValue.h"
#include "RLYDeviceList.h"
#include "TNBluetooth.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNPreferences.h"
#include "TNQXListItemValue.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "TNQXSymbolBrowserModel.h"
#include "TNVoiceOver.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Queue.h"

using platform::observation::AnyValue;
using platform::observation::NotificationCenter;

namespace {

// Keeps the output groups window in step with the group list, the devices and the state of its
// window. Reports from the list, the device manager, the receivers, Bluetooth and the icon
// notification lead to syncDisplayedGroup, which selects a group if there is none and otherwise
// calls syncGroupDevices. The selection itself lives in the group list; select, createGroup and
// deleteGroup write it there. Window events decide whether the scene counts as active and whether
// discovery runs. Instances come from create(), because install() needs a shared owner before it
// can hand out weak references.
const char* const kSyncSelector = "sync";

// The list expresses "no selection" as a special group, recognised by its uuid; a null pointer
// counts as the same thing.
bool isNone(const std::shared_ptr<TNOutputGroup>& group)
{
    return !group || group->uuid() == TNOutputGroup::none()->uuid();
}

std::string quoted(const std::string& text)
{
    return "“" + text + "”";
}

} // namespace

const std::shared_ptr<TNQXOutputGroupsModel>& TNQXOutputGroupsModel::shared()
{
    // The pointer is allocated once and never freed, so the model's destructor does not run during
    // process exit, when other shared objects may already be gone.
    static const auto& model = *new std::shared_ptr<TNQXOutputGroupsModel>(create(TNOutputGroupList::shared()));
    return model;
}

std::shared_ptr<TNQXOutputGroupsModel> TNQXOutputGroupsModel::create(std::shared_ptr<TNOutputGroupList> list)
{
    // Two steps, because install() uses shared_from_this(), which does not work until a shared_ptr
    // owns the object.
    auto model = std::make_shared<TNQXOutputGroupsModel>(PassKey(), std::move(list));
    model->install();
    return model;
}

TNQXOutputGroupsModel::TNQXOutputGroupsModel(PassKey, std::shared_ptr<TNOutputGroupList> list)
    : m_groupList(std::move(list)), m_symbolBrowser(TNQXSymbolBrowserModel::create())
{
    registerKeys();
}

TNQXOutputGroupsModel::~TNQXOutputGroupsModel()
{
    // Undoes the registrations made by install() and followDisplayedGroup(). The followed group is
    // held weakly and may have gone first.
    m_groupList->removeObserver(*this);
    if (const GroupPtr followed = m_followedGroup.lock())
        followed->removeObserver(*this);
}

std::weak_ptr<TNQXOutputGroupsModel> TNQXOutputGroupsModel::weakSelf()
{
    return std::static_pointer_cast<TNQXOutputGroupsModel>(shared_from_this());
}

void TNQXOutputGroupsModel::install()
{
    // The model owns the browser and the subscriptions that keep these closures, so a strong
    // capture would form a cycle and the model would never be destroyed.
    std::weak_ptr<TNQXOutputGroupsModel> weak = weakSelf();
    m_symbolBrowser->setSuperModel(shared_from_this());
    m_symbolBrowser->onChoose = [weak](std::optional<std::string> symbol) {
        if (auto self = weak.lock())
            self->chooseIcon(std::move(symbol));
    };
    m_groupList->addChangeObserver(*this);
    // objectWillChange reports before the new value is in place. Queueing the sync on the main
    // queue lets it read the state after the change.
    const auto syncLater = [weak] {
        platform::dispatch::Queue::main()->async([weak] {
            if (auto self = weak.lock())
                self->syncDisplayedGroup();
        });
    };
    m_cancellables.push_back(objectWillChange(*HDXDeviceManager::sharedDeviceManager()).publisher().sink([syncLater](const auto&) {
        syncLater();
    }));
    m_receiverObservation = RLYDeviceList::shared()->observeAvailableDevices([] { }, [syncLater](const RLYDeviceSet&) {
        syncLater();
    });
    m_notificationObservers.push_back(NotificationCenter::defaultCenter().addObserver(
        TNBluetoothAdvertisingDevicesDidChange, nullptr, platform::dispatch::Queue::main(), [weak](const auto&) {
            if (auto self = weak.lock())
                self->syncDisplayedGroup();
        }));
    m_notificationObservers.push_back(
        NotificationCenter::defaultCenter().addObserver(TNDeviceIconDidChangeNotification, nullptr, nullptr, [weak](const auto&) {
            if (auto self = weak.lock())
                self->syncDisplayedGroup();
        }));
    // Gives the model a selected group from the start, if the list has one, instead of waiting for
    // the first change.
    syncDisplayedGroup();
}

namespace {

// A model's array of `Item`s, bound as a list's items, read as the items the list takes.
template<typename Item>
void registerListItems()
{
    QXRegisterPlistConversion(typeid(std::vector<std::shared_ptr<Item>>), [](const platform::observation::AnyValue& value) {
        // Stays empty when the value holds another type, so the conversion declines it. An empty
        // vector still converts, to an empty array.
        std::optional<platform::foundation::Value> items;
        if (const auto* models = value.get<std::vector<std::shared_ptr<Item>>>()) {
            platform::foundation::Array array;
            for (const auto& model : *models)
                array.append(platform::foundation::Value(std::make_shared<TNQXListItemValue>(model)));
            items = platform::foundation::Value(std::move(array));
        }
        return items;
    });
}

} // namespace

// Runs for each model, but the function statics limit the type-wide registrations to once per
// process. The keys below belong to the instance, which is why their closures capture this.
void TNQXOutputGroupsModel::registerKeys()
{
    // The header binds "selectedGroup.name" and "selectedGroup.editingName", read and written through the group.
    [[maybe_unused]] static const bool throughGroup = (QXRegisterKeyPathOwner<TNOutputGroup>(), true);
    // The two lists take their rows as list items.
    [[maybe_unused]] static const bool listed = [] {
        registerListItems<TNOutputGroup>();
        registerListItems<TNQXOutputGroupDeviceModel>();
        return true;
    }();
    setRegisteringClass("TNQXOutputGroupsModel");
    registerKey("groupItems", [this] { return AnyValue(groupItems()); });
    registerKey("deviceItems", [this] { return AnyValue(deviceItems()); });
    registerKey("selectedGroup", [this] { return AnyValue(selectedGroup()); });
    registerKey("hasGroup", [this] { return AnyValue(hasGroup()); });
    registerKey("removeGroupDisabled", [this] { return AnyValue(removeGroupDisabled()); });
    registerKey("selectedGroupIconValue", [this] { return AnyValue(selectedGroupIconValue()); }, [this](const AnyValue& value) {
        // A setter reports whether the value had the expected type; a value of another type
        // changes nothing and returns false.
        const std::string* written = value.get<std::string>();
        if (written)
            setSelectedGroupIconValue(*written);
        return written != nullptr;
    });
    registerKey("selectedGroupIconImage", [this] { return AnyValue(selectedGroupIconImage()); });
    registerKey("symbolPickerPresented", [this] { return AnyValue(symbolPickerPresented()); }, [this](const AnyValue& value) {
        const bool* written = value.get<bool>();
        if (written)
            setSymbolPickerPresented(*written);
        return written != nullptr;
    });
    registerKey("symbolBrowser", [this] { return AnyValue(m_symbolBrowser); });
    registerKey("axGroupDetailsLabel", [this] { return AnyValue(axGroupDetailsLabel()); });
    registerKey("removeGroupLabel", [this] { return AnyValue(removeGroupLabel()); });
    registerKey("deviceSelectionLabel", [this] { return AnyValue(deviceSelectionLabel()); });
    registerKey("groupIconLabel", [this] { return AnyValue(groupIconLabel()); });
    registerKey("qxAnimatesItemChange", [this] { return AnyValue(qxAnimatesItemChange()); });
}

const std::vector<std::string>& TNQXOutputGroupsModel::groupIconNames()
{
    static const auto& names = *new const std::vector<std::string>([] {
        std::vector<std::string> names = TNQXSymbolBrowserModel::suggestedSymbols();
        names.push_back(kDefaultIconName);
        // The default icon may already be among the suggestions. Sorting puts equal names side by
        // side, which std::unique needs in order to drop the repeat.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }());
    return names;
}

std::vector<TNQXOutputGroupsModel::GroupPtr> TNQXOutputGroupsModel::groupItems() const
{
    // Sorts a copy, so the rows appear by name while the list keeps its own order. An index into
    // this result is therefore not an index into m_groupList->groups().
    std::vector<GroupPtr> groups = m_groupList->groups();
    sortGroupsByName(groups);
    return groups;
}

TNQXOutputGroupsModel::GroupPtr TNQXOutputGroupsModel::selectedGroup() const
{
    // Callers get null instead of the list's "none" group, so a plain pointer test tells whether
    // something is selected.
    GroupPtr group = m_groupList->selectedGroup();
    return isNone(group) ? nullptr : group;
}

std::string TNQXOutputGroupsModel::selectedGroupIconValue() const
{
    const GroupPtr group = selectedGroup();
    if (!group || !group->device())
        return "";
    // An icon name that is missing or empty falls back to the device's default symbol, and to an
    // empty string if it has none.
    if (std::optional<std::string> icon = group->device()->deviceIconName(); icon && !icon->empty())
        return *icon;
    return defaultSymbolName(*group->device()).value_or("");
}

void TNQXOutputGroupsModel::setSelectedGroupIconValue(std::string name)
{
    const GroupPtr group = selectedGroup();
    if (!group || !group->device())
        return;
    // An empty name asks for the default: chooseIcon(nullopt) arrives here as "" and the device's
    // default symbol is written, or kDefaultIconName when the device has none.
    if (name.empty())
        name = defaultSymbolName(*group->device()).value_or(kDefaultIconName);
    group->device()->setDeviceIconName(std::move(name));
}

std::optional<platform::graphics::Image> TNQXOutputGroupsModel::selectedGroupIconImage() const
{
    const GroupPtr group = selectedGroup();
    if (!group || !group->device())
        return std::nullopt;
    return templateIcon(*group->device(), CGSizeMake(20, 16));
}

void TNQXOutputGroupsModel::setSymbolPickerPresented(bool presented)
{
    // Read before the set below overwrites it, so that setting the same value again does not open
    // or reset the browser a second time.
    const bool old = m_symbolPickerPresented.get();
    m_symbolPickerPresented.set(presented, *this);
    // The browser reveals the current symbol as it opens and resets as it closes.
    if (presented != old)
        m_symbolBrowser->setPresented(presented);
}

void TNQXOutputGroupsModel::chooseIcon(std::optional<std::string> symbol)
{
    setSelectedGroupIconValue(symbol.value_or(""));
    setSymbolPickerPresented(false);
}

std::string TNQXOutputGroupsModel::axGroupDetailsLabel() const
{
    const GroupPtr group = selectedGroup();
    return group ? quoted(group->name()) + " output group details" : "Output group details";
}

std::string TNQXOutputGroupsModel::removeGroupLabel() const
{
    const GroupPtr group = selectedGroup();
    return group ? "Remove " + quoted(group->name()) + " Group" : "Remove Group";
}

std::string TNQXOutputGroupsModel::deviceSelectionLabel() const
{
    const GroupPtr group = selectedGroup();
    return quoted(group ? group->name() : "") + " device selection";
}

std::string TNQXOutputGroupsModel::groupIconLabel() const
{
    const GroupPtr group = selectedGroup();
    return quoted(group ? group->name() : "") + " icon";
}

// Moves the observation from the old group to the new one, so one group at a time is followed.
// Returning early for the same group avoids registering twice.
void TNQXOutputGroupsModel::followDisplayedGroup(const GroupPtr& group)
{
    const GroupPtr followed = m_followedGroup.lock();
    if (followed == group)
        return;
    if (followed)
        followed->removeObserver(*this);
    m_followedGroup = group;
    if (group)
        group->addChangeObserver(*this);
}

void TNQXOutputGroupsModel::modelDidChange(QXModelBase& model)
{
    // The header binds through "selectedGroup": a change of the displayed group is one of this model's.
    if (const GroupPtr followed = m_followedGroup.lock(); followed && &model == followed.get()) {
        modelChanged();
        return;
    }
    // Only the group list is left to handle here; a late report from a group no longer followed is
    // ignored.
    if (&model != m_groupList.get())
        return;
    std::weak_ptr<TNQXOutputGroupsModel> weak = weakSelf();
    // Calls under the same selector are coalesced, so a burst of list changes need not cause a
    // sync for each one.
    coalescePerformSelector(kSyncSelector, 0, [weak] {
        if (auto self = weak.lock())
            self->sync();
    });
}

void TNQXOutputGroupsModel::sync()
{
    syncDisplayedGroup();
}

void TNQXOutputGroupsModel::syncDisplayedGroup()
{
    if (!hasGroup()) {
        // Takes the first group in the list's own order, which need not be the first row shown.
        // select() ends in syncGroupDevices itself, hence the return; with no groups at all the
        // call below still runs.
        const std::vector<GroupPtr> groups = m_groupList->groups();
        if (!groups.empty()) {
            select(groups.front());
            return;
        }
    }
    syncGroupDevices(false);
}

// Null and the "none" group both clear the selection. Choosing the group that is already selected
// returns early, so it neither ends a name edit in progress nor syncs again.
void TNQXOutputGroupsModel::select(const GroupPtr& group)
{
    const GroupPtr current = selectedGroup();
    const GroupPtr next = isNone(group) ? nullptr : group;
    if (!current && !next)
        return;
    if (current && current == next)
        return;
    // Ends the name edit while the outgoing group is still the selected one, before the header's
    // "selectedGroup" bindings lead to another group.
    if (current)
        current->setEditingName(false);
    m_groupList->setSelectedGroup(next ? next : TNOutputGroup::none());
    syncGroupDevices(false);
}

void TNQXOutputGroupsModel::createGroup()
{
    const GroupPtr previous = selectedGroup();
    // Has to be read before select(), which clears the previous group's editingName; read
    // afterwards it would be false and the deferred path below would not be taken.
    const bool wasEditing = previous && previous->editingName();
    const GroupPtr group = m_groupList->createGroup(kNewGroupName);
    select(group);
    if (!wasEditing) {
        group->setEditingName(true);
        return;
    }
    // The name field is still editing the previous group: it closes that edit first, which would otherwise carry
    // its text over to this group, and opens on this one a turn later.
    std::weak_ptr<TNOutputGroup> weak = group;
    platform::dispatch::Queue::main()->async([weak] {
        if (const GroupPtr created = weak.lock())
            created->setEditingName(true);
    });
}

void TNQXOutputGroupsModel::deleteSelectedGroup()
{
    const GroupPtr group = selectedGroup();
    // The flag keeps a second request from putting up another sheet while the first is unanswered.
    if (!group || m_isConfirmingDelete)
        return;
    auto panel = MWCreateConditionalAlertPanel(kDeleteAlertIdentifier,
        "Are you sure you want to delete the group " + quoted(group->name()) + "?", "", "Delete Group", "Cancel");
    // Without a visible groups window the question is attached to the key window instead.
    std::shared_ptr<Window> host = outputGroupsWindow ? outputGroupsWindow() : nullptr;
    if (!host || !host->isVisible())
        host = platform::appkit::keyWindow();
    m_isConfirmingDelete = true;
    // presentAlertSheet marks the delete button destructive and finds the deepest sheet to hang on.
    const std::shared_ptr<Window> target = presentAlertSheet(host, panel->alert());
    const std::optional<TNVoiceOverFocusRestorer> focus = makeVoiceOverFocusRestorer();
    std::weak_ptr<TNQXOutputGroupsModel> weak = weakSelf();
    std::weak_ptr<TNOutputGroup> asked = group;
    // The handler holds the panel, keeping it alive until the answer, but holds the model and the
    // group weakly, since either may go while the sheet is open.
    panel->beginSheetModalForWindow(target, [weak, asked, panel, focus](int response, bool) {
        // Comes before the check on the model, so VoiceOver focus returns even when the model has
        // gone.
        if (focus)
            (*focus)();
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared whatever the answer was; otherwise a cancelled sheet would block later
        // deletions.
        self->m_isConfirmingDelete = false;
        // The group may have been removed while the sheet was open, so it must still exist and
        // still be in the list before it is deleted.
        const GroupPtr still = asked.lock();
        if (response == platform::appkit::Alert::kFirstButtonReturn && still && self->m_groupList->containsGroup(*still))
            self->deleteGroup(still);
    });
}

void TNQXOutputGroupsModel::deleteGroup(const GroupPtr& group)
{
    // The position is taken from the sorted rows before the removal, because it decides which
    // neighbour is selected afterwards.
    std::vector<GroupPtr> sorted = groupItems();
    const auto at = std::find_if(sorted.begin(), sorted.end(), [&](const GroupPtr& each) { return each->uuid() == group->uuid(); });
    const size_t index = at == sorted.end() ? 0 : size_t(at - sorted.begin());
    // Removes from the list's own order, not from the sorted copy, so deleting a group does not
    // reorder the ones that stay.
    std::vector<GroupPtr> remaining = m_groupList->groups();
    std::erase_if(remaining, [&](const GroupPtr& each) { return each->uuid() == group->uuid(); });
    {
        // The scope releases the list's lock before select() below writes to the list again.
        std::lock_guard guard(m_groupList->lock());
        m_groupList->setGroups(std::move(remaining), true);
    }
    std::erase_if(sorted, [&](const GroupPtr& each) { return each->uuid() == group->uuid(); });
    // The row that moves into the gap is selected, or the new last one. From A, B, C, deleting B
    // (index 1) selects C; deleting C gives min(2, 1) = 1 and selects B. Deleting the only group
    // clears the selection.
    select(sorted.empty() ? nullptr : sorted[std::min(index, sorted.size() - 1)]);
}

void TNQXOutputGroupsModel::beginVisibleDiscovery()
{
    // Window reports can repeat the same state. The flag pairs each start of browsing with one
    // stop, however many reports arrive.
    if (m_discoveryActive)
        return;
    m_discoveryActive = true;
    RLYDeviceList::shared()->startBrowsing();
    TNBluetooth::shared()->beginVisibleDiscovery();
    syncDisplayedGroup();
}

void TNQXOutputGroupsModel::endVisibleDiscovery()
{
    if (!m_discoveryActive)
        return;
    m_discoveryActive = false;
    RLYDeviceList::shared()->stopBrowsing();
    TNBluetooth::shared()->endVisibleDiscovery();
}

// The visibility is taken at the time of the call, while the work runs later on the main actor.
// The lambda receives its state as parameters, not captures, because parameters live in the
// coroutine's frame and captures would belong to a closure that may be gone when it resumes.
void TNQXOutputGroupsModel::windowStateDidChange(const std::shared_ptr<Window>& window, bool isVisible, bool appIsActive)
{
    (void)platform::concurrency::runTask(
        [](std::weak_ptr<TNQXOutputGroupsModel> weak, std::weak_ptr<Window> weakWindow, bool visible,
            bool visibleAndActive) -> platform::concurrency::Async<void> {
            co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
            auto self = weak.lock();
            if (!self)
                co_return;
            // Set before isSceneActive() is called below, as that returns false at once while this
            // is false.
            self->m_windowActive = visibleAndActive;
            // Starts as true so that a window being hidden is not taken for one that has just
            // appeared in the test below.
            bool wasVisible = true;
            bool active = false;
            const std::shared_ptr<Window> shown = weakWindow.lock();
            if (visible) {
                wasVisible = self->m_windowVisible;
                self->m_windowVisible = true;
                active = shown && self->isSceneActive(*shown);
            } else {
                self->m_windowVisible = false;
            }
            // The new state is stored only now because isSceneActive() consults the previous
            // m_sceneActive when a menu is key.
            const bool oldScene = self->m_sceneActive;
            self->m_sceneActive = active;
            // Syncs when the window has just appeared or the scene has stopped being active.
            // Hiding an active window counts as the second case: wasVisible stays true, oldScene
            // is true and active is false.
            if (!wasVisible || (oldScene && !active))
                self->syncGroupDevices(true);
            if (visibleAndActive)
                self->beginVisibleDiscovery();
            else
                self->endVisibleDiscovery();
        },
        weakSelf(), std::weak_ptr<Window>(window), isVisible, isVisible && appIsActive);
}

// A change of key window can alter visibility and scene state, but m_windowActive and discovery
// are left to windowStateDidChange.
void TNQXOutputGroupsModel::windowKeyStateDidChange(const std::shared_ptr<Window>& window)
{
    (void)platform::concurrency::runTask(
        [](std::weak_ptr<TNQXOutputGroupsModel> weak, std::weak_ptr<Window> weakWindow) -> platform::concurrency::Async<void> {
            co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
            auto self = weak.lock();
            const std::shared_ptr<Window> shown = weakWindow.lock();
            if (!self)
                co_return;
            const bool oldScene = self->m_sceneActive;
            // A window destroyed before the task ran is treated like a hidden one.
            if (shown && shown->isVisible()) {
                const bool wasVisible = self->m_windowVisible;
                self->m_windowVisible = true;
                self->m_sceneActive = self->isSceneActive(*shown);
                if (!wasVisible || (oldScene && !self->m_sceneActive))
                    self->syncGroupDevices(true);
            } else {
                self->m_windowVisible = false;
                self->m_sceneActive = false;
                // Only a scene that was active has something to settle; repeated reports for a
                // hidden window do nothing more.
                if (oldScene)
                    self->syncGroupDevices(true);
            }
        },
        weakSelf(), std::weak_ptr<Window>(window));
}

// The order of the tests matters: an inactive window rules everything else out, VoiceOver then
// counts as active wherever the key window is, and an attached sheet makes the scene inactive
// before the key window is looked at.
bool TNQXOutputGroupsModel::isSceneActive(const Window& window) const
{
    if (!m_windowActive)
        return false;
    if (MWIsVoiceOverActive())
        return true;
    if (window.attachedSheet())
        return false;
    const std::shared_ptr<Window> key = platform::appkit::keyWindow();
    if (!key)
        return false;
    if (key.get() == &window)
        return true;
    // A menu opened from the window takes the key window without leaving the window's scene.
    const std::string description = key->className();
    // A menu only prolongs a scene that was already active; it cannot start one. It is recognised
    // by a class name containing both "NS" and "Menu".
    if (m_sceneActive && description.find("NS") != std::string::npos && description.find("Menu") != std::string::npos)
        return true;
    // Follows the parents all the way up, so a child of a child window also keeps the scene active
    // when it is key.
    for (std::shared_ptr<Window> parent = key->parentWindow(); parent; parent = parent->parentWindow()) {
        if (parent.get() == &window)
            return true;
    }
    return false;
}
