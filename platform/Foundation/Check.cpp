// platform::fail: the one place a broken invariant stops the process.
#include "platform/Foundation/Check.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void fail(std::string_view message, std::source_location where)
{
    std::fprintf(stderr, "%s:%u: %s: invariant broken: %.*s\n", where.file_name(),
        static_cast<unsigned>(where.line()), where.function_name(), static_cast<int>(message.size()),
        message.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace platform
