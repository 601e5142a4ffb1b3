// platform::check: invariants that hold in every build, fatal with the broken rule named.
#pragma once

#include <source_location>
#include <string_view>

namespace platform {

// Stops the process with `message` and the caller's location. For our own
// invariants only: input from another process or a file is never checked this way.
[[noreturn]] void fail(std::string_view message, std::source_location where = std::source_location::current());

inline void check(bool condition, std::string_view message,
    std::source_location where = std::source_location::current())
{
    if (!condition) [[unlikely]]
        fail(message, where);
}

} // namespace platform

// Marks a function that runs on a real-time audio thread: no locks, no
// allocation, no logging. Empty under g++; a non-blocking attribute once our
// compilers offer one.
#define RT_SAFE
