// platform::network PathMonitor: the simulated path and the monitors that follow it.
#include "PathMonitor.h"

#include <vector>

#include "platform/Dispatch/Queue.h"

namespace platform::network {

namespace {

struct PathRegistry {
    std::mutex mutex;
    PathStatus status = PathStatus::Satisfied;            // Guarded by mutex.
    std::vector<std::weak_ptr<PathMonitor>> monitors;      // Guarded by mutex.
};

// Queue threads may still read it while the process exits, so it is never destroyed.
PathRegistry& registry()
{
    static PathRegistry& shared = *new PathRegistry;
    return shared;
}

} // namespace

std::shared_ptr<PathMonitor> PathMonitor::create()
{
    return std::make_shared<PathMonitor>(PassKey{});
}

void PathMonitor::setPathUpdateHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void PathMonitor::start(std::shared_ptr<dispatch::Queue> queue)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_queue || m_cancelled)
            return;
        m_queue = std::move(queue);
    }
    Path path;
    {
        PathRegistry& shared = registry();
        std::lock_guard lock(shared.mutex);
        shared.monitors.push_back(weak_from_this());
        path.status = shared.status;
    }
    deliver(path);
}

void PathMonitor::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_handler = nullptr;
}

Path PathMonitor::currentPath() const
{
    return Path{simulatedPathStatus()};
}

void PathMonitor::deliver(Path path)
{
    std::shared_ptr<dispatch::Queue> queue;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled || !m_queue)
            return;
        queue = m_queue;
    }
    queue->async([weak = weak_from_this(), path] {
        auto self = weak.lock();
        if (!self)
            return;
        Handler handler;
        {
            std::lock_guard lock(self->m_mutex);
            handler = self->m_handler;
        }
        if (handler)
            handler(path);
    });
}

void setSimulatedPathStatus(PathStatus status)
{
    std::vector<std::shared_ptr<PathMonitor>> monitors;
    {
        PathRegistry& shared = registry();
        std::lock_guard lock(shared.mutex);
        if (shared.status == status)
            return;
        shared.status = status;
        std::erase_if(shared.monitors, [&](const std::weak_ptr<PathMonitor>& weak) {
            auto monitor = weak.lock();
            if (!monitor)
                return true;
            monitors.push_back(monitor);
            return false;
        });
    }
    for (const auto& monitor : monitors)
        monitor->deliver(Path{status});
}

PathStatus simulatedPathStatus()
{
    PathRegistry& shared = registry();
    std::lock_guard lock(shared.mutex);
    return shared.status;
}

} // namespace platform::network
