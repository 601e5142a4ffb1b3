// The name the tap engine's log lines give a tapped stream: its first process's.
#pragma once

#include <optional>
#include <string>

#include "HDXTapIOContextConfig.h"

// The name of the first process the configuration lists; none when it lists none.
std::optional<std::string> firstProcessName(const HDXTapIOContextConfig& config);
