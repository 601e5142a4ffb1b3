// platform::appkit characterPaletteIsAbove: whether the system's emoji and symbols picker shows above a window.
#pragma once

// Reads the window list of the scene, front to back: the windows in front of
// `window` whose owner process is a running application with the palette's
// bundle identifier. False when the list cannot be read, or `window` is not
// in it. Main thread.

#include <string_view>

namespace platform::appkit {

class Window;

inline constexpr std::string_view kCharacterPaletteBundleIdentifier = "com.apple.CharacterPaletteIM";

bool characterPaletteIsAbove(const Window& window);

} // namespace platform::appkit
