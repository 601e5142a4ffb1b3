// TNAudioSystemDeviceType: the kinds of system device the engine tracks: output, input, effects.
#pragma once

#include <array>
#include <ostream>
#include <string_view>

enum class TNAudioSystemDeviceType { output, input, effects };

inline constexpr std::array<TNAudioSystemDeviceType, 3> TNAudioSystemDeviceTypeAllCases = {
    TNAudioSystemDeviceType::output, TNAudioSystemDeviceType::input, TNAudioSystemDeviceType::effects};

// "output", "input" or "effects".
constexpr std::string_view name(TNAudioSystemDeviceType kind)
{
    switch (kind) {
    case TNAudioSystemDeviceType::output:
        return "output";
    case TNAudioSystemDeviceType::input:
        return "input";
    case TNAudioSystemDeviceType::effects:
        return "effects";
    }
    return "output";
}

inline std::ostream& operator<<(std::ostream& stream, TNAudioSystemDeviceType kind)
{
    return stream << name(kind);
}
