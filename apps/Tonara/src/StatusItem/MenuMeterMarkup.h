// MenuMeterMarkup: the markup of a source's menu-bar item over its TNQXMenuMeterModel: the icon, and the level strip
// with the mute mark cut out of it, shown while the model shows its meter.
#pragma once

// One accessibility element 22 points high, hugging its width, titled by
// the source's name with the model's value and hint; inside, 2 points in,
// the 20-point icon and the 8 × 16 strip inset 6 by 4 in the knock-out of
// "muteOverlayVisible", disclosed while "meterVisible" is true. Neither
// child speaks for itself.
//
//     auto button = StatusButton::create(..., menuMeterItemMarkup(), model, ...);

#include "QXMarkupNode.h"

QXMarkupNode menuMeterItemMarkup();

// Binds the icon and strip views to their class names, once per process.
void TNQXRegisterMenuMeterViews();
