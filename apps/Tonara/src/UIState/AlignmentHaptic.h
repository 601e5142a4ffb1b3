// performAlignmentHaptic: the trackpad's "alignment" tick, for a value or an edge that has just snapped into
// place.
#pragma once

// Main thread. Played at the end of the next drawing through the default
// feedback performer, unless Command is held (ModifierFlagMonitor), when
// the user is placing things by hand with snapping off. Never fails.
void performAlignmentHaptic();
