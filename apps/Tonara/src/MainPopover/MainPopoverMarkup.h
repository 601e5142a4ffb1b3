// MainPopoverMarkup: the view classes the popover's shared cells name that this area makes, registered in one
// call.
#pragma once

// The column titles' layout view (the volume slider the keyed-entry slider
// markup names is the source rows'). Once per process, on the main thread;
// the application's start-up (TNInstallApplicationMarkup) calls it.

void TNQXRegisterMainPopoverMarkup();
