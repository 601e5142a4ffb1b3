// TNQXListTypeSelect: the process's one type-select buffer and the one rule that finds the candidate whose label
// begins with what was typed; lists and the main popover's keyboard handler share both.
#pragma once

// Main thread only. A key contributes text only when no text object holds
// the keyboard, without Control or Command, and without control or
// function-key characters; a lone space only continues a type-select under
// way. Keys more than a second apart start the text anew.
//
//     if (auto typed = typeSelectText(event))
//         found = typeSelectMatch(appendTypeSelectText(*typed, event), labels.size(), anchor,
//             [&](size_t i) { return labels[i]; });

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppKit/Event.h"

struct ListTypeSelectState {
    std::string text;
    // Event timestamps, in seconds.
    double lastKeyTime = 0;
    double lastEventTime = -1;
};

// Keys at most this far apart (seconds) continue the typed text.
inline constexpr double kTypeSelectContinuation = 1.0;

ListTypeSelectState& listTypeSelectState();

// The text `event` adds to a type-select; none for a key that is no type-select key.
std::optional<std::string> typeSelectText(const platform::appkit::Event& event);
// Adds `text` for `event` (once per event) and answers the whole typed text.
const std::string& appendTypeSelectText(const std::string& text, const platform::appkit::Event& event);

// The label without the spaces and tabs at either end.
std::string trimmedTypeSelectLabel(std::string_view label);
// Whether `label` begins with `probe`, ignoring case, diacritics and width, in no locale's rules.
bool typeSelectLabelBeginsWith(std::string_view label, std::string_view probe);

// The index of the candidate `typed` selects among `count`, each labelled by `label` (none: never chosen).
// The same letter typed again steps on from the one after `anchorIndex`, wrapping; other text finds the first
// candidate from the top whose trimmed label begins with it.
using TypeSelectLabel = std::function<std::optional<std::string>(size_t index)>;
std::optional<size_t> typeSelectMatch(std::string_view typed, size_t count, std::optional<size_t> anchorIndex,
    const TypeSelectLabel& label);

// The rule over plain labels, for rows that are no list's.
inline std::optional<size_t> typeSelectMatch(std::string_view typed, const std::vector<std::string>& labels,
    std::optional<size_t> anchorIndex)
{
    return typeSelectMatch(typed, labels.size(), anchorIndex,
        [&labels](size_t index) { return std::optional<std::string>(labels[index]); });
}
