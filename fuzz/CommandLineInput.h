// CommandLineInput: a fuzzer's bytes as the arguments another process passes, NUL-separated as in the kernel's argument area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tonara::fuzz {

// Every NUL ends an argument; bytes after the last NUL make one more.
inline std::vector<std::string> argumentsOf(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments;
    std::string current;
    for (size_t index = 0; index < size; ++index) {
        if (data[index] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[index]));
        }
    }
    if (!current.empty())
        arguments.push_back(current);
    return arguments;
}

inline std::vector<std::string_view> viewsOf(const std::vector<std::string>& arguments)
{
    return std::vector<std::string_view>(arguments.begin(), arguments.end());
}

} // namespace tonara::fuzz
