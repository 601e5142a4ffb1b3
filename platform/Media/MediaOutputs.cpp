// MediaOutputs: a process-wide table of outputs by unique ID.
#include "platform/Media/MediaOutputs.h"

#include <map>
#include <mutex>

namespace platform::media {

namespace {

struct Table {
    std::mutex mutex;
    std::shared_ptr<MediaOutput> defaultOutput;                  // Guarded by mutex.
    std::map<std::string, std::shared_ptr<MediaOutput>> byID;    // Guarded by mutex.
};

Table& table()
{
    // Reached by queue threads that may run while the process exits: never destroyed.
    static auto& table = *new Table;
    return table;
}

} // namespace

void MediaOutputs::setDefaultOutput(std::shared_ptr<MediaOutput> output)
{
    std::lock_guard lock(table().mutex);
    table().defaultOutput = std::move(output);
}

std::shared_ptr<MediaOutput> MediaOutputs::defaultOutput()
{
    std::lock_guard lock(table().mutex);
    return table().defaultOutput;
}

void MediaOutputs::add(std::shared_ptr<MediaOutput> output)
{
    if (!output)
        return;
    std::string ID = output->uniqueID();
    std::lock_guard lock(table().mutex);
    table().byID[ID] = std::move(output);
}

void MediaOutputs::remove(const std::string& uniqueID)
{
    std::lock_guard lock(table().mutex);
    table().byID.erase(uniqueID);
}

std::shared_ptr<MediaOutput> MediaOutputs::outputForUniqueID(const std::string& uniqueID)
{
    std::lock_guard lock(table().mutex);
    auto found = table().byID.find(uniqueID);
    return found != table().byID.end() ? found->second : table().defaultOutput;
}

void MediaOutputs::reset()
{
    std::shared_ptr<MediaOutput> previousDefault;
    std::map<std::string, std::shared_ptr<MediaOutput>> previous;
    {
        std::lock_guard lock(table().mutex);
        previousDefault = std::move(table().defaultOutput);
        previous.swap(table().byID);
    }
    // Released outside the lock: an output's end may wait for its thread.
}

} // namespace platform::media
