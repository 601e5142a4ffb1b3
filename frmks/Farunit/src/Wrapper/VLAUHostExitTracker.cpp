/*
 * Counts the exits of each unit's hosts by uid, in a fixed window of 15 s that opens at the first
 * exit, and disables the unit's descriptor at the third. An exit is judged against the stored
 * record, which is then written back under the same lock, so exits reported from several threads
 * are counted one after another.
 */
#include "VLAUHostExitTracker.h"

#include "VLAUDebugLog.h"

#include "platform/Foundation/SystemLog.h"

using namespace std::chrono_literals;

VLAUHostExitTracker& VLAUHostExitTracker::shared()
{
    static auto* tracker = new VLAUHostExitTracker();
    return *tracker;
}

std::optional<VLAUHostExitTracker::Record> VLAUHostExitTracker::record(const std::string& uid) const
{
    std::lock_guard lock(m_lock);
    auto found = m_records.find(uid);
    return found == m_records.end() ? std::nullopt : std::optional<Record>(found->second);
}

bool VLAUHostExitTracker::recordExit(VLAUDescriptor& descriptor)
{
    std::lock_guard lock(m_lock);
    const auto now = platform::dispatch::MonotonicClock::now();
    const std::string key = descriptor.uid();
    auto found = m_records.find(key);
    Record record = found == m_records.end() ? Record() : found->second;
    const bool windowOver = found != m_records.end() && now - record.start >= 15s;
    // Enabling the unit again opens a new window at once, even inside the old 15 s.
    const bool fresh = found == m_records.end() || (record.disabled && (descriptor.enabled() || windowOver))
        || (!record.disabled && windowOver);
    if (fresh) {
        record = Record {1, now, now, false};
    } else if (now - record.last >= 100ms) {
        // Exits closer together than this are one exit seen twice.
        ++record.count;
    }
    bool disabledNow = false;
    if (!record.disabled && record.count >= 3) {
        descriptor.setEnabled(false);
        if (descriptor.lastLoadError() == 0)
            descriptor.setLastLoadError(kDisabledForInstability);
        record.disabled = true;
        disabledNow = true;
        VLAUDebugLog(descriptor.description() + " hosts keep exiting; not launching another");
        platform::foundation::systemLog("Farunit: " + descriptor.description() + " hosts keep exiting; not launching another");
    }
    // Moves for an uncounted exit too: exits at 0, 60 and 120 ms count as one.
    record.last = now;
    m_records[key] = record;
    return disabledNow;
}
