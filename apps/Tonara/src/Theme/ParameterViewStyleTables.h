// ParameterViewStyleTables: the row templates and base styles of the node framework's generic parameter view, and the three text colours.
#pragma once

// The framework draws an editor for any unit without one of its own and names
// its rows by template ("GenericAUSliderItem", "GenericAUSwitchItem",
// "GenericAUGroupItem", "GenericAUFilterField"), binding them through fixed
// keys its row models answer ("paramValue", "paramLocked", "axTitle",
// "axValue", "axHelp", "readoutText", "readoutStyles", "filterText", "name",
// "@scope.expanded"). Those names and keys are the whole seam: the framework
// links nothing of this area. The tables are built once per process and merged
// into the info store by the theme; later theme changes only adjust named
// colours. Main thread.
//
//     auto merged = QXInfo::mergeInfoDictionary(Value(parameterViewStyleTables()));

#include <string>
#include <string_view>
#include <vector>

#include "MarkupInfoValues.h"
#include "QXMarkupNode.h"

namespace platform::appkit {
class View;
}

// The fifteen entries, in the order they are made (a dictionary keeps its insertion order).
MarkupDictionary parameterViewStyleTables();
// Compiled markup reduced to a style: a flex length read as a number above 0
// becomes the intrinsic length when none is given, the flex goes, and the
// keys each row gives for itself (view name, value key, range, title, builder
// action, child lists) are removed, with `removing` besides.
MarkupDictionary styleEntry(const QXMarkupNode& node, const std::vector<std::string>& removing = {});
// A text colour of two hex texts ("#RRGGBB"): `base` in dark mode, `light` in light mode, dimmed in a window that is not key and while bypassed.
MarkupDictionary colourStyleEntry(std::string_view base, std::string_view light);
// A group header's content: the chevron turning down while expanded, then the group's name.
QXMarkupNode groupHeaderMarkup();
// Whether the group of a header view is expanded: false without its markup companion, model or selection.
bool groupHeaderIsExpanded(platform::appkit::View& view);
