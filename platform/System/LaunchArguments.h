// platform::system::launchArguments: the argument vector this process was started with.
#pragma once

// As the kernel kept it at the start (the program's name first), read once
// on first use and fixed from then on. Any thread.

#include <string>
#include <vector>

namespace platform::system {

const std::vector<std::string>& launchArguments();

} // namespace platform::system
