/*
 * Prints each error line to standard error and appends it to one process-wide list behind a mutex,
 * which callers read as a copy or empty.
 */
#include "MWErrorLog.h"

#include <cstdio>
#include <mutex>

namespace {

struct ErrorLog {
    std::mutex mutex;
    std::vector<std::string> lines;   // Guarded by mutex.
};

ErrorLog& errorLog()
{
    // Never deleted, so errors can still be logged while other statics are being destroyed.
    static auto* log = new ErrorLog;
    return *log;
}

} // namespace

void MWLogError(const std::string& line)
{
    std::fprintf(stderr, "Marrow error: %s\n", line.c_str());
    std::lock_guard lock(errorLog().mutex);
    errorLog().lines.push_back(line);
}

std::vector<std::string> MWLoggedErrors()
{
    std::lock_guard lock(errorLog().mutex);
    return errorLog().lines;
}

void MWClearLoggedErrors()
{
    std::lock_guard lock(errorLog().mutex);
    errorLog().lines.clear();
}
