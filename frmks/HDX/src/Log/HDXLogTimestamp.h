// HDXLogTimestamp: the local date and time that heads log lines.
#pragma once

#include <string>

// "2025-03-01 14:02:07.345": the wall clock now (the virtual one under test), in
// local time to the millisecond. Any thread.
std::string HDXLogTimestamp();
