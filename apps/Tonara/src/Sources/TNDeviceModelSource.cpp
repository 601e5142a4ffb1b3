/*
 * Decides when the system's output, input and effects devices are captured, keeps the output's
 * volume limit in step with its device, and filters what the device sources store and load.
 * Capture compares a device with the current one for the role; the input must also have a meter
 * that wants it. For the output, one subscription follows the selected device and starts a second
 * on that device's maximum volume, replaced at each change of device. When loading, ignored
 * settings are stripped from a copy of the record before the base class applies it.
 */
#include "TNDeviceModelSource.h"

#include <cmath>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "TNAudioMeterManager.h"
#include "TNDeviceMaxVolume.h"
#include "TNMeteringWanted.h"

using platform::combine::cancelAll;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// `current` picks the role. The system device is resolved before the comparison and `device` is
// not, so callers must pass the resolved object. A null device or a role without a system device
// gives false.
bool isCurrent(const std::shared_ptr<HDXDevice>& device, std::shared_ptr<HDXDevice> (*current)(HDXDeviceManager&))
{
    if (!device)
        return false;
    std::shared_ptr<HDXDevice> system = current(*HDXDeviceManager::sharedDeviceManager());
    return system && resolved(system) == device;
}

} // namespace

// Capture.

bool TNDeviceModelSource::shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>& device) const
{
    return isCurrent(device, &currentSystemOutput);
}

bool TNFXDeviceModelSource::shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>& device) const
{
    return isCurrent(device, &currentSystemEffects);
}

bool TNInputDeviceModelSource::shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>& device) const
{
    if (meterActivationStrategy() == TNMeterActivationStrategy::disabled || !isCurrent(device, &currentSystemInput))
        return false;
    // The input is captured only for its level meter, and only while one of its meters is shown.
    if (!TNIsMeteringWanted(*this, device))
        return false;
    // Any one of three reasons is enough: an active meter, a strategy that is not passive for this
    // device, or a process using the device that is not exempt. A passive input with neither meter
    // nor such process stays uncaptured.
    return !TNAudioMeterManager::shared()->activeMeters(device).empty()
        || effectiveActivationStrategy(meterActivationStrategy(), device) != TNMeterActivationStrategy::passive
        || !activeProcessesWithoutExempt(*device).empty();
}

std::vector<TNMeterActivationStrategy> TNInputDeviceModelSource::offeredMeterActivationStrategies() const
{
    std::vector<TNMeterActivationStrategy> offered;
    std::shared_ptr<HDXDevice> selected = deviceSelection() ? deviceSelection()->selectedDevice() : nullptr;
    // Offered only if it would really hold on the selected device. Where it would be turned into
    // another strategy, the list is just passive and disabled.
    if (effectiveActivationStrategy(TNMeterActivationStrategy::alwaysActive, selected) == TNMeterActivationStrategy::alwaysActive)
        offered.push_back(TNMeterActivationStrategy::alwaysActive);
    offered.push_back(TNMeterActivationStrategy::passive);
    offered.push_back(TNMeterActivationStrategy::disabled);
    return offered;
}

// Observers.

TNOutputDeviceModelSource::~TNOutputDeviceModelSource()
{
    cancelAll(m_maxVolumeCancellable);
}

void TNOutputDeviceModelSource::setupVolumeControllerObservers()
{
    TNDeviceModelSource::setupVolumeControllerObservers();
    // Dropped ahead of the early return, so a source without a device selection does not go on
    // following an earlier device.
    cancelAll(m_maxVolumeCancellable);
    if (!deviceSelection())
        return;
    // The sink holds a bare `this`, so the weak token goes with it to let actWhileAlive() tell
    // whether the source still exists.
    std::weak_ptr<int> lifetime = lifetimeToken();
    deviceSelection()->selectedDevicePublisher()
        .sink([this, lifetime](const std::shared_ptr<HDXDevice>& device) {
            actWhileAlive(lifetime, this, [device](TNModelSource& source) {
                static_cast<TNOutputDeviceModelSource&>(source).followMaxVolume(device);
            });
        })
        .store(volumeControllerCancellable());
}

void TNOutputDeviceModelSource::followMaxVolume(const std::shared_ptr<HDXDevice>& device)
{
    // Comes before the null test: when the selection becomes empty, the former device must stop
    // setting the limit too.
    cancelAll(m_maxVolumeCancellable);
    if (!device)
        return;
    std::weak_ptr<int> lifetime = lifetimeToken();
    // Held weakly, so the subscription does not keep a replaced controller alive; the block gives
    // up if it is gone.
    std::weak_ptr<VolumeController> weakController = volumeController();
    // The device's maximum may change on any thread; the limit is the controller's, on the main queue.
    maxVolumeOfDevice(*device)
        ->publisher()
        .sink([this, lifetime, weakController](const double& maximum) {
            actWhileAlive(lifetime, this, [weakController, maximum](TNModelSource& source) {
                std::shared_ptr<VolumeController> controller = weakController.lock();
                if (!controller)
                    return;
                double limit = controller->limit();
                // An equal value ends here, so modelChanged() is not called for nothing: 1.0
                // against 1.0 stops, 1.0 against 2.0 goes on. NaN equals nothing, so a NaN limit
                // is always replaced.
                if (limit == maximum && !std::isnan(limit))
                    return;
                controller->setLimit(maximum);
                source.modelChanged();
            });
        })
        .store(m_maxVolumeCancellable);
}

void TNInputDeviceModelSource::setupVolumeControllerObservers()
{
    TNDeviceModelSource::setupVolumeControllerObservers();
    if (std::shared_ptr<VolumeController> controller = volumeController()) {
        // Assigned after the base setup so that these values stand. Setting the input volume then
        // does nothing further through this callback.
        controller->userSetVolumeCB = [](double) { };
        controller->playsSFX = true;
    }
}

// Storage.

void TNDeviceModelSource::encode(Dictionary& record, const StorageContexts& contexts) const
{
    TNModelSource::encode(record, contexts);
    if (contexts.contains(StorageContext::Kind::defaults)) {
        for (const char* key : {"deviceSelection", "volume", "mute"})
            record.remove(Value(key));
    }
}

platform::Result<void> TNDeviceModelSource::decode(const Dictionary& stored, const LoadContexts& contexts)
{
    Dictionary record = stored;
    record.remove(Value("name"));
    stripIgnoredSettings(record, settingsLeftAlone(contexts));
    return TNModelSource::decode(record, contexts);
}

// The two rules overlap but differ: ignoring volumes keeps the device choice, while ignoring this
// source's own role removes all three keys. Ignoring the system input, for example, takes nothing
// from the output source's record.
void TNDeviceModelSource::stripIgnoredSettings(Dictionary& record, const IgnoredSettings& ignored) const
{
    if (ignored.contains(IgnoredConfigSettings::volumes)) {
        record.remove(Value("volume"));
        record.remove(Value("mute"));
    }
    if (std::optional<IgnoredConfigSettings> own = systemDeviceSetting(); own && ignored.contains(*own)) {
        for (const char* key : {"deviceSelection", "volume", "mute"})
            record.remove(Value(key));
    }
}

void TNDeviceModelSource::copyIgnoredSettings(const IgnoredSettings& ignored, Dictionary& record, const Dictionary& reference) const
{
    TNModelSource::copyIgnoredSettings(ignored, record, reference);
    // These are the keys that stripIgnoredSettings() removes for the role, so both directions must
    // change together.
    if (std::optional<IgnoredConfigSettings> own = systemDeviceSetting(); own && ignored.contains(*own))
        takeKeysFrom(record, reference, {"deviceSelection", "volume", "mute"});
}
