// PXGenericAUAccessibility: the accessibility elements the generic editor's list gathers from its rows.
#pragma once

// A row that cannot be seen (hidden, fully transparent) or whose markup says
// "axIsIgnored" gives nothing, so a screen reader never lands on a row the
// filter or a folded group put away. Main thread only.

#include <memory>
#include <vector>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/View.h"

namespace PXGenericAUAccessibility {

// The view itself when it is an element; else a control's cell when that is one; else its subviews', depth first.
platform::appkit::AccessibilityElements elementsInView(platform::appkit::View& view);
// The elements of `rows` in order, each given `parent` (the list's nearest unignored ancestor) as its parent.
platform::appkit::AccessibilityElements childrenOfRows(const std::vector<std::shared_ptr<platform::appkit::View>>& rows,
    const std::shared_ptr<platform::appkit::AccessibilityObject>& parent);

} // namespace PXGenericAUAccessibility
