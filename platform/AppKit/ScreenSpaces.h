// platform::appkit::ScreenSpaces: whether each display of the scene has Spaces of its own ("displays have separate Spaces").
#pragma once

// A setting of the session, as the system's preference is: on unless a test
// (or a scene loader) turns it off. With it on, a window shows on one display
// only, so an animation that crosses displays draws copies on the others.
// Main thread.

namespace platform::appkit {

bool screensHaveSeparateSpaces();
void setScreensHaveSeparateSpaces(bool separate);

} // namespace platform::appkit
