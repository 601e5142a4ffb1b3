// ShortcutsCommandLineFuzzer: any bytes as the words of tonara-shortcuts (NUL-separated) and as parameter values; what
// is taken keeps the bounds the parser promises, and every value read back is the whole text.
#include "ShortcutsCommandLine.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "fuzz/CommandLineInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> arguments = tonara::fuzz::argumentsOf(data, size);
    const platform::Result<ShortcutsCommand> command = parseShortcutsCommand(tonara::fuzz::viewsOf(arguments));
    if (command) {
        const ShortcutsCommand& taken = command.value();
        if (taken.steps.size() > kMaxShortcutsSteps || (taken.kind == ShortcutsCommand::Kind::run && taken.steps.empty()))
            std::abort();
        for (const ShortcutsStep& step : taken.steps) {
            if (step.action.empty() || step.action.find('=') != std::string::npos)
                std::abort();
            for (const auto& [key, value] : step.parameters) {
                if (key.empty())
                    std::abort();
            }
        }
    } else if (command.error().message.empty()) {
        std::abort();
    }
    for (const std::string& text : arguments) {
        if (const std::optional<double> number = numberFromText(text); number && !std::isfinite(*number))
            std::abort();
        if (const std::optional<int64_t> integer = integerFromText(text)) {
            char written[32];
            const auto end = std::to_chars(written, written + sizeof written, *integer).ptr;
            // Only a plain decimal form is taken: it prints back as itself, but for a leading "+" or zeros.
            if (text.find_first_not_of("-0123456789") != std::string::npos || std::string(written, end).size() > text.size())
                std::abort();
        }
        (void)booleanFromText(text, std::pair<std::string, std::string> {"Muted", "Unmuted"});
    }
    return 0;
}
