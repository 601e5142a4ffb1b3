// HDXWorkInterval: tells the scheduler when a processing thread works on an IO cycle and by when it must be done.
#pragma once

#include "platform/System/WorkGroup.h"

#include <cstdint>
#include <memory>
#include <string>

// Wraps an audio work interval (a work group of the interval kind made by the
// process itself). The thread that runs a session's cycles joins it, marks
// each cycle's start and deadline in it, and leaves it before the interval is
// released; a failed join leaves the interval unused. No lock: join, the cycle
// calls and leave come from the joined thread only.
class HDXWorkInterval {
public:
    // A failed creation leaves the interval without a work group; join() then answers false.
    explicit HDXWorkInterval(std::string name);
    // Releasing an interval that is still joined is a programming fault.
    ~HDXWorkInterval();
    HDXWorkInterval(const HDXWorkInterval&) = delete;
    HDXWorkInterval& operator=(const HDXWorkInterval&) = delete;

    // Joins the calling thread. Joining twice is a programming fault; a
    // refusal is logged at WARNING and answers false.
    bool join();
    // Starts a cycle now that ends at `deadline` (host time), or one tick from
    // now when the deadline is 0 or not later. Nothing unless joined.
    void startCycleWithDeadline(uint64_t deadline);
    // Ends the cycle a successful start began; nothing otherwise.
    void finishCycle();
    // Nothing unless joined.
    void leave();

    const std::string& name() const { return m_name; }
    bool isJoined() const { return m_joined; }
    // Null when creation failed.
    const std::shared_ptr<platform::system::WorkGroup>& osWorkGroup() const { return m_interval; }

private:
    const std::string m_name;
    const std::shared_ptr<platform::system::WorkGroup> m_interval;
    platform::system::WorkGroup::JoinToken m_joinToken;
    bool m_joined = false;
    bool m_inCycle = false;
};
