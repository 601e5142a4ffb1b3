// TNAudioTahoeSampleRate: on system 26.0.x only, output devices aligned to the system output's sample rate.
#include "TNAudioTahoeSampleRate.h"

#include "TNAudioStandardDefaults.h"
#include "TNAudioSystemOutput.h"

#include "HDXDeviceManager.h"
#include "HDXDeviceReference.h"
#include "MWOperatingSystem.h"

#include "platform/System/OperatingSystemVersion.h"

#include <algorithm>

bool TNAudioNeedsTahoeSampleRateWorkaround()
{
    // For example 26.0.1 passes both tests, 26.1.0 fails the first, and a system before 26.0 fails
    // the second.
    return !platform::system::OperatingSystemVersion::isAtLeast(26, 1, 0) && MWOperatingSystemSupports2600();
}

HDXDeviceSet TNAudioPrepareDevicesForTahoe(const HDXDeviceSet& devices, bool& adjusted)
{
    auto manager = HDXDeviceManager::sharedDeviceManager();
    auto systemOutput = TNAudioCurrentSystemOutput(*manager);
    const double rate = systemOutput ? systemOutput->sampleRate() : 0;
    if (!TNAudioNeedsTahoeSampleRateWorkaround() || !TNAudioDefaultsBool(TNAudioTahoeSampleRateCompatibilityModeKey))
        return devices;

    HDXDeviceSet prepared;
    for (const auto& device : devices) {
        // The system output sets the rate, and inputs are not aligned, so both go into the result
        // untouched.
        if (device == systemOutput || device->isInput()) {
            prepared.insert(device);
            continue;
        }
        const auto rates = device->availableSampleRates();
        // The rate must match an offered one exactly. With the system output at 48000, a device
        // offering only 44100 is left out, while one running at 44100 that also offers 48000 is
        // switched and kept.
        if (std::find(rates.begin(), rates.end(), rate) == rates.end())
            continue;
        if (device->sampleRate() != rate) {
            device->setSampleRate(rate);
            // The stereo mix-down device is switched like the others, but its change alone does
            // not set `adjusted`.
            if (device->deviceUID() != std::string(HDXStereoMixdownDeviceUID))
                adjusted = true;
        }
        prepared.insert(device);
    }
    return prepared;
}
