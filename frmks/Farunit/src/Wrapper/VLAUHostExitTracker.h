#pragma once

#include "VLAUDescriptor.h"

#include "platform/Dispatch/Clock.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

// Counts the unexpected exits of each unit's hosts: three within 15 s disable the unit, so that no further host is
// launched for it until it is enabled again or a later window opens.
class VLAUHostExitTracker {
public:
    static constexpr int32_t kDisabledForInstability = 6004;

    static VLAUHostExitTracker& shared();

    // One unexpected exit of a host of `descriptor`'s unit; true when this exit disabled it.
    bool recordExit(VLAUDescriptor& descriptor);

    struct Record {
        int count = 0;
        platform::dispatch::TimePoint start;
        platform::dispatch::TimePoint last;
        bool disabled = false;
    };
    std::optional<Record> record(const std::string& uid) const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, Record> m_records;  // Guarded by m_lock.
};
