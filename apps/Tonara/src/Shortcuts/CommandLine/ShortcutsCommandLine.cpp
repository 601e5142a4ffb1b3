// ShortcutsCommandLine: the command's words checked one by one, and strict readings of values.
#include "ShortcutsCommandLine.h"

#include <charconv>
#include <cmath>

namespace {

// Each refusal in this file carries the same first two fields, so only the message tells one from
// another.
platform::Error refusal(std::string message)
{
    return platform::Error {"tonara-shortcuts", 2, std::move(message)};
}

} // namespace

// A single pass over the words, with expectAction telling whether the next word must be an
// action's name. {"run", "A", "k=v", "--", "B"} gives two steps: A with one parameter, then B with
// none.
platform::Result<ShortcutsCommand> parseShortcutsCommand(const std::vector<std::string_view>& words)
{
    ShortcutsCommand command;
    size_t index = 0;
    // Taken only as the first word and only with a word after it. A lone "--world" falls through
    // and is refused as an unknown command.
    if (index + 1 < words.size() && words[index] == "--world") {
        command.worldPath = std::string(words[index + 1]);
        index += 2;
    }
    if (index >= words.size())
        return refusal("expected \"describe\" or \"run\"");
    const std::string_view verb = words[index++];
    if (verb == "describe") {
        if (index < words.size())
            return refusal("describe takes nothing more, not \"" + std::string(words[index]) + "\"");
        return command;
    }
    if (verb != "run")
        return refusal("unknown command \"" + std::string(verb) + "\"");
    command.kind = ShortcutsCommand::Kind::run;
    bool expectAction = true;
    for (; index < words.size(); ++index) {
        const std::string_view word = words[index];
        if (word == "--") {
            if (expectAction)
                return refusal("an action's name is missing before \"--\"");
            expectAction = true;
            continue;
        }
        if (expectAction) {
            // The "=" test catches a parameter put before its action, as in "run device=Speakers".
            if (word.empty() || word.find('=') != std::string_view::npos)
                return refusal("expected an action's name, not \"" + std::string(word) + "\"");
            // Tested before the push, so the 64th step is taken and the 65th refused.
            if (command.steps.size() == kMaxShortcutsSteps)
                return refusal("at most " + std::to_string(kMaxShortcutsSteps) + " steps");
            command.steps.push_back(ShortcutsStep {std::string(word), {}});
            expectAction = false;
            continue;
        }
        std::optional<std::pair<std::string, std::string>> parameter = platform::appintents::parseIntentParameter(word);
        if (!parameter)
            return refusal("expected key=value, not \"" + std::string(word) + "\"");
        command.steps.back().parameters.push_back(std::move(*parameter));
    }
    // Catches what the loop cannot: "run" with nothing after it, and a trailing "--", which leaves
    // expectAction true.
    if (command.steps.empty() || expectAction)
        return refusal("run needs an action after each \"--\" and at least one action");
    return command;
}

std::optional<double> numberFromText(std::string_view text)
{
    double value = 0;
    // from_chars skips no spaces and accepts no leading plus. "1e3" gives 1000, while "12 " stops
    // before the end and is refused. "inf" and "nan" do parse, hence the isfinite test.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int64_t> integerFromText(std::string_view text)
{
    int64_t value = 0;
    // "12.5" stops at the point and is refused, and a number too large for int64_t comes back as
    // an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<bool> booleanFromText(std::string_view text, const std::optional<std::pair<std::string, std::string>>& names)
{
    // The plain words are tried beside the display names, and case counts: with the names "Input"
    // and "Output", "Output" is false and "output" is nothing.
    if (text == "true" || (names && text == names->first))
        return true;
    if (text == "false" || (names && text == names->second))
        return false;
    return std::nullopt;
}
