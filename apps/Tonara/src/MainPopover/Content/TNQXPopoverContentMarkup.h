// TNQXPopoverContentMarkup: the main popover's content as one markup tree: the title bar, the System, Applications
// and Excluded cards with the resize handles between them, and the footer with its two sheets, over the popover's
// material, as wide as the window mode says.
#pragma once

// Every key in the tree is the shared main popover model's, which the
// popover's controller gives the rendered content. The width is read from
// WindowMode when the tree is built: a width change builds it anew. Each
// build makes the lists anew and registers a fresh drop importer for the
// Applications and Excluded lists, which hands the dropped items to the
// shared model (as favourites there, as exclusions here). Main thread.
//
//     auto content = TNQXPopoverContentMarkup::makePopoverContentMarkup();   // one node, 696 wide expanded

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QXMarkupNode.h"
#include "TNQXSectionHeaderMarkup.h"
#include "TNQXSectionShellMarkup.h"

// One section card's recipe.
struct TNQXPopoverSection {
    std::string rowsKeyPath;
    std::string listViewName;
    std::string dropContext;
    // The drop importer's target; none for a list that takes no drops and does not reorder.
    enum class Drops { None, IntoApplications, IntoExcluded } drops = Drops::None;
    TNQXSectionHeader header;
    std::string headerViewName;
    TNQXHiddenSourceSection hiddenSourceSection = TNQXHiddenSourceSection::None;
    bool showsNote = false;
    std::optional<std::string> messageKey;
    std::optional<std::string> message;
    // Shown only while the model key is true; always without one.
    std::optional<std::string> shownKey;

    static TNQXPopoverSection system();
    static TNQXPopoverSection applications();
    static TNQXPopoverSection excluded();
};

namespace TNQXPopoverContentMarkup {

inline constexpr double kCardCornerRadius = 20;
inline constexpr double kItemHeight = 40;
inline constexpr double kFooterHeight = 34;
// The root is this much wider than the window mode's content width.
inline constexpr double kRootWidthExtra = 20;

// The root, alone in the list.
std::vector<QXMarkupNode> makePopoverContentMarkup();
// The title bar, the section stack and the footer.
std::vector<QXMarkupNode> makePopoverContentChildren();
QXMarkupNode makeSectionStackMarkup();
QXMarkupNode makeSectionCardMarkup(const TNQXPopoverSection& section);
QXMarkupNode makeSectionListMarkup(const TNQXPopoverSection& section);
QXMarkupNode makePopoverFooterMarkup();
std::vector<QXMarkupNode> makeMaterialBackgroundMarkup();

// "Add your first source by clicking ‘Add Favorite’." with the two words in bold.
std::string applicationsEmptyMessage();

} // namespace TNQXPopoverContentMarkup
