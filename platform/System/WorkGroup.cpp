// platform::system::WorkGroup: an operating-system work group of the interval kind, recording every call made on it.
#include "platform/System/WorkGroup.h"

#include <cerrno>

namespace platform::system {

WorkGroup::WorkGroup(std::string name, uint32_t clockID)
    : m_name(std::move(name))
    , m_clockID(clockID)
{
}

int WorkGroup::scriptedFailure(Operation operation)
{
    auto found = m_failures.find(operation);
    if (found == m_failures.end())
        return 0;
    int status = found->second.first;
    if (--found->second.second == 0)
        m_failures.erase(found);
    return status;
}

int WorkGroup::join(JoinToken* token)
{
    std::lock_guard lock(m_lock);
    const auto thread = std::this_thread::get_id();
    int status = scriptedFailure(Operation::Join);
    if (status == 0 && m_members.contains(thread))
        status = EALREADY;
    if (status == 0) {
        token->value = m_nextToken++;
        m_members[thread] = token->value;
    }
    m_calls.push_back({Operation::Join, thread, status});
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
    if (status == 0)
        m_members.erase(member);
    m_calls.push_back({Operation::Leave, thread, status});
}

int WorkGroup::intervalStart(uint64_t start, uint64_t deadline)
{
    std::lock_guard lock(m_lock);
    const auto thread = std::this_thread::get_id();
    int status = scriptedFailure(Operation::IntervalStart);
    if (status == 0 && !m_members.contains(thread))
        status = EPERM;
    if (status == 0 && (m_intervalRunning || deadline < start))
        status = EINVAL;
    if (status == 0)
        m_intervalRunning = true;
    m_calls.push_back({Operation::IntervalStart, thread, status, start, deadline});
    return status;
}

int WorkGroup::intervalFinish()
{
    std::lock_guard lock(m_lock);
    const auto thread = std::this_thread::get_id();
    int status = scriptedFailure(Operation::IntervalFinish);
    if (status == 0 && (!m_intervalRunning || !m_members.contains(thread)))
        status = EINVAL;
    if (status == 0)
        m_intervalRunning = false;
    m_calls.push_back({Operation::IntervalFinish, thread, status});
    return status;
}

void WorkGroup::failNext(Operation operation, int status, unsigned count)
{
    std::lock_guard lock(m_lock);
    if (status == 0 || count == 0)
        m_failures.erase(operation);
    else
        m_failures[operation] = {status, count};
}

std::vector<WorkGroup::Call> WorkGroup::calls() const
{
    std::lock_guard lock(m_lock);
    return m_calls;
}

bool WorkGroup::isMember(std::thread::id thread) const
{
    std::lock_guard lock(m_lock);
    return m_members.contains(thread);
}

} // namespace platform::system
