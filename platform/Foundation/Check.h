// platform::check: invariants that hold in every build, fatal with the broken rule named.
#pragma once

#include <string_view>

namespace platform {

// Where a check was written. Our own type rather than std::source_location,
// because clang 14 (which builds the fuzzers) cannot make the standard one.
struct SourceLocation {
    const char* file = "";
    const char* function = "";
    unsigned line = 0;

    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
        const char* function = __builtin_FUNCTION(), unsigned line = __builtin_LINE())
    {
        return SourceLocation{file, function, line};
    }
};

// Stops the process with `message` and the caller's location. For our own
// invariants only: input from another process or a file is never checked this way.
[[noreturn]] void fail(std::string_view message, SourceLocation where = SourceLocation::current());

inline void check(bool condition, std::string_view message,
    SourceLocation where = SourceLocation::current())
{
    if (!condition) [[unlikely]]
        fail(message, where);
}

} // namespace platform

// Marks a function that runs on a real-time audio thread: no locks, no
// allocation, no logging. Empty under g++; a non-blocking attribute once our
// compilers offer one.
#define RT_SAFE
