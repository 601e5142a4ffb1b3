// TNQXPriorityDeviceModel: the rows of the shown pane, pane and switch changes, drags, forgetting, the delete key.
#include "TNQXPriorityDeviceModel.h"

#include <algorithm>
#include <unordered_set>

#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "PreferredDeviceOrderStore.h"
#include "QXListReorder.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "ReorderAnnouncements.h"
#include "SystemDevicePicks.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXPriorityDeviceRowModel.h"
#include "TNVoiceOver.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"

using Pane = PriorityDeviceSheetPane;
using DevicePtr = std::shared_ptr<HDXDevice>;
using Devices = std::vector<DevicePtr>;

namespace {

// Shift, Control and Option refuse the delete key; Command does not.
constexpr platform::appkit::EventModifierFlags kRefusingModifiers = platform::appkit::kEventModifierFlagShift
    | platform::appkit::kEventModifierFlagControl | platform::appkit::kEventModifierFlagOption;
// The build fails if the three flags stop adding up to this mask, which handleDeleteKey tests key
// events against.
static_assert(kRefusingModifiers == 0xe0000);
constexpr int kAnnouncementPriority = 90;
constexpr double kAnnouncementDelay = 0.1;

std::string paneWords(Pane pane)
{
    // Sound effects get their own wording here; the other panes use their stored description. The
    // titles below put "default " before it for those panes alone.
    return pane == Pane::soundEffects ? "sound effects" : std::string(priorityPaneDescription(pane));
}

std::vector<std::string> references(const Devices& devices)
{
    // Comparing these strings shows whether two lists hold the same devices in the same order,
    // without relying on the device objects being the same.
    std::vector<std::string> made;
    for (const DevicePtr& device : devices)
        made.push_back(device->reference().string());
    return made;
}

} // namespace

const std::shared_ptr<TNQXPriorityDeviceModel>& TNQXPriorityDeviceModel::shared()
{
    // The pointer is created on first use and is never deleted, so the model is not torn down with
    // the other statics when the process exits.
    static auto* const model = new std::shared_ptr<TNQXPriorityDeviceModel>(create());
    return *model;
}

std::shared_ptr<TNQXPriorityDeviceModel> TNQXPriorityDeviceModel::create()
{
    // The PassKey argument lets make_shared reach the constructor while steering callers through
    // create(), which also registers the scope.
    auto model = std::make_shared<TNQXPriorityDeviceModel>(PassKey());
    QXScope::registerScopeForRoot(*model);
    return model;
}

TNQXPriorityDeviceModel::TNQXPriorityDeviceModel(PassKey)
{
    using platform::observation::AnyValue;
    setRegisteringClass("TNQXPriorityDeviceModel");
    registerKey("pane", [this] { return AnyValue(int64_t(rawValue(pane()))); },
        [this](const AnyValue& value) {
            // A value of another type, or a number that is no pane, leaves the pane alone and
            // returns false, so the caller can tell that it was refused.
            const int64_t* raw = value.get<int64_t>();
            const std::optional<Pane> chosen = raw ? priorityPaneFromRawValue(int(*raw)) : std::nullopt;
            if (chosen)
                setPane(*chosen);
            return chosen.has_value();
        },
        false);
    // Keys with nullptr in the setter's place can be read but not set through the registry; `pane`
    // and `sortingEnabled` are the two with a setter.
    registerKey("outputPaneSelected", [this] { return AnyValue(outputPaneSelected()); }, nullptr, false);
    registerKey("inputPaneSelected", [this] { return AnyValue(inputPaneSelected()); }, nullptr, false);
    registerKey("effectsPaneSelected", [this] { return AnyValue(effectsPaneSelected()); }, nullptr, false);
    registerKey("sortingEnabled", [this] { return AnyValue(sortingEnabled()); },
        [this](const AnyValue& value) {
            const bool* enabled = value.get<bool>();
            if (enabled)
                setSortingEnabled(*enabled);
            return enabled != nullptr;
        },
        false);
    // The rows are copied into a vector of base pointers, so a reader gets a snapshot that later
    // syncs don't alter.
    registerKey("deviceItems", [this] { return AnyValue(std::vector<std::shared_ptr<QXModelBase>>(m_deviceItems.begin(), m_deviceItems.end())); },
        nullptr, false);
    registerKey("deviceItemsEmpty", [this] { return AnyValue(deviceItemsEmpty()); }, nullptr, false);
}

void TNQXPriorityDeviceModel::setPane(Pane pane)
{
    const Pane before = m_pane.get();
    m_pane.set(pane, *this);
    // While sync() publishes the stored pane, a binding may write it back through here. Stopping
    // then keeps that echo from storing the preference and scheduling another sync.
    if (m_syncing || pane == before)
        return;
    // The preference is stored before the sync is scheduled, because sync() takes the pane from
    // the preferences and would otherwise put the old one back.
    TNPreferences::shared()->setPriorityDeviceSheetPane(pane);
    scheduleSync();
}

void TNQXPriorityDeviceModel::choosePane(Pane pane)
{
    // setPane does nothing for the pane already shown, so choosing it again refreshes the rows
    // directly.
    if (pane == m_pane.get())
        sync();
    else
        setPane(pane);
}

void TNQXPriorityDeviceModel::setSortingEnabled(bool enabled)
{
    const bool before = m_sortingEnabled.get();
    m_sortingEnabled.set(enabled, *this);
    if (m_syncing || enabled == before)
        return;
    // The switch is stored for the pane now shown, so each pane keeps its own setting, which
    // sync() reads back.
    setPriorityOrderingEnabled(m_pane.get(), enabled);
    scheduleSync();
}

void TNQXPriorityDeviceModel::scheduleSync()
{
    // A new request replaces the one still waiting, so a burst of changes leads to one sync,
    // kSyncDelay after the last of them.
    if (m_pendingSync)
        m_pendingSync->cancel();
    std::weak_ptr<TNQXPriorityDeviceModel> weak = std::static_pointer_cast<TNQXPriorityDeviceModel>(shared_from_this());
    m_pendingSync = platform::dispatch::WorkItem::create([weak] {
        if (auto self = weak.lock()) {
            // The finished item is let go before the sync, so a request made during it starts
            // afresh instead of cancelling the item that is running.
            self->m_pendingSync = nullptr;
            self->sync();
        }
    });
    platform::dispatch::Queue::main()->after(platform::dispatch::durationFromSeconds(kSyncDelay), m_pendingSync);
}

void TNQXPriorityDeviceModel::sync()
{
    // Publishing values and rows can call back into this model; a nested call returns here, so the
    // rows aren't rebuilt halfway through.
    if (m_syncing)
        return;
    m_syncing = true;
    // Seeding comes before the reads below, so that an empty priority list can be filled before
    // its order is used.
    seedPriorityListsIfEmpty(*HDXDeviceManager::sharedDeviceManager());

    const Pane shown = TNPreferences::shared()->priorityDeviceSheetPane();
    const bool ordering = isPriorityOrderingEnabled(shown);
    const Devices candidates = priorityCandidates(shown);
    Devices devices;
    // With ordering on, stored devices come first in their stored order, then the remaining
    // candidates. A stored list A, B, C with candidates C, A, D shows A, C, D: B is not offered,
    // and D is not listed yet.
    if (ordering) {
        const std::unordered_set<const HDXDevice*> offered = [&] {
            std::unordered_set<const HDXDevice*> made;
            for (const DevicePtr& device : candidates)
                made.insert(device.get());
            return made;
        }();
        std::unordered_set<const HDXDevice*> listed;
        for (const DevicePtr& device : storedPriorityList(shown)) {
            // The insert runs only for an offered device, and its result is false for a repeat, so
            // a device stored twice gets one row.
            if (offered.contains(device.get()) && listed.insert(device.get()).second)
                devices.push_back(device);
        }
        for (const DevicePtr& device : candidates) {
            if (!listed.contains(device.get()))
                devices.push_back(device);
        }
    } else {
        devices = candidates;
    }

    m_pane.set(shown, *this);
    m_sortingEnabled.set(ordering, *this);

    Rows rows;
    rows.reserve(devices.size());
    const std::shared_ptr<QXModelBase> self = shared_from_this();
    for (size_t index = 0; index < devices.size(); ++index) {
        const DevicePtr& device = devices[index];
        // The reference points into the map, so a row created below is kept there. Later syncs
        // reuse the row for the same device reference, and it remains the same object while its
        // contents and position change.
        std::shared_ptr<TNQXPriorityDeviceRowModel>& row = m_rows[device->reference().string()];
        if (!row)
            row = TNQXPriorityDeviceRowModel::createWithDevice(device);
        row->setSuperModel(self);
        row->syncFrom(device, shown);
        // Positions count from 1, so the first of three rows is 1 of 3.
        row->setListPosition(int64_t(index) + 1);
        row->setListCount(int64_t(devices.size()));
        rows.push_back(row);
    }

    // Changes animate only when the last list was for this same pane; switching panes, or the
    // first sync, replaces the rows without animation. The comparison must come before the next
    // line overwrites the remembered pane.
    m_animatesItemChange = m_deviceItemsPane && *m_deviceItemsPane == shown;
    m_deviceItemsPane = shown;
    m_deviceItems = std::move(rows);

    if (std::shared_ptr<QXSelection> chosen = selection()) {
        std::unordered_set<std::string> present;
        for (const auto& row : m_deviceItems)
            present.insert(row->uid());
        // The selected identifiers are copied first, since removeUID changes the selection while
        // the loop runs.
        const std::vector<std::string> selected = chosen->selectedUIDs();
        for (const std::string& uid : selected) {
            if (!present.contains(uid))
                chosen->removeUID(uid);
        }
    }
    // Listeners are told once the rows and the selection agree. The flag is still set at this
    // point, so setters they call don't store anything.
    modelChanged();
    m_syncing = false;
}

void TNQXPriorityDeviceModel::renumberRows()
{
    for (size_t index = 0; index < m_deviceItems.size(); ++index) {
        m_deviceItems[index]->setListPosition(int64_t(index) + 1);
        m_deviceItems[index]->setListCount(int64_t(m_deviceItems.size()));
    }
}

void TNQXPriorityDeviceModel::forget(const std::shared_ptr<TNQXPriorityDeviceRowModel>& row)
{
    if (row) {
        if (DevicePtr device = row->device())
            forgetPriorityDevice(device);
    }
    // The sync runs even for a null row or one whose device is gone, which brings the list up to
    // date.
    sync();
}

bool TNQXPriorityDeviceModel::forgetSelected()
{
    const std::shared_ptr<QXSelection> chosen = selection();
    Devices forgotten;
    std::vector<std::string> names;
    for (const auto& row : m_deviceItems) {
        if (!chosen || !chosen->isSelectedUID(row->uid()))
            continue;
        DevicePtr device = row->device();
        // A reachable device is left in the list even when selected, so a mixed selection forgets
        // just the unreachable ones.
        if (!device || tnIsReachable(*device))
            continue;
        // The name is taken before the next line moves the device away, and before it is
        // forgotten, because the announcement at the end needs it.
        names.push_back(device->displayName());
        forgotten.push_back(std::move(device));
    }
    if (forgotten.empty())
        return false;
    // Forgetting waits until the loop over the rows is done, and one sync follows for the whole
    // batch, as sync() replaces m_deviceItems.
    for (const DevicePtr& device : forgotten)
        forgetPriorityDevice(device);
    sync();
    TNAnnounceForVoiceOver("Forgot " + joinedInUserLanguage(names), kAnnouncementPriority, kAnnouncementDelay);
    return true;
}

bool TNQXPriorityDeviceModel::handleDeleteKey(const platform::appkit::Event& event, platform::appkit::Window& window)
{
    if (event.keyCode != platform::appkit::kVK_Delete && event.keyCode != platform::appkit::kVK_ForwardDelete)
        return false;
    // The key is left to others, by returning false, while a sheet is open on the window or a text
    // view has the focus, where Delete edits text.
    if (window.attachedSheet())
        return false;
    if (std::dynamic_pointer_cast<platform::appkit::TextView>(window.firstResponder()))
        return false;
    if (event.modifierFlags & kRefusingModifiers)
        return false;
    // When nothing selected can be forgotten this is false too, so the key press counts as
    // unhandled.
    return forgetSelected();
}

void TNQXPriorityDeviceModel::close()
{
    const std::shared_ptr<TNQXDevicesWindowModel>& window = TNQXDevicesWindowModel::shared();
    window->setPriorityDeviceSheetPresented(false);
    window->modelChanged();
}

std::string TNQXPriorityDeviceModel::listTitle() const
{
    const Pane shown = pane();
    return "Preferred " + std::string(shown == Pane::soundEffects ? "" : "default ") + paneWords(shown) + " device list";
}

std::string TNQXPriorityDeviceModel::emptyStateText() const
{
    const Pane shown = pane();
    return "No audio " + std::string(shown == Pane::soundEffects ? "" : "default ") + paneWords(shown) + " devices found";
}

std::string TNQXPriorityDeviceModel::switchTitle() const
{
    return "Adjust " + paneWords(pane()) + " based on preferred device order";
}

std::string TNQXPriorityDeviceModel::explanation() const
{
    switch (pane()) {
    case Pane::input:
        return "When enabled, Tonara will automatically set the system\u2019s default input to the first available device from the list below.";
    case Pane::soundEffects:
        return "When enabled, Tonara will automatically set the system's sound effects to play via the first available device from the list below.";
    case Pane::output:
        // Output leaves the switch for the return below, which also gives the function a result
        // for any value without a case.
        break;
    }
    return "When enabled, Tonara will automatically set the system\u2019s default output to the first available device from the list below.";
}

std::vector<std::shared_ptr<QXModelBase>> TNQXPriorityDeviceModel::qxSelectionOrderForList(const std::optional<std::string>&) const
{
    // The rows are given in display order, the same for whichever list is asked about.
    return {m_deviceItems.begin(), m_deviceItems.end()};
}

void TNQXPriorityDeviceModel::qxMoveForDrop(
    const std::vector<std::shared_ptr<QXModelBase>>& items, const std::shared_ptr<QXModelBase>&, long index, const std::optional<std::string>&)
{
    if (m_syncing)
        return;
    const std::vector<std::shared_ptr<QXModelBase>> before(m_deviceItems.begin(), m_deviceItems.end());
    const std::vector<std::shared_ptr<QXModelBase>> after = reorderedMovingObjects(before, items, index);
    // Dropping rows back where they were ends here, with no redraw and no write. This form of
    // std::equal also compares the lengths.
    if (std::equal(before.begin(), before.end(), after.begin(), after.end(),
            [](const auto& a, const auto& b) { return a->uid() == b->uid(); }))
        return;

    // The move happens within the pane already shown, so it animates; the flag has to be set
    // before modelChanged tells the listeners.
    m_animatesItemChange = true;
    Rows rows;
    for (const std::shared_ptr<QXModelBase>& item : after) {
        if (auto row = std::dynamic_pointer_cast<TNQXPriorityDeviceRowModel>(item))
            rows.push_back(std::move(row));
    }
    m_deviceItems = std::move(rows);
    modelChanged();
    renumberRows();

    Devices devices;
    for (const auto& row : m_deviceItems) {
        if (DevicePtr device = row->device())
            devices.push_back(std::move(device));
    }
    if (devices.empty())
        return;
    const Pane shown = pane();
    // If the stored list already has this order, writing it again is skipped, and the pick erased
    // below stays.
    if (references(devices) == references(storedPriorityList(shown)))
        return;
    // The flag makes a sync() set off by these writes return at once, so the rows aren't rebuilt
    // from a half-written order.
    m_syncing = true;
    writePriorityOrder(devices, shown);
    storePriorityList(devices, shown);
    systemDevicePicks().erase(PriorityDeviceKey {priorityRole(shown), nullptr});
    m_syncing = false;
}
