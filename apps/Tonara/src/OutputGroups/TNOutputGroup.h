// TNOutputGroup: one output group as graph control reads it: its virtual device and its route, under the
// route's own lock.
#pragma once

// A stand-in until the output groups themselves exist: the route is a value
// copied in and out under `routeLock`, so a reader never holds the lock while
// it works with the route. Any thread.

#include <memory>
#include <mutex>

#include "TNOutputGroupRoute.h"

class HDXDevice;

class TNOutputGroup {
public:
    explicit TNOutputGroup(std::shared_ptr<HDXDevice> device)
        : m_device(std::move(device))
    {
    }

    // The group's virtual device; none while the daemon has not made it.
    const std::shared_ptr<HDXDevice>& device() const { return m_device; }

    TNOutputGroupRoute route() const
    {
        std::lock_guard lock(m_routeLock);
        return m_route;
    }
    void setRoute(TNOutputGroupRoute route)
    {
        std::lock_guard lock(m_routeLock);
        m_route = std::move(route);
    }

private:
    const std::shared_ptr<HDXDevice> m_device;
    mutable std::mutex m_routeLock;
    TNOutputGroupRoute m_route; // Guarded by m_routeLock.
};
