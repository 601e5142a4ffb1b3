// TNQXSectionShellMarkup: what every section card of the main popover shares: the header strip that collapses or
// expands its section on a double click, the body laying the list, the hidden-source tabs, the empty-state message
// and the Excluded note over one another, the resize handle between two cards, and the item template of the lists.
#pragma once

// Pure builders, but for toggleMainModelFlag(), which acts on the shared main
// popover model. The strips that hold no control (every header's background)
// take a double click and move a detached popover when dragged. Main thread.
//
//     auto header = TNQXSectionShellMarkup::makeSectionHeaderMarkup(TNQXSectionHeader::system(), "systemSourceHeader");
//     auto handle = TNQXSectionShellMarkup::makeSectionResizeHandleMarkup(0, "excludedVisible");

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QXMarkupNode.h"
#include "TNQXSectionHeaderMarkup.h"

// The hidden-source section a body's tabs follow.
enum class TNQXHiddenSourceSection : int { Applications = 0, Excluded = 1, None = 2 };

namespace TNQXSectionShellMarkup {

inline constexpr double kHeaderHeight = 40;
inline constexpr double kResizeHandleHeight = 10;

// The header's content (the section's header row, its column titles over it) in a centred overlay 40 high,
// named `viewName`, over the double-click background that flips the section's expanded key.
QXMarkupNode makeSectionHeaderMarkup(const TNQXSectionHeader& section, std::string_view viewName);
// A plain area that flips the main model's Bool `key` on a double click and moves the window when dragged.
QXMarkupNode makeToggleOnDoubleClickMarkup(std::string_view key);
// The shared main model's property `name` negated, or true when it holds no Bool.
void toggleMainModelFlag(std::string_view name);

struct SectionBody {
    bool showsNote = false;
    QXMarkupNode list;
    TNQXHiddenSourceSection hiddenSourceSection = TNQXHiddenSourceSection::None;
    // Shown while the model key is true; both or neither.
    std::optional<std::string> messageKey;
    std::optional<std::string> message;
};
// The Excluded note when shown, then the list area in an overlay stretching across.
std::vector<QXMarkupNode> makeSectionBodyMarkup(const SectionBody& body);
// The list, the section's hidden-source tabs, then the empty-state message.
std::vector<QXMarkupNode> makeSectionListAreaMarkup(const SectionBody& body);
QXMarkupNode makeExcludedNoteMarkup();

// The handle resizing the pair of sections `index` (0 below System, 1 below Applications), shown on `visibleKey`.
QXMarkupNode makeSectionResizeHandleMarkup(int index, std::string_view visibleKey);

// One item of a section list: the source row, several nodes in one vertical stack.
std::vector<QXMarkupNode> makeSectionListItemMarkup();

} // namespace TNQXSectionShellMarkup
