// KSInstallToolTask: running a program for the install tool: an empty environment, "/" as its directory, its output logged.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum : unsigned { KSTaskQuiet = 1 };

// Nothing on success, else "launch failed: <path>", "task crashed: <path>
// <arguments>" or "task failed: (<status>) <path> <arguments>". Unless quiet,
// the command line and each line the program writes are logged at INFO.
std::optional<std::string> KSRunTask(const std::string& path, const std::vector<std::string>& arguments, unsigned options = 0);
