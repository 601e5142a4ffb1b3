// VLAUDebugLog: logs any value's standard text through the shared debug logger.
#pragma once

#include "VLAUDebugLogger.h"

#include "platform/Foundation/Value.h"

#include <concepts>
#include <string>
#include <string_view>

// A string as it is.
void VLAUDebugLog(std::string_view message);
inline void VLAUDebugLog(const char* message) { VLAUDebugLog(std::string_view(message ? message : "(null)")); }
inline void VLAUDebugLog(const std::string& message) { VLAUDebugLog(std::string_view(message)); }
// A value's %@ text ("5" for the number 5).
void VLAUDebugLog(const platform::foundation::Value& value);
template<typename T>
    requires(std::integral<T> || std::floating_point<T>)
void VLAUDebugLog(T number)
{
    if (!VLAUDebugLogger::sharedLogger()->enabled())
        return;
    VLAUDebugLog(platform::foundation::Value(number));
}
// Anything with a description().
template<typename T>
    requires requires(const T& object) { { object.description() } -> std::convertible_to<std::string>; }
void VLAUDebugLog(const T& object)
{
    if (!VLAUDebugLogger::sharedLogger()->enabled())
        return;
    VLAUDebugLog(std::string_view(std::string(object.description())));
}
