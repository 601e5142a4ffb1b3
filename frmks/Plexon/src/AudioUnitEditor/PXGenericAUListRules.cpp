/*
 * Stateless rules: whatever must last between calls lives in the caller's `floor`, in the filter's
 * scope or in the node. Folding by arrow key writes the expansion into that scope and saving reads
 * it from there, so a filter without a scope neither folds nor saves anything.
 */
#include "PXGenericAUListRules.h"

#include <algorithm>
#include <cmath>

#include "PXAudioUnitNode.h"
#include "PXGenericAUItems.h"
#include "QXModelFilter.h"
#include "QXScope.h"

using namespace platform::appkit;

namespace PXGenericAUListRules {

void saveExpansionIfUnfiltered(const QXModelFilter& filter, PXAudioUnitNode& node)
{
    if (!filter.filterText().empty())
        return;
    if (const auto scope = filter.scope())
        node.setGenericGroupExpansion(scope->savedExpansion());
}

bool showsNoMatches(const QXModelFilter& filter)
{
    return !filter.filterText().empty() && !filter.hasMatches();
}

double heightForResize(double requested, double current, double clipVisibleHeight, bool filtering, double& floor)
{
    if (!filtering) {
        floor = 0;
        return requested;
    }
    if (floor == 0)
        floor = clipVisibleHeight > 0 ? std::min(current, clipVisibleHeight) : current;
    // Filtering that begins at a current height of 500 with 300 visible sets the floor to 300: a
    // request for 120 then gives 300, one for 450 gives 450.
    return std::max(requested, floor);
}

double centringInset(double rowWidth, double blockWidth, double indent)
{
    // Row 400, block 301, indent 20: floor(99 / 2) is 49, so 69. A block wider than the row gets
    // 10 plus the indent, not a negative inset.
    return std::max(10.0, std::floor((rowWidth - blockWidth) / 2)) + indent;
}

ArrowResult foldFocusedGroup(const Event& event, const std::shared_ptr<PXGenericAUGroup>& focusedGroup, const QXModelFilter& filter)
{
    constexpr EventModifierFlags modifiers =
        kEventModifierFlagShift | kEventModifierFlagControl | kEventModifierFlagOption | kEventModifierFlagCommand;
    ArrowResult result;
    if (event.type != EventType::KeyDown || (event.modifierFlags & modifiers) || !focusedGroup)
        return result;
    if (event.keyCode != kLeftArrowKeyCode && event.keyCode != kRightArrowKeyCode)
        return result;
    // Set before the scope is looked up: an arrow that folds nothing still counts as the list's.
    result.handled = true;
    const auto scope = filter.scope();
    if (!scope)
        return result;
    const bool expand = event.keyCode == kRightArrowKeyCode;
    if (scope->isExpanded(focusedGroup->uid()) != expand) {
        scope->setExpanded(focusedGroup->uid(), expand);
        result.changed = true;
    }
    return result;
}

} // namespace PXGenericAUListRules
