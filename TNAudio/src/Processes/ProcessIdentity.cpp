// ProcessIdentity: its diagnostic text.
#include "ProcessIdentity.h"

#include <cstdio>

std::string ProcessIdentity::description() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%d@%lld.%06d", pid, static_cast<long long>(startSeconds), startMicroseconds);
    return text;
}
