// platform::foundation::Date: a point in time as seconds since 2001-01-01 00:00:00 UTC.
#pragma once

#include <compare>
#include <cstddef>
#include <string>

namespace platform::foundation {

struct Date {
    // Seconds between the Unix epoch and the reference date.
    static constexpr double kUnixEpochOffset = 978307200.0;

    double secondsSinceReferenceDate = 0;

    static Date fromUnixSeconds(double seconds) { return Date{seconds - kUnixEpochOffset}; }
    double unixSeconds() const { return secondsSinceReferenceDate + kUnixEpochOffset; }

    // "2001-01-01 00:00:00 +0000": whole seconds, UTC.
    std::string description() const;

    // Dates compare by time; two NaN times are the same (unknown) date, as
    // NaN numbers are one number, so that equality stays an equivalence.
    bool operator==(const Date& other) const
    {
        return secondsSinceReferenceDate == other.secondsSinceReferenceDate
            || (secondsSinceReferenceDate != secondsSinceReferenceDate
                && other.secondsSinceReferenceDate != other.secondsSinceReferenceDate);
    }
};

} // namespace platform::foundation
