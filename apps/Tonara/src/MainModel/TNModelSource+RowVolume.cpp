// TNModelSource+RowVolume: the volume in single precision as the slider shows it, and what follows from it.
#include "TNModelSource+RowVolume.h"

#include <algorithm>
#include <cmath>

#include "HDXDevice.h"
#include "TNModelSource.h"
#include "TNQXMuteGlyphModels.h"
#include "TNQXSliderKeyedEntry.h"
#include "TNVolumeRoundingForPercentageReadout.h"
#include "VolumeController.h"

namespace {

// At or below it the slider reads as silent, compared in the slider's own precision.
constexpr float kVisualMuteVolume = 0.001f;

// Null both without a selection controller and while nothing is selected; volumeEnabled and
// muteEnabled read null as enabled.
std::shared_ptr<HDXDevice> selectedDevice(const TNModelSource& source)
{
    const std::shared_ptr<DeviceSelectionController>& selection = source.deviceSelection();
    return selection ? selection->selectedDevice() : nullptr;
}

} // namespace

// Without a controller the volume is 0, so muteVisualMuted is then true although muted is false.
float volume(const TNModelSource& source)
{
    const std::shared_ptr<VolumeController> controller = source.volumeController();
    if (!controller)
        return 0;
    // Cast before the comparison, since std::min needs both sides in one type. A user-set 1.4 with
    // a range top of 1.0 gives 1.0.
    const float capped = std::min(static_cast<float>(controller->userSetVolume()), volumeRangeMax(source));
    return capped < 0 ? 0.0f : capped;
}

// rangeMax is itself a callable that may be unset, so it is tested before it is called. The
// fallback is 1, not 0, which leaves the slider a usable range.
float volumeRangeMax(const TNModelSource& source)
{
    const std::shared_ptr<VolumeController> controller = source.volumeController();
    return controller && controller->rangeMax ? static_cast<float>(controller->rangeMax()) : 1.0f;
}

float volumeLimit(const TNModelSource& source)
{
    const std::shared_ptr<VolumeController> controller = source.volumeController();
    return controller ? static_cast<float>(controller->limit()) : 0.0f;
}

// A controller whose getMute is unset counts as not muted, and its muted() is not asked.
bool muted(const TNModelSource& source)
{
    const std::shared_ptr<VolumeController> controller = source.volumeController();
    return controller && controller->getMute && controller->muted();
}

bool muteVisualMuted(const TNModelSource& source)
{
    return muted(source) || volume(source) <= kVisualMuteVolume;
}

std::string volumeReadout(const TNModelSource& source)
{
    // A typed 42.6 reads "43". NaN and infinity go on to the volume, as llround has no defined
    // result for them.
    if (std::optional<double> typed = TNQXSliderKeyedEntry::value(source, "volume"); typed && std::isfinite(*typed))
        return std::to_string(std::llround(*typed));
    return TNVolumeRoundingForPercentageReadout(volume(source));
}

std::vector<std::string> volumeStyles(const TNModelSource& source)
{
    std::vector<std::string> styles;
    // Tests the real mute, not the visual one: a slider drawn down to 0 does not get the style.
    if (muted(source))
        styles.emplace_back("muted");
    for (std::string& style : source.styles())
        styles.push_back(std::move(style));
    return styles;
}

std::optional<VolumeIdentity> volumeIdentity(const TNModelSource& source)
{
    const std::shared_ptr<VolumeController> controller = source.volumeController();
    return controller ? std::optional<VolumeIdentity>(controller->volumeIdentity()) : std::nullopt;
}

std::optional<TNVolumeFade> volumeFade(const TNModelSource& source)
{
    const std::shared_ptr<VolumeController> controller = source.volumeController();
    std::optional<TNVolumeFade> fade = controller ? controller->volumeFade() : std::nullopt;
    // A fade the controller still holds but that is not running at this media time counts as none.
    if (fade && fade->isRunning(VolumeController::mediaTime()))
        return fade;
    return std::nullopt;
}

// Silence is settled first, so the arithmetic below starts from a volume above 0.001. Level 4
// needs a range top above 1, because volume is capped there.
int muteSpeakerLevel(const TNModelSource& source)
{
    if (muteVisualMuted(source))
        return 0;
    const float shown = volume(source);
    if (shown > 1.0f)
        return 4;
    // The added 0.001 keeps a value that float holds just under a whole percent from being cut to
    // the one below. Then 0.33 gives 33, 99 / 100 = 0 and level 1; 0.34 gives 102 / 100 = 1 and
    // level 2; 1.0 gives 300 / 100 = 3, held to 2, and level 3.
    const int percent = static_cast<int>((shown + 0.001f) * 100.0f);
    return 1 + std::min(2, (3 * percent) / 100);
}

const std::shared_ptr<const TNQXMuteSpeakerModel>& muteSpeaker(const TNModelSource& source)
{
    // The level is the index, so the shared table needs an entry for each of 0 to 4.
    return TNQXMuteSpeakerModel::shared()[static_cast<size_t>(muteSpeakerLevel(source))];
}

const std::shared_ptr<const TNQXMuteMicModel>& muteMic(const TNModelSource& source)
{
    return TNQXMuteMicModel::micWithMuted(muteVisualMuted(source), volume(source));
}

bool muteTimerActive(const TNModelSource& source)
{
    const std::shared_ptr<VolumeController> controller = source.volumeController();
    // No controller, no timer and an idle timer all answer false.
    return controller && controller->muteTimer() && controller->muteTimer()->active.get();
}

double muteTimerProgress(const TNModelSource& source)
{
    const std::shared_ptr<VolumeController> controller = source.volumeController();
    return controller && controller->muteTimer() ? controller->muteTimer()->progress() : 0.0;
}

// An output device passes whatever hasVolume says; the test bites on inputs alone. An input with a
// volume but no mute control keeps its slider and loses its mute button.
bool volumeEnabled(const TNModelSource& source)
{
    const std::shared_ptr<HDXDevice> device = selectedDevice(source);
    return !device || !device->isInput() || device->hasVolume();
}

bool muteEnabled(const TNModelSource& source)
{
    const std::shared_ptr<HDXDevice> device = selectedDevice(source);
    return !device || !device->isInput() || device->hasMute();
}

bool volumeDisabled(const TNModelSource& source)
{
    return source.controlsDisabled() || !volumeEnabled(source);
}

bool muteDisabled(const TNModelSource& source)
{
    return source.controlsDisabled() || !muteEnabled(source);
}

bool volumeReadoutDimmed(const TNModelSource& source)
{
    return volumeDisabled(source);
}

bool muteDimmed(const TNModelSource& source)
{
    return muteDisabled(source);
}

// Asks for the display device, where volumeEnabled and muteEnabled ask for the selected one; the
// two are separate answers of the selection controller.
bool muteUsesMicrophone(const TNModelSource& source)
{
    const std::shared_ptr<DeviceSelectionController>& selection = source.deviceSelection();
    const std::shared_ptr<HDXDevice> device = selection ? selection->displayDevice() : nullptr;
    return device && device->isInput();
}
