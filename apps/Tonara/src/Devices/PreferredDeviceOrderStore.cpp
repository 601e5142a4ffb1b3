// PreferredDeviceOrderStore: the per-device numbers and stored lists of the preferred order, kept in step.
#include "PreferredDeviceOrderStore.h"

#include <algorithm>
#include <set>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioPreferredDevices.h"
#include "HDXDeviceManager.h"
#include "LocalizedStandardCompare.h"
#include "PriorityDeviceOrder.h"
#include "StoredLists.h"
#include "SystemDefaultChanges.h"
#include "TNFailureReporting.h"
#include "UserDefault.h"

using platform::foundation::Value;
using DevicePtr = std::shared_ptr<HDXDevice>;
using Devices = std::vector<DevicePtr>;
using Pane = PriorityDeviceSheetPane;
using Role = PriorityDeviceKey::Role;

// Converts a pane to its role, override key and stored list, and builds the order sheet's edits on
// those conversions. Numbers go through storeNumber into a device's overrides, lists through
// setStoredList into TNPreferences, and later calls read both back from there. Seeding writes the
// numbers before the list, because the list is then sorted by them. Output and input share one
// override key, so the sequence of roles matters when seeding, and two keys cover three panes when
// forgetting a device.
std::optional<Pane> priorityPaneFromRawValue(int value)
{
    switch (value) {
    case 0:
        return Pane::output;
    case 1:
        return Pane::input;
    case 2:
        return Pane::soundEffects;
    default:
        return std::nullopt;
    }
}

int rawValue(Pane pane)
{
    // The cast yields the enumerator's own number, so a round trip through
    // priorityPaneFromRawValue holds only while the enum is numbered as that switch is.
    return static_cast<int>(pane);
}

std::string_view priorityPaneDescription(Pane pane)
{
    switch (pane) {
    case Pane::output:
        return "output";
    case Pane::input:
        return "input";
    case Pane::soundEffects:
        return "Sound Effects";
    }
    return "output";
}

Role priorityRole(Pane pane)
{
    switch (pane) {
    case Pane::input:
        return Role::input;
    case Pane::soundEffects:
        return Role::soundEffects;
    case Pane::output:
        break;
    }
    return Role::output;
}

std::string_view priorityKey(Pane pane)
{
    return sortPriorityKey(priorityRole(pane));
}

double priority(const HDXDevice& device, Pane pane)
{
    return sortPriority(device, priorityRole(pane));
}

double sortPriority(const HDXDevice& device)
{
    return priority(device, Pane::output);
}

double sfxSortPriority(const HDXDevice& device)
{
    return priority(device, Pane::soundEffects);
}

bool priorityOrdered(const HDXDevice& first, const HDXDevice& second, Pane pane)
{
    // Strict comparison keeps equal numbers unordered in both directions, as the standard sorts
    // require of a comparator; with >= two devices of equal number would each come before the
    // other.
    return priority(first, pane) > priority(second, pane);
}

Devices sortedByPriority(Devices devices, Pane pane)
{
    // Splitting first gives each half its own sort rule. Null entries fall into the unplaced half,
    // as does a NaN number, since NaN > -1 is false.
    const auto unplaced = std::stable_partition(devices.begin(), devices.end(),
        [pane](const DevicePtr& device) { return device && priority(*device, pane) > -1; });
    // This half holds no null, so the comparator can dereference both sides unchecked.
    std::stable_sort(devices.begin(), unplaced,
        [pane](const DevicePtr& a, const DevicePtr& b) { return priorityOrdered(*a, *b, pane); });
    std::stable_sort(unplaced, devices.end(), [](const DevicePtr& a, const DevicePtr& b) {
        // Nulls sort after named devices: true only when a is a device and b is null. Two nulls
        // compare as equal.
        if (!a || !b)
            return a && !b;
        return caseInsensitiveCompare(a->displayName(), b->displayName()) < 0;
    });
    return devices;
}

namespace {

void storeNumber(HDXDevice& device, std::string_view key, double number)
{
    device.setOverride(Value(number), key);
}

// Returns a pointer to the const TNPreferences member function that reads the pane's list; the
// caller applies it to the shared preferences with ->*.
UserDefaultDevices (TNPreferences::*listReader(Pane pane))() const
{
    switch (pane) {
    case Pane::input:
        return &TNPreferences::priorityInputs;
    case Pane::soundEffects:
        return &TNPreferences::prioritySFX;
    case Pane::output:
        break;
    }
    return &TNPreferences::priorityOutputs;
}

// Must name the same default that listReader's function reads: storedPriorityList uses this key to
// inspect the raw entry behind a list that came back empty, and would report on the wrong one if
// the two drifted apart.
std::string listKey(Pane pane)
{
    switch (pane) {
    case Pane::input:
        return "priorityInputs";
    case Pane::soundEffects:
        return "prioritySFX";
    case Pane::output:
        break;
    }
    return "priorityOutputs";
}

// A failed write is only logged. Callers get no result, so numbers already written to the
// overrides stay as they are.
void setStoredList(Pane pane, const Devices& devices)
{
    TNPreferences& preferences = *TNPreferences::shared();
    platform::Result<void> stored = pane == Pane::input ? preferences.setPriorityInputs(devices)
        : pane == Pane::soundEffects                   ? preferences.setPrioritySFX(devices)
                                                       : preferences.setPriorityOutputs(devices);
    if (!stored)
        debugLine("The preferred " + std::string(priorityPaneDescription(pane)) + " order could not be stored: " + stored.error().message);
}

// An archive's bytes as a readable line: printable ASCII kept, the rest escaped, long ones cut.
std::string printableArchive(const Value& element)
{
    const platform::foundation::Data* data = element.data();
    if (!data)
        return "(not an archive)";
    static constexpr size_t kShown = 160;
    const std::string_view bytes = data->asStringView();
    std::string shown;
    for (const char byte : bytes.substr(0, kShown)) {
        // Going through unsigned char keeps bytes from 0x80 up positive where char is signed;
        // otherwise the shift below could index before the start of kHex. Byte 0xe2 gives code
        // 226, so digits 14 and 2, printed as \xe2.
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x20 && code < 0x7f) {
            shown += byte;
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[code >> 4];
            shown += kHex[code & 0xf];
        }
    }
    // The limit counts archive bytes, not printed characters: 160 escaped bytes take 640
    // characters before the ellipsis.
    if (bytes.size() > kShown)
        shown += "…";
    return shown;
}

// A null entry becomes an empty string rather than being dropped, so positions still line up when
// two lists are compared.
std::vector<std::string> references(const Devices& devices)
{
    std::vector<std::string> made;
    made.reserve(devices.size());
    for (const DevicePtr& device : devices)
        made.push_back(device ? device->reference().string() : std::string());
    return made;
}

// The system-device test applies only while the device is connected: !(connected && !supported)
// passes a disconnected device whatever the support call answers. isCandidate in the ranking has
// no such exemption.
bool offeredFor(const HDXDevice& device, Pane pane)
{
    if (hiddenFromUI(device))
        return false;
    switch (pane) {
    case Pane::input:
        return !outputOnly(device) && !(device.isConnected() && !supportsBeingSetAsSystemDevice(device));
    case Pane::output:
        return !device.isInput() && !device.isAirPlay() && !(device.isConnected() && !supportsBeingSetAsSystemDevice(device));
    case Pane::soundEffects:
        return !device.isInput() && !device.isAirPlay()
            && !(device.isConnected() && !supportsBeingSetAsSystemEffectsDevice(device));
    }
    return false;
}

} // namespace

void writePriorityOrder(Devices& devices, Pane pane)
{
    const std::string_view key = priorityKey(pane);
    double number = 1;
    // Counts up from the back, so the first entry gets the highest number: A, B, C are stored as
    // 3, 2, 1. A null entry stores nothing but still uses up its number.
    for (auto device = devices.rbegin(); device != devices.rend(); ++device, ++number) {
        if (*device)
            storeNumber(**device, key, number);
    }
    // Matters when a device is listed twice. The later write wins, which is the one for its
    // earlier place: A, B, A leaves A at 3 and B at 2, and the list becomes A, A, B.
    std::stable_sort(devices.begin(), devices.end(), [pane](const DevicePtr& a, const DevicePtr& b) {
        return a && b && priorityOrdered(*a, *b, pane);
    });
}

Devices storedPriorityList(Pane pane)
{
    Devices stored = (TNPreferences::shared().get()->*listReader(pane))();
    if (!stored.empty())
        return stored;
    // The list reads as none when one archive no longer makes a device: keep it that way, but say which.
    const std::string key = listKey(pane);
    const std::optional<Value> raw = userDefaultStoredObject(key);
    if (std::optional<size_t> bad = firstUndecodableDevice(raw)) {
        // An index is reported only for an entry of a stored array, so raw and its array are
        // dereferenced without another check.
        const platform::foundation::Array& array = *raw->array();
        // The index counts from 0 and the line from 1: index 0 of three is reported as entry 1 of
        // 3.
        debugLine("The stored preferred " + std::string(priorityPaneDescription(pane)) + " order (\"" + key + "\") reads as empty: entry "
            + std::to_string(*bad + 1) + " of " + std::to_string(array.size()) + " makes no device: " + printableArchive(array[*bad]));
    }
    return stored;
}

void storePriorityList(const Devices& devices, Pane pane)
{
    // Comparing references instead of pointers lets another object for the same device count as
    // unchanged. A list that reads as empty equals an empty order, so nothing is written in that
    // case either.
    if (references(devices) == references(storedPriorityList(pane)))
        return;
    setStoredList(pane, devices);
}

bool isPriorityOrderingEnabled(Pane pane)
{
    TNPreferences& preferences = *TNPreferences::shared();
    switch (pane) {
    case Pane::input:
        return preferences.preferredInputDeviceSorting.get();
    case Pane::soundEffects:
        return preferences.preferredSFXDeviceSorting.get();
    case Pane::output:
        break;
    }
    return preferences.preferredOutputDeviceSorting.get();
}

void setPriorityOrderingEnabled(Pane pane, bool enabled)
{
    TNPreferences& preferences = *TNPreferences::shared();
    // All three switches have one type, so the conditional yields a reference to the chosen member
    // and set acts on the preferences themselves, not on a copy.
    auto& sorting = pane == Pane::input ? preferences.preferredInputDeviceSorting
        : pane == Pane::soundEffects    ? preferences.preferredSFXDeviceSorting
                                        : preferences.preferredOutputDeviceSorting;
    if (platform::Result<void> stored = sorting.set(enabled); !stored)
        debugLine("The preferred " + std::string(priorityPaneDescription(pane)) + " ordering switch could not be stored: " + stored.error().message);
}

Devices priorityCandidates(Pane pane)
{
    // The set holds pointers, so a device that is both remembered and in the stored list is
    // offered once. It iterates by pointer order, which is why the result is sorted at the end.
    std::set<DevicePtr> pool = pane == Pane::input ? knownInputDevices() : knownOutputDevices();
    for (const DevicePtr& device : storedPriorityList(pane))
        pool.insert(device);
    Devices offered;
    for (const DevicePtr& device : pool) {
        if (device && offeredFor(*device, pane))
            offered.push_back(device);
    }
    return sortedByPriority(std::move(offered), pane);
}

void seedPriorityListsIfEmpty(HDXDeviceManager& manager)
{
    // The lambda borrows the manager by reference, which is enough because the overload it is
    // passed to calls it before returning and does not keep it.
    seedPriorityListsIfEmpty([&manager](Pane pane) {
        return pane == Pane::input ? preferredInputDevices(manager)
            : pane == Pane::output ? preferredOutputDevices(manager)
                                   : preferredSystemDevices(manager);
    });
}

void seedPriorityListsIfEmpty(const std::function<Devices(Pane)>& systemPreferred)
{
    // Input goes before output because they share a key: a device numbered here for input already
    // counts as numbered when output is seeded, and is left out there.
    for (const Pane pane : {Pane::input, Pane::output, Pane::soundEffects}) {
        if (!storedPriorityList(pane).empty())
            continue;
        Devices seed = systemPreferred(pane);
        // Keeps a number the device already has from being overwritten, and removes nulls so the
        // numbering loop can dereference each entry.
        std::erase_if(seed, [pane](const DevicePtr& device) { return !device || priority(*device, pane) >= 0; });
        // With nothing left to number, the list stays empty and the role is tried again on the
        // next call.
        if (seed.empty())
            continue;
        const std::string_view key = priorityKey(pane);
        double number = 0;
        // Numbers start at 0, the lowest rank that still counts as placed: A, B, C get 2, 1, 0.
        for (auto device = seed.rbegin(); device != seed.rend(); ++device, ++number)
            storeNumber(**device, key, number);
        setStoredList(pane, sortedByPriority(std::move(seed), pane));
    }
}

void forgetPriorityDevice(const DevicePtr& device)
{
    if (!device)
        return;
    // Looked up before either device is taken out of the remembered ones.
    const DevicePtr other = counterpart(device);
    forgetKnownDevice(device);
    if (other)
        forgetKnownDevice(other);
    for (const Pane pane : kAllPriorityPanes) {
        Devices list = storedPriorityList(pane);
        // Entries are matched by object identity, not by reference text. The check on other keeps
        // null entries from matching when there is no counterpart.
        std::erase_if(list, [&](const DevicePtr& entry) { return entry == device || (other && entry == other); });
        setStoredList(pane, list);
    }
    for (const DevicePtr& forgotten : {device, other}) {
        if (!forgotten)
            continue;
        // Two panes reach both keys, as input uses output's. Storing -1 reads back the same as
        // having no number.
        for (const Pane pane : {Pane::output, Pane::soundEffects})
            storeNumber(*forgotten, priorityKey(pane), -1);
    }
}
