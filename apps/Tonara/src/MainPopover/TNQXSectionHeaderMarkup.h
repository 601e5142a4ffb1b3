// TNQXSectionHeaderMarkup: the content of a popover section's header band (chevron, title, the collapsed
// section's summary, the column titles over its rows), the preset summary of effect rows' preset buttons, and
// the Excluded section's note with its settings link.
#pragma once

// Pure builders. A header follows its section's expanded flag through the
// keys it binds: expanded, the column titles show and the summary hides;
// collapsed, the reverse, the summary naming the first three rows. The
// computed texts are TNQXSectionTexts', evaluated for the main popover model.
// Main thread, as the interface code that builds markup.
//
//     auto band = TNQXSectionHeaderMarkup::makeSectionHeaderRowMarkup(TNQXSectionHeader::applications());

#include <optional>
#include <string>
#include <vector>

#include "QXMarkupNode.h"

// What a section's header binds and shows.
struct TNQXSectionHeader {
    std::string expandedKey;
    // The key path of the section's source projection, which the summary names rows of.
    std::string projectionKeyPath;
    std::string title;
    // The title of the section's device column; the column titles row only comes with one.
    std::optional<std::string> columnTitle;
    std::string showKey;

    static TNQXSectionHeader system();
    static TNQXSectionHeader applications();
    static TNQXSectionHeader excluded();
};

namespace TNQXSectionHeaderMarkup {

// The header row, then the column titles row when the section has a column title.
std::vector<QXMarkupNode> makeSectionHeaderRowMarkup(const TNQXSectionHeader& section);
// The chevron, the title, the collapsed summary and a flexible spacer.
std::vector<QXMarkupNode> makeSectionHeaderItemsMarkup(const TNQXSectionHeader& section);
QXMarkupNode makeColumnTitlesMarkup(const std::string& columnTitle, const std::string& showKey);
// "System" gives "System Sources", "Applications" "Application Sources".
std::string sectionAccessibilityTitle(const std::string& title);

// The preset's icon (or, compact or without one, a bullet) in an overlay, then its summary text.
std::vector<QXMarkupNode> makePresetSummaryMarkup(bool inPopover);
std::vector<QXMarkupNode> makePresetIconMarkup(bool inPopover);

// The note's text, which follows the width, then the "Open Settings…" link.
std::vector<QXMarkupNode> makeExcludedNoteContentMarkup();

} // namespace TNQXSectionHeaderMarkup
