// KSVersionStringCompare: the order of two driver or daemon version texts such as "13.1.5d1".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The 48-bit key a version text sorts by: major, minor and patch (each cut to its
// low 8 bits) packed into bits 32-39, 24-31 and 16-23, and below them the stage:
// 0x2000 + n for "d", 0x4000 + n for "a", 0x6000 + n for "b", 0x7000 + n for "f",
// 0x8000 for a release. Up to three "."-separated components are read; missing
// ones count 0 and further ones are ignored. Only the last component read may
// carry a stage. No text (nullopt) has the key of 0.0.0 release.
uint64_t KSVersionKey(std::optional<std::string_view> version);

// 1 when `first` is the newer version, -1 when it is the older, 0 when their keys are equal.
int KSVersionStringCompare(std::optional<std::string_view> first, std::optional<std::string_view> second);
