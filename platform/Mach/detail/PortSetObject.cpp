// PortSetObject: a port set, whose receivers wait for a message on any member.
#include "platform/Mach/detail/PortSetObject.h"

namespace platform::mach::detail {

std::shared_ptr<PortSetObject> PortSetObject::create()
{
    return std::make_shared<PortSetObject>(PassKey{});
}

void PortSetObject::add(const std::shared_ptr<LocalPort>& port)
{
    std::lock_guard lock(m_monitor.mutex());
    if (!m_dead)
        m_members.emplace(port->id(), port);
}

void PortSetObject::remove(const LocalPort& port)
{
    std::lock_guard lock(m_monitor.mutex());
    m_members.erase(port.id());
}

void PortSetObject::destroy()
{
    std::map<uint64_t, std::weak_ptr<LocalPort>> members;
    {
        std::lock_guard lock(m_monitor.mutex());
        if (m_dead)
            return;
        m_dead = true;
        members.swap(m_members);
        m_monitor.notifyAll();
    }
    for (auto& [id, weak] : members)
        if (auto port = weak.lock())
            port->setSet(nullptr);
}

bool PortSetObject::isDead() const
{
    std::lock_guard lock(m_monitor.mutex());
    return m_dead;
}

std::vector<std::shared_ptr<LocalPort>> PortSetObject::members() const
{
    std::lock_guard lock(m_monitor.mutex());
    std::vector<std::shared_ptr<LocalPort>> result;
    for (auto& [id, weak] : m_members)
        if (auto port = weak.lock())
            result.push_back(std::move(port));
    return result;
}

void PortSetObject::messageArrived()
{
    dispatch::Monitor::Wakeups wakeups;
    std::lock_guard lock(m_monitor.mutex());
    m_monitor.notifyAll(wakeups);
}

LocalPort::Take PortSetObject::take(uint32_t capacity, ReceiveLarge large, Deadline deadline,
    KernelMessage* message, uint32_t* needed, std::shared_ptr<LocalPort>* member)
{
    auto lock = m_monitor.lock();
    bool lastLook = false;
    for (;;) {
        if (m_dead)
            return LocalPort::Take::Dead;
        // Scan from where the last scan stopped, wrapping around.
        auto next = m_members.lower_bound(m_nextScan);
        for (size_t step = 0; step < m_members.size(); ++step, ++next) {
            if (next == m_members.end())
                next = m_members.begin();
            auto port = next->second.lock();
            if (!port)
                continue;
            auto taken = port->take(capacity, large, message, needed);
            if (taken == LocalPort::Take::Message || taken == LocalPort::Take::TooLarge) {
                m_nextScan = port->id() + 1;
                *member = std::move(port);
                return taken;
            }
        }
        if (lastLook)
            return LocalPort::Take::Empty;
        // After the deadline, one more scan: a message may have come with it.
        lastLook = hasPassed(deadline) || !waitOnce(m_monitor, lock, deadline, "a message on a port set");
    }
}

} // namespace platform::mach::detail
