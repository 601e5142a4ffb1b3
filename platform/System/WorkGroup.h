// platform::system::WorkGroup: an operating-system work group of the interval kind, recording every call made on it.
#pragma once

#include <cstdint>
#include <array>
#include <atomic>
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
// choosing. Statuses are 0 or an errno value. Any thread. Starting and
// finishing intervals is real-time work on the platform, so here too it takes
// no lock and allocates nothing, unless a test scripted failures: the record
// is made in advance and keeps the first kRecordCapacity calls.
class WorkGroup {
public:
    enum class Operation { Join, Leave, IntervalStart, IntervalFinish };

    static constexpr size_t kRecordCapacity = 4096;
    static constexpr size_t kMaxMembers = 16;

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
    ~WorkGroup();

    const std::string& name() const { return m_name; }
    uint32_t clockID() const { return m_clockID; }

    WorkGroup(const WorkGroup&) = delete;
    WorkGroup& operator=(const WorkGroup&) = delete;

    // EALREADY when the calling thread is a member already, EBUSY when
    // kMaxMembers threads are.
    int join(JoinToken* token);
    // Ends the calling thread's membership; a token that is not the thread's
    // own is recorded with EINVAL and changes nothing.
    void leave(JoinToken token);
    // EPERM off a member thread, EINVAL while an interval runs or for a
    // deadline before its start. Real-time.
    int intervalStart(uint64_t start, uint64_t deadline) noexcept;
    // EINVAL without a running interval. Real-time.
    int intervalFinish() noexcept;

    // The next `count` calls of `operation` fail with `status` (not 0) and change nothing.
    void failNext(Operation operation, int status, unsigned count = 1);

    // The first kRecordCapacity calls, in order.
    std::vector<Call> calls() const;
    bool isMember(std::thread::id thread) const;

private:
    struct RecordSlot {
        Call call {};
        std::atomic<bool> written {false};
    };

    int scriptedFailure(Operation operation);   // Expects m_lock held.
    int takeScriptedFailure(Operation operation);   // Takes m_lock, only while failures are scripted.
    bool isMemberThread(std::thread::id thread) const noexcept;
    void record(const Call& call) noexcept;

    const std::string m_name;
    const uint32_t m_clockID;
    mutable std::mutex m_lock;
    std::map<std::thread::id, uint64_t> m_members;         // Guarded by m_lock: thread to its token.
    uint64_t m_nextToken = 1;                              // Guarded by m_lock.
    std::map<Operation, std::pair<int, unsigned>> m_failures; // Guarded by m_lock: status, calls left.
    // What the interval calls read without the lock: the member threads
    // (written under m_lock), whether an interval runs, whether failures are scripted.
    static_assert(std::atomic<std::thread::id>::is_always_lock_free);
    std::array<std::atomic<std::thread::id>, kMaxMembers> m_memberThreads {};
    std::atomic<bool> m_intervalRunning {false};
    std::atomic<bool> m_failuresScripted {false};
    const std::unique_ptr<RecordSlot[]> m_record;
    std::atomic<size_t> m_recorded {0};
};

} // namespace platform::system
