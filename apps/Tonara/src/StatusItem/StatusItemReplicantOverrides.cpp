/*
 * Limits how often a status item's replicants are redrawn when there are several screens, and lets
 * one redraw pass reuse a snapshot it has already drawn. Of the three replacements put on the
 * platform's hooks, one decides whether an update runs, one opens a pass for a lone snapshot, and
 * one answers repeated view drawing from a single cached bitmap. They share the pass flag and that
 * cache, while the last update time and the main screen's frame are kept with each item.
 * vlRefreshReplicants skips the time limit but writes the same records.
 */
#include "StatusItemReplicantOverrides.h"

#include <optional>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/StatusItemReplicants.h"
#include "platform/ObjectRuntime/ObjectAssociations.h"
#include "platform/QuartzCore/MediaTime.h"

#include "StatusItemReplicantUpdater.h"
#include "TNSwizzleScan.h"

using namespace platform::appkit;
using platform::runtime::ObjectAssociations;

namespace {

constexpr const char* kCategory = "NSStatusItem(VLReplicants)";
// Only the addresses of these two serve as keys; their values are not read.
const char kLastUpdateKey = 0;
const char kMainScreenKey = 0;

// Main thread, touched only around the platform's synchronous redraws.
bool s_rendering = false;
// The weak reference keeps a new view at a freed view's address from matching the old entry.
struct SnapshotCache {
    std::weak_ptr<const View> view;
    CGRect rect{};
    bool includeSubviews = false;
    BitmapImageRep bitmap;
};
std::optional<SnapshotCache> s_cache;

// Drops the cache at both ends of a pass, so no pass is served pixels from an earlier one.
void setRendering(bool on)
{
    s_rendering = on;
    s_cache.reset();
}

std::shared_ptr<const void> keyOf(const StatusItem& item)
{
    return item.weak_from_this().lock();
}

// Screens are values of the scene, made anew on each ask: a screen is known by its frame.
std::optional<CGRect> mainScreenFrame()
{
    auto screen = Screen::mainScreen();
    return screen ? std::optional(screen->frame()) : std::nullopt;
}

// Empty both when nothing was recorded and when there was no main screen at the time.
std::optional<CGRect> recordedMainScreen(const StatusItem& item)
{
    auto held = std::static_pointer_cast<std::optional<CGRect>>(ObjectAssociations::get(keyOf(item), &kMainScreenKey));
    return held ? *held : std::nullopt;
}

void recordMainScreen(const StatusItem& item)
{
    ObjectAssociations::set(keyOf(item), &kMainScreenKey, std::make_shared<std::optional<CGRect>>(mainScreenFrame()));
}

bool atLeastTwoScreens()
{
    return Screen::screens().size() >= 2;
}

// At most one update a second while the main screen stays the same: after one at 10.0, a call at
// 10.6 returns and one at 11.0 goes on. A changed main screen passes both this limit and the wait
// for a glide.
void updateReplicantsReplacement(const std::function<void(StatusItem&)>& previous, StatusItem& item)
{
    const double now = CACurrentMediaTime();
    const double last = lastReplicantUpdate(item);
    const bool screenChanged = recordedMainScreen(item) != mainScreenFrame();
    if (!screenChanged && now < last + 1)
        return;
    // Leaves before the new main screen is recorded, so the change still counts once a second
    // screen is there.
    if (!atLeastTwoScreens())
        return;
    if (screenChanged) {
        recordMainScreen(item);
    } else if (isMarkupAnimationGliding()) {
        // The updater redraws once the glide settles.
        if (item.button())
            invalidateReplicants(*item.button());
        return;
    }
    setLastReplicantUpdate(item, now);
    setRendering(true);
    previous(item);
    setRendering(false);
}

void redrawSnapshotReplacement(const std::function<void(StatusItem&, BitmapImageRep&, View&)>& previous,
    StatusItem& item, BitmapImageRep& snapshot, View& source)
{
    // Inside a pass the flag is left alone, since setting it again would empty the cache the pass
    // is sharing.
    if (s_rendering) {
        previous(item, snapshot, source);
        return;
    }
    setRendering(true);
    previous(item, snapshot, source);
    setRendering(false);
}

void cacheDisplayReplacement(const std::function<void(View&, CGRect, BitmapImageRep&, bool)>& previous, View& view,
    CGRect rect, BitmapImageRep& into, bool includeSubviews)
{
    if (!s_rendering) {
        previous(view, rect, into, includeSubviews);
        return;
    }
    // Replicants with equal bitmaps are drawn once and then copied; a different pixel size fails
    // the copy, is drawn, and becomes the new entry.
    if (s_cache && s_cache->view.lock().get() == &view && s_cache->rect == rect && s_cache->includeSubviews == includeSubviews
        && copyCachedSnapshot(s_cache->bitmap, into))
        return;
    previous(view, rect, into, includeSubviews);
    s_cache = SnapshotCache{view.weak_from_this(), rect, includeSubviews, into};
}

} // namespace

double lastReplicantUpdate(const StatusItem& item)
{
    auto held = std::static_pointer_cast<double>(ObjectAssociations::get(keyOf(item), &kLastUpdateKey));
    return held ? *held : CACurrentMediaTime() - 1;
}

void setLastReplicantUpdate(const StatusItem& item, double time)
{
    ObjectAssociations::set(keyOf(item), &kLastUpdateKey, std::make_shared<double>(time));
}

void vlRefreshReplicants(StatusItem& item)
{
    if (!StatusItemReplicants::respondsToUpdateReplicants() || !atLeastTwoScreens())
        return;
    // Recorded first, so platform updates in the next second are held back. The replacement would
    // stop at this same record, hence callPrevious below, with the pass opened here.
    setLastReplicantUpdate(item, CACurrentMediaTime());
    recordMainScreen(item);
    setRendering(true);
    // The platform's own update, below this code's replacement.
    StatusItemReplicants::updateReplicantsHook().callPrevious(kCategory, item);
    setRendering(false);
}

void vlDoSwizzleReplicants()
{
    StatusItemReplicants::updateReplicantsHook().install(kCategory, updateReplicantsReplacement);
    StatusItemReplicants::redrawSnapshotHook().install(kCategory, redrawSnapshotReplacement);
    StatusItemReplicants::cacheDisplayHook().install(kCategory, cacheDisplayReplacement);
}

void registerReplicantOverrides()
{
    registerSwizzlingCategory(kCategory, vlDoSwizzleReplicants);
}

// Copies only between bitmaps of identical layout; on false the destination is untouched and the
// caller must draw.
bool copyCachedSnapshot(const BitmapImageRep& cached, BitmapImageRep& destination)
{
    if (cached.planar || destination.planar || cached.pixelsWide != destination.pixelsWide
        || cached.pixelsHigh != destination.pixelsHigh || cached.bitsPerPixel != destination.bitsPerPixel
        || cached.bytesPerRow != destination.bytesPerRow || cached.bitmapFormat != destination.bitmapFormat
        || cached.size != destination.size || cached.colorSpaceName != destination.colorSpaceName
        || cached.data.empty() || destination.data.empty())
        return false;
    // Widened before multiplying, so the product can't overflow an int.
    const size_t bytes = size_t(destination.bytesPerRow) * size_t(destination.pixelsHigh);
    if (cached.data.size() < bytes || destination.data.size() < bytes)
        return false;
    // When both share one buffer the pixels are already in place, and copy_n must not be given
    // overlapping ranges.
    if (cached.data.data() != destination.data.data())
        std::copy_n(cached.data.begin(), bytes, destination.data.begin());
    return true;
}
