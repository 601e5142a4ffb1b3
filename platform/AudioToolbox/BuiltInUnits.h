// BuiltInUnits: the test units every registry starts with, deterministic and hostile ones alike.
#pragma once

#include "platform/AudioToolbox/ComponentRecord.h"

#include <vector>

namespace platform::audiotoolbox {

// The manufacturer of our own test units; LV2 plug-ins never get it.
constexpr OSType kBuiltInManufacturer = kFourCC("TnTs");

// Where the custom-editor unit says its editor lives (CocoaUI): a stand-in
// bundle and the factory class registered under that name.
inline constexpr const char* kBuiltInEditorBundle = "/usr/lib/tonara/TonaraTestsEditor.bundle";
inline constexpr const char* kBuiltInEditorClass = "TonaraTestsEditorFactory";

// The built-in units in search order. Their uids:
//   aufx.TnTs.gain  stereo gain (dB) with factory presets
//   aufx.TnTs.mono  mono 1 -> 1
//   aufx.TnTs.1to2  mono in, stereo out
//   aumu.TnTs.clik  click instrument, no input
//   augn.appl.afpl  generator of the platform's own maker
//   aufx.TnTs.v3gn  version-3 gain (flag 4)
//   aufx.TnTs.n4kf  refuses to initialise at 4,096 frames
//   aufx.TnTs.zero  zero channels [[0, 0]]
//   aufx.TnTs.pul2  stereo, pulls its input in two halves per render
//   aufx.TnTs.host  hostile parameters
//   aufx.TnTs.hang  hangs where a test says
//   aufx.TnTs.crsh  crashes where a test says
//   aufx.TnTs.edit  has a custom editor
//   aufx.appl.raac  has a custom editor and the platform's maker
std::vector<ComponentRecord> builtInUnits();

} // namespace platform::audiotoolbox
