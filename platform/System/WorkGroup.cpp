// platform::system::WorkGroup: an operating-system work group of the interval kind, recording every call made on it.
#include "platform/System/WorkGroup.h"

#include <cerrno>

namespace platform::system {

WorkGroup::WorkGroup(std::string name, uint32_t clockID)
    : m_name(std::move(name))
    , m_clockID(clockID)
    , m_record(std::make_unique<RecordSlot[]>(kRecordCapacity))
{
}

WorkGroup::~WorkGroup() = default;

// Uses up one scripted failure, or returns 0 if there is none. After failNext(Join, EPERM, 2) two
// joins get EPERM, the second erases the entry, and the third is judged normally.
int WorkGroup::scriptedFailure(Operation operation)
{
    auto found = m_failures.find(operation);
    if (found == m_failures.end())
        return 0;
    int status = found->second.first;
    // failNext() never stores a count of 0, so this cannot wrap around.
    if (--found->second.second == 0)
        m_failures.erase(found);
    m_failuresScripted.store(!m_failures.empty(), std::memory_order_release);
    return status;
}

// The flag covers all operations: a failure scripted for Join alone also sends interval calls
// through the lock until it is used up or cancelled.
int WorkGroup::takeScriptedFailure(Operation operation)
{
    if (!m_failuresScripted.load(std::memory_order_acquire))
        return 0;
    std::lock_guard lock(m_lock);
    return scriptedFailure(operation);
}

// Lets the interval calls test membership without m_lock. Free slots hold the default id, which no
// running thread has.
bool WorkGroup::isMemberThread(std::thread::id thread) const noexcept
{
    for (const auto& member : m_memberThreads) {
        if (member.load(std::memory_order_acquire) == thread)
            return true;
    }
    return false;
}

void WorkGroup::record(const Call& call) noexcept
{
    // Reserves a slot no other thread can get. The counter keeps growing past the capacity, so
    // calls() has to clamp it.
    const size_t index = m_recorded.fetch_add(1, std::memory_order_acq_rel);
    if (index >= kRecordCapacity)
        return;
    m_record[index].call = call;
    // Publishes the slot: a reader that sees `written` also sees the complete call.
    m_record[index].written.store(true, std::memory_order_release);
}

// A scripted failure outranks the real checks. `token` is written only on success, and the map and
// the slot array change together under the lock.
int WorkGroup::join(JoinToken* token)
{
    std::lock_guard lock(m_lock);
    const auto thread = std::this_thread::get_id();
    int status = scriptedFailure(Operation::Join);
    if (status == 0 && m_members.contains(thread))
        status = EALREADY;
    std::atomic<std::thread::id>* slot = nullptr;
    for (auto& member : m_memberThreads) {
        if (member.load(std::memory_order_relaxed) == std::thread::id()) {
            slot = &member;
            break;
        }
    }
    if (status == 0 && !slot)
        status = EBUSY;
    if (status == 0) {
        // Tokens are never reused. A thread that joins with 1, leaves and joins again gets 2, so
        // leaving with 1 then fails.
        token->value = m_nextToken++;
        m_members[thread] = token->value;
        slot->store(thread, std::memory_order_release);
    }
    record({Operation::Join, thread, status});
    return status;
}

void WorkGroup::leave(JoinToken token)
{
    std::lock_guard lock(m_lock);
    const auto thread = std::this_thread::get_id();
    int status = scriptedFailure(Operation::Leave);
    auto member = m_members.find(thread);
    if (status == 0 && (member == m_members.end() || member->second != token.value))
        status = EINVAL;
    if (status == 0) {
        m_members.erase(member);
        for (auto& each : m_memberThreads) {
            if (each.load(std::memory_order_relaxed) == thread)
                each.store(std::thread::id(), std::memory_order_release);
        }
    }
    record({Operation::Leave, thread, status});
}

// The checks run from scripted failure to membership to deadline. A deadline equal to the start is
// accepted.
int WorkGroup::intervalStart(uint64_t start, uint64_t deadline) noexcept
{
    const auto thread = std::this_thread::get_id();
    int status = takeScriptedFailure(Operation::IntervalStart);
    if (status == 0 && !isMemberThread(thread))
        status = EPERM;
    if (status == 0 && deadline < start)
        status = EINVAL;
    bool idle = false;
    // Comes last, so a refused call never marks an interval as running. If two threads race, the
    // exchange lets one through and the other gets EINVAL.
    if (status == 0 && !m_intervalRunning.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        status = EINVAL;
    record({Operation::IntervalStart, thread, status, start, deadline});
    return status;
}

// The interval belongs to the group, so any member may finish it. A scripted failure leaves it
// running, and a later call can still finish it.
int WorkGroup::intervalFinish() noexcept
{
    const auto thread = std::this_thread::get_id();
    int status = takeScriptedFailure(Operation::IntervalFinish);
    if (status == 0 && !isMemberThread(thread))
        status = EINVAL;
    bool running = true;
    if (status == 0 && !m_intervalRunning.compare_exchange_strong(running, false, std::memory_order_acq_rel))
        status = EINVAL;
    record({Operation::IntervalFinish, thread, status});
    return status;
}

// Replaces what was scripted for the operation instead of adding to it; a status or count of 0
// cancels it.
void WorkGroup::failNext(Operation operation, int status, unsigned count)
{
    std::lock_guard lock(m_lock);
    if (status == 0 || count == 0)
        m_failures.erase(operation);
    else
        m_failures[operation] = {status, count};
    m_failuresScripted.store(!m_failures.empty(), std::memory_order_release);
}

std::vector<WorkGroup::Call> WorkGroup::calls() const
{
    std::vector<Call> calls;
    const size_t count = std::min(m_recorded.load(std::memory_order_acquire), kRecordCapacity);
    calls.reserve(count);
    // Stops at the first slot still being written, even if later ones are done: with slots 0, 1
    // and 3 written, two calls are returned.
    for (size_t index = 0; index < count && m_record[index].written.load(std::memory_order_acquire); ++index)
        calls.push_back(m_record[index].call);
    return calls;
}

bool WorkGroup::isMember(std::thread::id thread) const
{
    std::lock_guard lock(m_lock);
    return m_members.contains(thread);
}

} // namespace platform::system
