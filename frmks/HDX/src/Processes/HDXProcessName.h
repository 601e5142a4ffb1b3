// HDXProcessName: the form in which process names are compared.
#pragma once

#include <string>
#include <string_view>

// The kernel keeps 15 characters of a command name, so a name of 16 characters
// (UTF-16 units, as the platform counts them) or more is known by its first 15;
// shorter names are compared whole. A cut that would split a character (a
// surrogate pair) ends before it instead, so the result is always whole text.
std::string HDXComparableProcessName(std::string_view name);
