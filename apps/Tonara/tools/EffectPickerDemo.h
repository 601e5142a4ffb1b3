// EffectPickerDemo: `tonara-menus --effect-picker`: a source's effect picker over the test units, before and after a
// filter text, as text, pictures and, on a display, real X11 windows.
#pragma once

namespace tools {

// Runs the mode; the exit status. `x11` shows the open picker on $DISPLAY, `stay` keeps it there until it closes.
int runEffectPickerDemo(bool x11, bool stay);

} // namespace tools
