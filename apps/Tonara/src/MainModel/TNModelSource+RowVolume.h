// TNModelSource+RowVolume: the volume slider, its readout and the mute button of a source row.
#pragma once

// Read from the source's volume controller on each call; the controller's
// observation tracking tells readers of `muted`, `volumeLimit` and the volume
// behind `volume`. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TNVolumeFade.h"
#include "VolumeIdentity.h"

class TNModelSource;
class TNQXMuteMicModel;
class TNQXMuteSpeakerModel;

// The user-set volume (capped at the controller's limit) within the range's top, never below 0.
float volume(const TNModelSource& source);
float volumeRangeMax(const TNModelSource& source);
float volumeLimit(const TNModelSource& source);
bool muted(const TNModelSource& source);
// Muted, or the volume at or below 0.001.
bool muteVisualMuted(const TNModelSource& source);
// The typed entry of the readout while one is being typed, else the volume in whole percent.
std::string volumeReadout(const TNModelSource& source);
// "muted" when muted, then the source's own styles.
std::vector<std::string> volumeStyles(const TNModelSource& source);
std::optional<VolumeIdentity> volumeIdentity(const TNModelSource& source);
// The controller's fade while it runs at the current media time.
std::optional<TNVolumeFade> volumeFade(const TNModelSource& source);

// 0 visually muted, 4 above full volume, else 1 to 3 by thirds of the range to 100 %.
int muteSpeakerLevel(const TNModelSource& source);
const std::shared_ptr<const TNQXMuteSpeakerModel>& muteSpeaker(const TNModelSource& source);
const std::shared_ptr<const TNQXMuteMicModel>& muteMic(const TNModelSource& source);
bool muteTimerActive(const TNModelSource& source);
double muteTimerProgress(const TNModelSource& source);

// Enabled unless the selected device is an input without a volume (a mute) control.
bool volumeEnabled(const TNModelSource& source);
bool muteEnabled(const TNModelSource& source);
bool volumeDisabled(const TNModelSource& source);
bool muteDisabled(const TNModelSource& source);
bool volumeReadoutDimmed(const TNModelSource& source);
bool muteDimmed(const TNModelSource& source);
// The display device is an input.
bool muteUsesMicrophone(const TNModelSource& source);
