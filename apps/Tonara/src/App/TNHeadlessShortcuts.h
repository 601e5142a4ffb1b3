// TNHeadlessShortcuts: the answers of a run without a screen about what Shortcuts sees: each type's suggestions, a saved string's entity.
#pragma once

// Main thread. Each waits for the entity queries, serving the main queue
// (not the commands that came after) until they end.

#include <string>

// One JSON line per entity type, {"type": …, "suggested": [descriptions]}, then "ok".
std::string TNShortcutEntitiesAnswer();
// The description of the entity `text` names as a JSON line and "ok", or an error line when it names none.
std::string TNShortcutEntityAnswer(const std::string& type, const std::string& text);
// One JSON line for the ready-made shortcut ({"shortcut", "phrases", "shortTitle", "image"}), one for each option
// list ({"options": "Source"|"Effect", "sections": [{"title", "items": [entities]}]}), one per device
// ({"device", "hotkeys": [{"type", "purpose"}]}), then "ok".
std::string TNShortcutsAnswer();
