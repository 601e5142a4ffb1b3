// TNQXSectionHeights: the arithmetic of the main popover's three section list heights: the defaults a screen gives,
// the stored heights with the part above each list, where a resize handle may move, one step of a handle drag and one
// step of a resize of the whole window.
#pragma once

// Pure values in, values out: the controller reads the lists, hands their
// heights here and writes back what comes out, so every rule can be checked
// without a window. A list's "list height" is its preferred height (what the
// user last asked for), its "current height" what it shows now, never below
// its minimum while its section is expanded. Main thread only by use; nothing
// here keeps state.
//
//     const CGFloat d = TNQXSectionHeights::defaultListHeight(screen->frame().size.height);
//     auto step = TNQXSectionHeights::dragStep(pair, upper, lower, delta);

#include <optional>
#include <vector>

#include "platform/Foundation/Geometry.h"

#include "TNQXSectionResizing.h"

namespace TNQXSectionHeights {

// Section indices: 0 system, 1 applications, 2 excluded.
inline constexpr int kSystemSection = 0;
inline constexpr int kApplicationsSection = 1;
inline constexpr int kExcludedSection = 2;

// The smallest height of a section's list: the system list keeps room for its fixed rows.
CGFloat minimumListHeight(int section);
// What a stored height holds above the list: the header of system and applications, the header and note of excluded.
CGFloat fixedHeightAboveList(int section);
// The list's preferred height for a stored height: never below 0 (the minimum holds the list up).
CGFloat listHeightForStoredHeight(int section, CGFloat stored);
CGFloat storedHeightForListHeight(int section, CGFloat listHeight);

// The first-run height of the system and applications lists on a screen `screenHeight` tall; with no screen at all
// a 900-point one is assumed.
CGFloat defaultListHeight(std::optional<CGFloat> screenHeight);

// One list as a resize sees it.
struct ListFacts {
    // For the excluded section: expanded in the model and holding at least one row.
    bool expanded = true;
    // What it shows now: the minimum when collapsed, else at least the minimum.
    CGFloat currentHeight = 0;
    // Its preferred height.
    CGFloat listHeight = 0;
    // The height of all its rows.
    CGFloat contentHeight = 0;
};

// Where the handle of `pair` may move, given the upper list and the lower one; the caller answers none while the
// handle is inactive or a list is missing.
SectionResizeDirections allowedDirections(TNQXSectionResizePair pair, const ListFacts& upper, const ListFacts& lower);

// One step of a handle drag, `delta` points (positive downwards) from where the drag began.
struct DragStep {
    CGFloat upperHeight = 0;
    CGFloat lowerHeight = 0;
    SectionResizeLimit limit = SectionResizeLimit::None;
    // The preferred heights to write: a list shrunk back to where it began keeps what the user had asked of it
    // before, so a drag that came back changes nothing.
    CGFloat upperPreferred = 0;
    CGFloat lowerPreferred = 0;
};
// `upper` and `lower` as the drag began.
DragStep dragStep(TNQXSectionResizePair pair, const ListFacts& upper, const ListFacts& lower, CGFloat delta);

// One step of a resize of the whole window, `heightChange` points from where it began.
struct WindowResizeStep {
    // The new height of each list, in section order.
    std::vector<CGFloat> heights;
    // The preferred height of each list.
    std::vector<CGFloat> preferred;
    // The height change the window takes: what the lists took, the extra not counted.
    CGFloat taken = 0;
    // Growth past every list's content that a list takes on top (bounded by the screen), and which list.
    CGFloat extra = 0;
    std::optional<int> extraList;
};
// `lists` (two or three, in section order, their current heights as the frame heights at the start), the window's
// height at the start and the visible height of its screen (none without a screen).
WindowResizeStep windowResizeStep(const std::vector<ListFacts>& lists, CGFloat heightChange, CGFloat startWindowHeight,
    std::optional<CGFloat> visibleScreenHeight);

// Whether writing `preferred` over a list whose preferred height is `present` changes anything.
bool preferredHeightChanges(CGFloat preferred, CGFloat present);

} // namespace TNQXSectionHeights
