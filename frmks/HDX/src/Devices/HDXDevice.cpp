// HDXDevice: creation, the archive, reconnection, the full refresh, process activity, names and the observable keys.
#include "HDXDevice.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "HDXAggregateDescription.h"
#include "HDXDeviceManager.h"
#include "HDXPropertyAddress.h"
#include "HDXStereoMixdownDevice.h"
#include "NSDictionary+HDX.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

using Locker = std::lock_guard<HDXLock>;

// A finite number stored under `key`, else nothing. Archives come from other
// processes: a NaN or an infinity would make the archive unwritable later.
std::optional<double> finiteNumber(const Dictionary& archive, std::string_view key)
{
    const Value* number = hdx_numberForKey(archive, Value(key));
    if (!number)
        return std::nullopt;
    std::optional<double> value = number->doubleValue();
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

bool booleanOf(const Dictionary& archive, std::string_view key)
{
    const Value* number = hdx_numberForKey(archive, Value(key));
    return number && number->boolValue().value_or(false);
}

std::string stringOf(const Dictionary& archive, std::string_view key)
{
    const std::string* text = hdx_stringForKey(archive, Value(key));
    return text ? *text : std::string();
}

std::vector<UInt32> defaultStereoChannels(UInt32 channelCount)
{
    return channelCount == 1 ? std::vector<UInt32> {1, 1} : std::vector<UInt32> {1, 2};
}

std::string signatureOf(UInt32 channelCount, const std::vector<UInt32>& stereo)
{
    UInt32 left = stereo.size() > 0 ? stereo[0] : 0;
    UInt32 right = stereo.size() > 1 ? stereo[1] : 0;
    return platform::foundation::format("%u[%@:%@]", channelCount, Value(left), Value(right));
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty() || &part != &parts.front())
            text.append(separator);
        text.append(part);
    }
    return text;
}

Array numbersOf(const std::vector<UInt32>& numbers)
{
    Array array;
    for (UInt32 number : numbers)
        array.append(Value(number));
    return array;
}

} // namespace

// Creation.

std::shared_ptr<HDXDevice> HDXDevice::initWithDeviceID(AudioObjectID deviceID, const HDXDeviceReference& reference)
{
    if (deviceID == HDXStereoMixdownDeviceID)
        return HDXStereoMixdownDevice::initWithDeviceID(deviceID, reference);
    std::optional<Value> input = reference.input();
    if (!input || !input->boolValue())
        return nullptr;
    auto device = std::make_shared<HDXDevice>(PassKey(), *input->boolValue());
    device->makeKVOHelper();
    if (!device->setUpWithDeviceID(deviceID, reference))
        return nullptr;
    return device;
}

std::shared_ptr<HDXDevice> HDXDevice::initWithArchive(const Dictionary& archive)
{
    std::optional<double> version = finiteNumber(archive, HDXDeviceVersionKey);
    if (!version || *version != 1)
        return nullptr;
    const std::string* text = hdx_stringForKey(archive, Value(HDXDeviceReferenceKey));
    if (!text)
        return nullptr;
    std::optional<HDXDeviceReference> reference = HDXDeviceReference::initWithString(*text);
    if (!reference)
        return nullptr;
    std::optional<Value> input = reference->input();
    if (!input || !input->boolValue())
        return nullptr;
    auto device = std::make_shared<HDXDevice>(PassKey(), *input->boolValue());
    device->makeKVOHelper();
    if (!device->setUpWithArchive(archive))
        return nullptr;
    device->m_kvo->updateAllValues();
    return device;
}

HDXDevice::HDXDevice(PassKey, bool isInput) : m_lock("HDXDevice"), m_isInput(isInput)
{
    registerObservableKeys();
}

HDXDevice::~HDXDevice() = default;

void HDXDevice::makeKVOHelper()
{
    m_kvo = HDXKVOHelper::create(shared_from_this());
}

bool HDXDevice::setUpWithDeviceID(AudioObjectID deviceID, const HDXDeviceReference& reference)
{
    makeOverrides(reference);
    AudioObjectPropertyScope scope = this->scope();
    const HDXDeviceQueries& queries = this->queries();
    std::vector<UInt32> stereo = queries._devicePreferredStereoChannels(deviceID, scope);
    std::string manufacturer = queries._deviceManufacturer(deviceID);
    std::string model = queries._deviceModel(deviceID);
    bool hasMute = queries._deviceHasMute(deviceID, scope);
    std::string transport = queries._deviceTransportTypeString(deviceID);
    bool hasVolume = queries._deviceHasVolume(deviceID, scope, stereo);
    bool hasBalance = queries._deviceHasBalance(deviceID, scope);
    {
        Locker locker(m_lock);
        m_deviceID = deviceID;
        m_reference = reference;
        m_manufacturer = std::move(manufacturer);
        m_model = std::move(model);
        m_hasMute = hasMute;
        m_transportType = std::move(transport);
        m_hasVolume = hasVolume;
        m_hasBalance = hasBalance;
    }
    if (!_updateCachedProperties())
        return false;
    _cacheAirpodsMaxUSB();
    _updatePropertyListeners();
    m_kvo->updateAllValues();
    return true;
}

bool HDXDevice::setUpWithArchive(const Dictionary& archive)
{
    std::optional<HDXDeviceReference> reference = HDXDeviceReference::initWithString(stringOf(archive, HDXDeviceReferenceKey));
    if (!reference)
        return false;
    makeOverrides(*reference);
    // Channel counts beyond 32 bits, negative ones and fractions of one are not counts.
    std::optional<double> count = finiteNumber(archive, HDXDeviceChannelCountKey);
    if (!count || *count < 1 || *count > std::numeric_limits<UInt32>::max())
        return false;
    UInt32 channelCount = static_cast<UInt32>(*count);

    std::vector<UInt32> stereo = defaultStereoChannels(channelCount);
    if (const Array* pair = hdx_arrayForKey(archive, Value(HDXDevicePreferredStereoChannelsKey)); pair && pair->size() == 2) {
        std::vector<UInt32> read;
        for (const Value& element : *pair) {
            std::optional<double> number = element.isNumber() ? element.doubleValue() : std::nullopt;
            if (number && *number >= 1 && *number <= channelCount)
                read.push_back(static_cast<UInt32>(*number));
        }
        if (read.size() == 2)
            stereo = read;
    }
    std::vector<double> rates;
    if (const Array* list = hdx_arrayForKey(archive, Value(HDXDeviceAvailableSampleRatesKey))) {
        for (const Value& element : *list) {
            std::optional<double> rate = element.isNumber() ? element.doubleValue() : std::nullopt;
            if (!rate || !(*rate > 0) || !std::isfinite(*rate)) {
                rates.clear();   // One bad element empties the list.
                break;
            }
            rates.push_back(*rate);
        }
    }
    std::vector<std::string> sources;
    if (const Array* list = hdx_arrayForKey(archive, Value(HDXDeviceAvailableSourcesKey))) {
        for (const Value& element : *list) {
            if (!element.string()) {
                sources.clear();
                break;
            }
            sources.push_back(*element.string());
        }
    }

    Locker locker(m_lock);
    m_reference = *reference;
    m_channelCount = channelCount;
    m_latency = finiteNumber(archive, HDXDeviceLatencyKey).value_or(0.0);
    m_manufacturer = stringOf(archive, HDXDeviceManufacturerKey);
    m_model = stringOf(archive, HDXDeviceModelKey);
    m_name = stringOf(archive, HDXDeviceNameKey);
    m_preferredStereoChannels = stereo;
    m_transportType = stringOf(archive, HDXDeviceTransportTypeKey);
    m_availableSampleRates = std::move(rates);
    m_sampleRate = finiteNumber(archive, HDXDeviceSampleRateKey).value_or(44100.0);
    m_availableSources = std::move(sources);
    m_source = stringOf(archive, HDXDeviceSourceKey);
    m_hasMute = booleanOf(archive, HDXDeviceHasMuteKey);
    m_muted = booleanOf(archive, HDXDeviceMutedKey);
    m_hasVolume = booleanOf(archive, HDXDeviceHasVolumeKey);
    m_volume = finiteNumber(archive, HDXDeviceVolumeKey).value_or(1.0);
    m_hasBalance = booleanOf(archive, HDXDeviceHasBalanceKey);
    m_balance = finiteNumber(archive, HDXDeviceBalanceKey).value_or(0.5);
    m_activeProcesses.clear();
    m_preferredChannelsForCurrentLayout = stereo;
    m_availableStreamFormats.clear();
    m_streamFormat = HDXBasicStream::empty();
    m_streamBuffers.clear();
    m_configSignature = signatureOf(channelCount, stereo);
    return true;
}

// Life of a device.

void HDXDevice::connect(AudioObjectID deviceID, const HDXDeviceReference& reference)
{
    AudioObjectID current;
    bool same;
    {
        Locker locker(m_lock);
        current = m_deviceID;
        same = m_reference && m_reference->isEqual(reference);
    }
    if (deviceID != current || !same) {
        if (deviceID != current)
            _teardownPropertyListeners();
        {
            Locker locker(m_lock);
            m_deviceID = deviceID;
            m_reference = reference;
            // A new reference names other headphones, or none.
            if (!same) {
                m_airPodsMaxUSBDeviceUID.reset();
                m_airPodsMaxUSBDevice.reset();
            }
        }
        _updateCachedProperties();
        _updatePropertyListeners();
    }
    _cacheAirpodsMaxUSB();
}

void HDXDevice::disconnect()
{
    _teardownPropertyListeners();
    {
        Locker locker(m_lock);
        m_deviceID = 0;
    }
    m_kvo->updateValuesForKeys({"displayName", "isConnected", "isHidden", "isDefault", "deviceID"});
}

void HDXDevice::setDeviceReference(const HDXDeviceReference& reference)
{
    {
        Locker locker(m_lock);
        m_reference = reference;
    }
    m_kvo->updateValuesForKeys({"deviceUID", "reference"});
}

bool HDXDevice::confirmGenericChannelCounts() const
{
    std::optional<HDXDeviceReference> reference;
    UInt32 channelCount;
    AudioObjectID deviceID;
    {
        Locker locker(m_lock);
        reference = m_reference;
        channelCount = m_channelCount;
        deviceID = m_deviceID;
    }
    if (!reference || !reference->isGeneric())
        return true;
    return queries()._deviceChannelCount(deviceID, scope()) == channelCount;
}

Dictionary HDXDevice::archive() const
{
    Locker locker(m_lock);
    Array rates;
    for (double rate : m_availableSampleRates)
        rates.append(Value(rate));
    Array sources;
    for (const std::string& source : m_availableSources)
        sources.append(Value(source));
    return Dictionary {
        {Value(HDXDeviceVersionKey), Value(1)},
        {Value(HDXDeviceChannelCountKey), Value(m_channelCount)},
        {Value(HDXDeviceLatencyKey), Value(m_latency)},
        {Value(HDXDeviceManufacturerKey), Value(m_manufacturer)},
        {Value(HDXDeviceModelKey), Value(m_model)},
        {Value(HDXDeviceNameKey), Value(m_name)},
        {Value(HDXDevicePreferredStereoChannelsKey), Value(numbersOf(m_preferredStereoChannels))},
        {Value(HDXDeviceReferenceKey), m_reference ? m_reference->value() : Value()},
        {Value(HDXDeviceTransportTypeKey), Value(m_transportType)},
        {Value(HDXDeviceAvailableSampleRatesKey), Value(rates)},
        {Value(HDXDeviceSampleRateKey), Value(m_sampleRate)},
        {Value(HDXDeviceAvailableSourcesKey), Value(sources)},
        {Value(HDXDeviceSourceKey), Value(m_source)},
        {Value(HDXDeviceHasMuteKey), Value(m_hasMute)},
        {Value(HDXDeviceMutedKey), Value(m_muted)},
        {Value(HDXDeviceHasVolumeKey), Value(m_hasVolume)},
        {Value(HDXDeviceVolumeKey), Value(m_volume)},
        {Value(HDXDeviceHasBalanceKey), Value(m_hasBalance)},
        {Value(HDXDeviceBalanceKey), Value(m_balance)},
    };
}

// The full refresh.

bool HDXDevice::_updateCachedProperties()
{
    AudioObjectID deviceID = this->deviceID();
    const HDXDeviceQueries& queries = this->queries();
    const AudioObjectPropertyScope scope = this->scope();
    if (deviceID == 0 || !queries._deviceUIDForDeviceID(deviceID))
        return false;
    UInt32 channelCount = queries._deviceChannelCount(deviceID, scope);
    if (channelCount == 0)
        return false;

    std::vector<std::string> channelNames = queries._deviceChannelNames(deviceID, scope);
    UInt32 latencyFrames = queries._deviceLatency(deviceID, scope);
    bool muted = queries._deviceMuted(deviceID, scope);
    std::string name = queries._deviceName(deviceID);
    std::vector<UInt32> stereo = queries._devicePreferredStereoChannels(deviceID, scope);
    std::vector<UInt32> layoutChannels = queries._devicePreferredChannelsForCurrentLayout(deviceID, scope);
    double sampleRate = queries._deviceSampleRate(deviceID);
    std::vector<double> sampleRates = queries._deviceAvailableSampleRates(deviceID);
    std::string source = queries._deviceSource(deviceID, scope);
    std::vector<std::string> sources = queries._deviceAvailableSources(deviceID, scope);
    HDXBasicStream format = queries._deviceStreamFormat(deviceID, scope);
    std::vector<HDXRangedStream> formats = queries._deviceAvailableStreamFormats(deviceID, scope);
    double volume = queries._deviceVolume(deviceID, scope, stereo);
    double balance = queries._deviceBalance(deviceID, scope);
    bool canBeDefault = queries._deviceCanBeDefaultDevice(deviceID, scope);
    bool canBeSoundEffects = !m_isInput && queries._deviceCanBeSoundEffectsDevice(deviceID);
    std::optional<platform::foundation::URL> iconURL = queries._deviceIconURL(deviceID);
    bool hidden = queries._deviceHidden(deviceID);
    std::shared_ptr<const HDXAggregateDescription> aggregate
        = isAggregate() ? HDXAggregateDescription::initWithDeviceID(deviceID) : nullptr;
    std::vector<HDXCoreBuffer> buffers = queries._deviceStreamBuffers(deviceID, scope);
    std::string signature = signatureOf(channelCount, stereo);
    // Two aggregates that differ only in their sub-devices are configured differently.
    if (aggregate)
        signature = platform::foundation::format(
            "%@:[%@]", signature, joined(aggregate->deviceUIDsForInput(m_isInput), ","));

    // The device may have gone while we read: then nothing of this is true.
    if (!queries._deviceUIDForDeviceID(deviceID))
        return false;
    {
        Locker locker(m_lock);
        m_channelCount = channelCount;
        m_channelNames = std::move(channelNames);
        m_configSignature = std::move(signature);
        m_latency = sampleRate > 0 ? latencyFrames / sampleRate : 0.0;
        m_muted = muted;
        m_name = std::move(name);
        m_preferredStereoChannels = std::move(stereo);
        m_preferredChannelsForCurrentLayout = std::move(layoutChannels);
        m_sampleRate = sampleRate;
        m_availableSampleRates = std::move(sampleRates);
        m_source = std::move(source);
        m_availableSources = std::move(sources);
        m_streamFormat = std::move(format);
        m_availableStreamFormats = std::move(formats);
        // A write in its settling window keeps the value it wrote.
        if (m_volumeSetPending == 0)
            m_volume = volume;
        m_balance = balance;
        m_canBeDefaultDevice = canBeDefault;
        m_canBeSoundEffectsDevice = canBeSoundEffects;
        m_iconURL = std::move(iconURL);
        m_hidden = hidden;
        m_streamBuffers = std::move(buffers);
        // An equal description stays the same object, so observers hear only of real changes.
        if (!aggregate || !m_aggregateDescription || !aggregate->isEqual(*m_aggregateDescription))
            m_aggregateDescription = std::move(aggregate);
    }
    m_kvo->updateAllValues();
    return true;
}

bool HDXDevice::updateActiveProcess(const std::shared_ptr<HDXProcess>& added, const std::shared_ptr<HDXProcess>& removed,
    const std::shared_ptr<HDXProcess>& hogging)
{
    bool processesChanged = false;
    bool hoggingChanged = false;
    {
        Locker locker(m_lock);
        if (added && !m_activeProcesses.contains(added)) {
            HDXProcessSet processes = m_activeProcesses;
            processes.insert(added);
            m_activeProcesses = std::move(processes);
            processesChanged = true;
        }
        if (removed && m_activeProcesses.contains(removed)) {
            HDXProcessSet processes = m_activeProcesses;
            processes.erase(removed);
            m_activeProcesses = std::move(processes);
            processesChanged = true;
        }
        if (hogging != m_hoggingProcess) {
            m_hoggingProcess = hogging;
            hoggingChanged = true;
        }
    }
    if (processesChanged)
        m_kvo->updateValueForKey("activeProcesses");
    if (hoggingChanged)
        m_kvo->updateValueForKey("hoggingProcess");
    return processesChanged || hoggingChanged;
}

// Names shown by the manager.

bool HDXDevice::updateDisplayName(std::optional<std::string> displayName)
{
    bool changed;
    {
        Locker locker(m_lock);
        changed = m_displayName != displayName;
        m_displayName = std::move(displayName);
    }
    if (changed)
        m_kvo->updateValueForKey("displayName");
    return changed;
}

bool HDXDevice::updateDisplayNameWithSource(std::optional<std::string> displayName)
{
    bool changed;
    {
        Locker locker(m_lock);
        changed = m_displayNameWithSource != displayName;
        m_displayNameWithSource = std::move(displayName);
    }
    if (changed)
        m_kvo->updateValueForKey("displayNameWithSource");
    return changed;
}

// Getters.

UInt32 HDXDevice::channelCount() const
{
    return published<UInt32>("channelCount", [this] { Locker l(m_lock); return m_channelCount; });
}

std::vector<std::string> HDXDevice::channelNames() const
{
    return published<std::vector<std::string>>("channelNames", [this] { Locker l(m_lock); return m_channelNames; });
}

std::string HDXDevice::configSignature() const
{
    return published<std::string>("configSignature", [this] { Locker l(m_lock); return m_configSignature; });
}

double HDXDevice::latency() const
{
    return published<double>("latency", [this] { Locker l(m_lock); return m_latency; });
}

std::string HDXDevice::name() const
{
    return published<std::string>("name", [this] { Locker l(m_lock); return m_name; });
}

std::string HDXDevice::ownNameWithSource() const
{
    return published<std::string>("nameWithSource", [this] {
        Locker l(m_lock);
        if (m_name.empty() || m_source.empty())
            return m_name.empty() ? m_source : m_name;
        return m_name == m_source ? m_name : m_name + ": " + m_source;
    });
}

std::string HDXDevice::ownDisplayName() const
{
    return published<std::string>("displayName", [this] {
        Locker l(m_lock);
        return m_displayName.value_or(m_name);
    });
}

std::string HDXDevice::ownDisplayNameWithSource() const
{
    return published<std::string>("displayNameWithSource", [this] {
        std::optional<std::string> shown;
        {
            Locker l(m_lock);
            shown = m_displayNameWithSource;
        }
        return shown ? *shown : nameWithSource();
    });
}

std::vector<UInt32> HDXDevice::preferredStereoChannels() const
{
    return published<std::vector<UInt32>>("preferredStereoChannels", [this] { Locker l(m_lock); return m_preferredStereoChannels; });
}

std::vector<UInt32> HDXDevice::preferredChannelsForCurrentLayout() const
{
    return published<std::vector<UInt32>>(
        "preferredChannelsForCurrentLayout", [this] { Locker l(m_lock); return m_preferredChannelsForCurrentLayout; });
}

HDXProcessSet HDXDevice::activeProcesses() const
{
    return published<HDXProcessSet>("activeProcesses", [this] { Locker l(m_lock); return m_activeProcesses; });
}

HDXDeviceReference HDXDevice::reference() const
{
    return published<HDXDeviceReference>("reference", [this] { Locker l(m_lock); return *m_reference; });
}

std::vector<double> HDXDevice::availableSampleRates() const
{
    return published<std::vector<double>>("availableSampleRates", [this] { Locker l(m_lock); return m_availableSampleRates; });
}

double HDXDevice::sampleRate() const
{
    return published<double>("sampleRate", [this] { Locker l(m_lock); return m_sampleRate; });
}

std::vector<std::string> HDXDevice::availableSources() const
{
    return published<std::vector<std::string>>("availableSources", [this] { Locker l(m_lock); return m_availableSources; });
}

std::string HDXDevice::source() const
{
    return published<std::string>("source", [this] { Locker l(m_lock); return m_source; });
}

std::vector<HDXRangedStream> HDXDevice::availableStreamFormats() const
{
    return published<std::vector<HDXRangedStream>>("availableStreamFormats", [this] { Locker l(m_lock); return m_availableStreamFormats; });
}

HDXBasicStream HDXDevice::streamFormat() const
{
    return published<HDXBasicStream>("streamFormat", [this] { Locker l(m_lock); return m_streamFormat; });
}

bool HDXDevice::ownIsMuted() const
{
    // A device without mute (or whose override says so) is never muted.
    return published<bool>("isMuted", [this] {
        if (!hasMute())
            return false;
        Locker l(m_lock);
        return m_muted;
    });
}

bool HDXDevice::isHidden() const
{
    return published<bool>("isHidden", [this] { Locker l(m_lock); return m_deviceID == 0 || m_hidden; });
}

double HDXDevice::ownVolume() const
{
    // A device without volume (or whose override says so) plays at full volume.
    return published<double>("volume", [this] {
        if (!hasVolume())
            return 1.0;
        Locker l(m_lock);
        return m_volume;
    });
}

double HDXDevice::ownBalance() const
{
    // Offered as -1 (left) ... 1 (right) over the HAL's pan; centred without a control.
    return published<double>("balance", [this] {
        Locker l(m_lock);
        return m_hasBalance ? (m_balance - 0.5) * 2 : 0.0;
    });
}

AudioObjectID HDXDevice::deviceID() const
{
    return published<AudioObjectID>("deviceID", [this] { Locker l(m_lock); return m_deviceID; });
}

std::optional<std::string> HDXDevice::deviceUID() const
{
    return published<std::optional<std::string>>("deviceUID", [this] {
        Locker l(m_lock);
        return m_reference ? m_reference->deviceUID() : std::nullopt;
    });
}

std::shared_ptr<HDXProcess> HDXDevice::hoggingProcess() const
{
    return published<std::shared_ptr<HDXProcess>>("hoggingProcess", [this] { Locker l(m_lock); return m_hoggingProcess; });
}

bool HDXDevice::isConnected() const
{
    return published<bool>("isConnected", [this] { return deviceID() != 0; });
}

bool HDXDevice::isDefault() const
{
    return published<bool>("isDefault", [this] {
        AudioObjectID deviceID;
        {
            Locker l(m_lock);
            deviceID = m_deviceID;
        }
        if (deviceID == 0)
            return false;
        // The manager lock is taken with ours released: the manager takes
        // device locks while it holds its own.
        if (HDXDeviceManager::isOnDeviceManagerQueue())
            return HDXDeviceManager::isDeviceCurrentDefault(this, m_isInput);
        return deviceID == HDXDeviceManager::cachedDefaultDeviceIDAtIndex(m_isInput ? 0 : 1);
    });
}

std::vector<HDXCoreBuffer> HDXDevice::streamBuffers() const
{
    return published<std::vector<HDXCoreBuffer>>("streamBuffers", [this] { Locker l(m_lock); return m_streamBuffers; });
}

bool HDXDevice::hasBalance() const
{
    Locker l(m_lock);
    return m_hasBalance;
}

bool HDXDevice::canBeDefaultDevice() const
{
    Locker l(m_lock);
    return m_deviceID != 0 && m_canBeDefaultDevice;
}

bool HDXDevice::canBeSoundEffectsDevice() const
{
    Locker l(m_lock);
    return m_deviceID != 0 && m_canBeSoundEffectsDevice;
}

std::optional<platform::foundation::URL> HDXDevice::iconURL() const
{
    // The HAL's image is the device's only while it is there to offer it.
    Locker l(m_lock);
    return m_deviceID != 0 ? m_iconURL : std::nullopt;
}

bool HDXDevice::isMasked() const
{
    Locker l(m_lock);
    const Value* masked = m_reference ? m_reference->attribute(HDXDeviceMaskedKey) : nullptr;
    return masked && masked->boolValue().value_or(false);
}

bool HDXDevice::isListening() const
{
    Locker l(m_lock);
    return m_listening;
}

std::optional<std::vector<UInt32>> HDXDevice::streamFormatListenerIDs() const
{
    Locker l(m_lock);
    return m_streamFormatListenerIDs;
}

std::string HDXDevice::description() const
{
    AudioObjectID deviceID;
    std::optional<std::string> uid;
    std::string name;
    std::string source;
    {
        Locker l(m_lock);
        deviceID = m_deviceID;
        uid = m_reference ? m_reference->deviceUID() : std::nullopt;
        name = m_name;
        source = m_source;
    }
    std::string connected = deviceID != 0 ? platform::foundation::format("connected (%d), ", deviceID) : std::string();
    std::string names;
    if (!name.empty() && !source.empty())
        names = " (" + name + ", " + source + ")";
    else if (!name.empty() || !source.empty())
        names = " (" + name + source + ")";
    return platform::foundation::format("<%@: %p, %@%s, %@%@>", className(), static_cast<const void*>(this), connected,
        m_isInput ? "input" : "output", uid ? Value(*uid) : Value(), names);
}

bool HDXDevice::isWirefoldDeviceUID(const std::string* uid)
{
    return uid && uid->starts_with(HDXDeviceWirefoldUIDPrefix);
}

std::string HDXDevice::wirefoldDeviceUIDWithUID(std::string_view uid)
{
    return platform::foundation::format("%@:%@", HDXDeviceWirefoldUIDPrefix, uid);
}

// Observable keys.

void HDXDevice::addObservableKey(const std::string& key, std::function<AnyValue()> live)
{
    registerKey(key, std::move(live), nullptr, false);
    registerKey("_kvo_" + key, m_snapshots.getter(key), m_snapshots.setter(key), false);
}

void HDXDevice::registerObservableKeys()
{
    setRegisteringClass("HDXDevice");
    // In the order of publication.
    addObservableKey("channelCount", [this] { return AnyValue(channelCount()); });
    addObservableKey("channelNames", [this] { return AnyValue(channelNames()); });
    addObservableKey("configSignature", [this] { return AnyValue(configSignature()); });
    addObservableKey("latency", [this] { return AnyValue(latency()); });
    addObservableKey("name", [this] { return AnyValue(name()); });
    addObservableKey("nameWithSource", [this] { return AnyValue(nameWithSource()); });
    addObservableKey("displayName", [this] { return AnyValue(displayName()); });
    addObservableKey("displayNameWithSource", [this] { return AnyValue(displayNameWithSource()); });
    addObservableKey("preferredStereoChannels", [this] { return AnyValue(preferredStereoChannels()); });
    addObservableKey("preferredChannelsForCurrentLayout", [this] { return AnyValue(preferredChannelsForCurrentLayout()); });
    addObservableKey("activeProcesses", [this] { return AnyValue(activeProcesses()); });
    addObservableKey("reference", [this] { return AnyValue(reference()); });
    addObservableKey("availableSampleRates", [this] { return AnyValue(availableSampleRates()); });
    addObservableKey("sampleRate", [this] { return AnyValue(sampleRate()); });
    addObservableKey("availableSources", [this] { return AnyValue(availableSources()); });
    addObservableKey("source", [this] { return AnyValue(source()); });
    addObservableKey("availableStreamFormats", [this] { return AnyValue(availableStreamFormats()); });
    addObservableKey("streamFormat", [this] { return AnyValue(streamFormat()); });
    addObservableKey("isMuted", [this] { return AnyValue(isMuted()); });
    addObservableKey("isHidden", [this] { return AnyValue(isHidden()); });
    addObservableKey("volume", [this] { return AnyValue(volume()); });
    addObservableKey("balance", [this] { return AnyValue(balance()); });
    addObservableKey("deviceID", [this] { return AnyValue(deviceID()); });
    addObservableKey("deviceUID", [this] { return AnyValue(deviceUID()); });
    addObservableKey("aggregateDescription", [this] { return AnyValue(aggregateDescription()); });
    addObservableKey("deviceIcon", [this] { return AnyValue(deviceIcon()); });
    addObservableKey("hoggingProcess", [this] { return AnyValue(hoggingProcess()); });
    addObservableKey("deviceIconName", [this] { return AnyValue(deviceIconName()); });
    addObservableKey("isConnected", [this] { return AnyValue(isConnected()); });
    addObservableKey("isDefault", [this] { return AnyValue(isDefault()); });
    addObservableKey("streamBuffers", [this] { return AnyValue(streamBuffers()); });
}
