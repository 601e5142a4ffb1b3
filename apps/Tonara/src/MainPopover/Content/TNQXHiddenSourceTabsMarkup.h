// TNQXHiddenSourceTabsMarkup: the two tabs over a section list that point at playing sources scrolled out of sight,
// the one above at the list's top edge and the one below at its bottom edge, each an arrow and the sources' icons.
#pragma once

// Each tab shows while the main model's "<section>HiddenAboveVisible" or
// "...BelowVisible" is true, coming in from and going out to its own edge;
// its icons are the model's "<section>HiddenAbove" or "...HiddenBelow"
// sources, overlapping by 4 points. Pressing the tab reveals and selects the
// farthest of them, pressing an icon that source. The tabs' places are
// TNQXHiddenSourceTabsLayoutView's. Main thread.
//
//     area.push_back(TNQXHiddenSourceTabsMarkup::makeHiddenSourceTabsMarkup(TNQXHiddenSourceSection::Applications));

#include <string>
#include <string_view>

#include "QXMarkupNode.h"
#include "TNQXSectionShellMarkup.h"

namespace TNQXHiddenSourceTabsMarkup {

inline constexpr double kTabHeight = 20;
inline constexpr std::string_view kAboveArrowImage = "icon-recent-audio-above";
inline constexpr std::string_view kBelowArrowImage = "icon-recent-audio-below";

// "applications" or "excluded": the stem of the section's model keys.
std::string sectionKeyStem(TNQXHiddenSourceSection section);
// The stem with "HiddenAbove", "HiddenBelow", and "Visible" after either.
std::string hiddenSourcesKey(TNQXHiddenSourceSection section, bool above);
std::string hiddenSourcesVisibleKey(TNQXHiddenSourceSection section, bool above);

// Both tabs of `section`, the one above first, in their layout view.
QXMarkupNode makeHiddenSourceTabsMarkup(TNQXHiddenSourceSection section);
// One tab: its painter with the rounded edge facing into the list, its press area and its content.
QXMarkupNode makeHiddenSourceTabMarkup(bool above, std::string_view itemsKey, TNQXHiddenSourceSection section);
// The press area behind a tab, revealing the farthest hidden source.
QXMarkupNode makeHiddenSourceTabButtonMarkup(TNQXHiddenSourceSection section, bool above);
// The arrow, then the icon strip over `itemsKey`.
QXMarkupNode makeHiddenSourceTabContentMarkup(bool above, std::string_view itemsKey);
// One source's icon, revealing that source when pressed.
QXMarkupNode makeHiddenSourceIconMarkup();

} // namespace TNQXHiddenSourceTabsMarkup
