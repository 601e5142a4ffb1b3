// HdxtoolMeter: `hdxtool meter`, live level bars of what a simulated device or application plays.
#pragma once

#include <string_view>
#include <vector>

// Arguments after "meter": --device UID or --application BUNDLE-ID, and
// optionally --seconds N (else until interrupted). Returns the exit status;
// 2 for a usage error.
int hdxtoolMeter(const std::vector<std::string_view>& arguments);
