// StatusItemReplicantOverrides: the replacements of the platform's redraw of a status item's copies: its own
// refreshes held to one a second unless the main screen changed, one drawing of the item shared by every copy.
#pragma once

// Installed once at start-up by the category "NSStatusItem(VLReplicants)"
// (vlDoSwizzle below, registered with the start-up scan). The rendering flag
// is on while a redraw runs under this code's control; while it is on, the
// first snapshot of a view is kept, and a request for the same view,
// rectangle and include-subviews flag into a bitmap of the same format gets
// the kept pixels instead of a drawing. Main thread.

#include <memory>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
struct BitmapImageRep;
class StatusItem;
class View;
}

// The media time of the item's last refresh; a second before now when it was never refreshed.
double lastReplicantUpdate(const platform::appkit::StatusItem& item);
void setLastReplicantUpdate(const platform::appkit::StatusItem& item, double time);
// Runs the platform's redraw of the copies now, when the item has copies and there are two screens or more.
void vlRefreshReplicants(platform::appkit::StatusItem& item);
// Installs the three replacements; again changes nothing.
void vlDoSwizzleReplicants();
void registerReplicantOverrides();

// Bytes of `cached` into `destination` when the two match in every field that shapes the pixels.
bool copyCachedSnapshot(const platform::appkit::BitmapImageRep& cached, platform::appkit::BitmapImageRep& destination);
