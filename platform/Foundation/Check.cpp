// platform::fail: the one place a broken invariant stops the process.
#include "platform/Foundation/Check.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void fail(std::string_view message, SourceLocation where)
{
    std::fprintf(stderr, "%s:%u: %s: invariant broken: %.*s\n", where.file, where.line, where.function, static_cast<int>(message.size()),
        message.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace platform
