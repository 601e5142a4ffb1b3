// RLYValueText: how values read in the route log lines.
#pragma once

#include <optional>
#include <string>

// The shortest decimal that reads back as the same double, with ".0" kept on
// whole numbers ("1.0", "0.25", "1e-07"); "nan", "inf" and "-inf" otherwise.
std::string RLYValueText(double value);
// "Optional(" and the double and ")", or "nil".
std::string RLYValueText(const std::optional<double>& value);
// "true" or "false".
std::string RLYValueText(bool value);
