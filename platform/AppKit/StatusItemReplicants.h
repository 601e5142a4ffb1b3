// platform::appkit::StatusItemReplicants: the copies of a status item the platform shows in the menu bar of every
// other screen, the private calls that redraw them, and the bitmap a copy is drawn into.
#pragma once

// With several screens the platform keeps a copy of each status item in each
// other screen's menu bar. "_updateReplicants" of the item redraws them: a
// snapshot for each other screen through "_redrawReplicantSnapshot:sourceView:",
// which draws the button through its view's
// "_cacheDisplayInRect:toBitmapImageRep:includeSubviews:". The three are
// members code may replace (hooks); the first can be missing, as on a system
// without copies. The counters say how often each original ran, which is
// what a test reads as "the platform refreshed" and "the item was drawn".
// Main thread.
//
//     StatusItemReplicants::updateReplicantsHook()(*item);
//     int drawn = StatusItemReplicants::drawCount();   // once per other screen, unless replaced

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/Geometry.h"
#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::appkit {

class StatusItem;
class View;

// A bitmap as the platform's image representation describes it: the fields
// two representations must share before bytes of one may stand for the other.
struct BitmapImageRep {
    int pixelsWide = 0;
    int pixelsHigh = 0;
    int bitsPerPixel = 32;
    int bytesPerRow = 0;
    uint64_t bitmapFormat = 0;
    bool planar = false;
    CGSize size{};
    std::string colorSpaceName = "NSDeviceRGBColorSpace";
    // Empty: no bitmap data.
    std::vector<uint8_t> data;

    // A meshed 32-bit representation of `pixelsWide` × `pixelsHigh` pixels with its bytes zeroed.
    static BitmapImageRep make(int pixelsWide, int pixelsHigh, CGSize size);
};

class StatusItemReplicants {
public:
    static runtime::HookSlot<void(StatusItem&)>& updateReplicantsHook();
    static runtime::HookSlot<void(StatusItem&, BitmapImageRep&, View&)>& redrawSnapshotHook();
    static runtime::HookSlot<void(View&, CGRect, BitmapImageRep&, bool)>& cacheDisplayHook();

    // Whether items answer "_updateReplicants".
    static bool respondsToUpdateReplicants() { return !updateReplicantsHook().isMissing(); }

    // Runs of each original since the last reset.
    static int updateCount();
    static int redrawCount();
    static int drawCount();
    static void resetCounts();

    // The format the platform makes each copy's bitmap in; a test changes it
    // to stand for a screen of another depth.
    static uint64_t snapshotBitmapFormat();
    static void setSnapshotBitmapFormat(uint64_t format);
};

} // namespace platform::appkit
