// TNModelSource+RowCommands: what a source row asks of its source: volume and mute, the timed mute, the reset, the
// device and meter choices, the row's level meter, the end of an exclusion, dropped effects and the effect editors.
#pragma once

// Free functions of a source, like its row values (TNModelSource+Row*).
// Each command that changes the source ends with its modelChanged, which
// the source's undo bridge records as a step; the reset names that step.
// Announcements are spoken only while VoiceOver runs, high priority, the
// names between “ and ”. Main thread.
//
//     setRowVolume(*source, 5);          // at most the range's top and the limit, never below 0
//     startMuteTimer(*source, *muteMenuItems(*source)[1]);   // "Muted for 1 Minute"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TNEffectModel.h"

class TNMeter;
class TNModelSource;
namespace platform::appkit {
class MenuItemObject;
}

inline constexpr const char* kSystemDefaultDeviceName = "System Default";

// The volume within the smaller of the limit and the range's top, never below 0.
void setRowVolume(TNModelSource& source, float volume);
// True resets the readout to 100 %; false does nothing.
void setVolumeReadoutReset(TNModelSource& source, bool reset);
// Muting asks first under VoiceOver when the source names what muting would silence.
void setRowMuted(TNModelSource& source, bool muted);
// Ends a timed mute (which unmutes), else unmutes, else mutes as setRowMuted does.
void toggleRowMute(TNModelSource& source);
// "Mute for 30 Seconds", "1 Minute", "2 Minutes": each sends startMuteTimer:, its seconds as its represented
// object; the row's menu hands it to its source (a source is no responder to name as the target).
std::vector<std::shared_ptr<platform::appkit::MenuItemObject>> muteMenuItems(TNModelSource& source);
// An item without a number does nothing.
void startMuteTimer(TNModelSource& source, const platform::appkit::MenuItemObject& item);

void setRowExpanded(TNModelSource& source, bool expanded);
// True toggles the expansion; false does nothing.
void setRowDoubleClick(TNModelSource& source, bool doubleClick);
// "System Default" follows the system's device; another name picks the first offered device of that name; a
// name no device has does nothing.
void setDeviceName(TNModelSource& source, const std::string& name);
// "Disabled", "Passive", "Active"; any other text is "Active".
void setMeterStrategy(TNModelSource& source, const std::string& name);
// The meter the source keeps for its row; the shared inactive meter until prepareMeter made one.
std::shared_ptr<TNMeter> rowMeter(const TNModelSource& source);
// The row's meter at the source's own meter address: a new registered meter when the address changed (the old
// one stops at 0 fps), the same meter otherwise; then 15 fps, or 0 while the row draws no meter.
void prepareMeter(TNModelSource& source);
// At its defaults already: only said. Otherwise a confirmation sheet; "Reset to Defaults" resets, names the
// step and calls `completion`; any other answer does nothing.
void resetOptionsWithCompletion(TNModelSource& source, std::function<void()> completion);
// An application's exclusion ended and said; nothing for a device source.
void stopExcluding(TNModelSource& source);

bool canAcceptEffectDrop(TNModelSource& source, const TNEffectList& effects, bool copying);
// Copies go to the chain's end, one of each kind that allows one; moved effects go to the end. True when the
// source took effects.
bool acceptEffectDrop(TNModelSource& source, const TNEffectList& effects, bool copying);
// Of this source's effects only.
bool openEffectEditorFor(TNModelSource& source, const std::shared_ptr<TNEffectModel>& effect);
bool isEffectEditorOpenFor(const TNEffectModel& effect);
void closeEffectEditorFor(TNEffectModel& effect);
void closeUnpinnedEffectEditorsExcept(TNModelSource& source, const std::shared_ptr<TNEffectModel>& except);

// The chain with one instance of each kind that allows only one, the first kept.
TNEffectList keepSingleInstances(const TNEffectList& effects);
