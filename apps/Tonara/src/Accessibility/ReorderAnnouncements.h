// ReorderAnnouncements: what VoiceOver users hear after rows move (the moved names and where they ended up), and
// how it reaches them: through the row VoiceOver is on, or as the application's own announcement.
#pragma once

// Main thread. The list code and the popover's keyboard commands call these
// after a move; the announcing ones do nothing while VoiceOver is off.
//
//     announceReorderInList(moved, *container);   // "“Music”, Moved to position 5 of 7"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QXAccessibilityListRow;
class QXModelBase;
namespace platform::appkit {
class View;
}

// Posts `text` for the application at high priority, whether VoiceOver runs or not.
void postVoiceOverAnnouncement(const std::string& text);
// The strings joined as an English list; from four on, the first three and "N more".
std::string abbreviatedList(const std::vector<std::string>& strings);
// The texts joined as the list formatter of the user's language joins them ("A and B" in English).
std::string joinedInUserLanguage(const std::vector<std::string>& strings);
// The moved models that have a position, by position: their names, then
// where they are now; none when no model has one.
std::optional<std::string> reorderAnnouncement(const std::vector<std::shared_ptr<QXModelBase>>& objects);
// Announced by the row VoiceOver is on when it shows one of the moved models, else by `row`.
void announceReorder(const std::vector<std::shared_ptr<QXModelBase>>& moved, QXAccessibilityListRow& row);
// Announced by the row of `container`'s lists that shows the selection's
// anchor among `models` (else the first model); without such a row, posted
// for the application.
void announceReorderInList(const std::vector<std::shared_ptr<QXModelBase>>& models, platform::appkit::View& container);
