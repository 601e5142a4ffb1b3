// ShortcutsCommandLine: the words of tonara-shortcuts: describe every action, or run actions one after another with
// their parameters as key=value, and the texts a parameter value is read from.
#pragma once

// "describe" takes nothing more. "run" takes one or more steps separated
// by "--", each an action's name followed by key=value words; a key given
// more than once fills a list. Values are read strictly: a number is the
// whole text as a decimal number, an integer the whole text as one, and a
// Boolean "true" or "false" or one of its two display names exactly.
// Anything else is refused with a message naming the word. Any thread.
//
//     Result<ShortcutsCommand> command = parseShortcutsCommand({"run", "SetDeviceMute", "device=Speakers", "muted=false"});

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/AppIntents/IntentRunner.h"
#include "platform/Foundation/Result.h"

struct ShortcutsStep {
    std::string action;
    platform::appintents::IntentParameters parameters;
    friend bool operator==(const ShortcutsStep&, const ShortcutsStep&) = default;
};

struct ShortcutsCommand {
    enum class Kind { describe, run };
    Kind kind = Kind::describe;
    std::vector<ShortcutsStep> steps;
    // A fixture other than the shipped one: an audio world's JSON file.
    std::optional<std::string> worldPath;
};

inline constexpr size_t kMaxShortcutsSteps = 64;

[[nodiscard]] platform::Result<ShortcutsCommand> parseShortcutsCommand(const std::vector<std::string_view>& words);

std::optional<double> numberFromText(std::string_view text);
std::optional<int64_t> integerFromText(std::string_view text);
// `names` reads as the display names for true and for false, when there are any.
std::optional<bool> booleanFromText(std::string_view text, const std::optional<std::pair<std::string, std::string>>& names);
