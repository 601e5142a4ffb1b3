// HDXDevice controls: volume with its settling window, mute, balance, sample rate, data source and stream format.
#include "HDXDevice.h"

#include <algorithm>

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Format.h"

#include "HDXDeviceOverrides.h"
#include "HDXPropertyAddress.h"

using platform::foundation::Value;
using namespace std::chrono_literals;

namespace {

using Locker = std::lock_guard<HDXLock>;

// Writes within this long of each other are one burst: the device settles once after the last.
constexpr auto kVolumeSettlingWindow = 250ms;

} // namespace

bool HDXDevice::hasMute() const
{
    if (auto store = overrides()) {
        if (auto flag = store->boolForKey(HDXDeviceHasMuteKey))
            return flag->boolValue().value_or(false);
    }
    Locker l(m_lock);
    return m_hasMute;
}

bool HDXDevice::hasVolume() const
{
    if (auto store = overrides()) {
        if (auto flag = store->boolForKey(HDXDeviceHasVolumeKey))
            return flag->boolValue().value_or(false);
    }
    Locker l(m_lock);
    return m_hasVolume;
}

bool HDXDevice::_volumeSetPending() const
{
    Locker l(m_lock);
    return m_volumeSetPending != 0;
}

bool HDXDevice::ownSetMuted(bool muted)
{
    AudioObjectID device = deviceID();
    if (!device)
        return false;
    return HDXPropertyAddress::deviceMute(scope(), 0).setUInt32(muted ? 1 : 0, device);
}

bool HDXDevice::ownSetVolume(double volume)
{
    AudioObjectID device = deviceID();
    if (!device)
        return false;
    // The bounds are 32-bit floats, as the HAL's scalar is.
    if (volume > double(0.999f))
        volume = 1.0;
    else if (volume < double(0.001f))
        volume = 0.0;
    if (HDXPropertyAddress::deviceVolumeScalar(scope(), 0).setFloat(float(volume), device)) {
        _updateCachedVolumeProperty(volume);
        return true;
    }
    // No main control: every channel of the stereo pair gets the same value.
    bool accepted = false;
    for (UInt32 channel : preferredStereoChannels()) {
        if (HDXPropertyAddress::deviceVolumeScalar(scope(), channel).setFloat(float(volume), device)) {
            accepted = true;
            _updateCachedVolumeProperty(volume);
        }
    }
    return accepted;
}

void HDXDevice::_updateCachedVolumeProperty(double volume)
{
    AudioObjectID device;
    bool hasVolume;
    {
        Locker l(m_lock);
        device = m_deviceID;
        hasVolume = m_hasVolume;
    }
    if (!device || !queries()._deviceUIDForDeviceID(device) || !hasVolume)
        return;
    {
        Locker l(m_lock);
        if (m_volume == volume)
            return;
        m_volume = volume;
        ++m_volumeSetPending;
    }
    platform::dispatch::Queue::highPriority()->after(kVolumeSettlingWindow, [self = shared_from_this()] {
        bool settled;
        {
            Locker l(self->m_lock);
            settled = --self->m_volumeSetPending == 0;
        }
        // The last write of a burst reads back what the device really holds.
        if (settled)
            self->_updateCachedProperties();
    });
    m_kvo->updateValueForKey("volume");
}

bool HDXDevice::ownSetBalance(double balance)
{
    AudioObjectID device = deviceID();
    if (!device)
        return false;
    double pan = std::clamp(balance * 0.5 + 0.5, 0.0, 1.0);
    if (!HDXPropertyAddress::deviceStereoPan(scope(), 0).setFloat(float(pan), device))
        return false;
    {
        Locker l(m_lock);
        m_balance = pan;
    }
    m_kvo->updateValueForKey("balance");
    return true;
}

bool HDXDevice::ownSetSampleRate(double sampleRate)
{
    AudioObjectID device = deviceID();
    if (!device)
        return false;
    std::vector<double> rates = availableSampleRates();
    if (std::find(rates.begin(), rates.end(), sampleRate) == rates.end())
        return false;
    return HDXPropertyAddress::deviceSampleRate().setDouble(sampleRate, device);
}

bool HDXDevice::setSource(const std::string* source)
{
    AudioObjectID device = deviceID();
    if (!device || !source)
        return false;
    auto sources = queries()._deviceAvailableSourceMap(device, scope());
    auto found = sources.find(*source);
    if (found == sources.end())
        return false;
    return HDXPropertyAddress::deviceDataSource(scope()).setUInt32(found->second, device);
}

bool HDXDevice::ownSetStreamFormat(const HDXBasicStream& format)
{
    AudioObjectID device = deviceID();
    if (!device)
        return false;
    std::vector<HDXRangedStream> formats = availableStreamFormats();
    auto offered = std::find_if(formats.begin(), formats.end(), [&](const HDXRangedStream& ranged) {
        return ranged.containsBasicStream(&format);
    });
    if (offered == formats.end())
        return false;
    AudioObjectID stream = queries()._devicePrimaryStreamID(device, scope());
    if (!stream)
        return false;
    std::vector<uint8_t> bytes = format.archive();
    return HDXPropertyAddress::streamPhysicalFormat(kAudioObjectPropertyScopeGlobal).setData(bytes, stream);
}

std::string HDXDevice::streamSignature() const
{
    std::string layout;
    for (const HDXCoreBuffer& buffer : streamBuffers()) {
        if (!layout.empty())
            layout += ":";
        layout += platform::foundation::format("%u", buffer.channelCount());
    }
    HDXBasicStream format = streamFormat();
    return platform::foundation::format("%@%@%@", layout, format.descriptionWithoutSampleRateOrChannelCount(channelCount()),
        format.isMixable() ? "" : "!");
}
