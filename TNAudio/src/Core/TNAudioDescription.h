// TNAudioDescription: the standard text of a value in a diagnostic line.
#pragma once

// Numbers as the platform's language prints them (0.5, 1.0, 42, true),
// texts as they are, anything with description() through it.

#include <concepts>
#include <string>
#include <type_traits>

std::string TNAudioDescription(double value);
std::string TNAudioDescription(float value);
std::string TNAudioDescription(bool value);
inline std::string TNAudioDescription(const std::string& text)
{
    return text;
}
inline std::string TNAudioDescription(const char* text)
{
    return text;
}

template<std::integral T>
    requires(!std::same_as<T, bool>)
std::string TNAudioDescription(T value)
{
    return std::to_string(value);
}

template<typename T>
    requires requires(const T& value) { { value.description() } -> std::convertible_to<std::string>; }
std::string TNAudioDescription(const T& value)
{
    return value.description();
}
