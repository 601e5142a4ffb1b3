// platform::network PathMonitor: whether the simulated network path is usable, and its changes.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace platform::dispatch {
class Queue;
}

namespace platform::network {

enum class PathStatus { Satisfied, Unsatisfied, RequiresConnection };

struct Path {
    PathStatus status = PathStatus::Satisfied;
    bool operator==(const Path&) const = default;
};

// The one network path of the process is simulated: tests and the scenario
// player set it with setSimulatedPathStatus(); it starts satisfied. A started
// monitor hears the current path at once and every change after it, on its
// queue. currentPath() may be read on any thread and answers the simulated
// path as it is now, whether or not the monitor was started.
class PathMonitor : public std::enable_shared_from_this<PathMonitor> {
public:
    using Handler = std::function<void(Path)>;

    static std::shared_ptr<PathMonitor> create();

    // Set before start(); the handler runs on the start queue.
    void setPathUpdateHandler(Handler handler);
    void start(std::shared_ptr<dispatch::Queue> queue);
    // No handler starts after this returns.
    void cancel();
    Path currentPath() const;

    struct PassKey { };
    explicit PathMonitor(PassKey) { }

private:
    friend void setSimulatedPathStatus(PathStatus status);
    void deliver(Path path);

    mutable std::mutex m_mutex;
    Handler m_handler;                        // Guarded by m_mutex.
    std::shared_ptr<dispatch::Queue> m_queue; // Guarded by m_mutex.
    bool m_cancelled = false;                 // Guarded by m_mutex.
};

// Any thread. Every started monitor is told on its queue when the status changes.
void setSimulatedPathStatus(PathStatus status);
PathStatus simulatedPathStatus();

} // namespace platform::network
