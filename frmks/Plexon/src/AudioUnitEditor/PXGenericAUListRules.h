// PXGenericAUListRules: what the generic editor's list decides as its filter changes, as it is resized, as a row
// is laid out and as the arrows fold a group.
#pragma once

// Kept apart from the list view so each rule is seen on its own. While the
// filter is active the list keeps the height it had when filtering began,
// so the popover does not jump as rows come and go; the expansion the user
// chose is saved into the node only while nothing is filtered, since a
// filtering list shows every group holding a match open. Main thread only.

#include <memory>
#include <optional>

#include "platform/AppKit/Event.h"

class PXAudioUnitNode;
class PXGenericAUGroup;
class QXModelFilter;

namespace PXGenericAUListRules {

inline constexpr uint16_t kLeftArrowKeyCode = 123;
inline constexpr uint16_t kRightArrowKeyCode = 124;

// The scope's expansion is saved into the node, while nothing is filtered.
void saveExpansionIfUnfiltered(const QXModelFilter& filter, PXAudioUnitNode& node);
// Something is typed and nothing matches it.
bool showsNoMatches(const QXModelFilter& filter);

// The height a resize to `requested` takes. `floor` (0: none) is the height filtering began at:
// set on the first resize while filtering, to the current height or the clip's visible height when
// smaller and positive, and dropped once nothing is filtered.
double heightForResize(double requested, double current, double clipVisibleHeight, bool filtering, double& floor);

// The row's left inset: its block centred, at least 10, the group's indent added.
double centringInset(double rowWidth, double blockWidth, double indent);

struct ArrowResult {
    // The key is the list's: an arrow without modifiers while a group holds the focus.
    bool handled = false;
    // The group opened or closed: the focused element's value changed.
    bool changed = false;
};
// Right opens the focused group and left closes it, through the filter's scope.
ArrowResult foldFocusedGroup(const platform::appkit::Event& event, const std::shared_ptr<PXGenericAUGroup>& focusedGroup,
    const QXModelFilter& filter);

} // namespace PXGenericAUListRules
