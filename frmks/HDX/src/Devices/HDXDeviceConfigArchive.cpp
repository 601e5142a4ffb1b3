// HDXDeviceConfigArchive: device archives of virtual devices that exist so far only as a configuration.
#include "HDXDevice.h"
#include "HDXDeviceManager.h"

#include "HDXVirtualDeviceConfig.h"
#include "platform/Foundation/JSON.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::Value;

namespace {

// Describes one side of a virtual device from its configuration alone, with no HAL read and no
// HDXDevice object made. The device's static function fills the archive dictionary, and the device
// manager's function of the same name turns that dictionary into prefixed JSON text. Neither
// touches shared state.
constexpr std::string_view kArchivePrefix = "HDXDevice:";

} // namespace

std::optional<Dictionary> HDXDevice::archiveFromConfig(const HDXVirtualDeviceConfig& config, bool input)
{
    const uint32_t channels
        = config.channelCount(input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput);
    if (channels == 0)
        return std::nullopt;

    Array rates;
    for (double rate : HDXVirtualDeviceConfig::supportedSampleRates())
        rates.append(Value(rate));
    // The side goes in beside the UID because initWithArchive() rejects a reference that lacks it.
    const HDXDeviceReference reference = HDXDeviceReference::initWithAttributes(Dictionary {
        {Value(HDXDeviceUIDKey), Value(config.deviceUID())},
        {Value(HDXDeviceInputKey), Value(input)},
    });
    // A configured rate of zero or below counts as unset and takes the default; 44100 would be
    // kept as it is.
    const double rate = config.sampleRate() > 0 ? config.sampleRate() : HDXVirtualDeviceConfig::defaultSampleRate();
    // Preferred channels count from 1, so a mono side gets the pair 1, 1 and a side with two or
    // more gets 1, 2. Volume 1.0, balance 0.5 and unmuted match the initial field values of
    // HDXDevice.
    return Dictionary {
        {Value(HDXDeviceVersionKey), Value(1)},
        {Value(HDXDeviceChannelCountKey), Value(channels)},
        {Value(HDXDeviceLatencyKey), Value(0.0)},
        {Value(HDXDeviceManufacturerKey), Value("Vel Mora Software, Inc.")},
        {Value(HDXDeviceModelKey), Value("com.velmora.ORB.driver")},
        {Value(HDXDeviceNameKey), Value(config.name())},
        {Value(HDXDevicePreferredStereoChannelsKey), Value(Array {1, channels < 2 ? 1 : 2})},
        {Value(HDXDeviceReferenceKey), reference.value()},
        {Value(HDXDeviceTransportTypeKey), Value("virt")},
        {Value(HDXDeviceAvailableSampleRatesKey), Value(rates)},
        {Value(HDXDeviceSampleRateKey), Value(rate)},
        {Value(HDXDeviceAvailableSourcesKey), Value(Array {})},
        {Value(HDXDeviceSourceKey), Value("")},
        {Value(HDXDeviceHasMuteKey), Value(true)},
        {Value(HDXDeviceMutedKey), Value(false)},
        {Value(HDXDeviceHasVolumeKey), Value(true)},
        {Value(HDXDeviceVolumeKey), Value(1.0)},
        {Value(HDXDeviceHasBalanceKey), Value(false)},
        {Value(HDXDeviceBalanceKey), Value(0.5)},
    };
}

// A null config, a side without channels and a failed JSON write all give an empty result, so the
// caller can't tell them apart.
std::optional<std::string> HDXDeviceManager::archiveFromConfig(const HDXVirtualDeviceConfig* config, bool input) const
{
    if (!config)
        return std::nullopt;
    std::optional<Dictionary> archive = HDXDevice::archiveFromConfig(*config, input);
    if (!archive)
        return std::nullopt;
    platform::Result<std::string> json = JSON::write(Value(*archive));
    if (!json)
        return std::nullopt;
    // The prefix stands directly before the JSON, so the whole string does not parse as JSON until
    // it is removed.
    return std::string(kArchivePrefix) + *json;
}
