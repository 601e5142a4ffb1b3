// TNQXDevicesWindowModel: construction, sync, the sidebar, the selection and its fallbacks, hiding.
#include "TNQXDevicesWindowModel.h"

#include <algorithm>

#include "DeviceList.h"
#include "DeviceWindowSelection.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice+TNDevicesWindow.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "MWConditionalAlert.h"
#include "MWVoiceOver.h"
#include "OrderingRules.h"
#include "QXKeyValue.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "RLYDeviceList.h"
#include "RLYNetworkDevice.h"
#include "SystemDefaultChanges.h"
#include "TNBluetooth.h"
#include "TNPreferences.h"
#include "TNQXDeviceRowModel.h"
#include "TNQXDeviceSectionModel.h"
#include "TNQXPriorityDeviceModel.h"
#include "TNQXSymbolBrowserModel.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

using SectionKind = TNQXDeviceSectionModel::Kind;

namespace {

// toggleHidden() and toggleAirplayVisibility() go on only when their alert answers with this
// value; any other answer leaves devices and preferences untouched.
constexpr int kFirstButton = 1000;

// The key window is preferred and the main window stands in when there is none; the result is null
// when the application has neither.
std::shared_ptr<platform::appkit::Window> alertWindow()
{
    auto window = platform::appkit::keyWindow();
    return window ? window : platform::appkit::mainWindow();
}

// Devices of `current` rows keep their positions; the rest follow in their own order.
TNQXDevicesWindowModel::Devices keepingPlaces(const TNQXDevicesWindowModel::Devices& devices,
    const std::vector<std::shared_ptr<QXModelBase>>& current)
{
    // Maps each device to its index in the section's present rows. emplace keeps the first index
    // should a device appear twice, and rows without a device only leave gaps, which do no harm
    // because the indices serve for comparison alone.
    std::map<std::shared_ptr<HDXDevice>, size_t> positions;
    for (size_t index = 0; index < current.size(); ++index) {
        if (auto row = std::dynamic_pointer_cast<TNQXDeviceRowModel>(current[index])) {
            if (auto device = row->device())
                positions.emplace(device, index);
        }
    }
    TNQXDevicesWindowModel::Devices ordered = devices;
    // Devices without a present row get SIZE_MAX and so compare equal to each other; only a stable
    // sort keeps them in their incoming order. With rows A, B, C and devices C, D, A, B the
    // positions are 2, SIZE_MAX, 0 and 1, which gives A, B, C, D.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
        auto at = positions.find(a);
        auto bt = positions.find(b);
        const size_t ap = at == positions.end() ? SIZE_MAX : at->second;
        const size_t bp = bt == positions.end() ? SIZE_MAX : bt->second;
        return ap < bp;
    });
    return ordered;
}

} // namespace

// None of these functions captures anything: the shared lists and managers are looked up at each
// call, so building the source touches no device list by itself.
TNQXDevicesWindowModel::DeviceSource TNQXDevicesWindowModel::systemDeviceSource()
{
    DeviceSource source;
    source.inputs = [] { return DeviceList::systemInput()->displayDevices(false, true, false, {}, {}); };
    source.outputs = [] { return DeviceList::systemOutput()->displayDevices(true, true, false, {}, {}); };
    source.isDual = [](const HDXDevice& device) { return isDualDevice(device); };
    source.isReachable = [](const HDXDevice& device) { return tnIsReachable(device); };
    source.isNetwork = [](const HDXDevice& device) { return isRLYDevice(device); };
    source.systemDevice = [](bool input) {
        HDXDeviceManager& manager = *HDXDeviceManager::sharedDeviceManager();
        return input ? currentSystemInput(manager) : currentSystemOutput(manager);
    };
    source.knownOutputs = [] {
        const auto& known = knownOutputDevices();
        return Devices(known.begin(), known.end());
    };
    source.receiversNeedNetworkAccess = [](std::function<void(bool)> answer) {
        RLYDeviceList::shared()->devicesAvailableInPickerNoNetworkPermissions(std::move(answer));
    };
    source.startBrowsing = [] { RLYDeviceList::shared()->startBrowsing(); };
    source.stopBrowsing = [] { RLYDeviceList::shared()->stopBrowsing(); };
    source.bluetoothShown = [] { TNBluetooth::shared()->beginVisibleDiscovery(); };
    source.bluetoothHidden = [] { TNBluetooth::shared()->endVisibleDiscovery(); };
    return source;
}

const std::shared_ptr<TNQXDevicesWindowModel>& TNQXDevicesWindowModel::shared()
{
    // The shared pointer itself sits on the heap and is not deleted, so the reference handed out
    // stays valid through static destruction at exit.
    static auto* const model = new std::shared_ptr<TNQXDevicesWindowModel>(create(systemDeviceSource()));
    return *model;
}

// The work that needs shared_from_this() is done here, because it would throw inside the
// constructor. The sections get their super model before installObservers(), whose first sync()
// may expand a section, and an expansion reaches the sidebar through that link.
std::shared_ptr<TNQXDevicesWindowModel> TNQXDevicesWindowModel::create(DeviceSource source)
{
    auto model = std::make_shared<TNQXDevicesWindowModel>(PassKey(), std::move(source));
    QXScope::registerScopeForRoot(*model);
    for (const auto& section : {model->m_inputSection, model->m_outputSection, model->m_dualSection, model->m_airplaySection,
             model->m_permissionsSection})
        section->setSuperModel(model);
    model->priorityDeviceModel()->setSuperModel(model);
    model->installObservers();
    model->addChangeObserver(*model);
    return model;
}

TNQXDevicesWindowModel::TNQXDevicesWindowModel(PassKey, DeviceSource source)
    : m_source(std::move(source))
    , m_inputSection(TNQXDeviceSectionModel::create(SectionKind::input, "Input Devices"))
    , m_outputSection(TNQXDeviceSectionModel::create(SectionKind::output, "Output Devices"))
    , m_dualSection(TNQXDeviceSectionModel::create(SectionKind::dual, "Input/Output Devices"))
    , m_airplaySection(TNQXDeviceSectionModel::create(SectionKind::airplay, "AirPlay Outputs"))
    , m_permissionsSection(TNQXDeviceSectionModel::create(SectionKind::permissions, "Permission Needed"))
{
    using platform::observation::AnyValue;
    setRegisteringClass("TNQXDevicesWindowModel");
    // The preferred device order sheet reads its face and its flag by key.
    // The sidebar's list reads its rows by key.
    registerKey("sidebarItems", [this] { return AnyValue(std::vector<std::shared_ptr<QXModelBase>>(m_sidebarItems.begin(), m_sidebarItems.end())); },
        nullptr, false);
    // The sheet's face is reached through a shared model: unless the key paths may step through one, the face finds
    // nothing and the sheet's views read this model instead of the order model.
    [[maybe_unused]] static const bool throughModels = (QXRegisterKeyPathOwner<QXModelBase>(), true);
    registerKey("priorityDeviceModel", [this] { return AnyValue(std::shared_ptr<QXModelBase>(priorityDeviceModel())); }, nullptr, false);
    registerKey("priorityDeviceSheetPresented", [this] { return AnyValue(priorityDeviceSheetPresented()); },
        [this](const AnyValue& value) {
            // A value that is not a Boolean gives null here; the sheet is then left alone and the
            // setter answers false.
            const bool* presented = value.get<bool>();
            if (presented)
                setPriorityDeviceSheetPresented(*presented);
            return presented != nullptr;
        },
        false);
    registerSettingsKeys();
}

TNQXDevicesWindowModel::~TNQXDevicesWindowModel()
{
    removeObserver(*this);
}

void TNQXDevicesWindowModel::installObservers()
{
    // The model owns the subscriptions stored below, so a strong capture in their callbacks would
    // be a cycle that keeps it alive for good.
    std::weak_ptr<TNQXDevicesWindowModel> weak = std::static_pointer_cast<TNQXDevicesWindowModel>(shared_from_this());
    // Every notice reaches the model on the main queue, whichever thread posted it.
    auto onMain = [weak](void (TNQXDevicesWindowModel::*action)()) {
        // Taking any arguments lets this one wrapper serve the publishers and the receiver list's
        // callback alike. The weak pointer is locked only once the main queue runs the block, so a
        // notice still queued when the model goes simply lapses.
        return [weak, action](const auto&...) {
            platform::dispatch::Queue::main()->async([weak, action] {
                if (auto model = weak.lock())
                    (model.get()->*action)();
            });
        };
    };
    // Fills the sections straight away instead of waiting for a first notice from one of the
    // sources subscribed to below.
    sync();
    m_cancellables.push_back(TNPreferences::shared()->objectWillChange.publisher().sink(onMain(&TNQXDevicesWindowModel::preferencesDidChange)));
    m_cancellables.push_back(objectWillChange(*HDXDeviceManager::sharedDeviceManager()).publisher().sink(onMain(&TNQXDevicesWindowModel::sync)));
    if (RLYDeviceList::shared())
        m_observations.push_back(RLYDeviceList::shared()->observeAvailableDevices([] { }, onMain(&TNQXDevicesWindowModel::sync)));
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    const auto main = platform::dispatch::Queue::main();
    // The three notification observers name the main queue for delivery, which is why they call
    // the model directly and do not go through onMain.
    m_observations.push_back(center.addObserver(TNBluetoothAdvertisingDevicesDidChange, nullptr, main,
        [weak](const platform::observation::Notification&) {
            if (auto model = weak.lock())
                model->sync();
        }));
    m_observations.push_back(center.addObserver("CYPermissionStatusChanged", nullptr, main,
        [weak](const platform::observation::Notification&) {
            if (auto model = weak.lock())
                model->refreshPermissions();
        }));
    m_observations.push_back(center.addObserver(TNDeviceIconDidChangeNotification, nullptr, main,
        [weak](const platform::observation::Notification& notification) {
            if (auto model = weak.lock())
                model->iconDidChange(notification.object.get());
        }));
    refreshPermissions();
}

std::vector<std::shared_ptr<TNQXDeviceSectionModel>> TNQXDevicesWindowModel::deviceSections() const
{
    return {m_inputSection, m_outputSection, m_dualSection, m_airplaySection};
}

// Rows are cached by device, so a device that leaves a list and comes back gets the row it had.
// followSelectionInList() and modelDidChange() match the list selection by row uid, and a fresh
// row at each sync would break that match.
std::shared_ptr<TNQXDeviceRowModel> TNQXDevicesWindowModel::rowFor(const std::shared_ptr<HDXDevice>& device)
{
    // operator[] adds an empty entry for a device seen for the first time, which the next lines
    // fill.
    auto& row = m_rows[device];
    if (!row)
        row = TNQXDeviceRowModel::create();
    row->setSuperModel(shared_from_this());
    row->syncFrom(device);
    return row;
}

// Works in a fixed order: sort the devices into sections, settle which device is selected, build
// the sidebar from the result, then bring the list selection and the panes in line. The steps on
// the selection search the sections' rows, so these must be in place first.
void TNQXDevicesWindowModel::sync()
{
    Devices inputs;
    for (const auto& device : m_source.inputs()) {
        // A device of both directions is passed over here because the output pass below puts it
        // into the input/output section; taking it here too would list it twice.
        if (!m_source.isDual(*device) && m_source.isReachable(*device))
            inputs.push_back(device);
    }
    Devices outputs, duals, network;
    for (const auto& device : m_source.outputs()) {
        // The network test comes first on purpose: it keeps an unreachable receiver listed, and it
        // sends a receiver to the AirPlay section whatever isDual says of it.
        const bool isNetwork = m_source.isNetwork(*device);
        if (isNetwork)
            network.push_back(device);
        else if (m_source.isReachable(*device))
            (m_source.isDual(*device) ? duals : outputs).push_back(device);
    }
    // Only this group is sorted here; the other three keep the order their source gave them.
    duals = sortedDevicesForDisplay(duals);

    for (auto [section, devices] : {std::pair{m_inputSection, &inputs}, std::pair{m_outputSection, &outputs},
             std::pair{m_dualSection, &duals}, std::pair{m_airplaySection, &network}}) {
        // The section still holds its previous rows at this point, and keepingPlaces() reads the
        // positions from them, so the order has to be worked out before setDeviceItems() replaces
        // them.
        const Devices ordered = m_nicknameEditing ? keepingPlaces(*devices, section->deviceItems()) : *devices;
        std::vector<std::shared_ptr<QXModelBase>> rows;
        for (const auto& device : ordered)
            rows.push_back(rowFor(device));
        section->setDeviceItems(std::move(rows));
    }
    m_airplaySection->setAirplayVisibilityTitle(airplayVisibilityTitle());

    // With no selection yet, the one held by DeviceWindowSelection is taken over. The empty
    // previous identifier makes selectionDidChange() see a change, so the device's section is
    // expanded as after a user's choice.
    if (m_selectedDeviceID.get().empty()) {
        if (auto device = DeviceWindowSelection::shared().selectedDevice()) {
            m_selectedDeviceID.set(device->reference().string(), *this);
            selectionDidChange({});
        }
    }
    // Runs before the sidebar is built because it may replace the selection and expand another
    // section.
    fallBackFromUnreachableSelection();
    rebuildSidebar();
    refreshSelection();
    modelChanged();
}

// Which sections take part is settled first, because the gap above a header depends on the
// position among those taken and not on the fixed order. With no inputs, some outputs and one
// receiver, the output section has index 0 and no gap, and AirPlay has index 1 and a gap.
void TNQXDevicesWindowModel::rebuildSidebar()
{
    std::vector<std::shared_ptr<TNQXDeviceSectionModel>> taken;
    for (const auto& section : deviceSections()) {
        if (!section->deviceItems().empty())
            taken.push_back(section);
    }
    if (m_permissionsVisible)
        taken.push_back(m_permissionsSection);
    m_sidebarItems.clear();
    for (size_t index = 0; index < taken.size(); ++index) {
        auto rows = taken[index]->sidebarRows(index > 0);
        m_sidebarItems.insert(m_sidebarItems.end(), rows.begin(), rows.end());
    }
}

// An expansion changes only which rows are shown, so the device lists are not read again.
void TNQXDevicesWindowModel::sectionExpansionChanged()
{
    rebuildSidebar();
    modelChanged();
}

// Searches the sections' rows and not m_sidebarItems, so a device in a collapsed section is found
// as well.
std::shared_ptr<HDXDevice> TNQXDevicesWindowModel::deviceWithReference(const std::string& identifier) const
{
    for (const auto& section : deviceSections()) {
        for (const auto& item : section->deviceItems()) {
            auto row = std::dynamic_pointer_cast<TNQXDeviceRowModel>(item);
            auto device = row ? row->device() : nullptr;
            if (device && device->reference().string() == identifier)
                return device;
        }
    }
    return nullptr;
}

// The second source matters when the selected device has just dropped out of the sections:
// fallBackFromUnreachableSelection() can then still get hold of it and see that it is unreachable.
std::shared_ptr<HDXDevice> TNQXDevicesWindowModel::selectedDevice() const
{
    if (auto device = deviceWithReference(m_selectedDeviceID.get()))
        return device;
    return DeviceWindowSelection::shared().selectedDevice();
}

std::shared_ptr<HDXDevice> TNQXDevicesWindowModel::visibleDetailDevice() const
{
    auto device = selectedDevice();
    if (!device)
        return nullptr;
    const TNDeviceDetailPane pane = detailPaneToShow(*device);
    // With an input device selected and the output pane remembered, the counterpart is wanted; if
    // there is none, the selected device itself is shown. Panes other than input and output stay
    // with the selected device.
    const bool wantsOther = (pane == TNDeviceDetailPane::input && !device->isInput())
        || (pane == TNDeviceDetailPane::output && device->isInput());
    if (wantsOther) {
        if (auto other = counterpart(device))
            return other;
    }
    return device;
}

TNQXDevicesWindowModel::Devices TNQXDevicesWindowModel::allDevices() const
{
    Devices devices;
    for (const auto& section : deviceSections()) {
        for (const auto& item : section->deviceItems()) {
            auto row = std::dynamic_pointer_cast<TNQXDeviceRowModel>(item);
            if (auto device = row ? row->device() : nullptr)
                devices.push_back(std::move(device));
        }
    }
    return devices;
}

std::string TNQXDevicesWindowModel::axDeviceName() const
{
    auto device = visibleDetailDevice();
    return device ? device->displayName() : std::string();
}

std::string TNQXDevicesWindowModel::axDeviceDetailsLabel() const
{
    return "“" + axDeviceName() + "” device details";
}

void TNQXDevicesWindowModel::setNicknameEditing(bool editing)
{
    // Only the step from editing to not editing syncs, so ending an edit twice costs nothing. The
    // flag is cleared before sync(), which reads it to choose between the kept places and the
    // source's order.
    const bool wasEditing = m_nicknameEditing;
    m_nicknameEditing = editing;
    if (wasEditing && !editing)
        sync();
}

void TNQXDevicesWindowModel::setSelectedDeviceID(std::string identifier)
{
    // Taken before the new value is stored, since selectionDidChange() compares the two and does
    // nothing when they are equal.
    const std::string previous = m_selectedDeviceID.get();
    m_selectedDeviceID.set(std::move(identifier), *this);
    selectionDidChange(previous);
}

void TNQXDevicesWindowModel::select(const TNQXDeviceRowModel& row)
{
    auto device = row.device();
    setSelectedDeviceID(device ? device->reference().string() : std::string());
}

void TNQXDevicesWindowModel::selectionDidChange(const std::string& previous)
{
    const std::string identifier = m_selectedDeviceID.get();
    if (identifier == previous)
        return;
    // An identifier that no section lists leaves DeviceWindowSelection as it was, and
    // selectedDevice() then goes on answering with the device held there.
    if (auto device = deviceWithReference(identifier)) {
        DeviceWindowSelection::shared().setSelectedDevice(device);
        expandSectionFor(device);
    }
    // May choose a replacement and so enter this method a second time; the nested call ends there
    // because the remembered reachability is already false by then.
    fallBackFromUnreachableSelection();
    refreshSelection();
    announceLayoutChange();
}

void TNQXDevicesWindowModel::announceLayoutChange() const
{
    if (MWIsVoiceOverActive()) {
        // VoiceOver reads the window's new arrangement once the change has been drawn.
        platform::dispatch::Queue::main()->async([] {
            // The windows are looked up when the block runs, so one hidden in the meantime is
            // passed over. The first visible match is told and the search ends.
            for (const auto& window : platform::appkit::applicationWindows()) {
                if (window->windowControllerTypeName() == kDevicesWindowControllerTypeName && window->isVisible()) {
                    platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::window(window),
                        platform::appkit::kAccessibilityLayoutChangedNotification);
                    return;
                }
            }
        });
    }
}

void TNQXDevicesWindowModel::expandSectionFor(const std::shared_ptr<HDXDevice>& device)
{
    bool listed = false;
    for (const auto& section : deviceSections()) {
        for (const auto& item : section->deviceItems()) {
            auto row = std::dynamic_pointer_cast<TNQXDeviceRowModel>(item);
            if (row && row->device() == device) {
                listed = true;
                section->setExpanded(true);
                // Leaves only the inner loop, so a device listed in more than one section expands
                // each of them.
                break;
            }
        }
    }
    if (listed || !device)
        return;
    // For a device without a row the section is picked by the same precedence sync() uses:
    // network, then both directions, then the single direction.
    if (m_source.isNetwork(*device))
        m_airplaySection->setExpanded(true);
    else if (m_source.isDual(*device))
        m_dualSection->setExpanded(true);
    else
        (device->isInput() ? m_inputSection : m_outputSection)->setExpanded(true);
}

void TNQXDevicesWindowModel::refreshSelection()
{
    syncSymbolBrowser();
    watchDetailDevice();
    rebuildHotkeyItems();
    // Comes before modelChanged() so that the change count of the model's own list selection is
    // already noted when modelDidChange() hears of the change.
    followSelectionInList();
    modelChanged();
}

// Acts on a change and not on a state: m_observedSelectedReachability holds what the last look
// found, and only true followed by unreachable brings a replacement. Nothing known yet, false
// again, or a reachable device is merely noted.
void TNQXDevicesWindowModel::fallBackFromUnreachableSelection()
{
    auto device = selectedDevice();
    if (!device)
        return;
    const bool reachable = m_source.isReachable(*device);
    if (!(m_observedSelectedReachability == true && !reachable)) {
        m_observedSelectedReachability = reachable;
        return;
    }
    auto firstOf = [](const TNQXDeviceSectionModel& section) -> std::shared_ptr<HDXDevice> {
        for (const auto& item : section.deviceItems()) {
            auto row = std::dynamic_pointer_cast<TNQXDeviceRowModel>(item);
            if (auto shown = row ? row->device() : nullptr)
                return shown;
        }
        return nullptr;
    };
    std::shared_ptr<HDXDevice> replacement;
    // The dual test goes first because isInput() alone does not tell a device of both directions
    // apart. A network receiver has no case of its own and falls back like other outputs.
    if (m_source.isDual(*device))
        replacement = firstOf(*m_dualSection);
    else if (device->isInput())
        replacement = firstOf(*m_inputSection);
    else
        replacement = firstOf(*m_outputSection);
    // The system's input device is asked for only when the lost device is a plain input; for an
    // output or a device of both directions the argument is false, which asks for the system's
    // output.
    if (!replacement)
        replacement = m_source.systemDevice(device->isInput() && !m_source.isDual(*device));
    // Must be set before selectionDidChange() below, which calls this method again: a value still
    // true could start another replacement. It also means the fallback is not tried again until
    // the selected device has been seen reachable.
    m_observedSelectedReachability = false;
    if (replacement && replacement->reference().string() != device->reference().string()) {
        // Set directly because the system's device may have no row, and selectionDidChange()
        // passes on only devices it finds in the sections.
        DeviceWindowSelection::shared().setSelectedDevice(replacement);
        const std::string previous = m_selectedDeviceID.get();
        m_selectedDeviceID.set(replacement->reference().string(), *this);
        selectionDidChange(previous);
    }
}

void TNQXDevicesWindowModel::followSelectionInList()
{
    auto listSelection = selection();
    if (!listSelection)
        return;
    std::shared_ptr<TNQXDeviceRowModel> found;
    for (const auto& section : deviceSections()) {
        for (const auto& item : section->deviceItems()) {
            auto row = std::dynamic_pointer_cast<TNQXDeviceRowModel>(item);
            auto device = row ? row->device() : nullptr;
            if (!found && device && device->reference().string() == m_selectedDeviceID.get())
                found = row;
        }
    }
    if (found) {
        // Nothing to correct. The change count is not noted on this way out, so modelDidChange()
        // may look once more; it then finds the same identifier and changes nothing.
        if (listSelection->selectedCount() == 1 && listSelection->isSelectedUID(found->uid()))
            return;
        listSelection->selectOnlyUID(found->uid());
    } else if (!listSelection->isEmpty()) {
        listSelection->clear();
    }
    // Notes the count after the model's own change, so that modelDidChange() does not take it for
    // one made in the list.
    m_observedSelectionChangeCount = listSelection->selectionChangeCount();
}

// The model observes itself to learn of selections made in the list. A differing change count is
// what tells these from its many other changes.
void TNQXDevicesWindowModel::modelDidChange(QXModelBase& model)
{
    auto listSelection = selection();
    if (&model != this || !listSelection)
        return;
    if (listSelection->selectionChangeCount() == m_observedSelectionChangeCount)
        return;
    // Stored before anything is done about it, since setSelectedDeviceID() ends in modelChanged()
    // and can lead back here.
    m_observedSelectionChangeCount = listSelection->selectionChangeCount();
    std::vector<std::shared_ptr<TNQXDeviceRowModel>> selected;
    for (const auto& section : deviceSections()) {
        for (const auto& item : section->deviceItems()) {
            auto row = std::dynamic_pointer_cast<TNQXDeviceRowModel>(item);
            if (row && listSelection->isSelectedUID(row->uid()))
                selected.push_back(row);
        }
    }
    if (selected.size() == 1) {
        auto device = selected.front()->device();
        std::string identifier = device ? device->reference().string() : std::string();
        if (identifier != m_selectedDeviceID.get())
            setSelectedDeviceID(std::move(identifier));
        return;
    }
    // Two rows selected at once, or none, is not a selection this window knows, so the list is put
    // back on the current device.
    followSelectionInList();
}

// Takes the rows of collapsed sections too, and leaves out headers and the permissions row, which
// are not among the device items.
std::vector<std::shared_ptr<QXModelBase>> TNQXDevicesWindowModel::qxSelectionOrderForList(const std::optional<std::string>&) const
{
    std::vector<std::shared_ptr<QXModelBase>> order;
    for (const auto& section : deviceSections()) {
        for (const auto& item : section->deviceItems()) {
            auto row = std::dynamic_pointer_cast<TNQXDeviceRowModel>(item);
            if (row && row->isDeviceRow())
                order.push_back(row);
        }
    }
    return order;
}

void TNQXDevicesWindowModel::toggleHidden(const TNQXDeviceRowModel& row)
{
    auto device = row.device();
    if (!device)
        return;
    const bool hidden = hiddenFromUI(*device);
    // Unhiding goes ahead without a question, and so does hiding while the AirPlay preference is
    // off.
    if (!hidden && TNPreferences::shared()->airplayDevicesShowing()) {
        const int answer = MWRunNonFormattedConditionalAlertPanelInWindow("hideDeviceAlertIdent",
            "Hide “" + device->displayName() + "”?",
            "Hiding an audio device prevents it from appearing elsewhere within Tonara.\n\n"
            "Tonara will also actively prevent this device from serving as the system's default.",
            "Hide", "Cancel", alertWindow());
        if (answer != kFirstButton)
            return;
    }
    setHiddenFromUI(*device, !hidden);
    // The row stays in the sidebar, because sync() filters by reachability and not by hiding; the
    // sync refreshes the row and the AirPlay section's title.
    sync();
    QXModelBase::runDisplayLoop();
}

bool TNQXDevicesWindowModel::airplayShowing() const
{
    if (!TNPreferences::shared()->airplayDevicesShowing())
        return false;
    for (const auto& device : m_source.knownOutputs()) {
        // One hidden receiver is enough for false: with three receivers and one of them hidden,
        // the title reads "Show All". With no receiver known, the preference alone decides.
        if (m_source.isNetwork(*device) && hiddenFromUI(*device))
            return false;
    }
    return true;
}

void TNQXDevicesWindowModel::setAirplayShowing(bool showing)
{
    (void)TNPreferences::shared()->setAirplayDevicesShowing(showing);
    // The preference and the receivers' own flags are both written, since airplayShowing() is true
    // only when the two agree on showing.
    for (const auto& device : allDevices()) {
        if (m_source.isNetwork(*device))
            setHiddenFromUI(*device, !showing);
    }
    sync();
}

void TNQXDevicesWindowModel::toggleAirplayVisibility()
{
    // Read once, so that the question asked and the value written below belong together. If only
    // some receivers are hidden this is false, and the toggle shows them all without asking.
    const bool showing = airplayShowing();
    if (showing) {
        const int answer = MWRunNonFormattedConditionalAlertPanelInWindow("hideAirPlayOutputsAlertIdent", "Hide All AirPlay Outputs?",
            "Hiding all AirPlay outputs prevents these devices from appearing elsewhere within Tonara.\n\n"
            " Individual AirPlay devices can be unhidden by clicking the Show/Hide button next to their names.",
            "Hide", "Cancel", alertWindow());
        if (answer != kFirstButton)
            return;
    }
    setAirplayShowing(!showing);
    modelChanged();
}

void TNQXDevicesWindowModel::iconDidChange(const void* sender)
{
    // Senders come untyped: only a device the sidebar has shown is one this model knows to be a device.
    for (const auto& [device, row] : m_rows) {
        // Compares addresses only and does not look into the sender. The map keeps its devices
        // alive, so a match is an existing device, even one the sidebar no longer lists.
        if (device.get() == sender) {
            row->syncFrom(device);
            modelChanged();
            return;
        }
    }
}
