// StatusItemPicture: the main menu-bar item as its painters draw it from what its model shows: the icon, the four
// segments with the mute knock-out and mark over them, and the battery gauge.
#pragma once

// Laid out as the item's markup lays it out, for pictures and windows that
// show the item without its button: the icon 18 points square, the segments
// rising beside it while the style shows them, the mark centred over the
// segments and the battery gauge after them while it shows. The knock-out
// and the mark each draw in a layer of their own, so only the segments are
// cut. Main thread.
//
//     auto look = StatusItemLook::of(*TNQXStatusItemModel::shared(), 1);
//     auto picture = renderStatusItemPicture(look, true, 2);   // dark menu bar, 2×

#include <memory>

#include "TNQXStatusItemModel.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Result.h"

struct StatusItemLook {
    std::shared_ptr<const platform::appkit::SymbolImage> icon;
    bool volumeChromeVisible = true;
    int volumeSegmentsFilled = 0;
    bool batteryVisible = false;
    double batteryLevel = 0;
    // The mute glide's progress: 0 unmuted, 1 fully muted.
    double muteProgress = 0;

    static StatusItemLook of(const TNQXStatusItemModel& model, double muteProgress);
};

CGSize statusItemPictureSize(const StatusItemLook& look);
// Into the current graphics context, in points from `origin`.
void drawStatusItemPicture(const StatusItemLook& look, CGPoint origin);
// On a menu bar of the appearance's colour, at `scale` pixels a point.
[[nodiscard]] platform::Result<platform::graphics::Bitmap> renderStatusItemPicture(const StatusItemLook& look, bool dark, double scale);
