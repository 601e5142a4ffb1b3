// ExclusionRecord: every exclusion request (4851) the daemon received, in order, for tests to read back.
#pragma once

#include "platform/Foundation/Value.h"

#include <vector>

namespace orbaudiod {

// Each entry is the request's "prefs" value as it arrived (nothing when it
// had none), valid or not. One record per process: the daemons a test runs
// in process all write to it. Any thread.
class ExclusionRecord {
public:
    static void add(const platform::foundation::Value* prefs);
    static std::vector<platform::foundation::Value> payloads();
    static void clear();
};

} // namespace orbaudiod
