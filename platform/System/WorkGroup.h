// platform::system::WorkGroup: an operating-system work group of the interval kind, recording every call made on it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::system {

// Linux's scheduler takes no deadlines, so a work group here only keeps the
// rules the platform enforces (a thread joins once and leaves with its own
// token; intervals start and finish on a joined thread, one at a time; a
// deadline not before its start) and records what was asked of it, for tests.
// A test can also make the next calls of one kind fail with a status of its
// choosing. Statuses are 0 or an errno value. Any thread.
class WorkGroup {
public:
    enum class Operation { Join, Leave, IntervalStart, IntervalFinish };

    struct Call {
        Operation operation;
        std::thread::id thread;
        int status = 0;
        uint64_t start = 0;     // IntervalStart only: host times.
        uint64_t deadline = 0;
        bool operator==(const Call&) const = default;
    };

    // Handed out by join() and given back to leave().
    struct JoinToken {
        uint64_t value = 0;
    };

    WorkGroup(std::string name, uint32_t clockID);
    WorkGroup(const WorkGroup&) = delete;
    WorkGroup& operator=(const WorkGroup&) = delete;

    const std::string& name() const { return m_name; }
    uint32_t clockID() const { return m_clockID; }

    // EALREADY when the calling thread is a member already.
    int join(JoinToken* token);
    // Ends the calling thread's membership; a token that is not the thread's
    // own is recorded with EINVAL and changes nothing.
    void leave(JoinToken token);
    // EPERM off a member thread, EINVAL while an interval runs or for a
    // deadline before its start.
    int intervalStart(uint64_t start, uint64_t deadline);
    // EINVAL without a running interval.
    int intervalFinish();

    // The next `count` calls of `operation` fail with `status` (not 0) and change nothing.
    void failNext(Operation operation, int status, unsigned count = 1);

    std::vector<Call> calls() const;
    bool isMember(std::thread::id thread) const;

private:
    int scriptedFailure(Operation operation);   // Expects m_lock held.

    const std::string m_name;
    const uint32_t m_clockID;
    mutable std::mutex m_lock;
    std::vector<Call> m_calls;                             // Guarded by m_lock.
    std::map<std::thread::id, uint64_t> m_members;         // Guarded by m_lock: thread to its token.
    uint64_t m_nextToken = 1;                              // Guarded by m_lock.
    bool m_intervalRunning = false;                        // Guarded by m_lock.
    std::map<Operation, std::pair<int, unsigned>> m_failures; // Guarded by m_lock: status, calls left.
};

} // namespace platform::system
