// platform::system::InstalledApplications: one table under one lock.
#include "platform/System/InstalledApplications.h"

#include <map>
#include <mutex>

namespace platform::system {

namespace {

// Keeps a process-wide map from bundle identifier to path, empty until setPath() fills it. The
// static methods reach it through table() and hold its lock for their whole access, and a look-up
// returns a copy, so no caller keeps a reference into the map.
struct Table {
    std::mutex lock;
    // The transparent comparator lets find() take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> paths;   // Guarded by lock.
};

// Never destroyed: look-ups may come from queues still running at exit.
Table& table()
{
    static Table* shared = new Table;
    return *shared;
}

} // namespace

std::optional<std::string> InstalledApplications::pathForBundleIdentifier(std::string_view bundleIdentifier)
{
    Table& shared = table();
    std::lock_guard lock(shared.lock);
    auto found = shared.paths.find(bundleIdentifier);
    if (found == shared.paths.end())
        return std::nullopt;
    return found->second;
}

void InstalledApplications::setPath(std::string_view bundleIdentifier, std::optional<std::string> path)
{
    Table& shared = table();
    std::lock_guard lock(shared.lock);
    // Forgetting an identifier that is not in the table does nothing.
    if (path)
        shared.paths.insert_or_assign(std::string(bundleIdentifier), std::move(*path));
    else if (auto found = shared.paths.find(bundleIdentifier); found != shared.paths.end())
        shared.paths.erase(found);
}

void InstalledApplications::clear()
{
    Table& shared = table();
    std::lock_guard lock(shared.lock);
    shared.paths.clear();
}

} // namespace platform::system
