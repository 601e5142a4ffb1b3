// The four fixed sources, each made once on first use and never destroyed: they outlive every
// model and the undo manager their destructors would reach at exit.
#include "TNDeviceModelSource.h"

namespace {

std::shared_ptr<PXNodeDescriptor> descriptor(const char* uid)
{
    return TNEffectDescriptor(uid);
}

// The template argument picks the concrete model class. The lambda that makes it captures nothing,
// so it depends on no local that could go out of scope.
template<typename Source>
std::shared_ptr<TNModelSource> makeFixed(const TNModelSource::FixedSourceTraits& traits)
{
    return TNModelSource::makeFixedSource([] { return std::make_shared<Source>(); }, traits);
}

} // namespace

const std::shared_ptr<TNModelSource>& TNModelSource::none()
{
    // The language runs this initialiser once, even when threads race on the first call, and the
    // returned reference stays valid until the process ends. The traits are filled by position, so
    // their order must follow FixedSourceTraits. This is the one source here without an identifier
    // string.
    static const auto* source = new std::shared_ptr<TNModelSource>(makeFixed<TNDeviceModelSource>({std::nullopt, "app-fill", "None",
        1.0, false, true, false, true, {}, VolumeController::systemOutput(), TNMeterActivationStrategy::alwaysActive,
        DeviceSelectionController::systemOutput()}));
    return *source;
}

const std::shared_ptr<TNModelSource>& TNModelSource::output()
{
    // The one source here with effects: balance first, then the equalizer. Their descriptors are
    // fetched during the first call to output() and not again.
    static const auto* source = new std::shared_ptr<TNModelSource>(makeFixed<TNOutputDeviceModelSource>({"SystemOutputUUID",
        "hifispeaker.fill", "Output", 1.0, false, true, true, true,
        {descriptor(kBalanceNodeUID), descriptor(kEqualizer10NodeUID)}, VolumeController::systemOutput(),
        TNMeterActivationStrategy::alwaysActive, DeviceSelectionController::systemOutput()}));
    return *source;
}

const std::shared_ptr<TNModelSource>& TNModelSource::input()
{
    // The only one of the four whose meter strategy is passive rather than alwaysActive.
    static const auto* source = new std::shared_ptr<TNModelSource>(makeFixed<TNInputDeviceModelSource>({"SystemInputUUID", "mic.fill",
        "Input", 1.0, false, false, false, true, {}, VolumeController::systemInput(), TNMeterActivationStrategy::passive,
        DeviceSelectionController::systemInput()}));
    return *source;
}

const std::shared_ptr<TNModelSource>& TNModelSource::soundEffects()
{
    static const auto* source = new std::shared_ptr<TNModelSource>(makeFixed<TNFXDeviceModelSource>({"systemEffectsUUID", "bell.fill",
        "Sound Effects", 0.8, false, false, false, false, {}, VolumeController::sfx(),
        TNMeterActivationStrategy::alwaysActive, DeviceSelectionController::soundEffects()}));
    return *source;
}
