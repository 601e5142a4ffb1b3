// PresetManagerWindow: the preset manager over a small fixture group in a window of its own, as tonara-windows
// shows it beside the application's windows: an effect's presets (no shortcuts, no menu-bar switch) or the Vedid
// Uvazods (both).
#pragma once

// The content is built from the manager's own markup through the builder
// renderer and bound to a manager over the fixture, which persists nothing;
// the application's markup must be installed first
// (tools::installApplicationDrawing()). Main thread.
//
//     tools::installApplicationDrawing();
//     auto manager = tools::presetManagerWindow(tools::ManagedPresets::QuickConfigs);
//     manager->window->makeKeyAndOrderFront();

#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"

namespace platform::appkit {
class View;
class Window;
}

class TNPresetGroup;
class TNQXPresetManagerModel;

namespace tools {

enum class ManagedPresets { EffectPresets, QuickConfigs };

struct PresetManagerWindow {
    std::shared_ptr<platform::appkit::Window> window;
    // What the content binds, held while the window is shown.
    std::shared_ptr<TNPresetGroup> group;
    std::shared_ptr<TNQXPresetManagerModel> manager;
    std::shared_ptr<platform::appkit::View> content;
};

// The window (not yet shown); an error when the markup does not build.
[[nodiscard]] platform::Result<PresetManagerWindow> presetManagerWindow(ManagedPresets kind);
// What the name fields of the list's rows show, top to bottom: the row models the rows bind through their presets.
std::vector<std::string> shownRowNames(const PresetManagerWindow& manager);

} // namespace tools
