// EffectRowsMarkup: the view classes the effect rows' markup names, registered in one call.
#pragma once

// The card toggle, the row's dynamic host, the loading shimmer and the device
// name label; and the makers of the effect kinds' rows. Once per process, on the main thread; the application's
// start-up (TNInstallApplicationMarkup) calls it.

void TNQXRegisterEffectRowsMarkup();
