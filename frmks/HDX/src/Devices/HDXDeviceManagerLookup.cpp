// HDXDeviceManager: lookups by identifier, UID and reference, the device archive and its resolution.
#include "HDXDeviceManager.h"

#include "HDXDeviceManagerHooks.h"
#include "HDXDeviceManagerShared.h"
#include "NSDictionary+HDX.h"
#include "platform/Foundation/JSON.h"

using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::Value;

namespace {

using ManagerLock = std::lock_guard<std::recursive_mutex>;

constexpr std::string_view kArchivePrefix = "HDXDevice:";

// Empty when the reference names no side or its value does not read as a boolean; callers treat
// both as unresolvable.
std::optional<bool> sideOf(const HDXDeviceReference& reference)
{
    std::optional<Value> input = reference.input();
    return input ? input->boolValue() : std::nullopt;
}

// The hooked members' own behaviour needs the manager's private state, so
// each slot's original calls the member again with this flag up, and the
// member, seeing it, runs its own body. The body lowers the flag at once, so
// a call it makes in turn goes through the slot again.
thread_local bool t_ownBehaviour = false;

// Raises the flag for the one member call made in its scope. It restores the earlier value instead
// of clearing it, so nested scopes on a thread do not disturb each other.
class OwnBehaviour {
public:
    OwnBehaviour() : m_previous(t_ownBehaviour) { t_ownBehaviour = true; }
    ~OwnBehaviour() { t_ownBehaviour = m_previous; }
    OwnBehaviour(const OwnBehaviour&) = delete;
    OwnBehaviour& operator=(const OwnBehaviour&) = delete;

private:
    bool m_previous;
};

// True, and the flag lowered, when the slot's original is the caller.
bool enterOwnBehaviour()
{
    // An ordinary call finds the flag down and is sent to the slot. If the slot's original is
    // reached, it raises the flag and calls the member again, which then gets past this test.
    // Being thread-local, the flag cannot divert a call on another thread.
    if (!t_ownBehaviour)
        return false;
    t_ownBehaviour = false;
    return true;
}

} // namespace

// Made once and never destroyed: queue threads ask the manager while the process exits.
HDXDeviceManagerCounterpartSlot& HDXDeviceManagerCounterpartForDeviceHook()
{
    static auto& slot = *new HDXDeviceManagerCounterpartSlot("counterpartForDevice:",
        [](HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& device) {
            OwnBehaviour own;
            return manager.counterpartForDevice(device);
        });
    return slot;
}

HDXDeviceManagerArchiveSlot& HDXDeviceManagerDeviceFromArchiveHook()
{
    static auto& slot = *new HDXDeviceManagerArchiveSlot("deviceFromArchive:", [](HDXDeviceManager& manager, std::string_view data) {
        OwnBehaviour own;
        return manager.deviceFromArchive(data);
    });
    return slot;
}

std::shared_ptr<HDXDevice> HDXDeviceManager::liveDeviceWithID(AudioObjectID deviceID, bool input) const
{
    // Released on return, which lets deviceWithDeviceID() go on to adoption without holding it.
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    auto found = m_connectedDevicesByID.find(deviceID);
    return found == m_connectedDevicesByID.end() ? nullptr : found->second->live(input);
}

std::shared_ptr<HDXDevice> HDXDeviceManager::deviceWithDeviceID(AudioObjectID deviceID, bool input)
{
    if (!_isOperationallyViable() || deviceID == 0)
        return nullptr;
    if (auto device = liveDeviceWithID(deviceID, input))
        return device;
    // No connected record has this side, so the HAL is asked for the UID. Internal devices are
    // turned away before adoption could list them.
    std::optional<std::string> uid = HDXDeviceQueries::shared()._deviceUIDForDeviceID(deviceID);
    if (!uid || isInternalDevice(&*uid))
        return nullptr;
    // Called with the manager lock released: adoption waits for a pass.
    if (adoptHiddenDevice(&*uid))
        return liveDeviceWithID(deviceID, input);
    return nullptr;
}

std::shared_ptr<HDXDevice> HDXDeviceManager::lookUpReference(const HDXDeviceReference& whole, bool input)
{
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    // Without an archive the search can only return objects already held; it never creates one.
    return _deviceWithReference(whole, input, nullptr);
}

std::shared_ptr<HDXDevice> HDXDeviceManager::deviceWithDeviceUID(const std::string* uid, bool input)
{
    if (!_isOperationallyViable() || !uid)
        return nullptr;
    // Records carry references without a side, so the lookup uses one too, and input then picks
    // the side within the record found.
    std::optional<HDXDeviceReference> whole = HDXDeviceReference::initWithDeviceUID(*uid, std::nullopt);
    if (!whole)
        return nullptr;
    if (auto device = lookUpReference(*whole, input))
        return device;
    // The first search ran before the device was adopted, so it has to be repeated on the updated
    // records.
    if (adoptHiddenDevice(uid))
        return lookUpReference(*whole, input);
    return nullptr;
}

std::shared_ptr<HDXDevice> HDXDeviceManager::deviceWithReference(std::string_view text)
{
    std::optional<HDXDeviceReference> reference = HDXDeviceReference::convertFromString(text);
    return reference ? deviceWithReference(*reference) : nullptr;
}

std::shared_ptr<HDXDevice> HDXDeviceManager::deviceWithReference(const HDXDeviceReference& reference)
{
    if (!_isOperationallyViable())
        return nullptr;
    std::optional<bool> input = sideOf(reference);
    // A record covers both sides, so a reference without one cannot pick an object.
    if (!input)
        return nullptr;
    HDXDeviceReference whole = reference.deviceReferenceWithInput(std::nullopt);
    if (auto device = lookUpReference(whole, *input))
        return device;
    std::optional<std::string> uid = whole.deviceUID();
    if (uid && !uid->empty() && adoptHiddenDevice(&*uid))
        return lookUpReference(whole, *input);
    return nullptr;
}

std::shared_ptr<HDXDevice> HDXDeviceManager::resolveDeviceWithReference(const HDXDeviceReference& reference)
{
    // The side is tested here as well, because deviceWithReference() returns null both for a
    // missing side and for an unknown device, and only the second may go on to the matching loop.
    if (!_isOperationallyViable() || !sideOf(reference))
        return nullptr;
    if (auto device = deviceWithReference(reference))
        return device;
    for (const auto& device : connectedDevices()) {
        if (reference.isMatchForDevice(device))
            return device;
    }
    return nullptr;
}

// Expects the manager lock held. Finds the record for a whole-device reference and returns its
// object for the side; with an archive it also creates and keeps an object where none exists.
std::shared_ptr<HDXDevice> HDXDeviceManager::_deviceWithReference(
    const HDXDeviceReference& whole, bool input, const Dictionary* archive)
{
    RecordPtr record;
    bool generic = false;
    auto search = [&](auto begin, auto end, auto recordOf, bool byGenericUID) {
        // The !record test ends the loop at the first hit and turns the remaining searches into
        // no-ops, so the order of the four calls below is the order of preference.
        for (auto entry = begin; entry != end && !record; ++entry) {
            const RecordPtr& candidate = recordOf(*entry);
            if (byGenericUID ? candidate->reference.isGenericallyEqual(whole) : candidate->reference.isEqual(whole)) {
                record = candidate;
                generic = byGenericUID;
            }
        }
    };
    auto connectedRecord = [](const auto& entry) -> const RecordPtr& { return entry.second; };
    auto archivedRecord = [](const RecordPtr& entry) -> const RecordPtr& { return entry; };
    // Connected records are tried by exact, then generic equality, and archived ones after that. A
    // connected device that is only generically equal therefore wins over an archived one that is
    // exactly equal.
    search(m_connectedDevicesByID.begin(), m_connectedDevicesByID.end(), connectedRecord, false);
    search(m_connectedDevicesByID.begin(), m_connectedDevicesByID.end(), connectedRecord, true);
    search(m_archivedDevices.begin(), m_archivedDevices.end(), archivedRecord, false);
    search(m_archivedDevices.begin(), m_archivedDevices.end(), archivedRecord, true);

    if (record) {
        // An object already held wins over the archive, whose contents are then not applied. This
        // keeps one object per device and side.
        if (record->live(input))
            return record->live(input);
        if (record->inactive(input))
            return record->inactive(input);
        if (!archive)
            return nullptr;
        std::shared_ptr<HDXDevice> device = HDXDevice::initWithArchive(*archive);
        if (!device)
            return nullptr;
        // Matched to other hardware of the same kind: it follows that hardware.
        if (generic)
            device->setDeviceReference(record->reference.deviceReferenceWithInput(input));
        // Stored as inactive because the record has no live object for this side. If only the
        // output is live, an archive of the input lands in inactiveInput, and resolving it again
        // returns the same object from the check above.
        record->inactive(input) = device;
        return device;
    }
    if (!archive)
        return nullptr;
    std::shared_ptr<HDXDevice> device = HDXDevice::initWithArchive(*archive);
    if (!device)
        return nullptr;
    // Only the identifier (none) and the reference are given; the remaining pointers start null.
    // The record is built only after the archive has yielded a device, so a failed one leaves
    // nothing behind.
    auto created = std::make_shared<HDXDeviceRecord>(HDXDeviceRecord {std::nullopt, whole});
    created->live(input) = device;
    // Appending keeps the list oldest first. A later archive of the same device finds this record:
    // after the input side created it, the output side goes into its inactive slot.
    m_archivedDevices.push_back(std::move(created));
    return device;
}

std::shared_ptr<HDXDevice> HDXDeviceManager::counterpartForDevice(const std::shared_ptr<HDXDevice>& device)
{
    if (!enterOwnBehaviour())
        return HDXDeviceManagerCounterpartForDeviceHook()(*this, device);
    if (!device)
        return nullptr;
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    bool input = device->isInput();
    // A connected device is found by its identifier, a disconnected one by object identity among
    // the archived records' live sides. Inactive slots are not searched, so a disconnected object
    // held in one gets null.
    if (device->isConnected()) {
        auto found = m_connectedDevicesByID.find(device->deviceID());
        return found == m_connectedDevicesByID.end() ? nullptr : found->second->live(!input);
    }
    for (const RecordPtr& record : m_archivedDevices) {
        if (record->live(input) == device)
            return record->live(!input);
    }
    return nullptr;
}

std::optional<std::string> HDXDeviceManager::archiveForDevice(const std::shared_ptr<HDXDevice>& device) const
{
    if (!device)
        return std::nullopt;
    platform::Result<std::string> json = JSON::write(Value(device->archive()));
    if (!json)
        return std::nullopt;
    return std::string(kArchivePrefix) + *json;
}

std::shared_ptr<HDXDevice> HDXDeviceManager::deviceFromArchive(std::string_view data)
{
    // The slot comes before every check in the body, so a replacement also sees malformed data and
    // calls made while the manager is not viable.
    if (!enterOwnBehaviour())
        return HDXDeviceManagerDeviceFromArchiveHook()(*this, data);
    if (!_isOperationallyViable())
        return nullptr;
    // The shortest text accepted is "HDXDevice:{}", 10 characters of prefix and 2 of JSON. The
    // length test comes first because back() needs a non-empty view.
    if (data.size() < 12 || !data.starts_with("HDXDevice:{") || data.back() != '}')
        return nullptr;
    platform::Result<Value> parsed = JSON::read(data.substr(kArchivePrefix.size()));
    if (!parsed || !parsed->dictionary())
        return nullptr;
    // Refers into parsed, which lives until the function returns, so the pointer handed to
    // _deviceWithReference() stays valid.
    const Dictionary& archive = *parsed->dictionary();
    const Value* version = hdx_numberForKey(archive, Value(HDXDeviceVersionKey));
    // A missing version, or one other than 1, rejects the archive before its other keys are read.
    if (!version || !(*version == Value(1)))
        return nullptr;
    const std::string* text = hdx_stringForKey(archive, Value(HDXDeviceReferenceKey));
    std::optional<HDXDeviceReference> reference = text ? HDXDeviceReference::initWithString(*text) : std::nullopt;
    std::optional<bool> input = reference ? sideOf(*reference) : std::nullopt;
    if (!input)
        return nullptr;
    // A reference without a UID (a role, or nothing at all) never equals
    // itself as a device: each resolution would make and keep one more object.
    std::optional<std::string> uid = reference->deviceUID();
    if (!uid || uid->empty())
        return nullptr;
    HDXDeviceReference whole = reference->deviceReferenceWithInput(std::nullopt);
    // Taken only once parsing is done. Search and insertion share this one hold, so two threads
    // resolving the same new archive end up with the same object.
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    return _deviceWithReference(whole, *input, &archive);
}
