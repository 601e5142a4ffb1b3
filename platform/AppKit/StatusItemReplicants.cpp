// StatusItemReplicants: the platform's own redraw of an item's copies, one snapshot per other screen.
#include "platform/AppKit/StatusItemReplicants.h"

#include <algorithm>
#include <cstring>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/CoreGraphics/Bitmap.h"

namespace platform::appkit {

namespace {

// Each original raises its counter before its own early returns, so a run that finds no button or
// an empty bitmap still counts. A hook replaced without calling the original leaves the counter
// alone.
int s_updates = 0;
int s_redraws = 0;
int s_draws = 0;
uint64_t s_snapshotFormat = 0;

void updateReplicants(StatusItem& item)
{
    ++s_updates;
    auto button = item.button();
    if (!button)
        return;
    const auto screens = Screen::screens();
    // The item's own screen is recognised by an equal frame. A button without a window has no own
    // screen, so every screen then gets a snapshot.
    auto own = button->window() ? button->window()->screen() : nullptr;
    const CGRect bounds = button->bounds();
    for (const auto& screen : screens) {
        if (own && screen->frame() == own->frame())
            continue;
        const CGFloat scale = screen->backingScaleFactor();
        // Sized in the target screen's pixels, fractions cut off: a 30 × 24 point button on a
        // screen of scale 2 gives 60 × 48 pixels, while the representation's size stays 30 × 24
        // points.
        BitmapImageRep snapshot = BitmapImageRep::make(int(bounds.size.width * scale), int(bounds.size.height * scale), bounds.size);
        snapshot.bitmapFormat = s_snapshotFormat;
        // Called through the slot, not directly, so that a replacement is what runs;
        // redrawSnapshot does the same for the drawing.
        StatusItemReplicants::redrawSnapshotHook()(item, snapshot, *button);
    }
}

void redrawSnapshot(StatusItem&, BitmapImageRep& snapshot, View& source)
{
    ++s_redraws;
    StatusItemReplicants::cacheDisplayHook()(source, source.bounds(), snapshot, true);
}

void cacheDisplay(View& view, CGRect rect, BitmapImageRep& into, bool /*includeSubviews*/)
{
    ++s_draws;
    // A zero width would be divided by just below, where the scale is worked out as pixels over
    // points: 60 / 30 draws at 2.
    if (into.pixelsWide <= 0 || into.pixelsHigh <= 0 || rect.size.width <= 0)
        return;
    auto drawn = view.cacheDisplayInRect(rect, into.pixelsWide / rect.size.width);
    if (!drawn.ok() || into.data.empty())
        return;
    const auto& bitmap = drawn.value();
    // The two bitmaps may differ in height and in bytes per row, so rows are copied one at a time
    // and only as far as both reach. Whatever is not covered keeps its earlier bytes.
    const int rows = std::min(into.pixelsHigh, bitmap.height());
    const size_t rowBytes = std::min<size_t>(into.bytesPerRow, size_t(bitmap.stride()));
    for (int y = 0; y < rows; ++y)
        std::memcpy(into.data.data() + size_t(y) * into.bytesPerRow, bitmap.data() + size_t(y) * bitmap.stride(), rowBytes);
}

} // namespace

BitmapImageRep BitmapImageRep::make(int pixelsWide, int pixelsHigh, CGSize size)
{
    BitmapImageRep rep;
    rep.pixelsWide = std::max(0, pixelsWide);
    rep.pixelsHigh = std::max(0, pixelsHigh);
    rep.bytesPerRow = rep.pixelsWide * 4;
    rep.size = size;
    rep.data.assign(size_t(rep.bytesPerRow) * rep.pixelsHigh, 0);
    return rep;
}

runtime::HookSlot<void(StatusItem&)>& StatusItemReplicants::updateReplicantsHook()
{
    // Allocated once and never deleted, so the returned reference stays valid even while other
    // statics are torn down at exit.
    static auto* slot = new runtime::HookSlot<void(StatusItem&)>("_updateReplicants", updateReplicants);
    return *slot;
}

runtime::HookSlot<void(StatusItem&, BitmapImageRep&, View&)>& StatusItemReplicants::redrawSnapshotHook()
{
    static auto* slot = new runtime::HookSlot<void(StatusItem&, BitmapImageRep&, View&)>(
        "_redrawReplicantSnapshot:sourceView:", redrawSnapshot);
    return *slot;
}

runtime::HookSlot<void(View&, CGRect, BitmapImageRep&, bool)>& StatusItemReplicants::cacheDisplayHook()
{
    static auto* slot = new runtime::HookSlot<void(View&, CGRect, BitmapImageRep&, bool)>(
        "_cacheDisplayInRect:toBitmapImageRep:includeSubviews:", cacheDisplay);
    return *slot;
}

int StatusItemReplicants::updateCount()
{
    return s_updates;
}

int StatusItemReplicants::redrawCount()
{
    return s_redraws;
}

int StatusItemReplicants::drawCount()
{
    return s_draws;
}

void StatusItemReplicants::resetCounts()
{
    s_updates = s_redraws = s_draws = 0;
}

uint64_t StatusItemReplicants::snapshotBitmapFormat()
{
    return s_snapshotFormat;
}

void StatusItemReplicants::setSnapshotBitmapFormat(uint64_t format)
{
    s_snapshotFormat = format;
}

} // namespace platform::appkit
