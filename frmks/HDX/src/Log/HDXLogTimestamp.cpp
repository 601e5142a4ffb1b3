// HDXLogTimestamp: the wall clock in local time, to the millisecond.
#include "HDXLogTimestamp.h"

#include <chrono>
#include <ctime>

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Format.h"

// Reads the wall clock once and formats whole seconds and leftover milliseconds separately, so
// both parts belong to the same instant.
std::string HDXLogTimestamp()
{
    auto since = platform::dispatch::wallNow().time_since_epoch();
    time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // The remainder is the part within the second: 7345 ms gives 345.
    unsigned milliseconds = unsigned(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000);
    tm local{};
    localtime_r(&seconds, &local);
    char date[64];
    std::strftime(date, sizeof date, "%F %T", &local);
    return platform::foundation::format("%s.%03u", date, milliseconds);
}
