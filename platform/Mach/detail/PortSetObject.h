// PortSetObject: a port set, whose receivers wait for a message on any member.
#pragma once

#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteFd.h"
#include "platform/Mach/detail/LocalPort.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::mach::detail {

// Members are held weakly: a member that dies leaves the set by itself. A
// receiver scans the members under m_monitor and sleeps on it; members
// call messageArrived() after queueing (never with their own lock held), so
// the set's lock may be held while a member's lock is taken, never the
// other way round.
//
// As a receiver of one port waits on that port's connections (PortFeeds.h),
// one receiver of a set at a time, on the real clock, waits on the feeds of
// all its members at once: each member's feed epoll sits in the set's own,
// with an eventfd that messageArrived() writes for local senders. A packet
// then wakes that receiver alone, which reads it into its member's queue and
// takes it, rather than the link's thread reading it and waking the receiver
// after: one thread switch a message instead of two. The other receivers
// wait on the monitor, which hears of everything the first one reads.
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
    struct Member {
        std::weak_ptr<LocalPort> port;
        // The member's feeds once their epoll is in the set's; compared, never followed.
        const PortFeeds* nested = nullptr;
    };

    // Waits on the members' feeds; false when this wait cannot (the caller
    // waits on the monitor, `lock` held). After a wait `lock` may be released.
    bool waitOnFeeds(Deadline deadline, dispatch::Monitor::Lock& lock);
    // Reads what waits in the members' feeds, for a receive whose deadline
    // has passed (see LocalPort::readWaitingFeeds). `lock` is released meanwhile.
    void readWaitingFeeds(dispatch::Monitor::Lock& lock);
    // The members that have feeds, into m_feeding, their epolls put in the
    // set's as they come. False when there are none. m_monitor held.
    bool gatherFeedingLocked();

    mutable dispatch::Monitor m_monitor;
    std::map<uint64_t, Member> m_members; // Guarded by m_monitor.
    uint64_t m_nextScan = 0; // The member id a scan starts at, so no member starves.
    bool m_dead = false;
    RemoteFd m_epoll; // Made by the first wait on the feeds, under m_monitor, then kept.
    RemoteFd m_wake; // an eventfd in m_epoll, likewise
    uint32_t m_feedWaiters = 0; // Guarded by m_monitor: the receiver waiting on the feeds, if any.
    // Set under m_monitor while that receiver is blocked in m_epoll, so that
    // messageArrived() wakes it only then, not for what it reads itself.
    std::atomic<bool> m_feedsBlocked {false};
    // The members that receiver waits on; used by it alone (m_feedWaiters),
    // kept between waits so that a wait allocates nothing.
    std::vector<std::shared_ptr<LocalPort>> m_feeding;
};

} // namespace platform::mach::detail
