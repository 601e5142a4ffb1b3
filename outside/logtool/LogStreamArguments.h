// LogStreamArguments: what a "log stream" command line asks the log tool's stand-in for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace logtool {

struct StreamArguments {
    std::string predicate;
    std::optional<std::string> style;
    bool info = false;
    bool debug = false;

    bool operator==(const StreamArguments&) const = default;
};

// The arguments after the program's name: "stream", then --predicate TEXT
// (required; the last one counts), --style NAME, --info and --debug in any
// order. Nothing for any other command line, which the tool refuses.
std::optional<StreamArguments> parseStreamArguments(const std::vector<std::string_view>& arguments);

// Arguments that parse back to `arguments`.
std::vector<std::string> streamArguments(const StreamArguments& arguments);

extern const char* const kUsage;

} // namespace logtool
