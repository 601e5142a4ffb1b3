// RLYServiceValues: the associated values, one private key each, and the readings of a service.
#include "RLYServiceValues.h"

#include <algorithm>
#include <set>

#include "RLYLocalServices.h"
#include "RLYServiceNames.h"
#include "platform/Network/HostAddresses.h"

namespace {

// One private address per value is its key.
const char kTxtRecord = 0;
const char kDeviceUID = 0;
const char kMacAddress = 0;
const char kPrimary = 0;
const char kIsOwnPrimary = 0;
const char kLocal = 0;
const char kToken = 0;
const char kMisses = 0;

template<typename T>
std::optional<T> read(const RLYService& service, const void* key)
{
    auto value = std::static_pointer_cast<T>(service.associatedObject(key));
    if (!value)
        return std::nullopt;
    return *value;
}

template<typename T>
void write(RLYService& service, const void* key, std::optional<T> value)
{
    // Never changed in place once stored: a new value replaces it whole.
    service.setAssociatedObject(key, value ? std::shared_ptr<void>(std::make_shared<T>(std::move(*value))) : nullptr);
}

} // namespace

std::optional<RLYTxtRecord> rlyTxtRecord(const RLYService& service) { return read<RLYTxtRecord>(service, &kTxtRecord); }
void setRlyTxtRecord(RLYService& service, std::optional<RLYTxtRecord> record) { write(service, &kTxtRecord, std::move(record)); }
std::optional<std::string> rlyStoredDeviceUID(const RLYService& service) { return read<std::string>(service, &kDeviceUID); }
void setRlyDeviceUID(RLYService& service, std::optional<std::string> uid) { write(service, &kDeviceUID, std::move(uid)); }
std::optional<std::string> rlyStoredMacAddress(const RLYService& service) { return read<std::string>(service, &kMacAddress); }
void setRlyMacAddress(RLYService& service, std::optional<std::string> mac) { write(service, &kMacAddress, std::move(mac)); }

RLYServicePtr rlyPrimaryService(const RLYService& service)
{
    auto weak = read<std::weak_ptr<RLYService>>(service, &kPrimary);
    return weak ? weak->lock() : nullptr;
}

void setRlyPrimaryService(RLYService& service, const RLYServicePtr& primary)
{
    write(service, &kPrimary, primary ? std::optional(std::weak_ptr<RLYService>(primary)) : std::nullopt);
}

bool rlyIsOwnPrimary(const RLYService& service) { return read<bool>(service, &kIsOwnPrimary).value_or(false); }
void setRlyIsOwnPrimary(RLYService& service, bool own) { write(service, &kIsOwnPrimary, std::optional(own)); }

void clearRlyPrimaryMemo(RLYService& service)
{
    setRlyPrimaryService(service, nullptr);
    setRlyIsOwnPrimary(service, false);
}

std::optional<bool> localServiceFlag(const RLYService& service) { return read<bool>(service, &kLocal); }
void setLocalServiceFlag(RLYService& service, std::optional<bool> local) { write(service, &kLocal, local); }
std::optional<std::string> validationToken(const RLYService& service) { return read<std::string>(service, &kToken); }
void setValidationToken(RLYService& service, std::optional<std::string> token) { write(service, &kToken, std::move(token)); }
int64_t validationMisses(const RLYService& service) { return read<int64_t>(service, &kMisses).value_or(0); }
void setValidationMisses(RLYService& service, int64_t misses) { write(service, &kMisses, std::optional(misses)); }

std::string serviceKey(const RLYService& service)
{
    return RLYServiceKey(service.domain(), service.type(), service.name());
}

std::vector<std::string> rlyAddressTexts(const RLYService& service)
{
    std::vector<std::string> texts;
    for (const auto& address : service.addresses().value_or(std::vector<platform::network::SocketAddressBytes>{})) {
        if (auto text = platform::network::numericHostText(address))
            texts.push_back(std::move(*text));
    }
    return texts;
}

std::optional<std::string> rlyTxtValue(const RLYService& service, const std::string& key)
{
    auto record = rlyTxtRecord(service);
    if (!record)
        return std::nullopt;
    return RLYTxtValue(*record, key);
}

std::optional<int64_t> rlyTxtInteger(const RLYService& service, const std::string& key)
{
    auto value = rlyTxtValue(service, key);
    if (!value || value->empty())
        return std::nullopt;
    return RLYParseTxtInteger(*value);
}

bool isAPNodeHost(const RLYService& service)
{
    return RLYIsAPNodeHostName(service.hostName());
}

bool isLocalService(const RLYService& service)
{
    return RLYIsLocalService(service.hostName(), rlyAddressTexts(service));
}

bool isSkippedAsLocal(const RLYService& service)
{
    return localServiceFlag(service).value_or(false) && !isAPNodeHost(service);
}

std::string rlyDisplayName(const RLYService& service)
{
    if (auto record = rlyTxtRecord(service); record && record->contains("tsid")) {
        if (auto gpn = RLYTxtValue(*record, "gpn"))
            return RLYBaseServiceName(*gpn);
    }
    return RLYBaseServiceName(service.name());
}

std::string rlyTxtKeySummary(const RLYTxtRecord& record)
{
    std::string summary;
    for (const char* key : {"deviceid", "gid", "psgid", "igl"}) {
        if (!summary.empty())
            summary += ' ';
        summary += key;
        summary += '=';
        summary += RLYTxtValue(record, key).value_or("nil");
    }
    return summary;
}

std::string rlyTxtKeySummary(const RLYService& service)
{
    auto record = rlyTxtRecord(service);
    return record ? rlyTxtKeySummary(*record) : "txt=nil";
}

std::vector<RLYServicePtr> uniqueByIdentity(const std::vector<RLYServicePtr>& services)
{
    std::vector<RLYServicePtr> unique;
    std::set<const RLYService*> seen;
    for (const auto& service : services) {
        if (seen.insert(service.get()).second)
            unique.push_back(service);
    }
    return unique;
}

bool containsServiceKey(const std::string& key, const std::vector<RLYServicePtr>& services)
{
    return std::any_of(services.begin(), services.end(), [&](const RLYServicePtr& service) { return serviceKey(*service) == key; });
}
