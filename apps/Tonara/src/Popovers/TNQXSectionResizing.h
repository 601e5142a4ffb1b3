// TNQXSectionResizePair, SectionResizeLimit and SectionResizeDirections: which boundary between the main popover's
// sections a handle moves, how far one step of it got, and the ways it may move now.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// The handle below the system section (between the system and the
// applications lists), and the one below the applications section (between
// the applications and the excluded lists).
enum class TNQXSectionResizePair : int { BelowSystem = 0, BelowApplications = 1 };

// The pair of a raw number: 0 and 1 only.
inline std::optional<TNQXSectionResizePair> TNQXSectionResizePairFromRaw(int64_t raw)
{
    if (raw == 0 || raw == 1)
        return TNQXSectionResizePair(raw);
    return std::nullopt;
}

// Whether the handle of a pair may be used now: the main popover model's
// answer, which it installs when it is made; empty until then (no handle is
// active). Main thread.
using TNQXSectionResizeActivity = std::function<bool(TNQXSectionResizePair)>;
inline TNQXSectionResizeActivity& TNQXSectionResizeActivityAnswer()
{
    static auto& answer = *new TNQXSectionResizeActivity;  // Read by views at exit, so never destroyed.
    return answer;
}

// Whether the pointer ran past a list's largest (Max) or smallest (Min) height.
enum class SectionResizeLimit { None = 0, Max = 1, Min = 2 };

// A set of the vertical directions: Up, Down, both, or none (0).
using SectionResizeDirections = uint8_t;
inline constexpr SectionResizeDirections kSectionResizeUp = 1;
inline constexpr SectionResizeDirections kSectionResizeDown = 2;
