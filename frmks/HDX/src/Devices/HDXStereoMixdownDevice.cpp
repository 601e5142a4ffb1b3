// HDXStereoMixdownDevice: the fixed archive and the answers that never change.
#include "HDXStereoMixdownDevice.h"

#include "platform/Foundation/Check.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// Builds a two-channel device from a constant archive instead of from a HAL object. Creation
// checks the identifier, makes the KVO helper, loads the archive, marks the device connected,
// fills in its identifier and stream buffer, and publishes last, once everything is in place.
// isConnected and isDefault then pass constants to published as their live values.
std::shared_ptr<HDXStereoMixdownDevice> HDXStereoMixdownDevice::initWithDeviceID(AudioObjectID deviceID, const HDXDeviceReference& reference)
{
    platform::check(deviceID == HDXStereoMixdownDeviceID, "the stereo mixdown device made with another identifier");
    auto device = std::make_shared<HDXStereoMixdownDevice>(PassKey());
    device->makeKVOHelper();
    // A refused archive yields null, so callers must test the result.
    if (!device->setUpWithArchive(fixedArchive(reference)))
        return nullptr;
    device->setSnapshot("isConnected", true);
    {
        // The lock covers just these two writes and is released before the values are announced.
        std::lock_guard<HDXLock> locker(device->m_lock);
        device->m_deviceID = HDXStereoMixdownDeviceID;
        // One interleaved buffer of two channels and 4096 bytes, with no memory behind it.
        device->m_streamBuffers = {HDXCoreBuffer(AudioBuffer {2, 4096, nullptr})};
    }
    device->kvo()->updateAllValues();
    return device;
}

Dictionary HDXStereoMixdownDevice::fixedArchive(const HDXDeviceReference& reference)
{
    // Only the reference varies. Entries that depend on each other must change together: the
    // channel count of 2 matches the preferred pair 1 and 2 and the stream buffer's two channels,
    // and the rate 48000 is one of the available rates.
    return Dictionary {
        {Value(HDXDeviceVersionKey), Value(1)},
        {Value(HDXDeviceChannelCountKey), Value(2)},
        {Value(HDXDeviceManufacturerKey), Value("Vel Mora Software, Inc.")},
        {Value(HDXDeviceModelKey), Value("com.velmora.HDX")},
        {Value(HDXDeviceNameKey), Value("Stereo Mixdown")},
        {Value(HDXDevicePreferredStereoChannelsKey), Value(Array {Value(1), Value(2)})},
        {Value(HDXDeviceReferenceKey), reference.value()},
        {Value(HDXDeviceTransportTypeKey), Value("virt")},
        {Value(HDXDeviceAvailableSampleRatesKey),
            Value(Array {Value(44100), Value(48000), Value(88200), Value(96000), Value(176400), Value(192000)})},
        {Value(HDXDeviceSampleRateKey), Value(48000)},
        {Value(HDXDeviceAvailableSourcesKey), Value(Array {})},
        {Value(HDXDeviceSourceKey), Value("")},
        {Value(HDXDeviceHasMuteKey), Value(false)},
        {Value(HDXDeviceMutedKey), Value(false)},
        {Value(HDXDeviceHasVolumeKey), Value(false)},
        {Value(HDXDeviceVolumeKey), Value(1.0)},
    };
}

bool HDXStereoMixdownDevice::isConnected() const
{
    return published<bool>("isConnected", [] { return true; });
}

bool HDXStereoMixdownDevice::isDefault() const
{
    return published<bool>("isDefault", [] { return false; });
}
