// TNQXStatusItemMarkup: what the main menu-bar item shows: its icon, the four volume segments with the mute
// knock-out and the battery gauge beside it, its spoken title and value, and the two popovers that hang from it (the
// notices and the first-launch highlight).
#pragma once

// Evaluated over TNQXStatusItemModel (shared() in the application); every
// key named is one of the model's. The row is 22 points high; the gauges
// show while "volumeChromeVisible", the battery while "batteryVisible", and
// the row narrows when the battery goes. Segment k (4 at the top, 1 at the
// bottom) is lit while "volumeSegmentsFilled" reaches k. The notices popover
// opens while "notificationsPresented" (standing apart while
// "notificationsDetached"), the first-launch one while
// "firstLaunchHighlightPresented". Pure builders; main thread.
//
//     statusButton->setContent([](CGFloat) { return std::vector {makeStatusItemContentMarkup()}; });

#include <string>

#include "QXMarkupNode.h"

class TNQXStatusItemModel;

inline constexpr double kStatusItemRowHeight = 22;
// The first-launch popover's "OK" button as the item hands it.
inline constexpr double kFirstLaunchButtonWidth = 240;

QXMarkupNode makeStatusItemContentMarkup();
QXMarkupNode makeStatusItemVolumeChromeMarkup();
QXMarkupNode makeStatusVolumeSegmentsMarkup();
QXMarkupNode makeStatusBatteryMarkup();
QXMarkupNode makeFirstLaunchHighlightMarkup(double buttonWidth);

// "Muted" while the volume controller is muted, else the effective volume in whole percent ("43%"), halves away
// from zero, the boost range reading as 100 %.
std::string statusItemAccessibilityValue(const TNQXStatusItemModel& model);
// What "OK" does: the highlight closed, with one change notice only when it was open.
void dismissFirstLaunchHighlight(TNQXStatusItemModel& model);
