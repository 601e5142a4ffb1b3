// platform::foundation::Date: the description in UTC.
#include "platform/Foundation/Date.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform::foundation {

std::string Date::description() const
{
    double seconds = std::floor(unixSeconds());
    // Beyond what time_t and gmtime can take, the date has no calendar form.
    if (!(seconds > -6.7e10 && seconds < 2.5e11))
        return std::to_string(secondsSinceReferenceDate);
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts {};
    if (!gmtime_r(&t, &parts))
        return std::to_string(secondsSinceReferenceDate);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d +0000", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

} // namespace platform::foundation
