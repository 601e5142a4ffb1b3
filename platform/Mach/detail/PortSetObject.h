// PortSetObject: a port set, whose receivers wait for a message on any member.
#pragma once

#include "platform/Mach/Mach.h"
#include "platform/Mach/detail/LocalPort.h"

#include <map>
#include <memory>
#include <mutex>

namespace platform::mach::detail {

// Members are held weakly: a member that dies leaves the set by itself. A
// receiver scans the members under m_monitor and sleeps on it; members
// call messageArrived() after queueing (never with their own lock held), so
// the set's lock may be held while a member's lock is taken, never the
// other way round.
class PortSetObject {
public:
    static std::shared_ptr<PortSetObject> create();

    void add(const std::shared_ptr<LocalPort>& port);
    void remove(const LocalPort& port);
    void destroy();
    bool isDead() const;
    std::vector<std::shared_ptr<LocalPort>> members() const;
    void messageArrived();

    // Takes a message of any member; `member` is the port it came from.
    // Returns Empty when the deadline passed with nothing to take.
    LocalPort::Take take(uint32_t capacity, ReceiveLarge large, Deadline deadline, KernelMessage* message,
        uint32_t* needed, std::shared_ptr<LocalPort>* member);

private:
    struct PassKey { };

public:
    explicit PortSetObject(PassKey) { }

private:
    mutable dispatch::Monitor m_monitor;
    std::map<uint64_t, std::weak_ptr<LocalPort>> m_members; // Guarded by m_monitor.
    uint64_t m_nextScan = 0; // The member id a scan starts at, so no member starves.
    bool m_dead = false;
};

} // namespace platform::mach::detail
