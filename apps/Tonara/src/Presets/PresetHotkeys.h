// PresetHotkeys: the removal of the hot keys that target a preset, which the hot-key manager provides.
#pragma once

// Presets that leave their group for good lose their hot keys; the manager
// that holds them lies above the presets, so it installs its removal here.
// Without one nothing is removed. Main thread.
//
//     setPresetHotkeyRemoval([](TNPreset& preset) { TNHotKeyManager::shared().removeHotkeys(preset); });

#include <functional>

class TNPreset;

using PresetHotkeyRemoval = std::function<void(TNPreset& preset)>;
void setPresetHotkeyRemoval(PresetHotkeyRemoval removal);
void removeHotkeys(TNPreset& preset);
