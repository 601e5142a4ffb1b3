// LogStreamArguments: the streaming command and its options.
#include "LogStreamArguments.h"

namespace logtool {

const char* const kUsage = "usage: log stream --predicate <predicate> [--style compact] [--info] [--debug]\n"
                           "       log --help\n";

// Any word that is not understood refuses the whole command line, so a caller never gets a
// half-filled result.
std::optional<StreamArguments> parseStreamArguments(const std::vector<std::string_view>& arguments)
{
    if (arguments.empty() || arguments[0] != "stream")
        return std::nullopt;
    StreamArguments parsed;
    bool hasPredicate = false;
    for (size_t index = 1; index < arguments.size(); ++index) {
        const std::string_view option = arguments[index];
        if (option == "--info") {
            parsed.info = true;
        } else if (option == "--debug") {
            parsed.debug = true;
        } else if (option == "--predicate" || option == "--style") {
            if (index + 1 == arguments.size())
                return std::nullopt;
            // Stepping the index here takes the next word as the value, whatever it looks like:
            // "--predicate --info" sets the predicate to "--info" and leaves info off.
            const std::string value(arguments[++index]);
            if (option == "--predicate") {
                parsed.predicate = value;
                hasPredicate = true;
            } else {
                parsed.style = value;
            }
        } else {
            return std::nullopt;
        }
    }
    // A flag is used instead of testing for an empty text, so an empty predicate that was given
    // explicitly is accepted.
    if (!hasPredicate)
        return std::nullopt;
    return parsed;
}

// Writes a fixed order, with the style only if one is set. Options given twice come out once, with
// the value that counted.
std::vector<std::string> streamArguments(const StreamArguments& arguments)
{
    std::vector<std::string> result {"stream"};
    if (arguments.style)
        result.insert(result.end(), {"--style", *arguments.style});
    result.insert(result.end(), {"--predicate", arguments.predicate});
    if (arguments.info)
        result.push_back("--info");
    if (arguments.debug)
        result.push_back("--debug");
    return result;
}

} // namespace logtool
