// RLYServiceNames: the copy number and base name of a Bonjour service name, and the decorated device name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The number in parentheses that ends the name ("Kitchen (2)" and
// "Kitchen(2)" give 2); none when the name does not end so, or the number
// does not fit 64 bits.
std::optional<int64_t> RLYServiceIndex(std::string_view name);

// The name without an identifier prefix that ends in the first "@"
// ("A1B2C3D4E5F6@Kitchen") and without a trailing number in parentheses and
// the blanks before it; the name itself when nothing else is left.
std::string RLYBaseServiceName(std::string_view name);

// `name`, " [", the process's name, "]".
std::string RLYDecoratedDeviceName(std::string_view name);

// The name of this process: its executable's file name, in full (not the
// kernel's 15-character short name).
const std::string& RLYProcessName();
