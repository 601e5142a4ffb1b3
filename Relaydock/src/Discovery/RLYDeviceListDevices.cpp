// RLYDeviceList: the device of each resolved service, its primary service, MAC address, UID and overrides.
#include "RLYDeviceList.h"

#include "HDXDeviceManager.h"
#include "HDXDeviceReference.h"
#include "RLYDebugLog.h"
#include "RLYLocalServices.h"
#include "RLYOverrideKeys.h"
#include "RLYServiceNames.h"
#include "RLYSymbols.h"
#include "ZLDebug.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A receiver may advertise both types. They are handled differently below: a RAOP service carries
// its MAC address in its name, and an AirPlay service is preferred as the primary.
const char* kAirPlayType = "_airplay._tcp.";
const char* kRAOPType = "_raop._tcp.";

std::string txtDescription(const RLYTxtRecord& record)
{
    std::string text = "[";
    for (const auto& [key, value] : record) {
        if (text.size() > 1)
            text += ", ";
        text += "\"" + key + "\": \"" + value + "\"";
    }
    return text + "]";
}

Value txtValue(const RLYTxtRecord& record)
{
    Dictionary dictionary;
    for (const auto& [key, value] : record)
        dictionary.set(Value(key), Value(value));
    return Value(std::move(dictionary));
}

// A missing igl entry gives an empty optional, which is not equal to 1, so the service counts as
// no leader.
bool isGroupLeader(const RLYService& service)
{
    return rlyTxtInteger(service, "igl") == 1;
}

} // namespace

// The first valid address is stored on the service and answers later calls. A failure is not
// stored, so the next call parses and logs again.
std::optional<std::string> RLYDeviceList::macAddress(const RLYServicePtr& service)
{
    if (auto stored = rlyStoredMacAddress(*service))
        return stored;
    std::string raw = rlyTxtValue(*service, "deviceid").value_or("");
    if (service->type() == kRAOPType) {
        // The part of a RAOP name before the @ is cut into pairs: "AABBCCDDEEFF@Kitchen" becomes
        // "AA:BB:CC:DD:EE:FF". Without an @ the whole name is used.
        const std::string name = service->name();
        std::string joined;
        for (const std::string& piece : chunked(name.substr(0, name.find('@')), 2)) {
            if (!joined.empty())
                joined += ':';
            joined += piece;
        }
        raw = joined;
    }
    const std::string normalised = RLYCompatibleMacAddressString(raw);
    // Counting starts at one, so five colons make the six parts required below, and text without a
    // colon counts as one part.
    size_t parts = 1;
    for (char c : normalised)
        parts += c == ':';
    if (parts != 6) {
        RLYDebugLog(ZLLogLevelError, "Invalid mac address " + normalised + " for service " + service->description());
        return std::nullopt;
    }
    setRlyMacAddress(*service, normalised);
    return normalised;
}

// Needs both the TXT record and the MAC address. Nothing is stored while either is missing, so a
// later call can still succeed.
std::optional<std::string> RLYDeviceList::deviceUID(const RLYServicePtr& service)
{
    if (auto stored = rlyStoredDeviceUID(*service))
        return stored;
    const auto mac = macAddress(service);
    const auto record = rlyTxtRecord(*service);
    if (!mac || !record)
        return std::nullopt;
    std::string uid = RLYDeviceUID(*record, *mac);
    setRlyDeviceUID(*service, uid);
    return uid;
}

// Only a service whose pgmid is 0 has subdevices; a missing pgmid compares unequal to 0 and also
// gives none. With A (psgid G, pgmid 0) and B (psgid G, pgmid 1), asking for A gives B, and asking
// for B gives an empty list.
std::vector<RLYServicePtr> RLYDeviceList::subdeviceServices(const RLYServicePtr& service) const
{
    const auto record = rlyTxtRecord(*service);
    if (!record || record->empty())
        return {};
    const auto psgid = RLYTxtValue(*record, "psgid");
    if (!psgid || rlyTxtInteger(*service, "pgmid") != 0)
        return {};
    std::vector<RLYServicePtr> result;
    for (const auto& other : m_bonjourBrowser->services()) {
        if (other == service)
            continue;
        const auto otherRecord = rlyTxtRecord(*other);
        if (otherRecord && RLYTxtValue(*otherRecord, "psgid") == psgid)
            result.push_back(other);
    }
    return result;
}

// A subdevice without a model is left out, while a missing model of the service itself is passed
// on as empty.
std::string RLYDeviceList::symbolName(const RLYServicePtr& service) const
{
    const auto record = rlyTxtRecord(*service);
    const auto model = record ? RLYModelFromTxtRecord(*record) : std::nullopt;
    std::vector<std::string> subdeviceModels;
    for (const auto& subdevice : subdeviceServices(service)) {
        const auto subRecord = rlyTxtRecord(*subdevice);
        if (auto subModel = subRecord ? RLYModelFromTxtRecord(*subRecord) : std::nullopt)
            subdeviceModels.push_back(*subModel);
    }
    return RLYSymbolNameForGroup(model, subdeviceModels);
}

// Earlier answers kept on the service come first, then the leader flag, then a search of the
// browser's services. A leader is its own primary and is answered without storing anything.
RLYServicePtr RLYDeviceList::primaryService(const RLYServicePtr& service)
{
    if (auto stored = rlyPrimaryService(*service))
        return stored;
    if (rlyIsOwnPrimary(*service))
        return service;
    if (isGroupLeader(*service))
        return service;
    const auto ownUID = deviceUID(service);
    RLYServicePtr result;
    // The loop walks a copy, so a change to the browser's list during the look-ups cannot
    // invalidate the iteration.
    for (const auto& candidate : std::vector<RLYServicePtr>(m_bonjourBrowser->services())) {
        // Group membership is tested before the type rules: a service found among a candidate's
        // subdevices takes that candidate as its primary.
        for (const auto& subdevice : subdeviceServices(candidate)) {
            if (deviceUID(subdevice) == ownUID) {
                result = candidate;
                break;
            }
        }
        if (result)
            break;
        // For two services with one UID, a RAOP service yields to the AirPlay one, while a service
        // of another type stays its own primary.
        if (candidate->type() == kAirPlayType && candidate != service && deviceUID(candidate) == ownUID) {
            result = service->type() == kRAOPType ? candidate : service;
            break;
        }
        // Equal MAC addresses are enough to pair a RAOP service with an AirPlay one when their
        // UIDs differ.
        if (macAddress(candidate) == macAddress(service) && service->type() == kRAOPType && candidate->type() == kAirPlayType) {
            result = candidate;
            break;
        }
    }
    if (!result)
        result = service;
    // Both outcomes are remembered. While the own-primary flag stands, later calls return the
    // service itself without a new search.
    setRlyIsOwnPrimary(*service, true);
    if (result != service) {
        setRlyPrimaryService(*service, result);
        setRlyIsOwnPrimary(*service, false);
    }
    return result;
}

// Works on the primary service throughout, so several services of one receiver lead to one device.
// The UID is looked up in the map first, then a leader may take over a published device, and only
// then is a device created. A null result means that the service gets no device on this call.
RLYDevicePtr RLYDeviceList::device(const RLYServicePtr& service)
{
    const RLYServicePtr primary = primaryService(service);
    const auto txt = rlyTxtRecord(*primary);
    if (!txt) {
        RLYDebugLog(ZLLogLevelError, "No txt record for service " + primary->description());
        return nullptr;
    }
    // Whether the service is local is worked out once and kept on the service as a flag.
    auto local = localServiceFlag(*primary);
    if (!local) {
        local = isLocalService(*primary);
        setLocalServiceFlag(*primary, local);
    }
    if (*local && !isAPNodeHost(*primary))
        return nullptr;
    const auto mac = macAddress(primary);
    const auto uid = mac ? deviceUID(primary) : std::nullopt;
    if (!mac || !uid)
        return nullptr;
    // Drops an entry held by a RAOP service, or by a non-leader when the primary leads. The
    // look-up below then misses, and the device is taken over or created for the better service.
    if (primary->type() == kAirPlayType && primary != service) {
        const auto found = m_serviceDeviceMap.find(*uid);
        if (found != m_serviceDeviceMap.end()) {
            const RLYServicePtr& stored = found->second.first;
            if (stored->type() == kRAOPType || (!isGroupLeader(*stored) && isGroupLeader(*primary)))
                m_serviceDeviceMap.erase(found);
        }
    }
    if (const auto found = m_serviceDeviceMap.find(*uid); found != m_serviceDeviceMap.end()) {
        auto& [stored, made] = found->second;
        const RLYDevicePtr result = made;
        // Keeps the old service, because after the replacement below the psgid test would compare
        // the primary with itself.
        const RLYServicePtr before = stored;
        // The same domain, type and name mean the same service, so the newer object replaces the
        // stored one. AirPlay also replaces RAOP, but a RAOP primary does not displace a stored
        // AirPlay service.
        if ((stored->domain() == primary->domain() && stored->type() == primary->type() && stored->name() == primary->name())
            || (stored->type() == kRAOPType && primary->type() == kAirPlayType))
            stored = primary;
        // Overrides are skipped only for a non-leader whose psgid is present and unchanged: G to G
        // is skipped, G to H is applied.
        if (rlyTxtValue(*primary, "psgid") != rlyTxtValue(*before, "psgid") || !rlyTxtValue(*primary, "psgid")
            || isGroupLeader(*primary))
            applyServiceOverrides(result, primary, *txt);
        return result;
    }
    if (primary != service)
        RLYDebugLog(ZLLogLevelDebug, "Mapping " + service->description() + " -> " + primary->description());
    // A published device with the leader's MAC address keeps its object and gets the new UID, so
    // holders of the pointer stay with the same receiver. Overrides wait for a later call that
    // finds the new entry.
    if (isGroupLeader(*primary)) {
        for (const auto& candidate : m_availableDevices) {
            if (rlyMacAddress(*candidate) != *mac)
                continue;
            // Read before the reference is replaced, because the old map entry is stored under
            // this UID.
            const std::string oldUID = candidate->deviceUID().value_or("");
            Dictionary attributes = candidate->reference().attrs();
            attributes.set(Value(std::string(HDXDeviceUIDKey)), Value(*uid));
            candidate->setDeviceReference(HDXDeviceReference::initWithAttributes(std::move(attributes)));
            m_serviceDeviceMap.erase(oldUID);
            m_serviceDeviceMap[*uid] = {primary, candidate};
            return candidate;
        }
    }
    // A group member gets no device of its own: igl 0 with pgmid 1 ends here, while igl 0 with
    // pgmid 0 goes on. A missing pgmid counts as not 0.
    if (txt->contains("psgid") && rlyTxtInteger(*primary, "igl").has_value() && !isGroupLeader(*primary)
        && rlyTxtInteger(*primary, "pgmid") != 0)
        return nullptr;
    std::string subdevices = "[";
    for (const auto& subdevice : subdeviceServices(primary)) {
        if (subdevices.size() > 1)
            subdevices += ", ";
        subdevices += subdevice->description();
    }
    subdevices += "]";
    RLYDebugLog(ZLLogLevelInfo, "Creating device for service=" + primary->description() + " txtRecord=" + txtDescription(*txt)
        + " uid=" + *uid + " subdevices=" + subdevices);
    const RLYDevicePtr made = RLYCreateDevice(RLYDecoratedDeviceName(rlyDisplayName(*primary)), *uid, false);
    if (!made)
        return nullptr;
    made->setOverride(Value(rlyDisplayName(*primary)), RLYServiceName);
    // Probe keys and MAC look-ups read this override, so it must be set before the device is
    // handed out.
    made->setOverride(Value(*mac), RLYDeviceID);
    applyServiceOverrides(made, primary, *txt);
    m_serviceDeviceMap[*uid] = {primary, made};
    return made;
}

void RLYDeviceList::applyServiceOverrides(const RLYDevicePtr& made, const RLYServicePtr& service, const RLYTxtRecord& txtRecord)
{
    const std::string symbol = symbolName(service);
    // Must come before the override is written below; afterwards the two symbols would be equal
    // and the icon would not be updated.
    if (defaultSymbolName(*made) != symbol)
        made->setDeviceIconName(symbol);
    made->setOverride(Value(symbol), RLYDefaultSymbolName);
    made->setOverride(Value(service->type()), RLYServiceType);
    made->setOverride(txtValue(txtRecord), RLYTxtRecordKey);
    // A name without an index passes an empty value, so an index from an earlier name is not kept.
    if (auto index = RLYServiceIndex(service->name()))
        made->setOverride(Value(*index), RLYDeviceIndex);
    else
        made->setOverride(std::nullopt, RLYDeviceIndex);
    made->setOverride(Value(2.0), RLYDeviceLatency);
    // The rest runs only when the shown name differs, so an unchanged name sends no change notice.
    const std::string decorated = RLYDecoratedDeviceName(rlyDisplayName(*service));
    if (made->displayName() == decorated)
        return;
    // Starts from the current attributes, so replacing the reference changes the name and keeps
    // the other entries, the UID among them.
    Dictionary attributes = made->reference().attrs();
    attributes.set(Value(std::string(HDXDeviceNameKey)), Value(decorated));
    made->willChangeValueForKey("name");
    // The device library keeps the name it was made with; the shown name follows the receiver.
    made->updateDisplayName(decorated);
    made->setOverride(Value(rlyDisplayName(*service)), RLYServiceName);
    made->setDeviceReference(HDXDeviceReference::initWithAttributes(std::move(attributes)));
    made->didChangeValueForKey("name");
}
