// ToolOutputFuzzer: a name on the first line, then tool output, through the ps and find parsers.
#include "HDXDiagnostics.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t end = input.find('\n');
    std::string_view name = input.substr(0, end);
    std::vector<std::string> lines;
    // Without a newline the whole input is the name and there are no lines. That case is tested
    // apart because npos + 1 wraps to zero, which would read the name again as output.
    for (size_t at = end == std::string_view::npos ? input.size() : end + 1; at < input.size();) {
        size_t next = input.find('\n', at);
        // An empty line in the middle is kept, but a final newline adds none: "a\nb\n" after the
        // name gives just "a" and "b".
        lines.emplace_back(input.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        at = next == std::string_view::npos ? input.size() : next + 1;
    }
    for (const std::string& pid : HDXProcessIDsWithCommand(lines, name)) {
        if (pid.empty() || pid.front() == '-' || pid.front() == '0')
            __builtin_trap();
    }
    for (const std::string& line : lines) {
        if (auto text = HDXPathListingLine(line); text && !text->ends_with("\n"))
            __builtin_trap();
    }
    for (const auto& arguments : HDXPathListingArguments(name)) {
        // The emptiness tests come first because front() needs an element. A leading dash would
        // let a name pass for an option.
        if (arguments.empty() || arguments.front().empty() || arguments.front().front() == '-')
            __builtin_trap();
    }
    return 0;
}
