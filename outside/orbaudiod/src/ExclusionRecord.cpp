// ExclusionRecord: every exclusion request (4851) the daemon received, in order, for tests to read back.
#include "ExclusionRecord.h"

#include <mutex>

namespace orbaudiod {

namespace {

struct Record {
    std::mutex mutex;
    std::vector<platform::foundation::Value> payloads;   // Guarded by mutex.
};

Record& record()
{
    static auto* shared = new Record();   // Never destroyed: daemon threads may still add while the process ends.
    return *shared;
}

} // namespace

void ExclusionRecord::add(const platform::foundation::Value* prefs)
{
    std::lock_guard lock(record().mutex);
    record().payloads.push_back(prefs ? *prefs : platform::foundation::Value());
}

std::vector<platform::foundation::Value> ExclusionRecord::payloads()
{
    std::lock_guard lock(record().mutex);
    return record().payloads;
}

void ExclusionRecord::clear()
{
    std::lock_guard lock(record().mutex);
    record().payloads.clear();
}

} // namespace orbaudiod
