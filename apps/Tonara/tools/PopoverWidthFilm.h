// PopoverWidthFilm: a width change of a popover-like fixture played on a virtual clock: each animation the
// transition adds told as it is added, and a film strip of frames from the first to the last moment.
#pragma once

// The fixture is a window of the compact content width (430 points) whose
// layered views change as the popover's rows do when it widens to 696: a
// header bar and a row that widen, a badge that moves with the trailing
// edge, expanded-only content that appears and compact-only content that
// goes. The frames are taken at even moments of the spring's duration and
// stacked top to bottom, each at the window's new width. Main thread; makes
// and ends a virtual clock of its own, so nothing else may hold one.
//
//     auto film = playPopoverWidthFilm(8, stdout);

#include <cstdio>
#include <optional>

#include "platform/CoreGraphics/Bitmap.h"

// None when no frame could be drawn; `frames` from 2 to 60.
std::optional<platform::graphics::Bitmap> playPopoverWidthFilm(int frames, std::FILE* out);
