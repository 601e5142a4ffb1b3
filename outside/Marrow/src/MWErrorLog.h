// MWLogError: the framework's error log: each line to standard error, kept for whoever reads the log back.
#pragma once

#include <string>
#include <vector>

// Any thread.
void MWLogError(const std::string& line);
std::vector<std::string> MWLoggedErrors();
void MWClearLoggedErrors();
