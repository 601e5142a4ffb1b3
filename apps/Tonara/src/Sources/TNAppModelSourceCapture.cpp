// TNAppModelSource: whether and how its application's audio is captured, whether its meter runs, and how far its
// volume reaches above unity. The answers work on a copy of the process list taken under the source's lock and
// keep no state, so graph control may ask them from its own queue. The lock is never held while a process is
// asked: the process manager publishes its list (and so writes ours) under its own lock, which a process's
// answers take.
#include <algorithm>
#include <cmath>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "MWApplicationReference+TNAudio.h"
#include "MWApplicationReference+TNAudioCapture.h"
#include "SourceOptionsRegistry.h"
#include "TNAppModelSource.h"
#include "TNAudioProcessManager.h"
#include "TNAudioUnitPolicy.h"
#include "TNGraphControl.h"
#include "TNGraphNodeProcessing.h"
#include "platform/Dispatch/Thread.h"

namespace {

// A null device is not a mix-down device, so callers need no check of their own.
bool isStereoMixDown(const std::shared_ptr<HDXDevice>& device)
{
    return device && isStereoMixDownDevice(*device);
}

bool hasPrefix(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start of the text.
    return text.rfind(prefix, 0) == 0;
}

// Whether the process plays on an output other than `device` (the stereo mix-down device aside).
bool activeElsewhere(const TNAudioProcess& process, const std::shared_ptr<HDXDevice>& device)
{
    // Both sides are resolved before they are compared, so two objects for the same real device do
    // not count as different outputs. If the target resolves to null, any real output counts as
    // elsewhere.
    std::shared_ptr<HDXDevice> target = resolved(device);
    for (const std::shared_ptr<HDXDevice>& active : process.activeDevices()) {
        std::shared_ptr<HDXDevice> counterpart = airpodsMaxBTCounterpart(active);
        std::shared_ptr<HDXDevice> real = resolved(counterpart ? counterpart : active);
        if (real && isOutput(*real) && !isStereoMixDownDevice(*real) && real != target)
            return true;
    }
    return false;
}

} // namespace

bool TNAppModelSource::needsForcedMixDown() const
{
    // Either the option stored for this uid or the application itself can force the mix-down.
    return SourceOptionsRegistry::fallbackCaptureMode(uid(), false) || requiresStereoMixDown(*m_appRef);
}

// The checks run from refusals to fallbacks and the first that applies decides, so their order is
// part of the answer: first the application's own rules, then the device and hogging, then running
// processes, and last an application that is not running any.
bool TNAppModelSource::shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>& device) const
{
    if (!device || device->isInput())
        return false;
    MWApplicationReference& reference = *m_appRef;
    const bool special = isSpecialSource(reference);
    if (!special && neverCapture(reference))
        return false;
    // This comes before the device checks, so a favourite with an ignored application is captured
    // even on an unmixable device or while a process hogs one.
    if (faved() && ignored(reference))
        return true;

    // One copy serves the whole answer, so every test below sees the same processes even if the
    // main thread writes a new list meanwhile.
    const std::vector<TNAudioProcessPtr> list = processes();
    const bool forcedMixDown = needsForcedMixDown();
    const bool mixDownDevice = isStereoMixDown(device);
    // From here on a source that needs the mix-down is only ever asked about the mix-down device.
    if (forcedMixDown && !mixDownDevice)
        return false;
    // A single hogging process rules out capture for the whole application, whichever device it
    // holds.
    if (std::any_of(list.begin(), list.end(), [](const auto& process) { return process->hoggingDevice() != nullptr; }))
        return false;
    if (!device->streamFormat().isMixable())
        return false;
    // Processes are not consulted here: these sources follow the default device, or the mix-down
    // device when they need one.
    if (special || isCoreSpeechOrDictation(reference))
        return isDefaultTN(device) || (forcedMixDown && mixDownDevice);

    if (std::any_of(list.begin(), list.end(), [](const auto& process) { return process->isRunning(); })) {
        // A source that does not need the mix-down is refused on that device, even while it is
        // running.
        if (mixDownDevice)
            return SourceOptionsRegistry::fallbackCaptureMode(uid(), false) || requiresStereoMixDown(reference);
        for (const TNAudioProcessPtr& process : list) {
            if (process->isProcessActive(device))
                return true;
            // Past playback counts only while the process plays nowhere else. If it moved from
            // speakers to headphones, it no longer claims the speakers by having played there
            // recently; they are then captured only if another process claims them or they are the
            // default.
            if ((process->wasActiveRecently(device) || process->hasPlayedSinceSystemOutputChange(device))
                && !activeElsewhere(*process, device))
                return true;
        }
        // Something is running but no process claims this device, so only the default one is
        // captured.
        return isDefaultTN(device);
    }

    // With nothing running, a single kind of device remains: the mix-down for sources that need
    // it, the default for the others.
    if (forcedMixDown ? !mixDownDevice : !isDefaultTN(device))
        return false;
    // With a bundle identifier the answer depends on whether that application is running. If no
    // process manager exists yet, it is false.
    if (reference.bundleID() && !reference.bundleID()->empty()) {
        std::shared_ptr<TNAudioProcessManager> manager = TNAudioProcessManager::existingShared();
        return manager && manager->hasRunningApplication(*reference.bundleID());
    }
    if (faved())
        return true;
    TNEffectList chain = currentEffects();
    // An effect counts only if it is enabled, its node is processing and it has no error; one such
    // effect is enough unless the source's effects are disabled.
    bool processing = !disableEffects() && std::any_of(chain.begin(), chain.end(), [](const auto& effect) {
        return effect->enabled() && TNNodeIsProcessing(*effect->node()) && !effect->nodeError();
    });
    return graphModifiesAudioOn(*this, device, processing);
}

// Takes it as given that the sound is on this device: it asks whether a process runs, not where it
// plays. Unlike shouldEnableCaptureWithDevice() it refuses special sources and any source that
// needs a mix-down.
bool TNAppModelSource::capturesIfPlayingOn(const std::shared_ptr<HDXDevice>& device) const
{
    if (!device || device->isInput() || isStereoMixDown(device))
        return false;
    MWApplicationReference& reference = *m_appRef;
    if (isSpecialSource(reference) || neverCapture(reference) || isCoreSpeechOrDictation(reference))
        return false;
    if (!device->streamFormat().isMixable())
        return false;
    const std::vector<TNAudioProcessPtr> list = processes();
    if (needsForcedMixDown())
        return false;
    bool running = std::any_of(list.begin(), list.end(), [](const auto& process) { return process->isRunning(); });
    bool hogged = std::any_of(list.begin(), list.end(), [](const auto& process) { return process->hoggingDevice() != nullptr; });
    // With an empty process list nothing runs, so the answer is false.
    return running && !hogged;
}

bool TNAppModelSource::playsOnUnlistedOutput() const
{
    const std::vector<TNAudioProcessPtr> list = processes();
    return std::any_of(list.begin(), list.end(), [](const auto& process) { return process->playsOnUnlistedOutput(); });
}

std::vector<HDXProcessReference> TNAppModelSource::captureReferences() const
{
    MWApplicationReference& reference = *m_appRef;
    // Without a bundle identifier the references are gathered from the current processes, so an
    // empty list gives none. Otherwise they come from the application reference, and the process
    // list is not needed.
    if (!isSpecialSource(reference) && (!reference.bundleID() || reference.bundleID()->empty())) {
        std::vector<HDXProcessReference> references;
        for (const TNAudioProcessPtr& process : processes()) {
            std::vector<HDXProcessReference> own = process->hdxReferences();
            references.insert(references.end(), own.begin(), own.end());
        }
        return references;
    }
    return captureHDXReferences(reference);
}

bool TNAppModelSource::stereoMixDownMode() const
{
    return needsForcedMixDown();
}

bool TNAppModelSource::shouldEnableMeter() const
{
    // The disabled strategy wins over everything below, including units that make their own sound.
    if (meterActivationStrategy() == TNMeterActivationStrategy::disabled)
        return false;
    const TNAudioUnitPolicy::Set keepAlive = TNAudioUnitPolicy::keepAlive();
    TNEffectList chain = currentEffects();
    // Generators, instruments and kept-alive units make sound of their own.
    if (std::any_of(chain.begin(), chain.end(), [&](const auto& effect) {
            const std::string unit = effect->descriptor()->uid();
            return keepAlive.count(unit) || hasPrefix(unit, "augn") || hasPrefix(unit, "aumu");
        }))
        return true;
    // This check must follow the one for units, which can sound with no process at all.
    if (processes().empty())
        return false;
    if (faved() && ignored(*m_appRef))
        return false;
    return tapActivity() && tapActivity()->isActive();
}

// Only the disabled strategy gives passive; any other one gives always active.
TNMeterActivationStrategy TNAppModelSource::effectiveMeterActivationStrategy() const
{
    return meterActivationStrategy() == TNMeterActivationStrategy::disabled ? TNMeterActivationStrategy::passive
                                                                             : TNMeterActivationStrategy::alwaysActive;
}

// The volume range.

void TNAppModelSource::setVolumeController(std::shared_ptr<VolumeController> controller)
{
    // The base class gets the controller even when it is null; only the range below needs a real
    // one.
    TNModelSource::setVolumeController(controller);
    if (!controller)
        return;
    std::weak_ptr<int> lifetime = lifetimeToken();
    // Others may hold the controller longer than the source lives, so the closure checks the
    // lifetime token before it uses the source and answers 1 once the source is gone.
    controller->rangeMax = [this, lifetime] {
        // Sources end on the main thread, where the controller clamps.
        if (!lifetime.lock())
            return 1.0;
        return volumeRangeMaximum();
    };
}

std::shared_ptr<TNVolumeOverdriveEffectModel> TNAppModelSource::boostEffect() const
{
    // Deferred effects are loaded on the main thread only. Other threads search the chain as it
    // stands, so a boost that is still deferred is not found there.
    if (platform::dispatch::isMainThread())
        const_cast<TNAppModelSource*>(this)->loadDeferredEffects();
    for (const auto& effect : currentEffects()) {
        if (auto boost = std::dynamic_pointer_cast<TNVolumeOverdriveEffectModel>(effect))
            return boost;
    }
    return nullptr;
}

double TNAppModelSource::volumeRangeMaximum() const
{
    std::shared_ptr<TNVolumeOverdriveEffectModel> boost = boostEffect();
    // Without a boost effect, or with it switched off, the volume stops at unity. Otherwise the
    // level comes from the node's overdrive, read anew on each call.
    if (!boost || !boost->enabled())
        return 1.0;
    return TNVolumeOverdriveEffectModel::boostLevel(boost->nodeOverdrive());
}
