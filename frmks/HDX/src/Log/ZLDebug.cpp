// ZLDebug: for now every line goes to standard error; the trace ring replaces this.
#include "ZLDebug.h"

#include <cstdio>
#include <string>

void vZLLogf(int32_t level, std::string_view format, std::span<const platform::foundation::FormatArgument> arguments)
{
    static constexpr const char* kLevelWords[] = {"DEBUG: ", "INFO: ", "NOTICE: ", "WARNING: ", "ERROR: ", "TEST: "};
    const char* word = (level >= 0 && level <= 5) ? kLevelWords[level] : "";
    std::string text = platform::foundation::formatArguments(format, arguments);
    std::fprintf(stderr, "%s%s%s", word, text.c_str(), (!text.empty() && text.back() == '\n') ? "" : "\n");
}

void ZLLog(int32_t level, const char* text)
{
    ZLLogf(level, "%s", text);
}
