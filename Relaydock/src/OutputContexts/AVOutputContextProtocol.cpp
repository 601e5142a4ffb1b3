// AVOutputContextProtocol: the binding to the system class, the views of its contexts and devices, and the derived members.
#include "AVOutputContextProtocol.h"

#include "RLYDeviceList.h"
#include "RLYLocalServices.h"
#include "RLYNetworkDevice.h"

#include "HDXDevice.h"
#include "HDXDeviceManager.h"

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Routing/OutputContext.h"

#include <mutex>

using platform::foundation::Value;

namespace {

class SystemOutputDevice final : public AVOutputDeviceProtocol {
public:
    explicit SystemOutputDevice(std::shared_ptr<platform::routing::OutputDevice> device) : m_device(std::move(device)) { }

    std::string name() const override { return m_device->name(); }
    std::string logicalDeviceID() const override { return m_device->logicalDeviceID(); }
    std::string identifyingMACAddress() const override { return m_device->identifyingMACAddress(); }
    Value airPlayProperties() const override { return m_device->airPlayProperties(); }
    std::string modelID() const override { return m_device->modelID(); }
    std::string ID() const override { return m_device->ID(); }
    std::string manufacturer() const override { return m_device->manufacturer(); }
    float volume() const override { return m_device->volume(); }
    void setVolume(float volume) override { m_device->setVolume(volume); }
    bool supportsBufferedAirPlay() const override { return m_device->supportsBufferedAirPlay(); }
    bool isEqual(const AVOutputDeviceProtocol& other) const override
    {
        const auto* system = dynamic_cast<const SystemOutputDevice*>(&other);
        return system && m_device->isEqual(*system->m_device);
    }
    const void* systemObject() const override { return m_device.get(); }

private:
    const std::shared_ptr<platform::routing::OutputDevice> m_device;
};

std::shared_ptr<AVOutputDeviceProtocol> wrapDevice(std::shared_ptr<platform::routing::OutputDevice> device)
{
    if (!device)
        return nullptr;
    return std::make_shared<SystemOutputDevice>(std::move(device));
}

class SystemOutputContext final : public AVOutputContextProtocol {
public:
    explicit SystemOutputContext(std::shared_ptr<platform::routing::OutputContext> context) : m_context(std::move(context)) { }

    std::shared_ptr<AVOutputDeviceProtocol> outputDevice() const override { return wrapDevice(m_context->outputDevice()); }
    Value contextID() const override { return m_context->contextID(); }
    std::vector<std::shared_ptr<AVOutputDeviceProtocol>> outputDevices() const override
    {
        std::vector<std::shared_ptr<AVOutputDeviceProtocol>> devices;
        for (auto& device : m_context->outputDevices()) {
            if (auto wrapped = wrapDevice(std::move(device)))
                devices.push_back(std::move(wrapped));
        }
        return devices;
    }
    void setApplicationProcessID(int32_t pid) override { m_context->setApplicationProcessID(pid); }
    Value ID() const override { return m_context->ID(); }
    int64_t applicationProcessID() const override { return m_context->applicationProcessID(); }
    std::optional<std::string> associatedAudioDeviceID() const override { return m_context->associatedAudioDeviceID(); }
    bool canSetVolume() const override { return m_context->canSetVolume(); }
    Value deviceName() const override { return m_context->deviceName(); }
    Value outputContextType() const override { return m_context->outputContextType(); }
    uint64_t outputDeviceFeatures() const override { return m_context->outputDeviceFeatures(); }
    float volume() const override { return m_context->volume(); }
    void setVolume(float volume) override { m_context->setVolume(volume); }
    bool supportsMultipleOutputDevices() const override { return m_context->supportsMultipleOutputDevices(); }
    const void* notificationObject() const override { return m_context.get(); }
    std::shared_ptr<platform::routing::OutputContext> systemContext() const override { return m_context; }

private:
    const std::shared_ptr<platform::routing::OutputContext> m_context;
};

std::optional<platform::foundation::Data> txtRecordBytes(const Value& properties)
{
    const auto* dictionary = properties.dictionary();
    if (!dictionary || properties.count() == 0)
        return std::nullopt;
    // A dictionary with a key that is not text is not the properties' kind.
    for (const auto& entry : *dictionary) {
        if (!entry.key.isString())
            return std::nullopt;
    }
    const Value* record = dictionary->find(platform::routing::kAirPlayTXTRecordKey);
    if (!record || !record->data())
        return std::nullopt;
    return *record->data();
}

std::string entryOrEmpty(const std::optional<RLYTxtRecord>& record, const std::string& key)
{
    if (!record)
        return {};
    return RLYTxtValue(*record, key).value_or(std::string());
}

std::shared_ptr<HDXDevice> connectedOutputDevice(const std::string& uid)
{
    auto device = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, false);
    if (!device || !device->isConnected())
        return nullptr;
    return device;
}

} // namespace

std::optional<RLYTxtRecord> AVOutputDeviceProtocol::txtRecord() const
{
    auto bytes = txtRecordBytes(airPlayProperties());
    if (!bytes)
        return std::nullopt;
    return parseTXTRecord(bytes->bytes());
}

std::optional<platform::network::TXTDictionary> AVOutputDeviceProtocol::txtRecordData() const
{
    auto bytes = txtRecordBytes(airPlayProperties());
    if (!bytes)
        return std::nullopt;
    return platform::network::dictionaryFromTXTRecordData(bytes->bytes());
}

std::string AVOutputDeviceProtocol::vlMACAddress() const
{
    auto record = txtRecord();
    if (record && !record->empty()) {
        if (auto deviceID = RLYTxtValue(*record, "deviceid"))
            return RLYCompatibleMacAddressString(*deviceID);
    }
    return RLYCompatibleMacAddressString(ID());
}

std::string AVOutputDeviceProtocol::vlBTAddress() const
{
    return entryOrEmpty(txtRecord(), "btaddr");
}

std::string AVOutputDeviceProtocol::vlPK() const
{
    return entryOrEmpty(txtRecord(), "pk");
}

std::optional<std::string> AVOutputDeviceProtocol::vlTSID() const
{
    auto record = txtRecord();
    if (!record)
        return std::nullopt;
    return RLYTxtValue(*record, "tsid");
}

std::string AVOutputDeviceProtocol::computedDeviceUID() const
{
    return RLYDeviceUID(txtRecord().value_or(RLYTxtRecord()), ID());
}

std::shared_ptr<HDXDevice> AVOutputDeviceProtocol::hdxDevice() const
{
    const std::string uid = computedDeviceUID();
    auto manager = HDXDeviceManager::sharedDeviceManager();
    manager->allowHiddenDevice(&uid);
    if (auto device = manager->deviceWithDeviceUID(&uid, false))
        return device;
    return RLYCreateDevice(name(), uid, false);
}

bool identityMatches(const AVOutputDeviceProtocol& outputDevice, const HDXDevice& device)
{
    const std::string id = outputDevice.ID();
    const std::string expected = RLYDeviceUID(rlyTxtRecordOf(device).value_or(RLYTxtRecord()), id);
    if (expected == outputDevice.computedDeviceUID())
        return true;
    auto mac = rlyMacAddress(device);
    return mac && *mac == outputDevice.vlMACAddress();
}

std::shared_ptr<AVOutputDeviceProtocol> AVOutputContextProtocol::routedOutputDevice() const
{
    if (auto device = outputDevice())
        return device;
    auto devices = outputDevices();
    return devices.empty() ? nullptr : devices.front();
}

bool AVOutputContextProtocol::isRouteConnected() const
{
    if (associatedAudioDeviceID())
        return hdxDevice() != nullptr;
    return routedOutputDevice() != nullptr;
}

std::shared_ptr<HDXDevice> AVOutputContextProtocol::hdxDevice() const
{
    auto uid = associatedAudioDeviceID();
    if (!uid)
        return nullptr;
    return connectedOutputDevice(*uid);
}

std::shared_ptr<AVOutputDeviceProtocol> AVOutputContextProtocol::outputDeviceForRLYDevice(const HDXDevice& device) const
{
    for (auto& candidate : outputDevices()) {
        if (identityMatches(*candidate, device))
            return candidate;
    }
    return nullptr;
}

std::shared_ptr<AVOutputDeviceProtocol> AVOutputContextProtocol::deviceMatchForRLYDevice(const HDXDevice& device) const
{
    if (auto matched = outputDeviceForRLYDevice(device))
        return matched;
    const auto names = rlyPickerNames(device);
    for (auto& candidate : outputDevices()) {
        const std::string shown = candidate->name();
        for (const auto& name : names) {
            if (shown == name)
                return candidate;
        }
    }
    return nullptr;
}

std::shared_ptr<HDXDevice> AVOutputContextProtocol::connectedHDXDevice(const AVOutputDeviceProtocol& outputDevice) const
{
    if (auto device = hdxDevice())
        return device;
    return outputDevice.hdxDevice();
}

AVOutputContextBinding::AVOutputContextBinding(std::shared_ptr<platform::routing::OutputContextClass> cls)
    : m_class(std::move(cls))
{
}

std::shared_ptr<const AVOutputContextBinding> AVOutputContextBinding::bind()
{
    auto cls = std::dynamic_pointer_cast<platform::routing::OutputContextClass>(
        platform::runtime::ClassRegistry::lookUpClass(AVOutputContextClassName));
    if (!cls || !cls->addProtocol(AVOutputContextProtocolName))
        return nullptr;
    return std::make_shared<const AVOutputContextBinding>(std::move(cls));
}

std::shared_ptr<const AVOutputContextBinding> AVOutputContextBinding::shared()
{
    // Looked up once: code that found no class keeps finding none.
    static std::once_flag bound;
    static std::shared_ptr<const AVOutputContextBinding>* binding = nullptr;   // Never destroyed.
    std::call_once(bound, [] { binding = new std::shared_ptr<const AVOutputContextBinding>(bind()); });
    return *binding;
}

std::shared_ptr<AVOutputContextProtocol> AVOutputContextBinding::wrap(std::shared_ptr<platform::routing::OutputContext> context)
{
    if (!context)
        return nullptr;
    return std::make_shared<SystemOutputContext>(std::move(context));
}

std::shared_ptr<AVOutputContextProtocol> AVOutputContextBinding::sharedAudioPresentationOutputContext() const
{
    return wrap(m_class->sharedAudioPresentationOutputContext());
}

std::shared_ptr<AVOutputContextProtocol> AVOutputContextBinding::auxiliaryOutputContext() const
{
    return wrap(m_class->auxiliaryOutputContext());
}

std::shared_ptr<AVOutputContextProtocol> AVOutputContextBinding::defaultSharedOutputContext() const
{
    return wrap(m_class->defaultSharedOutputContext());
}

std::shared_ptr<AVOutputContextProtocol> AVOutputContextBinding::sharedSystemAudioContext() const
{
    return wrap(m_class->sharedSystemAudioContext());
}

std::shared_ptr<AVOutputContextProtocol> AVOutputContextBinding::iTunesAudioContext() const
{
    return wrap(m_class->iTunesAudioContext());
}

std::shared_ptr<AVOutputContextProtocol> AVOutputContextBinding::outputContext() const
{
    return wrap(m_class->outputContext());
}

std::shared_ptr<AVOutputContextProtocol> AVOutputContextBinding::outputContextForID(const Value& ID) const
{
    return wrap(m_class->outputContextForID(ID));
}

std::shared_ptr<AVOutputContextProtocol> AVOutputContextBinding::outputContextForControllingOutputDeviceGroupWithID(const Value& ID) const
{
    return wrap(m_class->outputContextForControllingOutputDeviceGroupWithID(ID));
}
