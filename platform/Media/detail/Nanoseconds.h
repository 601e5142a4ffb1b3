// Nanoseconds: media times as whole nanoseconds and back, for the clocks' own arithmetic.
#pragma once

#include "platform/Media/Time.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace platform::media::detail {

// None for a time that is not a number or does not fit.
inline std::optional<int64_t> nanosecondsOf(const Time& time)
{
    if (!time.isNumeric())
        return std::nullopt;
    Time nanoseconds = time.convertScale(Time::kNanosecondScale);
    if (!nanoseconds.isNumeric())
        return std::nullopt;
    return nanoseconds.value();
}

// Invalid when the value is not finite or does not fit.
inline Time fromNanoseconds(long double nanoseconds)
{
    if (!std::isfinite(nanoseconds) || std::fabs(nanoseconds) >= 9.2e18L)
        return Time();
    return Time::make(std::llround(nanoseconds), Time::kNanosecondScale);
}

} // namespace platform::media::detail
